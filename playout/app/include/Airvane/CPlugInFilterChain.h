#pragma once
// The program's plug-in libraries and the application-wide fan-out of keys, mouse and commands to
// their DllPreTranslateMessage filters.
//
// GUI thread only.
#include "Airvane/AirvaneStart.h"
#include "Corestead/frame/CDCBaseInFrame.h"

#include <QObject>

#include <array>
#include <functional>
#include <vector>

class CDCBaseOutFrame;

namespace airvane {

// What LoadPlugInLibraries found, one slot per row of PlugInLibraryTable().
struct PlugInLibraries {
    std::array<PlugInModuleHandle, kPlugInLibraryCount> modules{};
    std::array<DllPreTranslateMessageFn, kPlugInLibraryCount> filters{};
    // The eleven module handles in the order of CDCBaseOutFrame::m_hPlugInModule.
    std::array<PlugInModuleHandle, 11> FrameModules() const;
};

// Opens every plug-in library of the table through the frame (plugin/<Name>.so); a missing one is
// logged by the frame and its row stays empty. The settings library is linked, not opened, and
// exports no filter.
PlugInLibraries LoadPlugInLibraries(CDCBaseOutFrame& frame);

// The filters in fan-out order, each distinct filter once (the four input-preview rows share one
// library), rows without a place (the media copy) left out.
class CPlugInFilterChain {
public:
    CPlugInFilterChain() = default;
    explicit CPlugInFilterChain(const std::array<DllPreTranslateMessageFn, kPlugInLibraryCount>& filters);
    // True as soon as one filter consumes the event; the rest are not asked.
    bool Offer(QObject* receiver, QEvent* event) const;
    const std::vector<DllPreTranslateMessageFn>& Filters() const { return m_filters; }

private:
    std::vector<DllPreTranslateMessageFn> m_filters;
};

// Installed on the application: every key, mouse and command event restarts the playlist watchdog
// (`onActivity`) and is offered to the chain; a consumed left press closes an open pop-up menu.
class CAirvaneEventFilter : public QObject {
    Q_OBJECT
public:
    CAirvaneEventFilter(CPlugInFilterChain chain, std::function<void()> onActivity, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether the event type takes part in the fan-out at all.
    static bool TakesPart(const QEvent* event);

private:
    CPlugInFilterChain m_chain;
    std::function<void()> m_onActivity;
};

}  // namespace airvane

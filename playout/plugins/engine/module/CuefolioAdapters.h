#pragma once
// The plug-in's adapters between the host frame and the playlist's controller, grid and view (the
// engine's faces are served by the bridges in Cuefolio/wire).
//
// Threads: EditHost may be called on any thread; boxes and the progress dialog run on the GUI
// thread (other threads wait for them there).
#include "Cuefolio/edit/EditTargets.h"
#include "Cuefolio/view/CSettingsWatcher.h"

#include <QPointer>

#include <atomic>
#include <mutex>

class CDCBaseOutFrame;
class CCuefolioView;

namespace playout {

class EditHost final : public IEditHost {
public:
    explicit EditHost(CDCBaseOutFrame& host) : m_host(host) {}
    void SetView(CCuefolioView* view);

    QString LoadText(unsigned int id) override;
    int GetLanguage() override;
    void LogInfo(std::uint32_t number, const QString& tag, const QString& text) override;
    void WriteTheNotifyinfo(const QString& text) override;
    void SetProgramText(int index, const QString& text) override;
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    void SendMsg(const QString& target, short id, const void* wParam, long lParam) override;
    QString GetMediaPhysicalPath(const QString& logical) override;
    QString GetPhysicalPath(const QString& logical) override;
    int IsItemSourceAvailable(int mediatype, const QString& path) override;
    QString GetSwitcherRootName() override;
    QString GetCaptureRootName() override;
    QString GetProgramFolder() override;
    void EnableUndoButton(bool enable) override;
    // More than one file: probed on a worker behind a progress dialog (cancel stops and fails).
    bool RunSteps(int count, const std::function<bool(int)>& step) override;

private:
    CDCBaseOutFrame& m_host;
    std::mutex m_viewLock;
    QPointer<CCuefolioView> m_view;  // m_viewLock
};

}  // namespace playout

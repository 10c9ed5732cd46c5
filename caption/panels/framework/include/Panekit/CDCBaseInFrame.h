#pragma once
// Base of the frame object of every caption editor panel. The object is no window: it is the handle
// through which the host reaches the panel, and it borrows the host's main window (GetHostWindow).
//
// For each panel library the host creates one object from the descriptor its GetPlugInRuntimeClass
// export returns, then calls SetInfo (index, file name, title, module, exit event) and Load (host).
// A docked panel creates its pane in Load (host->uiCreateWnd, then CreateOnlyView into the pane's tab
// window); the edit view puts its view into the host's central tab window (host->GetTabWnd()). From
// then on the panel receives the codes of its range through _DocProc; after UnLoad none arrives.
//
// GUI thread only. An exception thrown by any of these operations is caught and logged by the host;
// the panel then counts as failed for that call only (a failed Load: for the run).
#include "Panes/RuntimeClass.h"
#include "PlatformOs/Event.h"

#include <QString>

#include <cstdint>
#include <utility>

class CDCBaseOutFrame;
class CUIDockingTabBar;
class QEvent;
class QObject;
class QWidget;

// The handle of a panel library as dlopen gives it.
using PanelModuleHandle = void*;

// The exit event the host makes for each panel (auto-reset, not signalled). The host owns it for the
// run; the panels of this editor signal it from UnLoad, nobody waits on it.
struct PanelExitEvent {
    explicit PanelExitEvent(QString eventName) : name(std::move(eventName)) {}
    const QString name;  // "<title>_ExitEvent_0x<module, eight lower-case hex digits>"
    platform::Event event{platform::ResetMode::Auto, false};
};

class CDCBaseInFrame : public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(CDCBaseInFrame)
public:
    CDCBaseInFrame();
    ~CDCBaseInFrame() override;
    CDCBaseInFrame(const CDCBaseInFrame&) = delete;
    CDCBaseInFrame& operator=(const CDCBaseInFrame&) = delete;

    // ---- Plain operations ----------------------------------------------------------------------------
    PanelModuleHandle GetInstance() const noexcept { return m_hInstance; }
    long GetSysID() const noexcept { return m_nPanelIndex; }
    QString GetSysName() const { return m_strFileName; }
    // Stores index, file name and title always; the module and the event only when not null.
    void SetInfo(long index, const QString& fileName, const QString& title, PanelModuleHandle module,
                 PanelExitEvent* exitEvent);
    // Brings the panel's pane to the front, as a click on it would; nothing without a pane.
    void ShowTheWnd();
    // The host's main window (which window operations of the panel act on); null before Load.
    QWidget* GetHostWindow() const;

    // ---- Virtual operations, in the order the panels know them ---------------------------------------
    // FALSE for a null host (nothing changes); otherwise keeps the host and returns TRUE.
    virtual short Load(CDCBaseOutFrame* host);
    // TRUE. The editor's panels signal their exit event here.
    virtual short UnLoad();
    // Nothing.
    virtual void SetStyleColor(std::uint32_t first, std::uint32_t second);
    // 0; nothing calls it.
    virtual short CommDo(unsigned int code, unsigned int subCode, long wParam, long lParam);
    // The receiver of the bus: 0. Every panel overrides it for the codes of its range. Payloads behind
    // `value` live only during the call.
    virtual int _DocProc(int code, long value);
    // Sets the pane's title when the panel has a pane; the title member stays as it is.
    virtual void SetTitleName(const QString& title);

    // ---- Members -------------------------------------------------------------------------------------
    PanelExitEvent* m_hExitEvent = nullptr;      // given by SetInfo
    CUIDockingTabBar* m_pDockTabBar = nullptr;   // the panel's pane; null without one (the edit view)
    long m_nPanelIndex = 0;                      // order of creation, from 0
    PanelModuleHandle m_hInstance = nullptr;     // the panel library
    QString m_strTitle;                          // empty at construction
    QString m_strFileName;                       // registry key, "Drawdeck.dll"
    CDCBaseOutFrame* m_pOutFrame = nullptr;      // set by the base Load
};

// The exports a panel library provides (extern "C"), the same as a playout plug-in's:
//   const CRuntimeClass* GetPlugInRuntimeClass();              required: its panel frame class
//   int DllPreTranslateMessage(QObject* receiver, QEvent* e);  optional: keys, mouse and commands
//                                                              before the program handles them; a
//                                                              result with a nonzero low byte
//                                                              consumes the event
using GetPlugInRuntimeClassFn = const CRuntimeClass* (*)();
using DllPreTranslateMessageFn = int (*)(QObject* receiver, QEvent* event);
inline constexpr char kGetPlugInRuntimeClassExport[] = "GetPlugInRuntimeClass";
inline constexpr char kDllPreTranslateMessageExport[] = "DllPreTranslateMessage";

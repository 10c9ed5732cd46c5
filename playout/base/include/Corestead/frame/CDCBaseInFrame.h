#pragma once
// Base of every playout plug-in's panel frame. The object is not a window: it borrows the host's main
// window (GetHostWindow) and builds its panes through the host (uiCreateWnd).
//
// The host creates the object from the descriptor returned by the plug-in's GetPlugInRuntimeClass
// export, hands it its identity (SetInfo), registers it under its system name and calls Load once.
// At exit the host calls UnLoad once; after UnLoad has begun no message reaches _DocProc.
//
// Threads: Load, UnLoad, SetStyleColor on the GUI thread. _DocProc on the sender's thread (the GUI
// thread, engine workers, link threads): receivers copy what they need and guard their own state.
// Exceptions thrown by these operations are caught and logged by the host, never passed on.
#include "Panes/RuntimeClass.h"
#include "PlatformOs/Event.h"

#include <QString>

#include <cstdint>

class CDCBaseOutFrame;
class CUIDockingTabBar;
class QEvent;
class QObject;
class QWidget;

// The handle of a plug-in library as dlopen gives it.
using PlugInModuleHandle = void*;

// The exit event the host makes for each plug-in (auto-reset, not signalled). The host owns it for
// its own lifetime; nobody waits on it, a plug-in may signal it from UnLoad.
struct PlugInExitEvent {
    explicit PlugInExitEvent(QString eventName) : name(std::move(eventName)) {}
    const QString name;  // "<caption>_ExitEvent_0x<module, eight lower-case hex digits>"
    platform::Event event{platform::ResetMode::Auto, false};
};

class CDCBaseInFrame : public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(CDCBaseInFrame)
public:
    CDCBaseInFrame();
    ~CDCBaseInFrame() override;
    CDCBaseInFrame(const CDCBaseInFrame&) = delete;
    CDCBaseInFrame& operator=(const CDCBaseInFrame&) = delete;

    // FALSE for a null host; otherwise remembers the host and returns TRUE. Plug-ins override it to
    // build their pane and view and may skip calling the base if they keep the host pointer themselves.
    virtual short Load(CDCBaseOutFrame* host);
    // Returns TRUE and does nothing. Plug-ins stop their work here.
    virtual short UnLoad();
    virtual void SetStyleColor(std::uint32_t first, std::uint32_t second);
    // Returns 0; no caller in the system.
    virtual short CommDo(unsigned int code, unsigned int subCode, long wParam, long lParam);
    // The receiver of CDCBaseOutFrame::SendMsg; returns 0. Payloads behind wParam and lParam live only
    // for the duration of the call.
    virtual int _DocProc(int id, long wParam, long lParam);

    // Stores id, system name and caption always; the module and the exit event only when not null.
    void SetInfo(long id, const QString& sysName, const QString& caption, PlugInModuleHandle module,
                 PlugInExitEvent* exitEvent);
    PlugInModuleHandle GetInstance() const noexcept { return m_hInstance; }
    long GetSysID() const noexcept { return m_nSysID; }
    QString GetSysName() const { return m_strSysName; }
    // The host's main window, which window operations of a plug-in frame act on; null before Load.
    QWidget* GetHostWindow() const;

    PlugInExitEvent* m_hExitEvent = nullptr;      // given by SetInfo
    CUIDockingTabBar* m_pDockTabBar = nullptr;    // the plug-in's pane (playout mode); null in edit mode
    QString m_strCaption;                         // pane caption given by the host
    long m_nSysID = 0;                            // 100 ... 1100
    PlugInModuleHandle m_hInstance = nullptr;     // the plug-in library
    QString m_strSysName;                         // file name: registry key and SendMsg target
    CDCBaseOutFrame* m_pOutFrame = nullptr;       // the host frame, set by the base Load
};

// The exports a plug-in library provides (extern "C"):
//   const CRuntimeClass* GetPlugInRuntimeClass();            required: its panel frame class
//   int DllPreTranslateMessage(QObject* receiver, QEvent* e);   optional: keyboard, mouse and command
//                                                               events before the program handles
//                                                               them; nonzero consumes the event
using GetPlugInRuntimeClassFn = const CRuntimeClass* (*)();
using DllPreTranslateMessageFn = int (*)(QObject* receiver, QEvent* event);
inline constexpr char kGetPlugInRuntimeClassExport[] = "GetPlugInRuntimeClass";
inline constexpr char kDllPreTranslateMessageExport[] = "DllPreTranslateMessage";

#pragma once
// The output preview's frame ("Peekair.dll", id 200): builds its pane and view in Load, passes the
// engine's reports to the view and turns the card's preview off in UnLoad.
//
// Threads: Load and UnLoad on the GUI thread; _DocProc on the sender's thread (the engine's time-code
// thread every 20 ms, its other workers): values are copied into queued calls through the gate, which
// opens at the end of Load and closes in UnLoad (or with the view).
#include "Corestead/frame/CDCBaseInFrame.h"
#include "PeekCommon/ViewGate.h"

#include <QPointer>

#include <atomic>
#include <memory>

class CPeekairView;

class CPeekairWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(CPeekairWnd)
public:
    CPeekairWnd();
    ~CPeekairWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    int _DocProc(int id, long wParam, long lParam) override;

    CPeekairView* View() const { return m_pView; }

private:
    std::atomic<bool> m_bClosing{false};
    CDCBaseOutFrame* m_pHost = nullptr;
    QPointer<CPeekairView> m_pView;  // owned by the pane's tab window
    std::shared_ptr<peek::ViewGate<CPeekairView>> m_gate = std::make_shared<peek::ViewGate<CPeekairView>>();
};

// The module's first frame (its constructor sets it, its destructor clears it).
CPeekairWnd* GetFirstPeekairWnd() noexcept;

#pragma once
// The media preview's frame ("Peekreel.dll", id 300): pane and view in Load, the playlist's clip
// (2010) to the view, the view's close in UnLoad.
//
// Threads: Load and UnLoad on the GUI thread; _DocProc on the sender's thread, which copies the clip
// record into a queued call through the gate (open from the end of Load until UnLoad).
#include "Corestead/frame/CDCBaseInFrame.h"
#include "PeekCommon/ViewGate.h"

#include <QPointer>

#include <memory>

class CPeekreelView;

class CPeekreelWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(CPeekreelWnd)
public:
    CPeekreelWnd();
    ~CPeekreelWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    int _DocProc(int id, long wParam, long lParam) override;

    CPeekreelView* View() const { return m_pView; }

private:
    QPointer<CPeekreelView> m_pView;  // owned by the pane's tab window
    std::shared_ptr<peek::ViewGate<CPeekreelView>> m_gate = std::make_shared<peek::ViewGate<CPeekreelView>>();
};

CPeekreelWnd* GetFirstPeekreelWnd() noexcept;

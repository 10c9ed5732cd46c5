#pragma once
// The time and status plug-in's frame: puts the strip's view into the host's main tab window as an
// untitled tab (no pane of its own), and hands the playlist engine's records to it.
//
// The engine sends its records from its worker threads, the on-air record on every 20 ms pass.
// _DocProc copies each and hands it to the GUI thread by a queued call: on-air records coalesce
// (the newest wins and at most one call is queued at a time, so a busy GUI thread never falls
// behind), waiting and timed records queue in order. Nothing is handed over before Load has
// finished or once UnLoad has begun.
//
// Threads: Load and UnLoad on the GUI thread; _DocProc on the sender's thread.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Clockrun/view/ClockrunView.h"

#include <QPointer>

#include <atomic>
#include <memory>

class ClockrunWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(ClockrunWnd)
public:
    ClockrunWnd();
    ~ClockrunWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    // Marks the frame closing (later records are dropped), stops the strip's timer and signals the
    // exit event. 0.
    short UnLoad() override;
    // 1003 on-air, 1004 waiting, 1023 timed: wParam points to a ProgramInfo. Other ids, a null
    // record, and any record while closing or before Load finished are ignored. Always 0.
    int _DocProc(int id, long wParam, long lParam) override;

    QPointer<ClockrunView> m_pView;  // owned by the host's tab window, which may destroy it first

private:
    class Inbox;
    std::unique_ptr<Inbox> m_inbox;  // lives on the GUI thread until the frame goes
    std::atomic<bool> m_bReady{false};    // set once Load has finished
    std::atomic<bool> m_bClosing{false};  // set by UnLoad
};

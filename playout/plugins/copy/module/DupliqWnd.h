#pragma once
// The media copy plug-in's frame: its own docking tab pane with the panel in it (in either run
// mode), the list path from the playlist plug-in (1021) and expired-file requests (2011).
//
// Threads: Load and UnLoad on the GUI thread; _DocProc on the sender's thread (the playlist engine's
// workers among them): it copies the text and hands it to the view on the GUI thread.
#include "Corestead/frame/CDCBaseInFrame.h"

#include <QPointer>

#include <atomic>

class DupliqView;

class DupliqWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(DupliqWnd)
public:
    DupliqWnd();
    ~DupliqWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    int _DocProc(int id, long wParam, long lParam) override;

    QPointer<DupliqView> m_pView;  // owned by the pane's tab window

private:
    std::atomic<bool> m_bUnloaded{false};
};

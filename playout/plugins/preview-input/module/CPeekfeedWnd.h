#pragma once
// The input preview's frame ("Peekfeed.dll", ids 500 to 800, one object per capture channel, all in
// one module): pane and view in Load; UnLoad logs, signals the exit event and takes the input off the
// card. It takes no messages from other plug-ins.
#include "Corestead/frame/CDCBaseInFrame.h"

#include <QPointer>

#include <atomic>

class CPeekfeedView;

class CPeekfeedWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(CPeekfeedWnd)
public:
    CPeekfeedWnd() = default;
    ~CPeekfeedWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    int _DocProc(int id, long wParam, long lParam) override;

private:
    std::atomic<bool> m_bClosing{false};
    CDCBaseOutFrame* m_pHost = nullptr;
    QPointer<CPeekfeedView> m_pView;
};

/*
 * Puts one input preview into a host pane and takes it out again. Load asks the host for a pane,
 * creates the view from its runtime class and starts it; UnLoad stops the preview before it
 * signals the exit event. The view is held by a QPointer, which turns null if something else
 * deletes the view first.
 */
#include "CPeekfeedWnd.h"

#include "Peekfeed/CPeekfeedView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/PaneFunctions.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

constexpr unsigned kTabText = 14008;

}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(CPeekfeedWnd, CDCBaseInFrame)

CPeekfeedWnd::~CPeekfeedWnd()
{
    // Does nothing if the view has already gone, since the pointer is then null.
    delete m_pView.data();  // while the host and its card still exist
}

short CPeekfeedWnd::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    m_pHost = host;
    m_pOutFrame = host;
    CUIDockingTabBar* pane = host->uiCreateWnd(m_strCaption, 4096, 0x20);
    m_pDockTabBar = pane;
    if (pane == nullptr || pane->GetTabWnd() == nullptr) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("playout.peekfeed"), "no pane for input preview " << m_nSysID);
        return 0;
    }
    CUITabWnd* tabs = pane->GetTabWnd();
    auto* view = dynamic_cast<CPeekfeedView*>(CreateOnlyView(RUNTIME_CLASS(CPeekfeedView), tabs, nullptr));
    if (view == nullptr)
        return 0;
    m_pView = view;
    // Attach has to come before OnInitialUpdate, which takes the card from the host and picks the
    // capture input from the id, for example input 2 for id 700.
    view->Attach(host, m_nSysID);
    tabs->toAddTab(view, host->LoadStringW(kTabText), static_cast<unsigned int>(-1), 1, 1);
    view->OnInitialUpdate();
    m_bClosing = false;
    return 0;
}

short CPeekfeedWnd::UnLoad()
{
    m_bClosing = true;
    // The input leaves the card now: the card would otherwise call a widget that goes with the view.
    if (m_pView != nullptr)
        m_pView->StopPreview();
    if (m_pHost != nullptr)
        m_pHost->LogWriteInfoW(0, kPeekfeedSysName, QStringLiteral("退出成功"));
    // Signalled last: a view has by now joined its poller thread and sent the off record, so a
    // waiter does not run alongside them.
    if (m_hExitEvent != nullptr)
        m_hExitEvent->event.Set();
    return 0;
}

int CPeekfeedWnd::_DocProc(int /*id*/, long /*wParam*/, long /*lParam*/)
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(CPeekfeedWnd);
}

extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject* /*receiver*/, QEvent* /*event*/)
{
    return 0;  // no hotkeys
}

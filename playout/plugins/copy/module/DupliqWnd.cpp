/*
 * Puts the media copy panel into the host program's window and passes two kinds of message on to
 * it. Load builds the view inside a tab window, UnLoad stops its work, and _DocProc turns a saved
 * list or a deletion request into a call on the view's own thread. m_pView links the three: while
 * it is null, messages are dropped and UnLoad has nothing to shut down.
 */
#include "DupliqWnd.h"

#include "Dupliq/delete/CExpiredFileDeleter.h"
#include "Dupliq/panel/DupliqView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QMetaObject>
#include <QThread>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.dupliq");
}
}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(DupliqWnd, CDCBaseInFrame)

DupliqWnd::DupliqWnd() = default;

DupliqWnd::~DupliqWnd() = default;

short DupliqWnd::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    CDCBaseInFrame::Load(host);
    CUIDockingTabBar* pane = host->uiCreateWnd(m_strCaption, 4096, 32);
    m_pDockTabBar = pane;
    QTabWidget* tabs = pane != nullptr ? static_cast<QTabWidget*>(pane->GetTabWnd()) : host->GetTabWnd();
    // Load still answers 0 here; m_pView stays null, so later messages do nothing.
    if (tabs == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "[Dupliq] no pane and no tab window for the media copy panel");
        return 0;
    }
    auto* view = new DupliqView(tabs);
    if (auto* tabWnd = dynamic_cast<CUITabWnd*>(tabs))
        tabWnd->toAddTab(view, QString(), static_cast<unsigned int>(-1), 1, 1);
    else
        tabs->addTab(view, QString());
    // The frame must be set before OnInitialUpdate, which creates the controllers and the deleter
    // that work with it.
    view->SetHostFrame(host);
    view->OnInitialUpdate();
    m_pView = view;
    return 0;
}

short DupliqWnd::UnLoad()
{
    // Set before Shutdown, so that a message arriving from another thread meanwhile is ignored.
    m_bUnloaded = true;
    if (m_pView != nullptr)
        m_pView->Shutdown();  // copies, progress threads and the deleter stop here, not at exit
    if (m_hExitEvent != nullptr)
        m_hExitEvent->event.Set();
    return 0;
}

int DupliqWnd::_DocProc(int id, long wParam, long)
{
    if (m_bUnloaded || wParam == 0 || (id != CUEFOLIO_LIST_SAVED && id != DUPLIQ_SET_PATH))
        return 0;
    DupliqView* view = m_pView.data();
    if (view == nullptr)
        return 0;
    const QString path = *reinterpret_cast<const QString*>(wParam);  // valid only during this call
    // Holds its own copy of the path, because a queued call runs after the sender's string may be
    // gone. With the view as context, Qt drops the call if the view is destroyed first.
    auto deliver = [view, id, path] {
        if (id == CUEFOLIO_LIST_SAVED)
            view->SetListPath(path);
        else if (view->Deleter() != nullptr)
            view->Deleter()->AddRequest(path);
    };
    if (QThread::currentThread() == view->thread())
        deliver();
    else
        QMetaObject::invokeMethod(view, deliver, Qt::QueuedConnection);
    return 0;
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(DupliqWnd);
}

// The panel takes no keys or commands of its own.
extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent*)
{
    return 0;
}

#include "Shelfwalk/view/CliprackWnd.h"

#include "Shelfwalk/view/CliprackView.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace shelfwalk {

AIRVANE_IMPLEMENT_DYNCREATE(CliprackWnd, CDCBaseInFrame)

namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.shelfwalk"));
    return logger;
}

constexpr long kPaneStyle = 4096;
constexpr std::uint32_t kPaneTabStyle = 32;

}  // namespace

CliprackWnd::CliprackWnd() = default;
CliprackWnd::~CliprackWnd() = default;

CliprackView* CliprackWnd::View() const { return m_pView.data(); }

short CliprackWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pDockTabBar = host->uiCreateWnd(m_strTitle, kPaneStyle, kPaneTabStyle);
    if (!m_pDockTabBar) {
        LOG4CPLUS_ERROR(Logger(), "file browser: no pane could be created; the browser stays empty");
        return 0;
    }
    QWidget* view = CreateOnlyView(RUNTIME_CLASS(CliprackView), m_pDockTabBar->GetTabWnd(), nullptr);
    m_pView = qobject_cast<CliprackView*>(view);
    if (!m_pView) {
        LOG4CPLUS_ERROR(Logger(), "file browser: the browser view could not be created");
        delete view;
        return 0;
    }
    m_pDockTabBar->GetTabWnd()->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate();
    return 0;
}

short CliprackWnd::UnLoad()
{
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 0;
}

int CliprackWnd::_DocProc(int code, long)
{
    if (m_pView && code == DOC_BROWSER_REFRESH)
        m_pView->RefreshRoots();
    return 0;
}

}  // namespace shelfwalk

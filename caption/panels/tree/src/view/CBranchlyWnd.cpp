#include "Branchly/view/CBranchlyWnd.h"

#include "Branchly/BranchlyNodes.h"
#include "Branchly/view/BranchlyWndView.h"

#include "Figmora/CgEditRecords.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace branchly {

AIRVANE_IMPLEMENT_DYNCREATE(CBranchlyWnd, CDCBaseInFrame)

namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.branchly"));
    return logger;
}

constexpr long kPaneStyle = 4096;
constexpr std::uint32_t kPaneTabStyle = 32;

}  // namespace

CBranchlyWnd::CBranchlyWnd() = default;
CBranchlyWnd::~CBranchlyWnd() = default;

BranchlyWndView* CBranchlyWnd::View() const { return m_pView.data(); }

short CBranchlyWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    // The registry gives the title; the panel's own name stands in when it gave none.
    const QString title = m_strTitle.isEmpty() ? host->LoadStringW(kPanelTitleText) : m_strTitle;
    m_pDockTabBar = host->uiCreateWnd(title, kPaneStyle, kPaneTabStyle);
    if (!m_pDockTabBar) {
        LOG4CPLUS_ERROR(Logger(), "object tree: no pane could be created; the tree stays empty");
        return 0;
    }
    QWidget* view = CreateOnlyView(RUNTIME_CLASS(BranchlyWndView), m_pDockTabBar->GetTabWnd(), nullptr);
    m_pView = qobject_cast<BranchlyWndView*>(view);
    if (!m_pView) {
        LOG4CPLUS_ERROR(Logger(), "object tree: the tree view could not be created");
        delete view;
        return 0;
    }
    m_pDockTabBar->GetTabWnd()->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate();
    return 0;
}

short CBranchlyWnd::UnLoad()
{
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 0;
}

int CBranchlyWnd::_DocProc(int code, long value)
{
    if (!m_pView)
        return 0;
    const auto* info = reinterpret_cast<const CgObjInfo*>(value);
    switch (code) {
    case DOC_TREE_SELECT_NODE: m_pView->SelectNode(info); break;
    case DOC_TREE_CLEAR: m_pView->ClearNodes(); break;
    case DOC_TREE_ADD_NODE: m_pView->AddNode(info); break;
    case DOC_TREE_REMOVE_NODE:
        if (info)
            m_pView->RemoveNode(info->globalId);
        break;
    case DOC_TREE_UPDATE_NODE: m_pView->UpdateNode(info); break;
    default: break;
    }
    return 0;
}

}  // namespace branchly

#include "Propwell/view/CPropwellWnd.h"

#include "Propwell/view/PropwellView.h"

#include "Figmora/CgEditRecords.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace propwell {

AIRVANE_IMPLEMENT_DYNCREATE(CPropwellWnd, CDCBaseInFrame)

namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.propwell"));
    return logger;
}

constexpr long kPaneStyle = 4096;
constexpr std::uint32_t kPaneTabStyle = 32;

}  // namespace

CPropwellWnd::CPropwellWnd() = default;
CPropwellWnd::~CPropwellWnd() = default;

PropwellView* CPropwellWnd::View() const { return m_pView.data(); }

short CPropwellWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pDockTabBar = host->uiCreateWnd(m_strTitle, kPaneStyle, kPaneTabStyle);
    if (!m_pDockTabBar) {
        LOG4CPLUS_ERROR(Logger(), "attributes panel: no pane could be created; the panel stays empty");
        return 0;
    }
    QWidget* view = CreateOnlyView(RUNTIME_CLASS(PropwellView), m_pDockTabBar->GetTabWnd(), nullptr);
    m_pView = qobject_cast<PropwellView*>(view);
    if (!m_pView) {
        LOG4CPLUS_ERROR(Logger(), "attributes panel: the form could not be created");
        delete view;
        return 0;
    }
    m_pDockTabBar->GetTabWnd()->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate();
    return 0;
}

short CPropwellWnd::UnLoad()
{
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 0;
}

int CPropwellWnd::_DocProc(int code, long value)
{
    if (!m_pView || value == 0)
        return 0;
    switch (code) {
    case DOC_ATTR_SHOW_OBJECT: m_pView->ShowObjectAttr(reinterpret_cast<const CommonAttrInfo*>(value)); break;
    case DOC_ATTR_SHOW_PAGE: m_pView->ShowPageAttr(reinterpret_cast<const CgPageInfo*>(value)); break;
    default: break;
    }
    return 0;
}

}  // namespace propwell

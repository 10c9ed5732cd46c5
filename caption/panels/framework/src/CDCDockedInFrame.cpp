/*
 * Builds the pane and view of a docked panel. DockWidget asks the host for a pane, creates the
 * view inside its tab window, checks the view's class and adds it as a tab; a failure to get
 * either is logged under the panel's own logger and gives null.
 */
#include "Panekit/CDCDockedInFrame.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

AIRVANE_IMPLEMENT_DYNAMIC(CDCDockedInFrame, CDCBaseInFrame)

namespace {

// The editor's docked panes: a pane of the docking bar (style) holding tabs (tab style).
constexpr long kPaneStyle = 4096;
constexpr std::uint32_t kPaneTabStyle = 32;

}  // namespace

CDCDockedInFrame::CDCDockedInFrame(DockLog log) : m_log(log) {}
CDCDockedInFrame::~CDCDockedInFrame() = default;

short CDCDockedInFrame::UnLoad()
{
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 0;
}

QWidget* CDCDockedInFrame::DockWidget(CDCBaseOutFrame* host, const QString& title, const CRuntimeClass* viewClass,
                                      const QMetaObject& viewType)
{
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(m_log.logger);
    m_pDockTabBar = host->uiCreateWnd(title, kPaneStyle, kPaneTabStyle);
    if (!m_pDockTabBar) {
        // The member stays null, so ShowTheWnd and SetTitleName do nothing for this panel.
        LOG4CPLUS_ERROR(logger, m_log.noPane);
        return nullptr;
    }
    QWidget* view = CreateOnlyView(viewClass, m_pDockTabBar->GetTabWnd(), nullptr);
    // The class the panel asked for, as a qobject_cast would check it.
    if (!view || !view->metaObject()->inherits(&viewType)) {
        LOG4CPLUS_ERROR(logger, m_log.noView);
        // DockView casts the result without a check, so a view of another class must not leave
        // here; delete accepts a null view.
        delete view;
        return nullptr;
    }
    m_pDockTabBar->GetTabWnd()->toAddTab(view, QString(), static_cast<unsigned int>(-1), 1, 1);
    return view;
}

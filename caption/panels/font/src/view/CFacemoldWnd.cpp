#include "Facemold/view/CFacemoldWnd.h"

#include "Facemold/FaceTable.h"
#include "Facemold/view/FacemoldView.h"

#include "Figmora/CgEditRecords.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <QCoreApplication>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace facemold {

AIRVANE_IMPLEMENT_DYNCREATE(CFacemoldWnd, CDCBaseInFrame)

namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.facemold"));
    return logger;
}

constexpr long kPaneStyle = 4096;
constexpr std::uint32_t kPaneTabStyle = 32;

}  // namespace

CFacemoldWnd::CFacemoldWnd() = default;
CFacemoldWnd::~CFacemoldWnd() = default;

FacemoldView* CFacemoldWnd::View() const { return m_pView.data(); }

short CFacemoldWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pDockTabBar = host->uiCreateWnd(m_strTitle, kPaneStyle, kPaneTabStyle);
    if (!m_pDockTabBar) {
        LOG4CPLUS_ERROR(Logger(), "font panel: no pane could be created; the panel stays empty");
        return 0;
    }
    QWidget* view = CreateOnlyView(RUNTIME_CLASS(FacemoldView), m_pDockTabBar->GetTabWnd(), nullptr);
    m_pView = qobject_cast<FacemoldView*>(view);
    if (!m_pView) {
        LOG4CPLUS_ERROR(Logger(), "font panel: the form could not be created");
        delete view;
        return 0;
    }
    m_pDockTabBar->GetTabWnd()->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate(LoadFaceNames(QCoreApplication::applicationDirPath()));
    return 0;
}

short CFacemoldWnd::UnLoad()
{
    if (m_hExitEvent)
        m_hExitEvent->event.Set();
    return 0;
}

int CFacemoldWnd::_DocProc(int code, long value)
{
    if (code == DOC_FONT_SHOW_OBJECT && m_pView && value != 0)
        m_pView->ShowObject(reinterpret_cast<const FontAttrInfo*>(value));
    return 0;
}

}  // namespace facemold

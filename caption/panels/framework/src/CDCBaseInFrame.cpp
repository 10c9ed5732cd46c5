/*
 * Gives a panel frame its plain behaviour: it keeps what the host tells it through SetInfo and
 * Load, and passes show and title requests to its docked pane. The bus, command and colour entries
 * ignore their input. Nothing here creates the pane, so until m_pDockTabBar is set, showing and
 * titling do nothing.
 */
#include "Panekit/CDCBaseInFrame.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/CUIDockingTabBar.h"

AIRVANE_IMPLEMENT_DYNCREATE(CDCBaseInFrame, CRuntimeObject)

CDCBaseInFrame::CDCBaseInFrame() = default;
CDCBaseInFrame::~CDCBaseInFrame() = default;

void CDCBaseInFrame::SetInfo(long index, const QString& fileName, const QString& title, PanelModuleHandle module,
                             PanelExitEvent* exitEvent)
{
    m_nPanelIndex = index;
    m_strFileName = fileName;
    m_strTitle = title;
    // A null module or event keeps the value already held, so a later call can change the names
    // alone.
    if (module != nullptr)
        m_hInstance = module;
    if (exitEvent != nullptr)
        m_hExitEvent = exitEvent;
}

void CDCBaseInFrame::ShowTheWnd()
{
    if (m_pDockTabBar == nullptr)
        return;
    // A pane tabbed behind another comes to the front, as a click on its tab would bring it.
    m_pDockTabBar->show();
    m_pDockTabBar->raise();
}

QWidget* CDCBaseInFrame::GetHostWindow() const
{
    return m_pOutFrame;
}

short CDCBaseInFrame::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    m_pOutFrame = host;
    return 1;
}

short CDCBaseInFrame::UnLoad()
{
    return 1;
}

void CDCBaseInFrame::SetStyleColor(std::uint32_t, std::uint32_t) {}

short CDCBaseInFrame::CommDo(unsigned int, unsigned int, long, long)
{
    return 0;
}

int CDCBaseInFrame::_DocProc(int, long)
{
    return 0;
}

void CDCBaseInFrame::SetTitleName(const QString& title)
{
    if (m_pDockTabBar != nullptr)
        m_pDockTabBar->setWindowTitle(title);
}

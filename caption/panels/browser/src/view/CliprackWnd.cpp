/*
 * Docks one CliprackView in the host frame on Load and afterwards passes it the browser-refresh
 * message; while there is no view, View() returns null and the message is ignored.
 */
#include "Shelfwalk/view/CliprackWnd.h"

#include "Shelfwalk/view/CliprackView.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"

namespace shelfwalk {

AIRVANE_IMPLEMENT_DYNCREATE(CliprackWnd, CDCDockedInFrame)

CliprackWnd::CliprackWnd()
    : CDCDockedInFrame({"caption.shelfwalk", "file browser: no pane could be created; the browser stays empty",
                        "file browser: the browser view could not be created"})
{
}
CliprackWnd::~CliprackWnd() = default;

CliprackView* CliprackWnd::View() const { return m_pView.data(); }

// The result is 0 with or without a view, so a caller learns from View() whether one came up.
short CliprackWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pView = DockView<CliprackView>(host, m_strTitle);
    if (!m_pView)
        return 0;
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate();
    return 0;
}

int CliprackWnd::_DocProc(int code, long)
{
    if (m_pView && code == DOC_BROWSER_REFRESH)
        m_pView->RefreshRoots();
    return 0;
}

}  // namespace shelfwalk

/*
 * Docks the attributes view into the host frame and passes show-object and show-page messages on
 * to it. Load has to dock the view before _DocProc has any effect: a message is dropped while
 * there is no view, or when its value, which carries the record's address, is zero.
 */
#include "Propwell/view/CPropwellWnd.h"

#include "Propwell/view/PropwellView.h"

#include "Figmora/CgEditRecords.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"

namespace propwell {

AIRVANE_IMPLEMENT_DYNCREATE(CPropwellWnd, CDCDockedInFrame)

CPropwellWnd::CPropwellWnd()
    : CDCDockedInFrame({"caption.propwell", "attributes panel: no pane could be created; the panel stays empty",
                        "attributes panel: the form could not be created"})
{
}
CPropwellWnd::~CPropwellWnd() = default;

PropwellView* CPropwellWnd::View() const { return m_pView.data(); }

short CPropwellWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pView = DockView<PropwellView>(host, m_strTitle);
    if (!m_pView)
        return 0;
    // The host goes in first: OnInitialUpdate asks it for the language and texts and hands it to
    // the grid.
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate();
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

/*
 * Docks the font form in the host's window at Load and from then on passes it the font records
 * that arrive over the bus.
 */
#include "Facemold/view/CFacemoldWnd.h"

#include "Facemold/FaceTable.h"
#include "Facemold/view/FacemoldView.h"

#include "Figmora/CgEditRecords.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"

#include <QCoreApplication>

namespace facemold {

AIRVANE_IMPLEMENT_DYNCREATE(CFacemoldWnd, CDCDockedInFrame)

CFacemoldWnd::CFacemoldWnd()
    : CDCDockedInFrame({"caption.facemold", "font panel: no pane could be created; the panel stays empty",
                        "font panel: the form could not be created"})
{
}
CFacemoldWnd::~CFacemoldWnd() = default;

FacemoldView* CFacemoldWnd::View() const { return m_pView.data(); }

// The result is 0 on every path, so it is View() that tells whether the form exists.
short CFacemoldWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    m_pView = DockView<FacemoldView>(host, m_strTitle);
    if (!m_pView)
        return 0;
    // The host goes in first, because OnInitialUpdate reads the label language from it.
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate(LoadFaceNames(QCoreApplication::applicationDirPath()));
    return 0;
}

int CFacemoldWnd::_DocProc(int code, long value)
{
    // The record is read during the call; no pointer to it is kept.
    if (code == DOC_FONT_SHOW_OBJECT && m_pView && value != 0)
        m_pView->ShowObject(reinterpret_cast<const FontAttrInfo*>(value));
    return 0;
}

}  // namespace facemold

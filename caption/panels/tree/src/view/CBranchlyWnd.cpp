/*
 * Docks the tree view in a host pane and passes the DOC_TREE codes on to it. Load has to come
 * first, as it fills m_pView; before that, and after the view is destroyed, _DocProc drops every
 * code. Traffic the other way does not pass through here: the view gets the host and calls it
 * directly.
 */
#include "Branchly/view/CBranchlyWnd.h"

#include "Branchly/BranchlyNodes.h"
#include "Branchly/view/BranchlyWndView.h"

#include "Figmora/CgEditRecords.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"

namespace branchly {

AIRVANE_IMPLEMENT_DYNCREATE(CBranchlyWnd, CDCDockedInFrame)

CBranchlyWnd::CBranchlyWnd()
    : CDCDockedInFrame({"caption.branchly", "object tree: no pane could be created; the tree stays empty",
                        "object tree: the tree view could not be created"})
{
}
CBranchlyWnd::~CBranchlyWnd() = default;

BranchlyWndView* CBranchlyWnd::View() const { return m_pView.data(); }

short CBranchlyWnd::Load(CDCBaseOutFrame* host)
{
    if (!CDCBaseInFrame::Load(host))
        return 0;
    // The registry gives the title; the panel's own name stands in when it gave none.
    const QString title = m_strTitle.isEmpty() ? host->LoadStringW(kPanelTitleText) : m_strTitle;
    m_pView = DockView<BranchlyWndView>(host, title);
    if (!m_pView)
        return 0;
    m_pView->SetHost(host);
    m_pView->OnInitialUpdate();
    // Success returns 0 like the failures above; View() tells them apart.
    return 0;
}

int CBranchlyWnd::_DocProc(int code, long value)
{
    if (!m_pView)
        return 0;
    // The value is a record's address except for the clear, which ignores it. The view copies what
    // it keeps, so the record need not outlive the call.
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

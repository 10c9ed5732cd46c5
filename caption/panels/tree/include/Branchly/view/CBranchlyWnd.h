#pragma once
// The object tree panel's frame: a docked pane holding the tree view, and the receiver of the
// edit view's DOC_TREE_* codes.
#include "Panekit/CDCDockedInFrame.h"

#include <QPointer>

namespace branchly {

class BranchlyWndView;

class CBranchlyWnd : public CDCDockedInFrame {
    AIRVANE_DECLARE_DYNCREATE(CBranchlyWnd)
public:
    CBranchlyWnd();
    ~CBranchlyWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    int _DocProc(int code, long value) override;

    BranchlyWndView* View() const;

private:
    QPointer<BranchlyWndView> m_pView;
};

}  // namespace branchly

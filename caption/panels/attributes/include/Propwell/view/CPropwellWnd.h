#pragma once
// The attributes panel's frame object: the host reaches the panel through it. Load makes the panel's
// pane and its form; the bus brings the selected object (DOC_ATTR_SHOW_OBJECT) and page fields
// (DOC_ATTR_SHOW_PAGE).
//
// GUI thread only.
#include "Panekit/CDCDockedInFrame.h"

#include <QPointer>

namespace propwell {

class PropwellView;

class CPropwellWnd final : public CDCDockedInFrame {
    AIRVANE_DECLARE_DYNCREATE(CPropwellWnd)
public:
    CPropwellWnd();
    ~CPropwellWnd() override;

    // Creates the pane (uiCreateWnd with the title SetInfo gave, style 4096, tab style 32) and the
    // form in it, gives the form the host and runs its initial update. 0; without a host or a pane
    // the panel has no form and ignores the bus.
    short Load(CDCBaseOutFrame* host) override;
    // 2238: the record is a CommonAttrInfo*; 2239: a CgPageInfo*. Other codes are ignored. 0.
    int _DocProc(int code, long value) override;

    // The panel's form; null before Load or after the host destroyed the pane.
    PropwellView* View() const;

private:
    QPointer<PropwellView> m_pView;  // owned by the pane's tab window
};

}  // namespace propwell

#pragma once
// The font attributes panel's frame object (the stand-in for the outside Facemold panel): a pane
// with the form; the bus brings the selected text object's font record (DOC_FONT_SHOW_OBJECT, 3241).
//
// GUI thread only.
#include "Panekit/CDCDockedInFrame.h"

#include <QPointer>

namespace facemold {

class FacemoldView;

class CFacemoldWnd final : public CDCDockedInFrame {
    AIRVANE_DECLARE_DYNCREATE(CFacemoldWnd)
public:
    CFacemoldWnd();
    ~CFacemoldWnd() override;

    // Creates the pane and the form with the faces of the run. 0; without a host or a pane the
    // panel has no form and ignores the bus.
    short Load(CDCBaseOutFrame* host) override;
    // 3241: the value is a FontAttrInfo*. Other codes are ignored. 0.
    int _DocProc(int code, long value) override;

    // The panel's form; null before Load or after the host destroyed the pane.
    FacemoldView* View() const;

private:
    QPointer<FacemoldView> m_pView;
};

}  // namespace facemold

#pragma once
// CCgStaticTextObject: single-line caption text, horizontal or vertical (characters stacked top to
// bottom). Its declared kind is the text object, so no kind test takes another text for it.
// Threads as CCgTextObject.
#include "Figmora/CCgTextObject.h"

class CCgStaticTextObject : public CCgTextObject {
    FIGMORA_DECLARE_DYNCREATE(CCgStaticTextObject)
public:
    explicit CCgStaticTextObject(figmora::Small_Lan_ReadOrder order = figmora::ReadOrderWords, int useGdi = 0);
    ~CCgStaticTextObject() override;

    // Horizontal: the text object's. Vertical: weight 900, cells stacked; the first character stays
    // even when it alone is taller than the drag size.
    void SetFont(LOGFONTW& lf) override;
    // Horizontal: the text object's. Vertical: one cell per character, top to bottom.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // Before the writing direction changes: a vertical single-line text takes its height as drag
    // size, and its box's width and height are exchanged.
    void UpdateDragSize();

protected:
    int MakeBitmapVertical(CgDrawContext& dc, int x, int y);

    // The copy an update in place is prepared on, and its hand-over (CgStagedUpdate).
    CCgStaticTextObject(const CCgStaticTextObject& live) = default;
    CCgStaticTextObject& operator=(CCgStaticTextObject&& staged) = default;
    template <class>
    friend struct CgStagedUpdate;
};

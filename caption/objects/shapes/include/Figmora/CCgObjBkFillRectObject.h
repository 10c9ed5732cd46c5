#pragma once
// CCgObjBkFillRectObject: the plain box a text object keeps behind itself (its background colour),
// composed by the page renderer before the text. Its declared kind is a filled rectangle.
// Threads as CCgObject.
#include "Figmora/CCgFillRectObject.h"

class CCgObjBkFillRectObject : public CCgFillRectObject {
    FIGMORA_DECLARE_DYNCREATE(CCgObjBkFillRectObject)
public:
    CCgObjBkFillRectObject();
    ~CCgObjBkFillRectObject() override;

    // Fills (x, y, width, height) with m_clrFill, never a checkerboard; returns 1.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // As CCgRectObject::Doit.
    int Doit() override;
};

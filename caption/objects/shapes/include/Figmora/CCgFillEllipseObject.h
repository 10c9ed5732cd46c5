#pragma once
// CCgFillEllipseObject: an ellipse filled with one colour, inscribed in the object's rectangle.
// Threads as CCgObject.
#include "Figmora/CCgObject.h"

class CCgFillEllipseObject : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CCgFillEllipseObject)
public:
    CCgFillEllipseObject();
    ~CCgFillEllipseObject() override;

    // Fills the ellipse inscribed in (x, y, width, height) with m_clrFill; returns 1.
    int MakeBitmap(CgDrawContext& dc, int x, int y) override;
    // As CCgRectObject::Doit.
    int Doit() override;

    int m_nBorderWidth = 3;              // kept for the project file; not drawn
    std::uint32_t m_clrFill = 0xFF0080FFu;  // COLORREF with alpha on top: alpha 255, red 255, green 128, blue 0
};

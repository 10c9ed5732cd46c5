/*
 * Draws the filled ellipse through a ShapePainter, whose save and restore keep pen and brush
 * changes off the context; Doit then reads back the rendering.
 */
#include "Figmora/CCgFillEllipseObject.h"

#include "ShapePainter.h"

FIGMORA_IMPLEMENT_DYNCREATE(CCgFillEllipseObject, CCgObject)

CCgFillEllipseObject::CCgFillEllipseObject()
{
    SetWidth(200);
    SetHeight(50);
}

CCgFillEllipseObject::~CCgFillEllipseObject() = default;

int CCgFillEllipseObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    figmora::ShapePainter painter(dc);
    if (!painter)
        return 1;
    painter->setPen(Qt::NoPen);
    // 0xFF0080FF swaps to 0xFFFF8000: red 255, green 128.
    painter->setBrush(QColor::fromRgba(figmora::ColorRefToArgb(m_clrFill)));
    painter->drawEllipse(QRectF(x, y, m_nWidth, m_nHeight));
    return 1;
}

int CCgFillEllipseObject::Doit()
{
    return ReadBackDibMap();
}

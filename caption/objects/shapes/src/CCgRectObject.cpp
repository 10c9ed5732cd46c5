/*
 * Strokes the outline through a ShapePainter, which restores the caller's pen and brush on return;
 * Doit reads the result back.
 */
#include "Figmora/CCgRectObject.h"

#include "ShapePainter.h"

#include <QPen>

FIGMORA_IMPLEMENT_DYNCREATE(CCgRectObject, CCgObject)

CCgRectObject::CCgRectObject()
{
    SetWidth(200);
    SetHeight(50);
}

CCgRectObject::~CCgRectObject() = default;

int CCgRectObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    figmora::ShapePainter painter(dc);
    if (!painter)
        return 1;
    // Already ARGB, so it skips the ColorRefToArgb swap that the fills' m_clrFill needs.
    QPen pen{QColor::fromRgba(kOutlineArgb)};
    pen.setWidthF(m_nBorderWidth);
    // Square corners, as a rectangle's outline has; Qt would bevel them otherwise.
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    // Without a brush the inside stays untouched.
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(x, y, double(m_nWidth) - m_nBorderWidth, double(m_nHeight) - m_nBorderWidth));
    return 1;
}

int CCgRectObject::Doit()
{
    return ReadBackDibMap();
}

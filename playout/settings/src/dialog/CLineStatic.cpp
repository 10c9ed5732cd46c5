/*
 * A widget that paints a one-pixel horizontal line across its vertical middle in the colour
 * LineColor() gives, with antialiasing off so that the line stays sharp.
 */
#include "Knobwerk/dialog/CLineStatic.h"

#include <QPainter>
#include <QPen>

CLineStatic::CLineStatic(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setMinimumHeight(8);
}

CLineStatic::~CLineStatic() = default;

void CLineStatic::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(LineColor(), 1, Qt::SolidLine));
    const QRect area = rect();
    const int y = area.top() + area.height() / 2;
    painter.drawLine(area.left(), y, area.right(), y);
}

/*
 * Paints a flat bar filled from the left by a share between 0 and 1, asking for a repaint only
 * when a colour changes or the position moves noticeably.
 */
#include "Clockrun/widgets/CDrawProgress.h"

#include <QPainter>
#include <QThread>

#include <cmath>

CDrawProgress::CDrawProgress(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDrawProgress::SetColors(const QColor& background, const QColor& bar)
{
    if (QThread::currentThread() != thread() || (background == m_backColor && bar == m_barColor))
        return;
    m_backColor = background;
    m_barColor = bar;
    update();
}

void CDrawProgress::SetPos(double position)
{
    // Off the window thread it would race with the painting; a NaN passes no comparison.
    if (QThread::currentThread() != thread() || !(std::fabs(position - m_dPos) > kMinStep))
        return;
    // Compared with the last accepted position, so small steps add up until they count.
    m_dPos = position;
    update();
}

int CDrawProgress::FilledWidth() const
{
    const double filled = width() * m_dPos;
    // The negated test also catches NaN. Other widths are truncated: 0.5 of 317 pixels fills 158.
    if (!(filled > 0))
        return 0;
    return filled >= width() ? width() : static_cast<int>(filled);
}

void CDrawProgress::paintEvent(QPaintEvent* /*event*/)
{
    ++m_paintCount;
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    const int filled = FilledWidth();
    if (filled > 0)
        painter.fillRect(QRect(0, 0, filled, height()), m_barColor);
}

/*
 * Moves two audio peaks from the card's thread to a painted pair of bars. OnLevel stores them in
 * atomics and queues TakeNewest, which copies them to the shown values and repaints only when one
 * has changed.
 */
#include "PeekCommon/CLevelSinkWidget.h"

#include <QLinearGradient>
#include <QPainter>

CLevelSinkWidget::CLevelSinkWidget(QWidget* parent) : QWidget(parent)
{
    m_sink.pfnLevel = &CLevelSinkWidget::OnLevel;
    m_sink.pUser = this;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CLevelSinkWidget::~CLevelSinkWidget() = default;

void CLevelSinkWidget::OnLevel(std::uint32_t left, std::uint32_t right, void* user)
{
    auto* self = static_cast<CLevelSinkWidget*>(user);
    if (self == nullptr)
        return;
    self->m_left = std::min<std::uint32_t>(left, 255);
    self->m_right = std::min<std::uint32_t>(right, 255);
    if (!self->m_repaintQueued.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->TakeNewest(); }, Qt::QueuedConnection);
}

void CLevelSinkWidget::TakeNewest()
{
    // Cleared before the loads, so a level stored after them queues another call. Left and right
    // are separate atomics: a pair read between two stores is put right by that next call.
    m_repaintQueued = false;
    const std::uint32_t left = m_left.load();
    const std::uint32_t right = m_right.load();
    if (left == m_shownLeft && right == m_shownRight)
        return;
    m_shownLeft = left;
    m_shownRight = right;
    update();
}

void CLevelSinkWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(64, 64, 64));
    // Two bars from the bottom, green to red towards full scale.
    const int gap = 2;
    const int barWidth = std::max(1, (width() - 3 * gap) / 2);
    // The gradient spans the widget's height, not the bar's, so a colour always stands for the
    // same level.
    QLinearGradient gradient(0, height(), 0, 0);
    gradient.setColorAt(0.0, QColor(40, 200, 60));
    gradient.setColorAt(0.7, QColor(230, 210, 40));
    gradient.setColorAt(1.0, QColor(230, 50, 40));
    const std::uint32_t levels[2] = {m_shownLeft, m_shownRight};
    for (int i = 0; i < 2; ++i) {
        // Multiplied before dividing, to keep the fraction: level 128 at height 100 gives 12800 /
        // 255 = 50 pixels.
        const int h = static_cast<int>(static_cast<long>(height()) * levels[i] / 255);
        painter.fillRect(QRect(gap + i * (barWidth + gap), height() - h, barWidth, h), gradient);
    }
}

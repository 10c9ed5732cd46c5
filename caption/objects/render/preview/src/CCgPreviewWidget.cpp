/*
 * Passes pictures from the thread that makes them to the one that paints by swapping two images.
 * Present copies the frame into the back image under the mutex; the next paintEvent swaps it to
 * the front and draws with the mutex released. A frame that comes before the last was painted
 * overwrites it.
 */
#include "Figmora/CCgPreviewWidget.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QScreen>

#include <cstring>

CCgPreviewWidget::CCgPreviewWidget(QWidget* parent) : QWidget(parent)
{
    // Qt then no longer clears the widget before a paint, so paintEvent has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCgPreviewWidget::~CCgPreviewWidget() = default;

int CCgPreviewWidget::ScreenWidth() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1920;
}

void CCgPreviewWidget::Present(const std::uint32_t* frame, int frameWidth, int frameHeight, int x, int y, int width,
                               int height)
{
    if (frame == nullptr || frameWidth <= 0 || frameHeight <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The swap brings the older image back here, so after a size change each of the two is
        // reallocated on its own first use.
        if (m_back.width() != frameWidth || m_back.height() != frameHeight)
            m_back = QImage(frameWidth, frameHeight, QImage::Format_ARGB32);
        // Straight BGRA words are Format_ARGB32 in memory on a little-endian machine.
        for (int row = 0; row < frameHeight; ++row)
            std::memcpy(m_back.scanLine(row), frame + std::size_t(row) * std::size_t(frameWidth),
                        std::size_t(frameWidth) * 4);
        m_backTarget = QRect(x, y, width, height);
        m_fresh = true;
    }
    QueueRepaint();
}

void CCgPreviewWidget::SetPageFrame(int x, int y, int width, int height)
{
    {
        std::lock_guard lock(m_mutex);
        m_pageFrame = QRect(x, y, width, height);
    }
    QueueRepaint();
}

void CCgPreviewWidget::QueueRepaint()
{
    // One queued repaint at a time; a frame that arrives meanwhile is shown by that repaint.
    if (!m_repaintQueued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Reset here, not in paintEvent: update() on a hidden widget brings no paint, and
                // a flag left set would hold back later repaints.
                m_repaintQueued = false;
                update();
            },
            Qt::QueuedConnection);
}

void CCgPreviewWidget::paintEvent(QPaintEvent*)
{
    QRect frame;
    {
        std::lock_guard lock(m_mutex);
        // Without this test, a paint with no new frame, such as after a resize, would swap the
        // older picture back in.
        if (m_fresh) {
            std::swap(m_front, m_back);
            m_target = m_backTarget;
            m_fresh = false;
        }
        frame = m_pageFrame;
    }
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kBackground));
    if (!m_front.isNull() && !m_target.isEmpty())
        painter.drawImage(m_target, m_front);
    if (frame.isEmpty())
        return;
    // Around the page: from (x - 1, y - 1), (page / divisor + 1) on each side, one pixel wide.
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen the outline ends at x + width: a 16 x 8 page at (10, 12) gives (9, 11,
    // 17, 9), whose far corner is (26, 20), just outside the page.
    painter.drawRect(QRect(frame.x() - 1, frame.y() - 1, frame.width() + 1, frame.height() + 1));
}

/*
 * Takes pictures on one thread and paints them on another, with two images that trade places.
 * OnFrame fills the spare and queues TakeNewest, which swaps the spare with the shown image under
 * the mutex and asks for a repaint. paintEvent reads the shown image without the lock, as OnFrame
 * does not touch it.
 */
#include "PeekCommon/CFrameSinkWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstring>

CFrameSinkWidget::CFrameSinkWidget(QWidget* parent) : QWidget(parent)
{
    m_sink.pfnFrame = &CFrameSinkWidget::OnFrame;
    m_sink.pUser = this;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CFrameSinkWidget::~CFrameSinkWidget() = default;

void CFrameSinkWidget::SetBackColor(std::uint32_t colorRef)
{
    // A COLORREF has red in its lowest byte: 0x0000FF is pure red.
    m_back = QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>(colorRef >> 8 & 0xFF),
                    static_cast<int>(colorRef >> 16 & 0xFF));
    update();
}

void CFrameSinkWidget::OnFrame(const NV_VIDEO_FRAME* frame, void* user)
{
    auto* self = static_cast<CFrameSinkWidget*>(user);
    if (self == nullptr || frame == nullptr || frame->pData == nullptr || frame->nWidth == 0 || frame->nHeight == 0 ||
        frame->nStride < frame->nWidth * 4)
        return;
    {
        std::lock_guard lock(self->m_mutex);
        const int w = static_cast<int>(frame->nWidth);
        const int h = static_cast<int>(frame->nHeight);
        // After a swap the spare is the picture shown before, so its memory is used again while
        // the size stays the same.
        if (self->m_spare.width() != w || self->m_spare.height() != h)
            self->m_spare = QImage(w, h, QImage::Format_RGB32);
        const auto rowBytes = static_cast<std::size_t>(w) * 4;
        // One copy serves when neither side pads its rows; otherwise each row is copied by its own
        // stride.
        if (frame->nStride == rowBytes && static_cast<std::size_t>(self->m_spare.bytesPerLine()) == rowBytes) {
            std::memcpy(self->m_spare.bits(), frame->pData, rowBytes * static_cast<std::size_t>(h));
        } else {
            for (int y = 0; y < h; ++y)
                std::memcpy(self->m_spare.scanLine(y), frame->pData + static_cast<std::size_t>(y) * frame->nStride, rowBytes);
        }
        if (self->m_spareFresh)
            ++self->m_dropped;  // the GUI thread never took the one before
        self->m_spareNumber = frame->nFrameNumber;
        self->m_spareFresh = true;
    }
    ++self->m_delivered;
    if (!self->m_repaintQueued.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->TakeNewest(); }, Qt::QueuedConnection);
}

void CFrameSinkWidget::TakeNewest()
{
    // Cleared before the picture is taken: one that arrives after the swap then queues its own
    // call. Cleared afterwards, that picture could stay unshown.
    m_repaintQueued = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_spareFresh)
            return;
        std::swap(m_spare, m_shown);
        m_shownNumber = m_spareNumber;
        m_spareFresh = false;
    }
    update();
}

void CFrameSinkWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (m_shown.isNull()) {
        painter.fillRect(rect(), m_back);
        return;
    }
    // The whole picture, its aspect kept, centred; the bars in the background colour.
    QSize size = m_shown.size();
    size.scale(this->size(), Qt::KeepAspectRatio);
    // A 1920 x 1080 picture in a 400 x 300 widget becomes 400 x 225, placed at y = 37.
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (target != rect())
        painter.fillRect(rect(), m_back);
    painter.drawImage(target, m_shown);
}

#include "Airvane/CProgramOutputWindow.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.app");
}

// A picture of `picture`'s size as large as fits in `area`, keeping its aspect; at least 1 x 1.
QSize FitInto(QSize picture, QSize area)
{
    picture.scale(area, Qt::KeepAspectRatio);
    return picture.expandedTo(QSize(1, 1));
}

}  // namespace

std::unique_ptr<CProgramOutputWindow> CProgramOutputWindow::OpenIfConfigured(void* channel)
{
    int32_t configured = 0;
    if (channel == nullptr || Vexmira_IsProgramWindowConfigured(channel, &configured) != NV_OK || configured == 0)
        return nullptr;
    auto window = std::make_unique<CProgramOutputWindow>(channel);
    if (!window->Attach())
        return nullptr;
    window->show();
    LOG4CPLUS_INFO(Logger(), "the program output is shown in a window");
    return window;
}

CProgramOutputWindow::CProgramOutputWindow(void* channel, QWidget* parent)
    : QWidget(parent, Qt::Window), m_channel(channel)
{
    setObjectName(QStringLiteral("ProgramOutputWindow"));
    setWindowTitle(QStringLiteral("Airvane - program output"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(640, 360);
    m_areaWidth = width();
    m_areaHeight = height();
}

CProgramOutputWindow::~CProgramOutputWindow()
{
    Detach();
}

bool CProgramOutputWindow::Attach()
{
    if (m_attached)
        return true;
    const int rc = Vexmira_SetProgramObserver(m_channel, &CProgramOutputWindow::OnFrame, this);
    if (rc != NV_OK) {
        LOG4CPLUS_ERROR(Logger(), "the program output window cannot follow the card's output (error " << rc << ")");
        return false;
    }
    m_attached = true;
    return true;
}

void CProgramOutputWindow::Detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    // Returns once the card's current call, if any, is over: nothing touches this window afterwards
    // but a repaint already queued, which Qt drops with the window.
    if (const int rc = Vexmira_SetProgramObserver(m_channel, nullptr, nullptr); rc != NV_OK)
        LOG4CPLUS_WARN(Logger(), "the program output window could not leave the card's output (error " << rc << ")");
}

void CProgramOutputWindow::OnFrame(const NV_VIDEO_FRAME* frame, void* user)
{
    auto* self = static_cast<CProgramOutputWindow*>(user);
    if (frame == nullptr || frame->pData == nullptr || frame->nWidth == 0 || frame->nHeight == 0 ||
        frame->nStride < frame->nWidth * 4)
        return;
    const QSize source(static_cast<int>(frame->nWidth), static_cast<int>(frame->nHeight));
    const QSize area(std::max(1, self->m_areaWidth.load()), std::max(1, self->m_areaHeight.load()));
    const QSize size = FitInto(source, area);
    // Nearest sampling, as the window painted it before: source column and row of each pixel.
    std::vector<int> columns(static_cast<std::size_t>(size.width()));
    for (int x = 0; x < size.width(); ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * source.width() / size.width());
    {
        std::lock_guard lock(self->m_mutex);
        if (self->m_spare.size() != size)
            self->m_spare = QImage(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            const int sy = static_cast<int>(static_cast<std::int64_t>(y) * source.height() / size.height());
            const auto* s = reinterpret_cast<const std::uint32_t*>(frame->pData + static_cast<std::size_t>(sy) * frame->nStride);
            auto* d = reinterpret_cast<std::uint32_t*>(self->m_spare.scanLine(y));
            if (size.width() == source.width()) {
                std::memcpy(d, s, static_cast<std::size_t>(size.width()) * 4);
                continue;
            }
            for (int x = 0; x < size.width(); ++x)
                d[x] = s[columns[static_cast<std::size_t>(x)]];
        }
        self->m_spareNumber = frame->nFrameNumber;
        self->m_spareFresh = true;
    }
    // One repaint queued at a time: frames that come before it runs only replace the spare picture.
    if (!self->m_repaintQueued.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->TakeNewest(); }, Qt::QueuedConnection);
}

void CProgramOutputWindow::TakeNewest()
{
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

void CProgramOutputWindow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (m_shown.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The card's thread scaled the picture to the window, keeping its aspect; the rest stays black.
    // Only right after a resize, until the next frame, is it scaled here.
    const QSize size = FitInto(m_shown.size(), this->size());
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const QRegion bars = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect& bar : bars)
        painter.fillRect(bar, Qt::black);
    if (size == m_shown.size()) {
        painter.drawImage(target.topLeft(), m_shown);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_shown);
}

void CProgramOutputWindow::resizeEvent(QResizeEvent* event)
{
    m_areaWidth = event->size().width();
    m_areaHeight = event->size().height();
    QWidget::resizeEvent(event);
}

void CProgramOutputWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the operator: the card stops composing frames for it.
    Detach();
    QWidget::closeEvent(event);
}

#include "Airvane/CProgramOutputWindow.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.app");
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
    {
        std::lock_guard lock(self->m_mutex);
        const int w = static_cast<int>(frame->nWidth);
        const int h = static_cast<int>(frame->nHeight);
        if (self->m_spare.width() != w || self->m_spare.height() != h)
            self->m_spare = QImage(w, h, QImage::Format_RGB32);
        const auto rowBytes = static_cast<std::size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(self->m_spare.scanLine(y), frame->pData + static_cast<std::size_t>(y) * frame->nStride, rowBytes);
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
    painter.fillRect(rect(), Qt::black);
    if (m_shown.isNull())
        return;
    // Scaled to the window, keeping the picture's aspect; the rest stays black.
    QSize size = m_shown.size();
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_shown);
}

void CProgramOutputWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the operator: the card stops composing frames for it.
    Detach();
    QWidget::closeEvent(event);
}

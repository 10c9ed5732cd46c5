#include "PeekCommon/CXDrawPicture.h"

#include <QMouseEvent>
#include <QPainter>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

// The pictures live in this static library: registered by hand, as a static library's resources are
// not (and outside any namespace, as the macro needs).
static void InitResources()
{
    Q_INIT_RESOURCE(PeekCommon);
}

CXDrawPicture::CXDrawPicture(int firstBitmap, QWidget* parent) : QWidget(parent)
{
    InitResources();
    LoadBitmaps(firstBitmap);
    setFixedSize(24, 24);
}

CXDrawPicture::~CXDrawPicture() = default;

void CXDrawPicture::LoadBitmaps(int firstBitmap)
{
    m_pictures.clear();
    for (int i = 0; i < 3; ++i) {
        QPixmap picture(QStringLiteral(":/preview/%1.png").arg(firstBitmap + i));
        if (!picture.isNull())
            m_pictures.emplace(i, std::move(picture));
    }
}

const QPixmap& CXDrawPicture::Picture(int index) const
{
    static const QPixmap none;
    const auto it = m_pictures.find(index);
    return it != m_pictures.end() ? it->second : none;
}

void CXDrawPicture::SetPictureIndex(int index)
{
    m_index = m_pictures.count(index) != 0 ? index : 0;
    repaint();
}

void CXDrawPicture::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // A plain copy at the top left, no stretching.
    painter.drawPixmap(0, 0, Picture(m_index));
}

void CXDrawPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int next = (m_index + 1) % 3;
        LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance("playout.preview"), "---" << next << "---");
        SetPictureIndex(next);
        emit pictureIndex(next);
    }
    QWidget::mousePressEvent(event);
}

/*
 * Paints the start picture with the progress text over it, in a frameless window that takes the
 * picture's size, or 558 by 375 when no picture was read.
 */
#include "NorvaleLook/CStartDialog.h"

#include <QDir>
#include <QPainter>

namespace {
// 372 by 231 dialog units at the usual 8-point dialog font.
constexpr QSize kDefaultSize{558, 375};
}  // namespace

QString CStartDialog::PicturePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Image/Start.bmp"));
}

CStartDialog::CStartDialog(const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_font(QStringLiteral("Arial")),
      m_bitmap(PicturePath(programFolder)),
      m_strText(QStringLiteral("系统初始化 ……"))
{
    m_font.setPixelSize(15);
    m_font.setBold(true);
    m_font.setStyleStrategy(QFont::PreferAntialias);
    setFixedSize(m_bitmap.isNull() ? kDefaultSize : m_bitmap.size());
}

void CStartDialog::SetProgressText(const QString& text)
{
    m_strText = text;
    // repaint() draws at once; update() would wait for the event loop, which may not run while the
    // program is starting.
    repaint();
}

void CStartDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_bitmap.isNull())
        painter.drawPixmap(0, 0, m_bitmap);
    else
        painter.fillRect(rect(), palette().window());
    painter.setFont(m_font);
    painter.setPen(palette().color(QPalette::WindowText));
    // drawText places the baseline, so the ascent is added to make m_textPos the top of the text.
    painter.drawText(m_textPos + QPoint(0, QFontMetrics(m_font).ascent()), m_strText);
}

/*
 * Paints a text in a chosen font and colour over a filled background. The setters store their
 * values, but only SetText asks for a repaint, so a new font, colour or position shows at the next
 * paint.
 */
#include "Scrubline/CStaticText.h"

#include "Scrubline/ColorRef.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

CStaticText::CStaticText(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CStaticText::~CStaticText() = default;

void CStaticText::SetFont(int height, const QString& faceName)
{
    m_font = std::make_unique<QFont>(faceName);
    // A negative height counts as its absolute value, and 0 becomes 1.
    m_font->setPixelSize(std::max(1, std::abs(height)));
    m_font->setWeight(QFont::Black);
}

void CStaticText::SetTextColor(std::uint32_t colorRef)
{
    m_textColor = colorRef;
}

void CStaticText::SetBackColor(std::uint32_t colorRef)
{
    m_backColor = colorRef;
}

void CStaticText::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CStaticText::SetTextPos(int x, int y)
{
    m_textX = x;
    m_textY = y;
}

void CStaticText::paintEvent(QPaintEvent*)
{
    // Drawn off screen and copied in one piece.
    QPixmap buffer(size());
    buffer.fill(scrubline::FromColorRef(m_backColor));
    {
        QPainter p(&buffer);
        if (m_font)
            p.setFont(*m_font);
        p.setPen(scrubline::FromColorRef(m_textColor));
        const QFontMetrics metrics(p.font());
        // drawText takes the baseline, so adding the ascent makes m_textY the top of the text.
        p.drawText(m_textX, m_textY + metrics.ascent(), m_text);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

/*
 * Keeps the pen chosen by the last outline call and hands it, with a font built per call, to the
 * text layer.
 */
#include "Typeplan/OutlineText.h"

namespace typeplan {

void OutlineText::TextOutline(QRgb text, QRgb outline, int thickness)
{
    m_pen = OutlinePen{text, outline, thickness};
}

void OutlineText::TextNoOutline(QRgb text)
{
    m_pen = OutlinePen{text, text, 0};
}

bool OutlineText::DrawString(QPainter* graphics, const QString& family, int /*style*/, int fontSize,
                             const QString& text, const QRect& layout, LayoutFormat format) const
{
    if (!graphics || text.isEmpty() || fontSize < 1)
        return false;
    FontSpec font;
    font.face = family;
    font.pixelHeight = fontSize;
    // The font keeps FontSpec's defaults beyond face and height, so weight is 400; Invalid draws
    // from the top-left corner.
    m_layer.DrawOutlined(*graphics, text, font, layout,
                         format == LayoutFormat::Invalid ? LayoutFormat::None : format, m_pen);
    return true;
}

}  // namespace typeplan

/*
 * Wraps a shared text layer and passes measuring and drawing calls on to it unchanged. It adds
 * MeasureLine and DrawLine for callers that hold a LOGFONTW, turning the font into a FontSpec
 * first. The constructor refuses a null layer, so the forwarding methods use the pointer without a
 * test.
 */
#include "Figmora/CgTextLineLayer.h"

#include "Figmora/CCgTextObject.h"

#include <algorithm>
#include <stdexcept>

CgTextLineLayer::CgTextLineLayer(std::shared_ptr<const typeplan::ITextLayer> layer) : m_layer(std::move(layer))
{
    // Tests the member, because the parameter is empty once moved from.
    if (!m_layer)
        throw std::invalid_argument("CgTextLineLayer needs a text layer");
}

QSizeF CgTextLineLayer::MeasureString(const QString& text, const typeplan::FontSpec& font) const
{
    return m_layer->MeasureString(text, font);
}

QSize CgTextLineLayer::GdiExtent(const QString& text, const typeplan::FontSpec& font) const
{
    return m_layer->GdiExtent(text, font);
}

QRect CgTextLineLayer::PathBounds(const QString& text, const typeplan::FontSpec& font, const QRect& layout,
                                  typeplan::LayoutFormat format) const
{
    return m_layer->PathBounds(text, font, layout, format);
}

void CgTextLineLayer::DrawOutlined(QPainter& painter, const QString& text, const typeplan::FontSpec& font,
                                   const QRect& layout, typeplan::LayoutFormat format,
                                   const typeplan::OutlinePen& pen) const
{
    m_layer->DrawOutlined(painter, text, font, layout, format, pen);
}

void CgTextLineLayer::DrawWhole(QPainter& painter, const QString& text, const typeplan::FontSpec& font,
                                const QRect& layout, QRgb colour) const
{
    m_layer->DrawWhole(painter, text, font, layout, colour);
}

void CgTextLineLayer::DrawGdi(QPainter& painter, const QString& text, const typeplan::FontSpec& font,
                              const QRect& layout, QRgb colour) const
{
    m_layer->DrawGdi(painter, text, font, layout, colour);
}

// Uses the same extent as DrawLine, so a measured line and a drawn one take up the same space.
QSize CgTextLineLayer::MeasureLine(const LOGFONTW& font, const QString& text)
{
    return m_layer->GdiExtent(text, figmora::FontSpecOf(font));
}

// Draws one line in a single colour: the outline has thickness 0 and the text's own colour. Red is
// the low byte of colour, so 0x0000FF is red, and alpha is held to 0 to 255, with 300 becoming
// 255.
void CgTextLineLayer::DrawLine(QPainter& painter, const LOGFONTW& font, std::uint32_t colour, int alpha,
                               QPoint topLeft, const QString& text)
{
    const typeplan::FontSpec spec = figmora::FontSpecOf(font);
    const QSize size = m_layer->GdiExtent(text, spec);
    typeplan::OutlinePen pen;
    pen.text = qRgba(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF), std::clamp(alpha, 0, 255));
    pen.outline = pen.text;
    pen.thickness = 0;
    m_layer->DrawOutlined(painter, text, spec, QRect(topLeft, size), typeplan::LayoutFormat::None, pen);
}

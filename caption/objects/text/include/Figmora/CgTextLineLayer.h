#pragma once
// The owner context's measurer for a page renderer or editor: a text layer that also draws the
// single lines a countdown shows (ICgTextLineDrawer), over any typeplan layer (the real one over
// Qt, or a fake in tests). Every text class measures through the layer part; the countdown finds
// the line part by a cross cast. Thread rules are the layer's: safe on several threads.
#include "Figmora/CgDrawContext.h"
#include "Figmora/ICgTextLineDrawer.h"

#include <memory>

class CgTextLineLayer final : public ICgTextMeasurer, public ICgTextLineDrawer {
public:
    explicit CgTextLineLayer(std::shared_ptr<const typeplan::ITextLayer> layer);

    QSizeF MeasureString(const QString& text, const typeplan::FontSpec& font) const override;
    QSize GdiExtent(const QString& text, const typeplan::FontSpec& font) const override;
    QRect PathBounds(const QString& text, const typeplan::FontSpec& font, const QRect& layout,
                     typeplan::LayoutFormat format) const override;
    void DrawOutlined(QPainter& painter, const QString& text, const typeplan::FontSpec& font, const QRect& layout,
                      typeplan::LayoutFormat format, const typeplan::OutlinePen& pen) const override;
    void DrawWhole(QPainter& painter, const QString& text, const typeplan::FontSpec& font, const QRect& layout,
                   QRgb colour) const override;
    void DrawGdi(QPainter& painter, const QString& text, const typeplan::FontSpec& font, const QRect& layout,
                 QRgb colour) const override;

    // Whole pixels, as the window system's extent: the countdown sizes its surface by it.
    QSize MeasureLine(const LOGFONTW& font, const QString& text) override;
    // Filled glyphs without outline, colour 0x00BBGGRR at alpha, from topLeft.
    void DrawLine(QPainter& painter, const LOGFONTW& font, std::uint32_t colour, int alpha, QPoint topLeft,
                  const QString& text) override;

private:
    std::shared_ptr<const typeplan::ITextLayer> m_layer;
};

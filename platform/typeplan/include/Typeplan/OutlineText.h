#pragma once
// OutlineText: outlined text drawing, used by the caption text objects in one fixed order per
// drawing: construct, TextOutline or TextNoOutline, DrawString once or once per character, destroy.
// It draws through a text layer (ITextLayer.h), so a fake layer sees every call.
//
// One thread at a time per object; the layer must outlive it.
#include "Typeplan/ITextLayer.h"

#include <QRgb>
#include <QString>

class QPainter;

namespace typeplan {

class OutlineText {
public:
    explicit OutlineText(const ITextLayer& layer) : m_layer(layer) {}

    // Fill in text and ring the glyphs outside in outline, thickness pixels wide.
    void TextOutline(QRgb text, QRgb outline, int thickness);
    // Fill only.
    void TextNoOutline(QRgb text);
    // Draws text in layout with the face `family`, regular style (style is kept for the callers'
    // sake; only 0 is used) and character height fontSize pixels. False, nothing drawn, for a null
    // painter, an empty text or a size below 1.
    bool DrawString(QPainter* graphics, const QString& family, int style, int fontSize, const QString& text,
                    const QRect& layout, LayoutFormat format) const;

private:
    const ITextLayer& m_layer;
    OutlinePen m_pen;
};

}  // namespace typeplan

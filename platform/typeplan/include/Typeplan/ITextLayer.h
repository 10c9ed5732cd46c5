#pragma once
// The text layer: how caption objects measure and draw text. One interface with two makers: the
// real layer over Qt (QtTextLayer.h), and a fake with fixed widths per character class for tests
// of layout arithmetic (testing/FakeTextLayer.h), so fitting, rows, segments and carets are tested
// without fonts.
//
// Every method is const and safe on several threads at once; a painter belongs to its caller's
// thread. Sizes are pixels; the font height is the character (em) height, as a negative LOGFONT
// height gives it.
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPainter;

namespace typeplan {

struct FontSpec {
    QString face;        // Windows face name as captions store it ("黑体", "Arial"...)
    int pixelHeight = 30;  // character height in pixels, positive
    int weight = 400;      // 400 regular, 700 bold, 900 black
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// Where a string goes inside its layout rectangle.
enum class LayoutFormat {
    Invalid = 0,
    None,       // from the top-left corner
    CentreTop,  // centred horizontally, aligned to the top
};

// Fill and outline of outlined text; colours are straight ARGB (QRgb). thickness < 1: no outline.
struct OutlinePen {
    QRgb text = 0xFFFFFFFFu;
    QRgb outline = 0xFFFFFFFFu;
    int thickness = 0;
};

class ITextLayer {
public:
    virtual ~ITextLayer() = default;

    // The layout box of the string as one run: its advance width and line height. Not rounded.
    virtual QSizeF MeasureString(const QString& text, const FontSpec& font) const = 0;
    // The same in whole pixels, as a window system's text extent gives it.
    virtual QSize GdiExtent(const QString& text, const FontSpec& font) const = 0;
    // The bounds of the glyph outlines of text laid out in `layout` (ink, not the layout box).
    // Empty for an empty text or a text without ink.
    virtual QRect PathBounds(const QString& text, const FontSpec& font, const QRect& layout,
                             LayoutFormat format) const = 0;
    // Glyph outlines of text in `layout`, filled in pen.text and, with a thickness of 1 or more,
    // ringed outside the glyph by pen.outline `thickness` pixels wide with round joins. The ring
    // never shows through a translucent fill. Anti-aliased, blended over what is there.
    virtual void DrawOutlined(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                              LayoutFormat format, const OutlinePen& pen) const = 0;
    // The whole string as running text (shaped: Arabic and other scripts join), near-aligned in
    // `layout`, in colour at full alpha, anti-aliased, no outline.
    virtual void DrawWhole(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                           QRgb colour) const = 0;
    // Text as a window system draws it into a black bitmap: one shaped line, vertically centred in
    // `layout`, each inked pixel the colour blended over black and opaque; pixels the text leaves
    // black are not touched. The caption alpha fix-up then gives every inked pixel its alpha.
    virtual void DrawGdi(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                         QRgb colour) const = 0;
};

}  // namespace typeplan

#pragma once
// A text layer for tests: fixed widths per character class, so layout arithmetic has exact
// expectations. For a character height H: a NUL is 0 wide, a code unit below 256 is H/2 wide, any
// other character (a surrogate pair counts once) H wide; every string is H high. Glyph ink is a box
// from H/10 below the layout top, 8H/10 high, as wide as the string; drawing fills that box (and a
// ring of the outline thickness around it) so pixel tests can see where each cell went.
//
// Counts its calls and remembers the texts drawn; thread-safe.
#include "Typeplan/ITextLayer.h"

#include <QColor>
#include <QPainter>

#include <atomic>
#include <mutex>
#include <vector>

namespace typeplan {

class FakeTextLayer : public ITextLayer {
public:
    struct DrawCall {
        QString text;
        QRect layout;
        QRect ink;
        OutlinePen pen;
    };

    static int CharWidth(char16_t unit, int height)
    {
        if (unit == 0 || QChar::isLowSurrogate(unit))
            return 0;
        return unit < 256 ? height / 2 : height;
    }
    static int Width(const QString& text, int height)
    {
        int width = 0;
        for (QChar c : text)
            width += CharWidth(c.unicode(), height);
        return width;
    }

    QSizeF MeasureString(const QString& text, const FontSpec& font) const override
    {
        ++measures;
        return QSizeF(Width(text, font.pixelHeight), font.pixelHeight);
    }
    QSize GdiExtent(const QString& text, const FontSpec& font) const override
    {
        ++measures;
        return QSize(Width(text, font.pixelHeight), font.pixelHeight);
    }
    QRect PathBounds(const QString& text, const FontSpec& font, const QRect& layout, LayoutFormat format) const override
    {
        const int h = font.pixelHeight, w = Width(text, h);
        if (w == 0)
            return {};
        const int left = format == LayoutFormat::CentreTop ? layout.x() + (layout.width() - w) / 2 : layout.x();
        return {left, layout.y() + h / 10, w, h * 8 / 10};
    }
    void DrawOutlined(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                      LayoutFormat format, const OutlinePen& pen) const override
    {
        const QRect ink = PathBounds(text, font, layout, format);
        Record({text, layout, ink, pen});
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (pen.thickness > 0)
            painter.fillRect(ink.adjusted(-pen.thickness, -pen.thickness, pen.thickness, pen.thickness),
                             QColor::fromRgba(pen.outline));
        painter.fillRect(ink, QColor::fromRgba(pen.text));
        painter.restore();
    }
    void DrawWhole(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                   QRgb colour) const override
    {
        const QRect ink = PathBounds(text, font, layout, LayoutFormat::None);
        Record({text, layout, ink, {colour | 0xFF000000u, 0, 0}});
        painter.fillRect(ink, QColor::fromRgb(colour));
    }
    void DrawGdi(QPainter& painter, const QString& text, const FontSpec& font, const QRect& layout,
                 QRgb colour) const override
    {
        QRect ink = PathBounds(text, font, layout, LayoutFormat::None);
        ink.moveTop(layout.y() + (layout.height() - ink.height()) / 2);
        Record({text, layout, ink, {colour | 0xFF000000u, 0, 0}});
        painter.fillRect(ink, QColor::fromRgb(colour));
    }

    std::vector<DrawCall> Calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    void ClearCalls()
    {
        std::lock_guard guard(m_lock);
        m_calls.clear();
        draws = 0;
    }

    mutable std::atomic<int> measures{0};
    mutable std::atomic<int> draws{0};

private:
    void Record(DrawCall call) const
    {
        ++draws;
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_lock;
    mutable std::vector<DrawCall> m_calls;
};

}  // namespace typeplan

#pragma once
// Shared pieces of the text object tests: the fake text layer with a few characters of chosen
// widths, an owner context around it, and temporary folders.
#include "Figmora/CCgTextObject.h"

#include <Typeplan/FakeTextLayer.h>

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace texttest {

// The fake layer, with some characters given widths of their own ('x' 10 and 'y' 12 wide at any
// height, as the layout examples use).
class TableLayer : public typeplan::FakeTextLayer {
public:
    std::map<char16_t, int> widths{{u'x', 10}, {u'y', 12}};

    int WidthOf(const QString& text, int height) const
    {
        int w = 0;
        for (QChar c : text) {
            const auto it = widths.find(c.unicode());
            w += it != widths.end() ? it->second : CharWidth(c.unicode(), height);
        }
        return w;
    }
    QSizeF MeasureString(const QString& text, const typeplan::FontSpec& font) const override
    {
        ++measures;
        return QSizeF(WidthOf(text, font.pixelHeight), font.pixelHeight);
    }
    QSize GdiExtent(const QString& text, const typeplan::FontSpec& font) const override
    {
        ++measures;
        return QSize(WidthOf(text, font.pixelHeight), font.pixelHeight);
    }
};

// An owner context with the table layer, and a text object that measures with it.
struct Owner {
    std::shared_ptr<TableLayer> layer = std::make_shared<TableLayer>();
    CgDrawContext context{layer};

    template <typename T>
    void Adopt(T& object)
    {
        object.SetHDC(&context);
    }
};

inline LOGFONTW Font(int height, const char* face = "黑体")
{
    LOGFONTW f;
    f.lfHeight = height;
    f.SetFaceName(QString::fromUtf8(face));
    return f;
}

}  // namespace texttest

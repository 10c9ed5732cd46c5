#pragma once
// The font attributes panel without its widgets. Facemold is an outside panel of the editor; this is
// the least stand-in that lets a designer use the editor: it shows the selected text object's face,
// character size, text and edge colours, alphas and edge width (DOC_FONT_SHOW_OBJECT), and turns the
// designer's edits of them into the host's text setters. Showing never calls a setter.
//
// Plain value type; GUI thread in the panel.
#include "Figmora/CgEditRecords.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace facemold {

// The host setters the panel calls.
enum class FontSetter {
    Invalid = 0,
    SetTextObjFontStyle,          // text: the face name
    SetTextObjCharW,
    SetTextObjCharH,
    SetTextObjColor,              // COLORREF 0x00BBGGRR
    SetTextObjAlpha,
    SetTextObjEdgeRectColor,      // COLORREF
    SetTextObjEdgeRectThickness,
    SetTextObjEdgeRectAlpha,
};

struct FontSetterCall {
    FontSetter setter = FontSetter::Invalid;
    std::int64_t value = 0;
    QString text;
    bool operator==(const FontSetterCall&) const = default;
};

// The fields of the panel, in the order it shows them.
enum FontField : int {
    FieldFace = 0,
    FieldWidth,
    FieldHeight,
    FieldTextColor,
    FieldTextAlpha,
    FieldEdgeColor,
    FieldEdgeWidth,
    FieldEdgeAlpha,
    FieldCount,
};

// The panel's own label of a field in an interface language (1 simplified, 2 traditional Chinese,
// 3 English; others as 1). An outside panel brings its texts with it.
QString FieldLabel(int field, unsigned int language);

// What the fields show.
struct FontValues {
    QString face;
    int width = 0;
    int height = 0;
    std::uint32_t textColor = 0;
    int textAlpha = 255;
    std::uint32_t edgeColor = 0;
    int edgeWidth = 0;
    int edgeAlpha = 255;
    bool operator==(const FontValues&) const = default;
};

// Limits of the number fields: what the caption objects can draw.
inline constexpr int kMaxCharSize = 1000;
inline constexpr int kMaxAlpha = 255;
inline constexpr int kMaxEdgeWidth = 50;

class FacemoldForm {
public:
    // DOC_FONT_SHOW_OBJECT; the record lives only during the call. Numbers outside the fields'
    // ranges are shown at the nearest limit.
    void ShowObject(const FontAttrInfo& info);
    const FontValues& Values() const noexcept { return m_values; }
    bool HasObject() const noexcept { return m_hasObject; }

    // The designer's edits: the setter calls to make (none when nothing changed, or for a face name
    // that is empty). The form keeps the new value.
    std::vector<FontSetterCall> OnFacePicked(const QString& face);
    std::vector<FontSetterCall> OnNumberEdited(int field, int value);
    std::vector<FontSetterCall> OnColorPicked(int field, std::uint32_t colorRef);

private:
    FontValues m_values;
    bool m_hasObject = false;
};

}  // namespace facemold

/*
 * Holds the values shown for a text object's font and turns an edit into the setter calls that
 * carry it out, without touching a widget or a host. ShowObject fills the stored values from a
 * font record, limiting numbers and colours. The edit handlers compare their input, limited in the
 * same way, with the stored value; only a change is stored and returned as a call. The caller must
 * send what it gets, because the same edit repeated yields nothing.
 */
#include "Facemold/FacemoldForm.h"

#include <algorithm>
#include <iterator>

namespace facemold {
namespace {

template <std::size_t N>
QString FieldText(const char16_t (&field)[N])
{
    // A name that fills the whole array has no terminator; find then returns field + N and all N
    // units are taken.
    const auto end = std::find(field, field + N, u'\0');
    return QString::fromUtf16(field, static_cast<qsizetype>(end - field));
}

// Must know the same fields as NumberOf: one missing here would get limit 0, and OnNumberEdited
// would clamp its every value to 0.
int Limit(int field)
{
    switch (field) {
    case FieldWidth:
    case FieldHeight: return kMaxCharSize;
    case FieldTextAlpha:
    case FieldEdgeAlpha: return kMaxAlpha;
    case FieldEdgeWidth: return kMaxEdgeWidth;
    default: return 0;
    }
}

// Null for the face, the colours and unknown fields, which is how OnNumberEdited turns them away.
int* NumberOf(FontValues& v, int field)
{
    switch (field) {
    case FieldWidth: return &v.width;
    case FieldHeight: return &v.height;
    case FieldTextAlpha: return &v.textAlpha;
    case FieldEdgeWidth: return &v.edgeWidth;
    case FieldEdgeAlpha: return &v.edgeAlpha;
    default: return nullptr;
    }
}

}  // namespace

QString FieldLabel(int field, unsigned int language)
{
    static const char16_t* const kSimplified[FieldCount] = {u"字体：", u"字宽：", u"字高：", u"文字颜色：",
                                                            u"文字透明度：", u"边颜色：", u"边宽：", u"边透明度："};
    static const char16_t* const kTraditional[FieldCount] = {u"字型：", u"字寬：", u"字高：", u"文字顏色：",
                                                             u"文字透明度：", u"邊顏色：", u"邊寬：", u"邊透明度："};
    static const char16_t* const kEnglish[FieldCount] = {u"Face:", u"Width:", u"Height:", u"Text colour:",
                                                         u"Text alpha:", u"Edge colour:", u"Edge width:",
                                                         u"Edge alpha:"};
    if (field < 0 || field >= FieldCount)
        return QString();
    // A language other than 2 or 3 gets the simplified labels. The tables are indexed by field
    // number, so all three must keep that order.
    const char16_t* const* table = language == 3 ? kEnglish : language == 2 ? kTraditional : kSimplified;
    return QString::fromUtf16(table[field]);
}

void FacemoldForm::ShowObject(const FontAttrInfo& info)
{
    m_hasObject = true;
    m_values.face = FieldText(info.faceName);
    m_values.width = std::clamp(info.width, 0, kMaxCharSize);
    m_values.height = std::clamp(info.height, 0, kMaxCharSize);
    m_values.textColor = info.textColor & 0x00FFFFFFu;
    m_values.textAlpha = std::clamp(info.textAlpha, 0, kMaxAlpha);
    m_values.edgeColor = info.edgeColor & 0x00FFFFFFu;
    m_values.edgeWidth = std::clamp(info.edgeWidth, 0, kMaxEdgeWidth);
    m_values.edgeAlpha = std::clamp(info.edgeAlpha, 0, kMaxAlpha);
}

std::vector<FontSetterCall> FacemoldForm::OnFacePicked(const QString& face)
{
    if (face.isEmpty() || face == m_values.face)
        return {};
    m_values.face = face;
    return {{FontSetter::SetTextObjFontStyle, 0, face}};
}

std::vector<FontSetterCall> FacemoldForm::OnNumberEdited(int field, int value)
{
    int* target = NumberOf(m_values, field);
    if (!target)
        return {};
    // Clamping comes before the comparison: with edge alpha at 255, an input of 999 becomes 255
    // and yields no call.
    value = std::clamp(value, 0, Limit(field));
    if (value == *target)
        return {};
    *target = value;
    switch (field) {
    case FieldWidth: return {{FontSetter::SetTextObjCharW, value, {}}};
    case FieldHeight: return {{FontSetter::SetTextObjCharH, value, {}}};
    case FieldTextAlpha: return {{FontSetter::SetTextObjAlpha, value, {}}};
    case FieldEdgeWidth: return {{FontSetter::SetTextObjEdgeRectThickness, value, {}}};
    case FieldEdgeAlpha: return {{FontSetter::SetTextObjEdgeRectAlpha, value, {}}};
    default: return {};
    }
}

std::vector<FontSetterCall> FacemoldForm::OnColorPicked(int field, std::uint32_t colorRef)
{
    // A set top byte must not count as a change: 0xFF000011 becomes 0x11 before it is compared.
    colorRef &= 0x00FFFFFFu;
    if (field == FieldTextColor && colorRef != m_values.textColor) {
        m_values.textColor = colorRef;
        return {{FontSetter::SetTextObjColor, colorRef, {}}};
    }
    if (field == FieldEdgeColor && colorRef != m_values.edgeColor) {
        m_values.edgeColor = colorRef;
        return {{FontSetter::SetTextObjEdgeRectColor, colorRef, {}}};
    }
    return {};
}

}  // namespace facemold

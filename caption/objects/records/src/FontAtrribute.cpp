/*
 * Converts the layer attributes between the struct and their 140-byte record, and handles the face
 * name and the default values. ToBytes and the array form of FromBytes are mirror images, so a
 * field or offset changed in one must change in the other. The span form of FromBytes checks the
 * size, copies the record and hands over to the array form. The preview list takes no part in
 * either direction.
 */
#include "Figmora/FontAtrribute.h"

#include "LittleEndian.h"

#include <algorithm>

using namespace figmora;

// The length bound comes before the element test, so a name that fills all 32 units ends the scan
// without reading past the array. The cast works because QChar holds one 16-bit unit, and QString
// copies the units.
QString LOGFONTW::FaceName() const
{
    std::size_t length = 0;
    while (length < kFaceNameUnits && lfFaceName[length] != 0)
        ++length;
    return QString(reinterpret_cast<const QChar*>(lfFaceName), static_cast<qsizetype>(length));
}

void LOGFONTW::SetFaceName(const QString& name)
{
    // Clearing first supplies the terminator, as the loop writes index 30 at most, and removes the
    // tail of a longer earlier name that would otherwise go out on the wire.
    std::fill(std::begin(lfFaceName), std::end(lfFaceName), char16_t(0));
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(name.size()), kFaceNameUnits - 1);
    for (std::size_t i = 0; i < length; ++i)
        lfFaceName[i] = name.at(static_cast<qsizetype>(i)).unicode();
}

void FontAtrribute::SetDefault()
{
    font.lfHeight = 30;
    font.lfWidth = 0;
    font.lfWeight = 400;
    font.lfOutPrecision = 0;
    font.lfClipPrecision = 0;
    font.lfQuality = 2;
    font.SetFaceName(QStringLiteral("Arial Black"));
    // The lowest byte is red: 0x24 is 36, 0x5E is 94 and 0x64 is 100.
    textColor = 0x00645E24;  // RGB(36, 94, 100)
    textAlpha = 255;
    edgeColor = 0x00FFFFFF;
    edgeWidth = 3;
    edgeAlpha = 255;
    // The background alpha is held twice, in the top byte here and in bkAlpha, so both are set to
    // 0 together.
    bkColor = 0;
    bkAlpha = 0;
    itemInterval = 3;
    speed = 1;
    repeat = 0;
    listInterval = 0;
}

FontAtrribute::WireBytes FontAtrribute::ToBytes() const
{
    WireBytes b{};
    std::uint8_t* p = b.data();
    le::PutI32(p + 0, font.lfHeight);
    le::PutI32(p + 4, font.lfWidth);
    le::PutI32(p + 8, font.lfEscapement);
    le::PutI32(p + 12, font.lfOrientation);
    le::PutI32(p + 16, font.lfWeight);
    p[20] = font.lfItalic;
    p[21] = font.lfUnderline;
    p[22] = font.lfStrikeOut;
    p[23] = font.lfCharSet;
    p[24] = font.lfOutPrecision;
    p[25] = font.lfClipPrecision;
    p[26] = font.lfQuality;
    p[27] = font.lfPitchAndFamily;
    // All 32 units are written, whatever follows the terminator. Unit 31 lands at 28 + 62 = 90,
    // and its two bytes end where the text colour starts, at 92.
    for (std::size_t i = 0; i < LOGFONTW::kFaceNameUnits; ++i)
        le::PutU16(p + 28 + 2 * i, font.lfFaceName[i]);
    le::PutU32(p + kOffsetTextColor, textColor);
    le::PutI32(p + kOffsetTextAlpha, textAlpha);
    le::PutU32(p + kOffsetEdgeColor, edgeColor);
    le::PutI32(p + kOffsetEdgeWidth, edgeWidth);
    le::PutI32(p + kOffsetEdgeAlpha, edgeAlpha);
    le::PutU32(p + kOffsetBkColor, bkColor);
    le::PutI32(p + kOffsetBkAlpha, bkAlpha);
    le::PutI32(p + kOffsetItemInterval, itemInterval);
    le::PutI32(p + kOffsetSpeed, speed);
    le::PutI32(p + kOffsetRepeat, repeat);
    le::PutI32(p + kOffsetListInterval, listInterval);
    // The whole 32-bit value is kept, although HasContentListFlag looks at the lowest byte alone:
    // 0x100 travels intact and still counts as no flag.
    le::PutU32(p + kOffsetContentList, contentList);
    return b;
}

// Accepts every byte pattern: values are taken as sent, with no range check on alphas or widths.
// previewList stays null.
FontAtrribute FontAtrribute::FromBytes(const WireBytes& b)
{
    FontAtrribute a;
    const std::uint8_t* p = b.data();
    a.font.lfHeight = le::GetI32(p + 0);
    a.font.lfWidth = le::GetI32(p + 4);
    a.font.lfEscapement = le::GetI32(p + 8);
    a.font.lfOrientation = le::GetI32(p + 12);
    a.font.lfWeight = le::GetI32(p + 16);
    a.font.lfItalic = p[20];
    a.font.lfUnderline = p[21];
    a.font.lfStrikeOut = p[22];
    a.font.lfCharSet = p[23];
    a.font.lfOutPrecision = p[24];
    a.font.lfClipPrecision = p[25];
    a.font.lfQuality = p[26];
    a.font.lfPitchAndFamily = p[27];
    for (std::size_t i = 0; i < LOGFONTW::kFaceNameUnits; ++i)
        a.font.lfFaceName[i] = le::GetU16(p + 28 + 2 * i);
    a.textColor = le::GetU32(p + kOffsetTextColor);
    a.textAlpha = le::GetI32(p + kOffsetTextAlpha);
    a.edgeColor = le::GetU32(p + kOffsetEdgeColor);
    a.edgeWidth = le::GetI32(p + kOffsetEdgeWidth);
    a.edgeAlpha = le::GetI32(p + kOffsetEdgeAlpha);
    a.bkColor = le::GetU32(p + kOffsetBkColor);
    a.bkAlpha = le::GetI32(p + kOffsetBkAlpha);
    a.itemInterval = le::GetI32(p + kOffsetItemInterval);
    a.speed = le::GetI32(p + kOffsetSpeed);
    a.repeat = le::GetI32(p + kOffsetRepeat);
    a.listInterval = le::GetI32(p + kOffsetListInterval);
    a.contentList = le::GetU32(p + kOffsetContentList);
    return a;
}

std::optional<FontAtrribute> FontAtrribute::FromBytes(std::span<const std::uint8_t> bytes)
{
    // A longer input is accepted and its tail ignored.
    if (bytes.size() < kWireSize)
        return std::nullopt;
    WireBytes b;
    std::copy_n(bytes.begin(), kWireSize, b.begin());
    // b is a WireBytes, so this selects the array overload instead of calling itself through a
    // span.
    return FromBytes(b);
}

bool FontAtrribute::IsAllZero(std::span<const std::uint8_t> bytes)
{
    // Too few bytes are not a request for defaults, and the range below needs all 140 to exist.
    if (bytes.size() < kWireSize)
        return false;
    return std::all_of(bytes.begin(), bytes.begin() + kWireSize, [](std::uint8_t v) { return v == 0; });
}

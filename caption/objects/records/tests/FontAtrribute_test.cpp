#include "Figmora/FontAtrribute.h"
#include "Figmora/Obj_TimeControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every field holds a value of its own, so a field written at a neighbour's offset, with the
// wrong width or in the wrong byte order shows up in the comparison.
const FontAtrribute::WireBytes kGolden = {
    0xE8, 0xFF, 0xFF, 0xFF,  // 0   lfHeight -24
    0x04, 0x03, 0x02, 0x01,  // 4   lfWidth 0x01020304
    0x84, 0x03, 0x00, 0x00,  // 8   lfEscapement 900
    0xC2, 0x01, 0x00, 0x00,  // 12  lfOrientation 450
    0xBC, 0x02, 0x00, 0x00,  // 16  lfWeight 700
    0x01, 0x02, 0x03, 0x86,  // 20  italic, underline, strike-out, charset GB2312 (134)
    0x05, 0x06, 0x07, 0x31,  // 24  out precision, clip precision, quality, pitch and family
    0xD1, 0x9E, 0x53, 0x4F, 0x41, 0x00, 0x00, 0x00,  // 28 face "黑体A", then zeros to 91
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x24, 0x5E, 0x64, 0x00,  // 92  text colour RGB(36, 94, 100)
    0xC8, 0x00, 0x00, 0x00,  // 96  text alpha 200
    0x33, 0x22, 0x11, 0x00,  // 100 edge colour
    0x04, 0x00, 0x00, 0x00,  // 104 edge width 4
    0x80, 0x00, 0x00, 0x00,  // 108 edge alpha 128
    0x30, 0x20, 0x10, 0x81,  // 112 background colour, alpha 0x81 on top
    0x81, 0x00, 0x00, 0x00,  // 116 background alpha
    0x0A, 0x00, 0x00, 0x00,  // 120 item interval 10
    0x0B, 0x00, 0x00, 0x00,  // 124 speed 11
    0xFF, 0xFF, 0xFF, 0xFF,  // 128 repeat -1
    0x0C, 0x00, 0x00, 0x00,  // 132 list interval 12
    0x01, 0x00, 0x00, 0x00,  // 136 content-list flag
};

FontAtrribute GoldenRecord()
{
    FontAtrribute a;
    a.font.lfHeight = -24;
    a.font.lfWidth = 0x01020304;
    a.font.lfEscapement = 900;
    a.font.lfOrientation = 450;
    a.font.lfWeight = 700;
    a.font.lfItalic = 1;
    a.font.lfUnderline = 2;
    a.font.lfStrikeOut = 3;
    a.font.lfCharSet = 134;
    a.font.lfOutPrecision = 5;
    a.font.lfClipPrecision = 6;
    a.font.lfQuality = 7;
    a.font.lfPitchAndFamily = 0x31;
    a.font.SetFaceName(QStringLiteral("黑体A"));
    a.textColor = 0x00645E24;
    a.textAlpha = 200;
    a.edgeColor = 0x00112233;
    a.edgeWidth = 4;
    a.edgeAlpha = 128;
    a.bkColor = 0x81102030;
    a.bkAlpha = 0x81;
    a.itemInterval = 10;
    a.speed = 11;
    a.repeat = -1;
    a.listInterval = 12;
    a.contentList = 1;
    return a;
}

TEST(FontAtrribute, EncodesEveryFieldAtItsOffset)
{
    EXPECT_EQ(GoldenRecord().ToBytes(), kGolden);
}

TEST(FontAtrribute, DecodesEveryFieldFromItsOffset)
{
    const FontAtrribute a = FontAtrribute::FromBytes(kGolden);
    const FontAtrribute e = GoldenRecord();
    EXPECT_EQ(a.font.lfHeight, e.font.lfHeight);
    EXPECT_EQ(a.font.lfWidth, e.font.lfWidth);
    EXPECT_EQ(a.font.lfEscapement, e.font.lfEscapement);
    EXPECT_EQ(a.font.lfOrientation, e.font.lfOrientation);
    EXPECT_EQ(a.font.lfWeight, e.font.lfWeight);
    EXPECT_EQ(a.font.lfItalic, e.font.lfItalic);
    EXPECT_EQ(a.font.lfUnderline, e.font.lfUnderline);
    EXPECT_EQ(a.font.lfStrikeOut, e.font.lfStrikeOut);
    EXPECT_EQ(a.font.lfCharSet, e.font.lfCharSet);
    EXPECT_EQ(a.font.lfOutPrecision, e.font.lfOutPrecision);
    EXPECT_EQ(a.font.lfClipPrecision, e.font.lfClipPrecision);
    EXPECT_EQ(a.font.lfQuality, e.font.lfQuality);
    EXPECT_EQ(a.font.lfPitchAndFamily, e.font.lfPitchAndFamily);
    EXPECT_EQ(a.font.FaceName(), QStringLiteral("黑体A"));
    EXPECT_EQ(a.textColor, e.textColor);
    EXPECT_EQ(a.textAlpha, e.textAlpha);
    EXPECT_EQ(a.edgeColor, e.edgeColor);
    EXPECT_EQ(a.edgeWidth, e.edgeWidth);
    EXPECT_EQ(a.edgeAlpha, e.edgeAlpha);
    EXPECT_EQ(a.bkColor, e.bkColor);
    EXPECT_EQ(a.bkAlpha, e.bkAlpha);
    EXPECT_EQ(a.itemInterval, e.itemInterval);
    EXPECT_EQ(a.speed, e.speed);
    EXPECT_EQ(a.repeat, e.repeat);
    EXPECT_EQ(a.listInterval, e.listInterval);
    EXPECT_EQ(a.contentList, e.contentList);
    EXPECT_EQ(a.ToBytes(), kGolden);
}

TEST(FontAtrribute, ShortInputIsRefusedAndAllZeroMeansDefaults)
{
    const std::vector<std::uint8_t> shortBlock(kGolden.begin(), kGolden.begin() + 139);
    EXPECT_FALSE(FontAtrribute::FromBytes(std::span<const std::uint8_t>(shortBlock)).has_value());
    EXPECT_TRUE(FontAtrribute::FromBytes(std::span<const std::uint8_t>(kGolden)).has_value());

    FontAtrribute::WireBytes zero{};
    EXPECT_TRUE(FontAtrribute::IsAllZero(zero));
    zero[139] = 1;  // the last byte counts too
    EXPECT_FALSE(FontAtrribute::IsAllZero(zero));
}

TEST(FontAtrribute, ContentListFieldIsAFlagInItsLowestByteOnly)
{
    struct Case { std::uint32_t wire; bool flag; };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{0xFF, true}, Case{0x100, false},
                          Case{0xDEADBE00u, false}, Case{0x12345678, true}}) {
        FontAtrribute a;
        a.contentList = c.wire;
        EXPECT_EQ(a.HasContentListFlag(), c.flag) << std::hex << c.wire;
    }
}

TEST(FontAtrribute, PreviewListNeverTravels)
{
    // A preview list is held beside the wire fields: the bytes do not change with it, and a record
    // read from bytes never carries one, whatever lies at offset 136.
    FontAtrribute a = GoldenRecord();
    auto list = std::make_shared<Obj_TimeControl>();
    list->SetSingleItem(QStringLiteral("preview"), 0);
    a.previewList = list;
    EXPECT_EQ(a.ToBytes(), kGolden);

    FontAtrribute::WireBytes pointerLike = kGolden;
    pointerLike[136] = 0x10; pointerLike[137] = 0x32; pointerLike[138] = 0x54; pointerLike[139] = 0x76;
    const FontAtrribute b = FontAtrribute::FromBytes(pointerLike);
    EXPECT_EQ(b.previewList, nullptr);
    EXPECT_EQ(b.contentList, 0x76543210u);

    const FontAtrribute copy = a;  // copies share the read-only list
    EXPECT_EQ(copy.previewList, list);
}

TEST(FontAtrribute, FaceNameIsCutToThirtyOneUnitsAndReadWithoutTerminator)
{
    LOGFONTW f;
    f.SetFaceName(QString(40, QChar(u'x')));
    EXPECT_EQ(f.FaceName(), QString(31, QChar(u'x')));
    EXPECT_EQ(f.lfFaceName[31], 0);

    // A sender that filled all 32 units leaves no terminator: read 32, never past the field.
    FontAtrribute::WireBytes b = kGolden;
    for (std::size_t i = 0; i < 32; ++i) {
        b[28 + 2 * i] = 'a' + static_cast<std::uint8_t>(i % 26);
        b[29 + 2 * i] = 0;
    }
    EXPECT_EQ(FontAtrribute::FromBytes(b).font.FaceName().size(), 32);

    f.SetFaceName(QStringLiteral("Arial"));
    f.SetFaceName(QStringLiteral("A"));  // no leftover of the longer name
    EXPECT_EQ(f.FaceName(), QStringLiteral("A"));
    EXPECT_EQ(f.lfFaceName[2], 0);
}

TEST(FontAtrribute, SetDefaultOnZeroedRecord)
{
    FontAtrribute a;
    a.SetDefault();
    FontAtrribute::WireBytes expected{};
    expected[0] = 30;                  // height
    expected[16] = 0x90; expected[17] = 0x01;  // weight 400
    expected[26] = 2;                  // quality
    const char16_t face[] = u"Arial Black";
    for (std::size_t i = 0; face[i]; ++i)
        expected[28 + 2 * i] = static_cast<std::uint8_t>(face[i]);
    expected[92] = 0x24; expected[93] = 0x5E; expected[94] = 0x64;  // RGB(36, 94, 100)
    expected[96] = 0xFF;                                            // text alpha
    expected[100] = 0xFF; expected[101] = 0xFF; expected[102] = 0xFF;  // edge colour white
    expected[104] = 3;                                              // edge width
    expected[108] = 0xFF;                                           // edge alpha
    expected[120] = 3;                                              // item interval
    expected[124] = 1;                                              // speed
    EXPECT_EQ(a.ToBytes(), expected);
    EXPECT_EQ(a.font.FaceName(), QStringLiteral("Arial Black"));
}

TEST(FontAtrribute, SetDefaultLeavesTheFieldsItDoesNotOwn)
{
    FontAtrribute a = GoldenRecord();
    a.SetDefault();
    EXPECT_EQ(a.font.lfEscapement, 900);
    EXPECT_EQ(a.font.lfOrientation, 450);
    EXPECT_EQ(a.font.lfItalic, 1);
    EXPECT_EQ(a.font.lfUnderline, 2);
    EXPECT_EQ(a.font.lfStrikeOut, 3);
    EXPECT_EQ(a.font.lfCharSet, 134);
    EXPECT_EQ(a.font.lfPitchAndFamily, 0x31);
    EXPECT_EQ(a.contentList, 1u);
    // ... and sets every one it does own, whatever was there.
    EXPECT_EQ(a.font.lfHeight, 30);
    EXPECT_EQ(a.font.lfWidth, 0);
    EXPECT_EQ(a.font.lfWeight, 400);
    EXPECT_EQ(a.font.lfOutPrecision, 0);
    EXPECT_EQ(a.font.lfClipPrecision, 0);
    EXPECT_EQ(a.font.lfQuality, 2);
    EXPECT_EQ(a.font.FaceName(), QStringLiteral("Arial Black"));
    EXPECT_EQ(a.textColor, 0x00645E24u);
    EXPECT_EQ(a.textAlpha, 255);
    EXPECT_EQ(a.edgeColor, 0x00FFFFFFu);
    EXPECT_EQ(a.edgeWidth, 3);
    EXPECT_EQ(a.edgeAlpha, 255);
    EXPECT_EQ(a.bkColor, 0u);
    EXPECT_EQ(a.bkAlpha, 0);
    EXPECT_EQ(a.itemInterval, 3);
    EXPECT_EQ(a.speed, 1);
    EXPECT_EQ(a.repeat, 0);
    EXPECT_EQ(a.listInterval, 0);
}

}  // namespace

/*
 * Pins the command pack's wire format to literal bytes and checks the limits of its text fields.
 * The golden cases run each builder over a dirty area and compare all of it with hand-written hex,
 * so a moved field or a leftover byte fails. The layer update has its own test, which reads fields
 * at numeric offsets and then takes the descriptor back out of the pack. The remaining tests cover
 * default attributes, overlong or unterminated texts, and codes outside the tables.
 */
#include "Glyphhost/CgCommandPack.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace glyphhost;

namespace {

// "fd080000 ..." -> bytes; blanks are ignored.
std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(c);
    // Digits are taken in pairs after the blanks are gone, so the grouping in the literals is
    // free; an odd last digit would be dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The hex covers only the start of the area; everything after it is expected to be zero.
struct GoldenCase {
    const char* name;
    std::function<void(_DATA_PACK_INFO&)> build;
    std::string bytes;       // the area from offset 0, as the service must read it
    std::int32_t totalLength;
};

class CgPackGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(CgPackGolden, BuildsTheBytesTheServiceReadsAndZeroesTheRest)
{
    const GoldenCase& c = GetParam();
    _DATA_PACK_INFO pack;
    // A non-zero fill makes any byte the builder fails to clear show up in the second loop.
    pack.data.fill(0xCC);  // whatever the area held before
    c.build(pack);
    const auto expected = Hex(c.bytes);
    ASSERT_LE(expected.size(), kFerrylinkPackSize);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(pack.data[i], expected[i]) << "byte " << i;
    for (std::size_t i = expected.size(); i < kFerrylinkPackSize; ++i)
        ASSERT_EQ(pack.data[i], 0) << "byte " << i;
    EXPECT_EQ(ReadHeader(pack).totalLength, c.totalLength);
    // Ties the length in the header to the PayloadSize table. The paced mode command could not be
    // a case here: its length is 36, while the table gives 24 + 8.
    EXPECT_EQ(std::size_t(c.totalLength), kHeaderSize + PayloadSize(ReadHeader(pack).command).value());
}

// The hex is little-endian: fd080000 is 0x8fd, or 2301, and 80070000 38040000 is 1920 by 1080. The
// open case has length 0x11c, or 284, which is 24 + 260: the full path field counts although this
// path fills only 11 bytes.
INSTANTIATE_TEST_SUITE_P(
    Commands, CgPackGolden,
    ::testing::Values(
        GoldenCase{"Start", [](auto& p) { BuildCommand(p, CG_SERVER_START, 0); },
                   "18000000 00000000 ff080000 00000000 00000000 00000000", 24},
        GoldenCase{"Stop", [](auto& p) { BuildCommand(p, CG_SERVER_STOP, 7); },
                   "18000000 00000000 00090000 00000000 07000000 00000000", 24},
        GoldenCase{"ClearLogo", [](auto& p) { BuildCommand(p, CG_SERVER_CLEARLOGO, 1); },
                   "18000000 00000000 c9090000 00000000 01000000 00000000", 24},
        GoldenCase{"SetCgMode", [](auto& p) { BuildSetCgMode(p, 3, 1920, 1080); },
                   "20000000 00000000 fd080000 00000000 03000000 00000000 80070000 38040000", 32},
        GoldenCase{"OpenCgFile",
                   [](auto& p) { ASSERT_TRUE(BuildOpenCgFile(p, 2, QString::fromUtf8("/cg/北京.cg"))); },
                   "1c010000 00000000 61090000 00000000 02000000 00000000 2f63672f b1b1bea9 2e6367", 284},
        GoldenCase{"MoveLogo", [](auto& p) { BuildMoveLogo(p, 0, 6, 3); },
                   "20000000 00000000 c6090000 00000000 00000000 00000000 06000000 03000000", 32},
        GoldenCase{"DeleteLogo", [](auto& p) { BuildDeleteLogo(p, 0, 101); },
                   "1c000000 00000000 c7090000 00000000 00000000 00000000 65000000", 28},
        GoldenCase{"ShowLogo", [](auto& p) { BuildShowLogo(p, 5, 4, 1); },
                   "20000000 00000000 c8090000 00000000 05000000 00000000 04000000 01000000", 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CgPack, UpdateCgLogoPutsEveryFieldAtItsOffset)
{
    Logo_Update_Param param;
    param.id = 4;
    param.type = 3;
    param.operation = 1;
    param.visible = 1;
    param.x = 100;
    // Negative values, here and in flyRange, check that the sign survives the trip through
    // unsigned bytes.
    param.y = -50;
    param.flyRange = -1800;
    param.SetText(QString::fromUtf8("北京 HH:MM"));
    FontAtrribute font;
    font.SetDefault();
    font.textColor = 0x00112233;
    param.SetAttributes(font);
    param.startTime = 3600;
    param.endTime = 86400;
    _DATA_PACK_INFO pack;
    BuildUpdateCgLogo(pack, 6, param);

    EXPECT_EQ(ReadHeader(pack).totalLength, 2248);
    EXPECT_EQ(ReadHeader(pack).command, CG_SERVER_UPDATECGLOGO);
    // Offsets are written as numbers, not taken from the class constants, so a changed constant
    // can't move both sides of the comparison.
    const auto at = [&](std::size_t payloadOffset) { return ferrylink::GetI32(pack, 24 + payloadOffset); };
    EXPECT_EQ(at(0), 4);
    EXPECT_EQ(at(4), 3);
    EXPECT_EQ(at(8), 1);
    EXPECT_EQ(at(12), 1);
    EXPECT_EQ(at(16), 100);
    EXPECT_EQ(at(20), -50);
    EXPECT_EQ(at(24), -1800);
    // Ten bytes of GBK text, two for each Chinese character, and then the terminator.
    const auto text = Hex("b1b1bea9 2048483a4d4d 00");
    EXPECT_TRUE(std::equal(text.begin(), text.end(), pack.data.begin() + 24 + 28));
    EXPECT_EQ(at(2076 + 92), 0x00112233) << "text colour inside the attributes";
    EXPECT_EQ(at(2076), 30) << "font height first";
    EXPECT_EQ(at(2216), 3600);
    EXPECT_EQ(at(2220), 86400);

    // The span is the whole 4,088-byte payload, so this also shows that bytes after the descriptor
    // are allowed.
    const auto back = Logo_Update_Param::FromBytes(Payload(pack));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToBytes(), param.ToBytes());
    EXPECT_EQ(back->Text(), QString::fromUtf8("北京 HH:MM"));
    // One byte short of the 2,224 needed, so it is refused.
    EXPECT_FALSE(Logo_Update_Param::FromBytes(std::span(pack.data).subspan(24, 2223)));
}

TEST(CgPack, AllZeroAttributesMeanTheDefaults)
{
    Logo_Update_Param param;  // attributes all zero
    FontAtrribute defaults;
    defaults.SetDefault();
    EXPECT_EQ(param.Attributes().ToBytes(), defaults.ToBytes());
    EXPECT_EQ(param.Attributes().font.FaceName(), QStringLiteral("Arial Black"));

    // The zero font height below shows that the other fields are not filled from the defaults,
    // whose height is 30.
    param.attributes[FontAtrribute::kOffsetTextAlpha] = 7;  // one byte set: taken as sent
    EXPECT_EQ(param.Attributes().textAlpha, 7);
    EXPECT_EQ(param.Attributes().font.lfHeight, 0);
}

TEST(CgPack, TextsStayWithinTheirFields)
{
    Logo_Update_Param param;
    param.text.fill('A');  // no terminator: must stop at the field's end, not run into the attributes
    // A read past the text field would add B's to the expected run of A's.
    param.attributes.fill('B');
    EXPECT_EQ(param.Text(), QString(2048, QLatin1Char('A')));

    // 3,000 characters need 6,000 bytes. The limit of 2,047 holds 1,023 whole characters, or 2,046
    // bytes, so the last two bytes of the field are both zero.
    param.SetText(QString(3000, QChar(0x5317)));  // 北, two GBK bytes each: cut on a whole character
    const QString cut = param.Text();
    EXPECT_EQ(cut.size(), 1023);
    EXPECT_EQ(param.text[2046], 0);
    EXPECT_EQ(param.text[2047], 0);

    _DATA_PACK_INFO pack;
    // 259 bytes and the NUL fill the 260-byte field exactly; one more character is refused.
    EXPECT_TRUE(BuildOpenCgFile(pack, 0, QString(259, QLatin1Char('p'))));
    EXPECT_FALSE(BuildOpenCgFile(pack, 0, QString(260, QLatin1Char('p')))) << "a cut path names another file";
    // The refused build leaves a cleared area, so not even the command code remains.
    EXPECT_EQ(ReadHeader(pack).command, 0);
}

TEST(CgPack, PayloadSizesAndTypeNames)
{
    // 0 is the code a zeroed area reads as, and 2300 lies just below the first server command.
    EXPECT_FALSE(PayloadSize(0));
    EXPECT_FALSE(PayloadSize(2300));
    EXPECT_EQ(PayloadSize(NETWORK_LOST), 0u);
    EXPECT_STREQ(LogoTypeName(1), "Left_Crawl");
    EXPECT_STREQ(LogoTypeName(9), "Vertical_Text");
    EXPECT_STREQ(LogoTypeName(13), "CountingTime");
    // Covers both ends of the table and the gap from 10 to 12.
    for (int type : {0, 10, 11, 12, 14, -1})
        EXPECT_EQ(LogoTypeName(type), nullptr) << type;
}

}  // namespace

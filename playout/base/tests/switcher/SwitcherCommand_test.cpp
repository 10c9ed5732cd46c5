#include "Corestead/switcher/SwitcherCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TextCase {
    const char* text;
    std::optional<Bytes> bytes;
};

class CommandTextToBytes : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandTextToBytes, ReadsHexPairsInTextOrder)
{
    EXPECT_EQ(playout::SwitcherCommandToBytes(QString::fromLatin1(GetParam().text)), GetParam().bytes)
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTextToBytes,
    ::testing::Values(
        TextCase{"55020158", Bytes{0x55, 0x02, 0x01, 0x58}},
        TextCase{"F10201", Bytes{0xF1, 0x02, 0x01}},
        TextCase{"010a", Bytes{0x01, 0x0A}},
        TextCase{"aBcD", Bytes{0xAB, 0xCD}},              // either letter case
        TextCase{"00", Bytes{0x00}},                      // a real zero byte written as such is sent
        TextCase{"123", Bytes{0x12, 0x03}},               // odd length: the last digit is a byte 0..15
        TextCase{"f", Bytes{0x0F}},
        TextCase{"  0A0D  ", Bytes{0x0A, 0x0D}},          // blanks around the text are not part of it
        TextCase{"", std::nullopt},                       // empty: never a 0x00 byte to the router
        TextCase{"   ", std::nullopt},
        TextCase{"5G", std::nullopt},                     // a damaged pair is not half-read
        TextCase{"55 02", std::nullopt},                  // blanks inside shift every later pair
        TextCase{"0x55", std::nullopt},
        TextCase{"-1", std::nullopt},
        TextCase{"55020158g", std::nullopt}));           // an unreadable tail is refused, not sent as 0

TEST(SwitcherBytesToText, FormatsForLogs)
{
    EXPECT_EQ(playout::SwitcherBytesToText({0x55, 0x02, 0x0a}), QStringLiteral("55 02 0A"));
    EXPECT_EQ(playout::SwitcherBytesToText({}), QString());
}

TEST(CommandTextToBytes, NonLatinDigitsAreRefused)
{
    // Full-width and Arabic-Indic digits look like digits to Unicode-aware parsers.
    EXPECT_EQ(playout::SwitcherCommandToBytes(QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92")), std::nullopt);
    EXPECT_EQ(playout::SwitcherCommandToBytes(QString::fromUtf8("\xD9\xA1\xD9\xA2")), std::nullopt);
}

}  // namespace

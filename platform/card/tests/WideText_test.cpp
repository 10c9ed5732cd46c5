/*
 * Checks the conversion of wide strings to UTF-8, both the text it must convert and the input it
 * must refuse with an empty optional.
 */
#include "WideText.h"

#include <gtest/gtest.h>

namespace {

TEST(WideText, ConvertsEveryPlaneToUtf8)
{
    EXPECT_EQ(vexmira::WideToUtf8(L"/media/a.mxf"), "/media/a.mxf");
    EXPECT_EQ(vexmira::WideToUtf8(L"/素材/新闻.mxf"), "/\xE7\xB4\xA0\xE6\x9D\x90/\xE6\x96\xB0\xE9\x97\xBB.mxf");
    // Built from its number as one 32-bit unit; above 0xFFFF a character takes four UTF-8 bytes.
    const wchar_t emoji[] = {static_cast<wchar_t>(0x1F3AC), 0};
    EXPECT_EQ(vexmira::WideToUtf8(emoji), "\xF0\x9F\x8E\xAC");
    EXPECT_EQ(vexmira::WideToUtf8(L""), "");
}

TEST(WideText, RefusesWhatIsNoText)
{
    EXPECT_FALSE(vexmira::WideToUtf8(nullptr).has_value());
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xDC00), 0};
    EXPECT_FALSE(vexmira::WideToUtf8(surrogate).has_value());
    // One past 0x10FFFF, the last Unicode code point.
    const wchar_t tooHigh[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_FALSE(vexmira::WideToUtf8(tooHigh).has_value());
    // Valid letters throughout, so only the length can be the reason for refusal.
    const std::wstring endless(40000, L'a');
    EXPECT_FALSE(vexmira::WideToUtf8(endless.c_str()).has_value());
}

}  // namespace

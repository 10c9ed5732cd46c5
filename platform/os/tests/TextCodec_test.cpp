/*
 * Pins down the conversions between QString and bytes in code page 936, UTF-16LE and named
 * character sets. The groups differ in how they treat bad input: ToAnsi replaces or fails as
 * asked, FromAnsi puts a question mark, the UTF-16 pair lets lone surrogates through, and
 * ConvertToUtf8 returns nothing at all. Expected bytes are written out as escapes, so the results
 * do not depend on the codec under test.
 */
#include "PlatformOs/TextCodec.h"

#include <gtest/gtest.h>

using namespace platform;

struct AnsiCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    QString text;
    std::string replaced;                 // ToAnsi with Unconvertible::Replace
    bool failsStrict;                     // ToAnsi with Unconvertible::Fail gives nullopt
};

class AnsiEncode : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiEncode, MatchesCodePage936)
{
    const AnsiCase& c = GetParam();
    const auto replaced = ToAnsi(c.text, Unconvertible::Replace);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*replaced, c.replaced);
    const auto strict = ToAnsi(c.text, Unconvertible::Fail);
    EXPECT_EQ(!strict.has_value(), c.failsStrict);
    // When nothing had to be replaced, both modes must give the same bytes.
    if (strict) {
        EXPECT_EQ(*strict, c.replaced);
    }
}

// One question mark stands for one character, not one code unit: the emoji takes two UTF-16 units
// yet gives a single "?". In "mixed" the literal is split before "b" because the hex escape would
// otherwise swallow it as another digit.
INSTANTIATE_TEST_SUITE_P(Table, AnsiEncode, ::testing::Values(
    AnsiCase{"ascii", QStringLiteral("abc 123"), "abc 123", false},
    AnsiCase{"empty", QString(), "", false},
    AnsiCase{"chinese", QString::fromUtf8("中文"), "\xD6\xD0\xCE\xC4", false},
    AnsiCase{"mixed", QString::fromUtf8("a加载b"), "a\xBC\xD3\xD4\xD8" "b", false},
    AnsiCase{"euro", QString::fromUtf8("€"), "\x80", false},
    AnsiCase{"hangul", QString::fromUtf8("x한y"), "x?y", true},
    AnsiCase{"emoji", QString::fromUtf8("😀"), "?", true},
    AnsiCase{"loneHigh", QString(QChar(0xD800)) + "z", "?z", true},
    AnsiCase{"loneLow", QString(QChar(0xDC00)), "?", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiDecode, RoundTripsAndReplacesBadBytes)
{
    EXPECT_EQ(FromAnsi("\xD6\xD0\xCE\xC4"), QString::fromUtf8("中文"));
    EXPECT_EQ(FromAnsi("abc"), QStringLiteral("abc"));
    EXPECT_EQ(FromAnsi(""), QString());
    EXPECT_EQ(FromAnsi("\x80"), QString::fromUtf8("€"));
    // A lead byte cut off at the end, and a byte that is never a GBK lead.
    EXPECT_EQ(FromAnsi("a\xD6"), QStringLiteral("a?"));
    // Only the bad byte is replaced; the "b" after it must survive.
    EXPECT_EQ(FromAnsi("\xFF" "b"), QStringLiteral("?b"));
}

TEST(AnsiCut, NeverSplitsADoubleByteCharacter)
{
    const std::string ansi = "a\xD6\xD0\xCE\xC4";  // "a中文"
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 0), "");
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 1), "a");
    // Two bytes would end between D6 and D0, so the cut falls back to 1. D0 could itself be a lead
    // byte, so its role shows only when walking from the start.
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 2), "a");
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 3), "a\xD6\xD0");
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 4), "a\xD6\xD0");
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 5), ansi);
    EXPECT_EQ(CutAnsiOnCharBoundary(ansi, 100), ansi);
}

TEST(Utf16Le, EncodesCodeUnitsLittleEndian)
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(EncodeUtf16Le(QStringLiteral("Ab")), std::string("A\0b\0", 4));
    EXPECT_EQ(EncodeUtf16Le(QString::fromUtf8("中")), std::string("\x2D\x4E", 2));
    // U+1F600 is the pair D83D DE00, and each unit is written low byte first.
    EXPECT_EQ(EncodeUtf16Le(QString::fromUtf8("😀")), std::string("\x3D\xD8\x00\xDE", 4));
    EXPECT_EQ(EncodeUtf16Le(QString()), std::string());
}

TEST(Utf16Le, DecodesAndKeepsLoneSurrogates)
{
    const QString text = QString::fromUtf8("x中😀") + QChar(0xDC00);
    EXPECT_EQ(DecodeUtf16Le(EncodeUtf16Le(text)), text);
    EXPECT_EQ(DecodeUtf16Le(std::string("A\0b", 3)), QStringLiteral("A"));  // odd byte ignored
}

TEST(TextCodecConvertToUtf8, ReadsDeclaredSetsAndRefusesWhatTheyCannotHold)
{
    // "中文" in GBK; GB2312 and CP936 read through the same table.
    for (const char* name : {"GBK", "gb2312", "CP936"})
        EXPECT_EQ(platform::ConvertToUtf8("<a>\xD6\xD0\xCE\xC4</a>", name), std::optional<std::string>("<a>中文</a>")) << name;
    EXPECT_EQ(platform::ConvertToUtf8("caf\xE9", "ISO-8859-1"), std::optional<std::string>("café"));
    // Empty input succeeds with an empty string, which callers must tell apart from the empty
    // optional of a refusal.
    EXPECT_EQ(platform::ConvertToUtf8("", "GBK"), std::optional<std::string>(""));
    EXPECT_FALSE(platform::ConvertToUtf8("x", "no-such-code"));
    EXPECT_FALSE(platform::ConvertToUtf8("x", ""));
    EXPECT_FALSE(platform::ConvertToUtf8("\xD6", "GBK"));      // a lead byte without its trail byte
    EXPECT_FALSE(platform::ConvertToUtf8("\x81\x20", "GBK"));  // a trail byte no character has
}

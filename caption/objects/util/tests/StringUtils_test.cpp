/*
 * Checks the string helpers for GBK and UTF-16 conversion, digit scanning, trimming and control
 * removal, and the reader of GBK text files. Most tests walk a table of cases and compare both the
 * return value and the output string. The output is filled beforehand with a marker such as
 * "unchanged" or "old", which tells a call that left it alone from one that cleared it. The file
 * tests write their bytes into a temporary folder and read them back by UTF-16 path.
 */
#include "Figmora/StringUtils.h"

#include <AirvaneTest/TempDir.h>

#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace {

// Eight bytes, two for each of the four characters.
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB";  // 中文字幕 in GBK

TEST(Unicode2Ansi, ConvertsToGbkAndFailsOnlyForNull)
{
    struct Case { const char* name; const char16_t* text; bool ok; std::string out; };
    // A character without a GBK form does not fail the call. The emoji is two char16_t units yet
    // gives a single '?', so the replacement counts characters and not units.
    for (const Case& c : {Case{"empty", u"", true, ""},
                          Case{"ascii", u"frame0012.tga", true, "frame0012.tga"},
                          Case{"chinese", u"中文字幕", true, kGbkChinese},
                          Case{"outside GBK", u"a한b", true, "a?b"},  // Hangul: no GBK form
                          Case{"pair outside GBK", u"x\U0001F600y", true, "x?y"},  // one '?' per character
                          Case{"null", nullptr, false, "unchanged"}}) {
        std::string out = "unchanged";
        EXPECT_EQ(Unicode2Ansi(out, c.text), c.ok) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Ansi2Unicode, ConvertsFromGbkAndFailsOnlyForNull)
{
    struct Case { const char* name; const char* text; bool ok; std::u16string out; };
    // 0xFF starts no GBK character, so it becomes one '?' and the call still succeeds.
    for (const Case& c : {Case{"empty", "", true, u""},
                          Case{"chinese", kGbkChinese.c_str(), true, u"中文字幕"},
                          Case{"stray lead byte", "a\xFF", true, u"a?"},
                          Case{"null", nullptr, false, u"unchanged"}}) {
        std::u16string out = u"unchanged";
        EXPECT_EQ(Ansi2Unicode(out, c.text), c.ok) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(GbkRoundTrip, ChineseCaptionSurvives)
{
    std::string ansi;
    ASSERT_TRUE(Unicode2Ansi(ansi, u"中文字幕"));
    std::u16string back;
    ASSERT_TRUE(Ansi2Unicode(back, ansi.c_str()));
    EXPECT_EQ(back, u"中文字幕");
}

// The scan runs backwards from the end and succeeds only when a non-digit stops it after at least
// one digit: "a1b22" takes 2 and 2, stops at b and gives "22", never reaching the 1. A text of
// digits alone therefore fails.
TEST(RefindFirstDigitStr, FindsTheTrailingDigitRun)
{
    struct Case { const char* text; bool ok; std::string out; };
    for (const Case& c : {Case{"frame0012", true, "0012"},
                          Case{"frame", false, ""},           // a non-digit ends the scan at once
                          Case{"2024", false, "unchanged"},   // start reached: out untouched
                          Case{"", false, "unchanged"},
                          Case{"a1b22", true, "22"},
                          Case{"\xD6\xD0" "07", true, "07"},  // GBK bytes are negative chars
                          Case{"7\xB2", false, ""},           // Latin-1 superscript two is no digit
                          Case{nullptr, false, "unchanged"}}) {
        std::string out = "unchanged";
        EXPECT_EQ(RefindFirstDigitStr(out, c.text), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(out, c.out) << (c.text ? c.text : "null");
    }
}

TEST(TrimStr, RemovesLeadingAndTrailingOnly)
{
    struct Case { std::u16string in; char16_t ch; bool ok; std::u16string out; };
    // False comes only from an empty input: "png" has nothing to trim and "...." is trimmed to
    // nothing, yet both give true.
    for (const Case& c : {Case{u"..png..", u'.', true, u"png"},
                          Case{u"....", u'.', true, u""},
                          Case{u"", u'.', false, u""},
                          Case{u".a.b.", u'.', true, u"a.b"},
                          Case{u"png", u'.', true, u"png"},
                          Case{u"  字幕 ", u' ', true, u"字幕"}}) {
        std::u16string s = c.in;
        EXPECT_EQ(TrimStr(s, c.ch), c.ok);
        EXPECT_EQ(s, c.out);
    }
}

TEST(IsDigit, OnlyAsciiDigits)
{
    struct Case { char c; bool digit; };
    // '/' and ':' are the ASCII neighbours of '0' and '9'. The bytes from 0x80 up are negative
    // where char is signed.
    for (const Case& c : {Case{'0', true}, Case{'9', true}, Case{'/', false}, Case{':', false}, Case{'\0', false},
                          Case{'\xB2', false}, Case{'\xB9', false}, Case{'\xD6', false}, Case{'\xFF', false}}) {
        EXPECT_EQ(IsDigit(c.c), c.digit) << int(static_cast<unsigned char>(c.c));
    }
}

TEST(DelDisprintableChar, RemovesControlsUpTo31)
{
    struct Case { std::u16string in; bool ok; std::u16string out; };
    // The two inputs with explicit lengths are counted in units; without the 2, the string would
    // end at its leading NUL and be empty.
    for (const Case& c : {Case{u"a\tb\r\n", true, u"ab"},
                          Case{u"", false, u""},
                          Case{std::u16string(u"x\x1F\x7Fy \x20", 6), true, u"x\x7Fy  "},  // 127 and space stay
                          Case{std::u16string(u"\0字", 2), true, u"字"},
                          Case{u"\r\n", true, u""}}) {
        std::u16string s = c.in;
        EXPECT_EQ(DelDisprintableChar(s), c.ok);
        EXPECT_EQ(s, c.out);
    }
}

// Each test gets a fixture of its own, and so a fresh folder.
class ReadText : public ::testing::Test {
protected:
    std::u16string PathOf(const std::string& name, const std::string& bytes)
    {
        const auto path = m_dir / name;
        airvane_test::WriteFileBytes(path, bytes);
        return QString::fromStdString(path.string()).toStdU16String();
    }
    airvane_test::TempDir m_dir;
};

TEST_F(ReadText, ChunksCountCharactersAndStopAtANul)
{
    // Chunk 0: 1,023 'a' and 中, whose two bytes sit at bytes 1,023 and 1,024. Chunk 1 holds a NUL
    // after "bcd" and is padded to exactly 1,024 characters; chunk 2 follows. Chunks of bytes
    // instead of characters would split 中 and shift the padding into the result.
    std::string bytes(1023, 'a');
    bytes += "\xD6\xD0";
    // The length 4 keeps the NUL in the string. The NUL and the 1,020 'x' after it are dropped,
    // but reading goes on with the next chunk, so the result has 1,023 + 1 + 3 + 10 = 1,037
    // characters.
    bytes += std::string("bcd\0", 4) + std::string(1024 - 4, 'x');
    bytes += "tail\r\nend\n";
    std::u16string out = u"old";
    ASSERT_TRUE(read_text(out, PathOf("字幕.txt", bytes).c_str()));
    EXPECT_EQ(out, std::u16string(1023, u'a') + u"中" + u"bcd" + u"tail\r\nend\n");
}

TEST_F(ReadText, KeepsLineEndsAndHandlesMissingFiles)
{
    std::u16string out = u"old";
    ASSERT_TRUE(read_text(out, PathOf("lines.txt", "one\r\n" + kGbkChinese + "\ntwo").c_str()));
    EXPECT_EQ(out, u"one\r\n中文字幕\ntwo");

    // An empty file is a success that clears the text of the previous read, unlike a missing one,
    // which leaves the output alone.
    ASSERT_TRUE(read_text(out, PathOf("empty.txt", "").c_str()));
    EXPECT_EQ(out, u"");

    out = u"old";
    const std::u16string missing = QString::fromStdString((m_dir / "missing.txt").string()).toStdU16String();
    EXPECT_FALSE(read_text(out, missing.c_str()));
    EXPECT_FALSE(read_text(out, nullptr));
    EXPECT_EQ(out, u"old");
}

// Capped as the text objects' reader is: a content file is at most 1 MiB, and a FIFO someone named
// is refused at once instead of hanging the reader.
TEST_F(ReadText, RefusesFilesOverOneMebibyteAndFifos)
{
    // One byte per character, so the size of the text can be compared with that of the file.
    // Exactly the limit is still read; one byte more is refused.
    const std::string limit(std::size_t(figmora::kMaxTextFileBytes), 'a');
    std::u16string out = u"old";
    ASSERT_TRUE(read_text(out, PathOf("limit.txt", limit).c_str()));
    EXPECT_EQ(out.size(), limit.size());

    out = u"old";
    EXPECT_FALSE(read_text(out, PathOf("over.txt", limit + "b").c_str()));
    EXPECT_EQ(out, u"old");

    // No writer ever opens this pipe, so a plain blocking open for reading would never return.
    const std::string fifo = (m_dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_text(out, QString::fromStdString(fifo).toStdU16String().c_str()));
    EXPECT_EQ(out, u"old");
}

}  // namespace

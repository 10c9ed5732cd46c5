#include "PlatformOs/TextFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

std::string Repeat(std::string_view unit, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out.append(unit);
    return out;
}

std::string Utf16Le(const QString& text)
{
    std::string out;
    for (QChar c : text) {
        out.push_back(static_cast<char>(c.unicode() & 0xFF));
        out.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::size_t maxBytes;
    QString text;
    TextFileEncoding encoding;
    std::size_t bytesUsed;
};

class TextFileDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TextFileDecode, ReadsAsTheEditorShowedIt)
{
    const DecodeCase& c = GetParam();
    const DecodedTextFile got = DecodeTextFile(c.bytes, c.maxBytes);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.encoding, c.encoding);
    EXPECT_EQ(got.bytesUsed, c.bytesUsed);
}

// "中" is D6 D0 in GBK and E4 B8 AD in UTF-8; "文" is CE C4 / E6 96 87.
INSTANTIATE_TEST_SUITE_P(Table, TextFileDecode, ::testing::Values(
    DecodeCase{"empty", "", 2048, QString(), TextFileEncoding::Utf8, 0},
    DecodeCase{"ascii", "abc", 2048, "abc", TextFileEncoding::Utf8, 3},
    DecodeCase{"utf8NoMark", "a\xE4\xB8\xAD\xE6\x96\x87", 2048, QString::fromUtf8("a中文"), TextFileEncoding::Utf8, 7},
    DecodeCase{"utf8Mark", "\xEF\xBB\xBF\xE4\xB8\xAD", 2048, QString::fromUtf8("中"), TextFileEncoding::Utf8Bom, 6},
    // GBK bytes are not UTF-8 (D6 is a two-byte lead, D0 no continuation): read as GBK.
    DecodeCase{"gbk", "\xD6\xD0\xCE\xC4", 2048, QString::fromUtf8("中文"), TextFileEncoding::Gbk, 4},
    // The 2,048th byte opens a two-byte character whose trail is the 2,049th: cut before it.
    DecodeCase{"gbkCutOnBoundary", "a" + Repeat("\xD6\xD0", 1499) + "b", 2048,
               "a" + QString::fromUtf8("中").repeated(1023), TextFileEncoding::Gbk, 2047},
    // The mark counts toward the limit: 2,048 bytes are the mark and 1,023 characters.
    DecodeCase{"utf16Mark", "\xFF\xFE" + Utf16Le(QString(1999, QChar(u'x'))), 2048, QString(1023, QChar(u'x')),
               TextFileEncoding::Utf16Le, 2048},
    DecodeCase{"utf16BigEndian", std::string("\xFE\xFF\x4E\x2D", 4), 2048, QString::fromUtf8("中"),
               TextFileEncoding::Utf16Be, 4},
    // A surrogate pair split by the limit leaves out its first half.
    DecodeCase{"utf16PairAtLimit", "\xFF\xFE" + Utf16Le("x" + QString::fromUtf8("😀")), 6, "x",
               TextFileEncoding::Utf16Le, 4},
    // A three-byte character across the limit is left out whole and the rest still reads as UTF-8.
    DecodeCase{"utf8CutOnBoundary", "ab\xE4\xB8\xAD", 4, "ab", TextFileEncoding::Utf8, 2},
    DecodeCase{"utf8MarkCut", "\xEF\xBB\xBF" "a\xE4\xB8\xAD", 5, "a", TextFileEncoding::Utf8Bom, 4},
    // A file that truly ends inside a sequence is no UTF-8.
    DecodeCase{"brokenTailIsGbk", "ab\xE4", 2048, "ab?", TextFileEncoding::Gbk, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

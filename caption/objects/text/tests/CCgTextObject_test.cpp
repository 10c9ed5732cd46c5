// The text object's arithmetic, on the fake layer: measuring, fitting, the small-language rule,
// word reversal, alignment flags, the alpha fix-up, the text filter and content stepping.
#include "TextTestSupport.h"

#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CgCanvasLimits.h"

#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <algorithm>
#include <utility>

#include <limits>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using figmora::CSize;
using texttest::Font;

namespace {

class TextObject : public ::testing::Test {
protected:
    void SetUp() override { owner.Adopt(text); }
    texttest::Owner owner;
    CCgTextObject text;
};

// ---------------------------------------------------------------- measuring

struct SizeCase {
    const char* text;
    int height;
    CSize expected;
    const char* why;
};
class GetTextSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GetTextSize, AddsASixthOfAnEmAndRewritesTheFont)
{
    const SizeCase& c = GetParam();
    texttest::Owner owner;
    CCgTextObject text;
    owner.Adopt(text);
    // The font is both input and output. Its width starts at 7 so that the zero checked below can
    // only come from the call. For height 12 the margin is 12 x 96 / 72 = 16, then 16 / 6 = 2, so
    // two cells of 6 give 6 + 6 + 2 = 14.
    LOGFONTW font = Font(c.height);
    font.lfWidth = 7;
    CSize size;
    EXPECT_EQ(text.GetTextSize(QString::fromUtf8(c.text), &font, size), 1);
    EXPECT_EQ(size, c.expected) << c.why;
    EXPECT_EQ(font.lfWidth, 0) << "every caller relies on a zero width afterwards";
    EXPECT_EQ(font.lfHeight, -std::abs(c.height)) << "and on a negative height";
}

INSTANTIATE_TEST_SUITE_P(Cases, GetTextSize, ::testing::Values(
    SizeCase{"高", -30, {36, 30}, "30 adds (30 x 96 / 72) / 6 = 6"},
    SizeCase{"高", 30, {36, 30}, "a positive height is the same character height"},
    SizeCase{"ab", -12, {14, 12}, "12 adds 16 / 6 = 2, integer divisions"},
    SizeCase{"", -30, {6, 30}, "an empty text still has the margin and a line height"}));

TEST_F(TextObject, GetRealCharSizeMeasuresInsideARun)
{
    // The character is passed by reference and may be rewritten, so each call gets a variable of
    // its own. No margin is added here, unlike in GetTextSize: at the height of 30 the k is 15
    // wide and a wide character 30.
    char16_t blank = u' ';
    CSize size;
    text.GetRealCharSize(size, blank);
    EXPECT_EQ(blank, u'k') << "a blank is measured, and written back, as k";
    EXPECT_EQ(size, (CSize{15, 30}));

    char16_t mark = 0xFEFF;
    text.GetRealCharSize(size, mark);
    EXPECT_EQ(mark, char16_t(0xBFED));
    EXPECT_EQ(size, (CSize{30, 30}));

    char16_t nul = 0;
    text.GetRealCharSize(size, nul);
    EXPECT_EQ(size.cx, 0);

    char16_t wide = u'国';
    text.GetRealCharSize(size, wide);
    EXPECT_EQ(size, (CSize{30, 30}));
}

TEST_F(TextObject, GetRealStringSizeSumsCellsOrStacksThem)
{
    // Lying text adds bare cells, the blank counting as k: 15 + 30 + 15 = 60. Stacked text uses
    // sizes that include the margin of a sixth of an em, so its widest cell is 30 + 6 = 36 and its
    // height 30 + 30 = 60.
    CSize size;
    text.GetRealStringSize(size, QStringLiteral("a国 "), 0);
    EXPECT_EQ(size, (CSize{15 + 30 + 15, 30}));
    text.GetRealStringSize(size, QStringLiteral("a国"), 1);
    EXPECT_EQ(size, (CSize{36, 60})) << "vertical: 'a' and '高' sizes, heights summed, widest width";
    const QString pair = QString::fromUcs4(U"\U00020000");
    text.GetRealStringSize(size, pair, 0);
    EXPECT_EQ(size.cx, 30) << "a surrogate pair is one cell";
}

// ---------------------------------------------------------------- fitting

struct FitCase {
    const char* text;
    int dragSize;
    int noFit;
    const char* shown;
    int width;
    const char* why;
};
class SetFontFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(SetFontFit, WalksThePositionsUpToTheDragSize)
{
    const FitCase& c = GetParam();
    texttest::Owner owner;
    CCgTextObject text;
    owner.Adopt(text);
    // Edge width, spacing and drag size must be set before SetFont, which walks the positions.
    // Each position adds its cell plus m_nExtraX, and from the second on also m_nCharSpace. For xy
    // the running sums are 12, 27 and 30, the last one being the end position.
    text.m_nEdgeWidth = 2;  // m_nExtraX 2
    text.m_nCharSpace = 1;
    text.m_nDragSize = c.dragSize;
    text.m_bNoFit = c.noFit;
    text.m_strText = QString::fromUtf8(c.text);
    LOGFONTW font = Font(-30);
    font.lfWeight = 700;
    text.SetFont(font);
    EXPECT_EQ(text.m_strShowText, QString::fromUtf8(c.shown)) << c.why;
    EXPECT_EQ(text.m_nWidth, c.width) << c.why;
    EXPECT_EQ(text.m_nTextWidth, c.width);
    EXPECT_EQ(text.m_nHeight, 32) << "line height of 高 plus m_nExtraY";
    EXPECT_EQ(text.m_nLineExtent, 32);
    EXPECT_EQ(text.m_logFont.lfWeight, 400);
    EXPECT_EQ(text.m_logFont.lfQuality, 2);
    EXPECT_EQ(text.m_logFont.lfPitchAndFamily, 2);
}

// With a pair the sums are 12, then 12 + 30 + 2 + 1 = 45, then 60. A drag size of 45 therefore
// ends after the pair and 44 before it, since half a surrogate pair is not valid text.
INSTANTIATE_TEST_SUITE_P(Cases, SetFontFit, ::testing::Values(
    FitCase{"xy", 500, 0, "xy", 30, "10 + 2, then 12 + 2 + 1, then the end position 0 + 2 + 1"},
    FitCase{"xy", 27, 0, "xy", 27, "a text exactly as wide as the drag size keeps its last character"},
    FitCase{"xy", 26, 0, "x", 12, "one pixel less drops it"},
    FitCase{"xy", 5, 1, "xy", 30, "m_bNoFit keeps the whole text however wide"},
    FitCase{"", 500, 0, "", 2, "an empty text is m_nExtraX wide"},
    FitCase{"x\xF0\xA0\x80\x80y", 44, 0, "x", 12, "a surrogate pair that does not fit is dropped whole"},
    FitCase{"x\xF0\xA0\x80\x80y", 45, 0, "x\xF0\xA0\x80\x80", 45, "and kept whole when it fits"}));

TEST_F(TextObject, SetFontWithTheBackgroundModeKeepsTheCallersSize)
{
    // In this mode SetFont skips the fit: the text is not cut although the drag size is 10, and
    // the width of 77 stays the caller's to maintain.
    text.m_nBkModeVisible = 1;
    text.m_nWidth = 77;
    text.m_strText = QStringLiteral("whatever is long enough to be cut");
    text.m_nDragSize = 10;
    LOGFONTW font = Font(-30);
    text.SetFont(font);
    EXPECT_EQ(text.m_strShowText, text.m_strText);
    EXPECT_EQ(text.m_nWidth, 77);
}

TEST_F(TextObject, SetAtrTakesBothAlphasFromTheTextAlpha)
{
    FontAtrribute attr;
    attr.font = Font(-20);
    attr.textColor = 0x0000FF;
    attr.edgeColor = 0x00FF00;
    attr.edgeWidth = 3;
    // Only the low eight bits of the alpha are kept, 0x180 becoming 0x80. The edge alpha differs
    // from it so that the check below can tell which field was used.
    attr.textAlpha = 0x180;
    attr.edgeAlpha = 0x11;
    attr.bkColor = 0x80123456;
    // The text has to be there before SetAtr, because that call also fits it: 10 + 3 and 10 + 3
    // for the letters, then 3 for the end position, 29 in all.
    text.m_strText = QStringLiteral("ab");
    text.SetAtr(attr);
    EXPECT_EQ(text.m_nTextAlpha, 0x80);
    EXPECT_EQ(text.m_nEdgeAlpha, 0x80) << "the record's edge alpha is not used";
    EXPECT_EQ(text.m_crTextColor, 0x0000FFu);
    EXPECT_EQ(text.m_crEdgeColor, 0x00FF00u);
    EXPECT_EQ(text.m_nEdgeWidth, 3);
    EXPECT_EQ(text.m_crBkColor, 0x80123456u);
    EXPECT_EQ(text.m_logFont.lfHeight, -20);
    EXPECT_EQ(text.m_nWidth, 10 + 3 + 10 + 3 + 3) << "fitted with the record's font";
}

// ---------------------------------------------------------------- small-language text

struct SmallCase {
    char16_t ch;
    int previous;
    int expected;
};
class IsSmallLanChar : public ::testing::TestWithParam<SmallCase> {};

TEST_P(IsSmallLanChar, RangeBoundaries)
{
    const SmallCase& c = GetParam();
    CCgTextObject text;
    // The previous decision is an input, used just for characters below 0x80, which decide nothing
    // by themselves. The answer goes out twice, as the result and in m_bSmallLan, the flag
    // HandleSmallLanByGdi depends on.
    text.m_bPrevSmallLan = c.previous;
    EXPECT_EQ(text.IsSmallLanChar(c.ch), c.expected) << std::hex << int(c.ch);
    EXPECT_EQ(text.m_bSmallLan, c.expected);
}

// The rows sit on both sides of each edge. Not small-language are 0x2013 to 0x201D, 0x2E80 to
// 0xA4CF, 0xD800 to 0xDFFF, 0xF900 to 0xFAFF, 0xFE30 to 0xFE4F and 0xFF01 to 0xFF1F. Surrogate
// halves are among them, so a pair such as U+20000 does not switch a text over.
INSTANTIATE_TEST_SUITE_P(Ranges, IsSmallLanChar, ::testing::Values(
    SmallCase{0x41, 0, 0}, SmallCase{0x7F, 0, 0}, SmallCase{0x7F, 1, 1},  // ASCII follows the previous decision
    SmallCase{0x80, 0, 1}, SmallCase{0xFF, 0, 1}, SmallCase{0x100, 0, 1}, SmallCase{0x627, 0, 1},
    SmallCase{0x2012, 0, 1}, SmallCase{0x2013, 0, 0}, SmallCase{0x201D, 0, 0}, SmallCase{0x201E, 0, 1},
    SmallCase{0x2E7F, 0, 1}, SmallCase{0x2E80, 0, 0}, SmallCase{0xA4CF, 0, 0}, SmallCase{0xA4D0, 0, 1},
    SmallCase{0xF8FF, 0, 1}, SmallCase{0xF900, 0, 0}, SmallCase{0xFAFF, 0, 0}, SmallCase{0xFB00, 0, 1},
    SmallCase{0xFE2F, 0, 1}, SmallCase{0xFE30, 0, 0}, SmallCase{0xFE4F, 0, 0}, SmallCase{0xFE50, 0, 1},
    SmallCase{0xFF00, 0, 1}, SmallCase{0xFF01, 0, 0}, SmallCase{0xFF1F, 0, 0}, SmallCase{0xFF20, 0, 1},
    SmallCase{0xD7FF, 0, 1}, SmallCase{0xD800, 0, 0}, SmallCase{0xDFFF, 0, 0}, SmallCase{0xE000, 0, 1}));

TEST_F(TextObject, SetFontDecidesSmallLanguageByTheFirstAndThirdCharacter)
{
    // The steps share one object on purpose, since the flag left by one SetFont is the starting
    // point of the next.
    LOGFONTW font = Font(-30);
    text.m_strText = QStringLiteral("ab") + QChar(0x0627);
    text.SetFont(font);
    EXPECT_EQ(text.m_bSmallLan, 1) << "an Arabic third character makes it small-language";

    text.m_strText = QStringLiteral("abc");
    text.SetFont(font);
    EXPECT_EQ(text.m_bSmallLan, 1) << "ASCII first and third keep the previous decision";
    text.m_bSmallLan = 0;
    text.SetFont(font);
    EXPECT_EQ(text.m_bSmallLan, 0);

    text.m_bSmallLan = 1;
    text.m_strText.clear();
    text.SetFont(font);
    EXPECT_EQ(text.m_bSmallLan, 1) << "an empty text leaves the flag";
}

struct GdiFixCase {
    int useGdi, smallLan;
    std::uint32_t textColor, pixel, expected;
    const char* why;
};
class HandleSmallLanByGdi : public ::testing::TestWithParam<GdiFixCase> {};

TEST_P(HandleSmallLanByGdi, GivesInkedPixelsTheirAlpha)
{
    const GdiFixCase& c = GetParam();
    CCgTextObject text;
    text.m_bUseGdi = c.useGdi;
    text.m_bSmallLan = c.smallLan;
    text.m_crTextColor = c.textColor;
    // Coloured text keeps its colour bytes and gets alpha 0xFF. Black text has been drawn in
    // white, so brightness stands for coverage: 0x40 in the red byte of 0xFF407080 becomes alpha
    // 0x40 over black. The second pixel is zero, without ink, and has to stay transparent.
    std::uint32_t pixels[2] = {c.pixel, 0};
    text.HandleSmallLanByGdi(pixels, 2);
    EXPECT_EQ(pixels[0], c.expected) << c.why;
    EXPECT_EQ(pixels[1], 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleSmallLanByGdi, ::testing::Values(
    GdiFixCase{1, 1, 0x0000FF, 0x00123456u, 0xFF123456u, "coloured text becomes opaque"},
    GdiFixCase{1, 1, 0x000000, 0x00C0C0C0u, 0xC0000000u, "black text drawn white: alpha is the red byte, colour black"},
    GdiFixCase{1, 1, 0x000000, 0xFF407080u, 0x40000000u, "the red byte (third), not the blue one"},
    GdiFixCase{1, 0, 0x0000FF, 0x00123456u, 0x00123456u, "not small-language: untouched"},
    GdiFixCase{0, 1, 0x0000FF, 0x00123456u, 0x00123456u, "not drawn by GDI: untouched"}));

// ---------------------------------------------------------------- words and flags

struct ReverseCase {
    const char* text;
    int alignEnd;
    const char* expected;
};
class MakeStringReverseBySpace : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(MakeStringReverseBySpace, ReversesWordsAndKeepsTheLength)
{
    // The method is static and rewrites the string in place. In these rows the flag matters only
    // when no blank follows the last word: AAA BBB with a trailing blank gives one result for both
    // values, A B C gives two.
    QString text = QString::fromUtf8(GetParam().text);
    CCgTextObject::MakeStringReverseBySpace(text, GetParam().alignEnd);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeStringReverseBySpace, ::testing::Values(
    ReverseCase{"AAA BBB ", 1, "BBB AAA "}, ReverseCase{"AAA BBB ", 0, "BBB AAA "},
    ReverseCase{"A B C", 1, " B A "}, ReverseCase{"A B C", 0, "C B A"},
    ReverseCase{"  A   B", 0, "B A "},  // runs of blanks are one separator; the length is cut to 7 from 8
    ReverseCase{"", 1, ""}));

// The values are Windows DT_ flags: 1 centre, 2 right, 4 vertical centre, 8 bottom, 0x20 single
// line. Left and top are the absence of a bit.
struct FormatCase {
    std::uint32_t before;
    int type;
    std::uint32_t after;
};
class GetDTFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(GetDTFormat, ChangesOneAxis)
{
    CCgTextObject text;
    text.SetDTFormat(GetParam().before);
    // Despite its name the call changes m_nAlignType and returns 0. Types 1, 2 and 5 set left,
    // right and centre, types 3, 4 and 6 set top, bottom and vertical centre, and the other axis
    // is kept. Type 1 on 0x0A, bottom right, clears the right bit and adds the single-line bit:
    // 0x28.
    EXPECT_EQ(text.GetDTFormat(GetParam().type), 0u);
    EXPECT_EQ(text.m_nAlignType, GetParam().after) << "type " << GetParam().type;
}

INSTANTIATE_TEST_SUITE_P(Types, GetDTFormat, ::testing::Values(
    FormatCase{0x25, 1, 0x24}, FormatCase{0x25, 2, 0x26}, FormatCase{0x25, 5, 0x25},
    FormatCase{0x0A, 1, 0x28}, FormatCase{0x0A, 5, 0x29},  // bottom wins over vertical centre
    FormatCase{0x25, 3, 0x21}, FormatCase{0x25, 4, 0x29}, FormatCase{0x25, 6, 0x25},
    FormatCase{0x0A, 3, 0x22}, FormatCase{0x0A, 6, 0x26},  // right wins over centre
    FormatCase{0x25, 0, 0x25}, FormatCase{0x25, 7, 0x25}));

// ---------------------------------------------------------------- the text filter

std::uint32_t Bgra(int b, int g, int r, int a)
{
    return std::uint32_t(b) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16 | std::uint32_t(a) << 24;
}

TEST(TextWeakeFlicker, WeightedMeanRescaledByTheTextAlpha)
{
    CCgTextObject text;
    text.m_nTextAlpha = 200;
    // 3 x 3: only the centre pixel is filtered.
    std::vector<std::uint32_t> frame = {
        Bgra(10, 0, 0, 32),  Bgra(20, 0, 0, 64),  Bgra(30, 0, 0, 32),
        Bgra(40, 0, 0, 64),  Bgra(50, 90, 9, 128), Bgra(60, 0, 0, 64),
        Bgra(70, 0, 0, 32),  Bgra(80, 0, 0, 64),  Bgra(90, 0, 0, 32),
    };
    const std::vector<std::uint32_t> before = frame;
    text.WeakeFlicker(frame.data(), 3, 3);
    // The weights are 1 4 1, 2 16 2, 1 4 1 and sum to 32. The means here are alpha 2944 / 32 = 92,
    // blue 1600 / 32 = 50, green 45 and red 4. Rescaled by 200 / 92 with integer division that
    // makes 108, 97 and 8, while alpha stays the mean.
    const int a = (32 + 4 * 64 + 32 + 2 * 64 + 16 * 128 + 2 * 64 + 32 + 4 * 64 + 32) / 32;
    const int b = (10 + 4 * 20 + 30 + 2 * 40 + 16 * 50 + 2 * 60 + 70 + 4 * 80 + 90) / 32;
    const int g = 16 * 90 / 32, r = 16 * 9 / 32;
    EXPECT_EQ(frame[4], Bgra(b * 200 / a, g * 200 / a, r * 200 / a, a));
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
        EXPECT_EQ(frame[i], before[i]) << "border pixel " << i;
}

TEST(TextWeakeFlicker, ClampsABrightChannelAndKeepsColourWithoutAlpha)
{
    CCgTextObject text;
    text.m_nTextAlpha = 255;
    std::vector<std::uint32_t> bright(9, Bgra(255, 128, 10, 10));
    text.WeakeFlicker(bright.data(), 3, 3);
    EXPECT_EQ(bright[4], Bgra(255, 255, 255, 10)) << "255 x 255 / 10 would wrap in 8 bits";

    // A mean alpha of 0 cannot be a divisor, so this case skips the rescale and stores the means
    // as they are.
    std::vector<std::uint32_t> clear(9, Bgra(40, 50, 60, 0));
    text.WeakeFlicker(clear.data(), 3, 3);
    EXPECT_EQ(clear[4], Bgra(40, 50, 60, 0)) << "alpha 0: the plain means";

    std::vector<std::uint32_t> thin = {Bgra(1, 2, 3, 4), Bgra(5, 6, 7, 8), Bgra(9, 9, 9, 9), Bgra(1, 1, 1, 1),
                                       Bgra(2, 2, 2, 2), Bgra(3, 3, 3, 3)};
    const auto before = thin;
    text.WeakeFlicker(thin.data(), 3, 2);
    EXPECT_EQ(thin, before) << "fewer than three rows: unchanged";
}

// The rescale by the text alpha over every mean colour and alpha: a flat 3 x 3 picture has its own
// values as means, so its centre must come out as min(255, colour x text alpha / alpha) exactly.
TEST(TextWeakeFlicker, RescalesEveryColourAndAlphaExactly)
{
    CCgTextObject text;
    // Text alpha 1 leaves no colour larger than it was and 255 leaves none smaller, with 180 in
    // between. The pixel alpha starts at 1 because 0 takes the branch without a division.
    for (const int textAlpha : {1, 180, 255}) {
        text.m_nTextAlpha = textAlpha;
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c) {
                // Blue, green and red hold three different values in each picture, so a swapped
                // pair of channels shows up.
                const int g = 255 - c, r = c ^ 0x55;
                std::vector<std::uint32_t> flat(9, Bgra(c, g, r, a));
                text.WeakeFlicker(flat.data(), 3, 3);
                const auto scaled = [&](int v) { return std::min(255, v * textAlpha / a); };
                ASSERT_EQ(flat[4], Bgra(scaled(c), scaled(g), scaled(r), a))
                    << "colour " << c << " alpha " << a << " text alpha " << textAlpha;
            }
    }
}

// Every row reads its neighbours as they were before the filter, also in a picture of many rows
// filtered twice by the same thread (its row ring is kept between calls), whatever its width.
TEST(TextWeakeFlicker, EveryRowReadsTheUnfilteredRowsAroundIt)
{
    CCgTextObject text;
    text.m_nTextAlpha = 180;
    // The widths go from 7 down to 3 and up to 12, so a row buffer kept from one call has to suit
    // both a narrower and a wider picture. A width of 3 leaves one interior column.
    for (const auto& [width, height] : {std::pair{7, 9}, std::pair{3, 4}, std::pair{12, 5}}) {
        std::vector<std::uint32_t> frame(std::size_t(width) * std::size_t(height));
        std::uint32_t seed = 12345u + std::uint32_t(width);
        for (auto& p : frame) {
            seed = seed * 1103515245u + 12345u;
            p = seed;
        }
        const std::vector<std::uint32_t> before = frame;
        text.WeakeFlicker(frame.data(), width, height);
        // Reads the copy, not the filtered frame: the expected value must be built on neighbours
        // as they were, or an error of the filter could hide in it.
        const auto channel = [&](int x, int y, int k) {
            return int((before[std::size_t(y) * std::size_t(width) + std::size_t(x)] >> (8 * k)) & 0xFFu);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t want = before[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                if (x > 0 && y > 0 && x < width - 1 && y < height - 1) {
                    int mean[4];
                    for (int k = 0; k < 4; ++k)
                        mean[k] = (channel(x - 1, y - 1, k) + 4 * channel(x, y - 1, k) + channel(x + 1, y - 1, k) +
                                   2 * channel(x - 1, y, k) + 16 * channel(x, y, k) + 2 * channel(x + 1, y, k) +
                                   channel(x - 1, y + 1, k) + 4 * channel(x, y + 1, k) + channel(x + 1, y + 1, k)) /
                                  32;
                    // Channel 3 is alpha: it is stored as the plain mean and then divides the
                    // other three, without being rescaled itself.
                    want = std::uint32_t(mean[3]) << 24;
                    for (int k = 0; k < 3; ++k)
                        want |= std::uint32_t(mean[3] ? std::min(255, mean[k] * 180 / mean[3]) : mean[k]) << (8 * k);
                }
                EXPECT_EQ(frame[std::size_t(y) * std::size_t(width) + std::size_t(x)], want)
                    << width << " x " << height << " at (" << x << ", " << y << ")";
            }
    }
}

// ---------------------------------------------------------------- words and content stepping

TEST_F(TextObject, SetWordDropsTheByteOrderMarkAndFollowsItemZero)
{
    // SetWord has two places to write, the text and the first content item. If the item stayed
    // old, the next load from the list would bring the old text back.
    text.m_TimeControl.SetSingleItem(QStringLiteral("old"), 0);
    text.SetWord(QString(QChar(0xFEFF)) + QStringLiteral("new"));
    EXPECT_EQ(text.m_strText, QStringLiteral("new"));
    EXPECT_EQ(text.m_TimeControl.GetItem(0)->text, QStringLiteral("new"));

    // A null string differs from an empty one here: it marks an item without a text, and SetWord
    // must not turn it into one that has a text.
    CCgTextObject untitled;
    Obj_TimeControlItem item;  // an item without a text keeps having none
    untitled.m_TimeControl.AddItem(item);
    untitled.SetWord(QStringLiteral("x"));
    EXPECT_TRUE(untitled.m_TimeControl.GetItem(0)->text.isNull());
}

struct LiveCase {
    std::vector<int> liveTimes;
    int curItem, repeat;
    int result, expectedItem, expectedRepeat;
    const char* why;
};
class GetNextItemByLiveTime : public ::testing::TestWithParam<LiveCase> {};

TEST_P(GetNextItemByLiveTime, FindsTheNextItemWithALiveTime)
{
    const LiveCase& c = GetParam();
    texttest::Owner owner;
    CCgTextObject text;
    owner.Adopt(text);
    for (std::size_t i = 0; i < c.liveTimes.size(); ++i) {
        Obj_TimeControlItem item;
        item.liveTime = c.liveTimes[i];
        item.interval = 10 + int(i);
        item.text = QStringLiteral("item %1").arg(i);
        text.m_TimeControl.AddItem(item);
    }
    // The search starts at m_nCurItem itself, not after it: with the single item -1 it finds item
    // 0 and leaves the repeat count at 1. Running off the end costs one repeat, 2 becoming 1 in
    // the third row, and the search wraps once. If no item has a live time the count ends at 0,
    // even from 3 or -1, so an endless list cannot loop forever.
    text.m_nCurItem = c.curItem;
    text.m_nRepeat = c.repeat;
    EXPECT_EQ(text.GetNextItemByLiveTime(0), c.result) << c.why;
    EXPECT_EQ(text.m_nCurItem, c.expectedItem) << c.why;
    EXPECT_EQ(text.m_nRepeat, c.expectedRepeat) << c.why;
    if (c.result) {
        EXPECT_EQ(text.m_strText, QStringLiteral("item %1").arg(c.expectedItem));
        EXPECT_EQ(text.m_nItemLiveTime, c.liveTimes[std::size_t(c.expectedItem)]);
        EXPECT_EQ(text.m_nItemInterval, 10 + c.expectedItem) << "not immediate: the item's interval";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GetNextItemByLiveTime, ::testing::Values(
    LiveCase{{0, 5, 0}, 0, 1, 1, 1, 1, "items with live time 0 are skipped"},
    LiveCase{{-1}, 0, 1, 1, 0, 1, "a negative live time shows (without end)"},
    LiveCase{{5, 0, 0}, 1, 2, 1, 0, 1, "none left: one wrap to the first item, repeat down by one"},
    LiveCase{{5, 0}, 1, 1, 0, 0, 0, "the last repeat ends at the wrap"},
    LiveCase{{0, 0}, 0, 3, 0, 0, 0, "no live times at all: the list is over"},
    LiveCase{{0, 0, 0}, 2, -1, 0, 0, 0, "even when endless"}));

TEST_F(TextObject, ImmediateStepHasNoInterval)
{
    Obj_TimeControlItem item;
    item.liveTime = 3;
    item.interval = 9;
    item.text = QStringLiteral("a");
    text.m_TimeControl.AddItem(item);
    EXPECT_EQ(text.GetNextItemByLiveTime(1), 1);
    EXPECT_EQ(text.m_nItemInterval, 0);
}

// ---------------------------------------------------------------- frames

class TextFrames : public TextObject {
protected:
    void SetUp() override
    {
        // The base set-up comes first because SetFont needs the layer. Both clocks are manual, so
        // no test waits in real time. A repeat of -1 keeps the list endless. SetFont runs before
        // the item texts are loaded; they come in with PreviewDo.
        TextObject::SetUp();
        text.SetClocks(tick, wall);
        for (const char* t : {"ab", "xyz"}) {
            Obj_TimeControlItem item;
            item.liveTime = 2;
            item.text = QString::fromUtf8(t);
            text.m_TimeControl.AddItem(item);
        }
        text.m_nRepeat = -1;
        text.m_crTextColor = 0x0000FF;  // red
        LOGFONTW font = Font(-20);
        text.SetFont(font);
    }
    // The clocks serve two purposes: tick drives the live time of the items, wall the absolute
    // start and end times. The wall clock counts FILETIME units of 100 ns, so it is moved in
    // multiples of kFileTimeTicksPerSecond.
    platform::ManualSteadyClock tick{1000ms};
    platform::ManualWallClock wall{platform::LocalFileTime{133'000'000'000'000'000}};
};

TEST_F(TextFrames, DoitRendersOncePerItemAndStepsByLiveTime)
{
    ASSERT_EQ(text.PreviewDo(0), 1);
    EXPECT_EQ(text.m_strShowText, QStringLiteral("ab"));
    EXPECT_EQ(text.Doit(), 1);
    ASSERT_TRUE(text.HasWholeDibMap());
    // Draw calls are counted to tell a reused frame from a new one: 2 for ab, still 2 one second
    // later, and 2 + 3 = 5 after 2.5 seconds, when xyz has replaced it.
    const int drawsAfterFirst = owner.layer->draws.load();
    EXPECT_EQ(drawsAfterFirst, 2) << "one cell per character";
    tick.Advance(1000ms);
    EXPECT_EQ(text.Doit(), 1);
    EXPECT_EQ(owner.layer->draws.load(), drawsAfterFirst) << "the same frame is handed out again";

    tick.Advance(1500ms);  // past the first item's two seconds
    EXPECT_EQ(text.Doit(), 1);
    EXPECT_EQ(text.m_strShowText, QStringLiteral("xyz"));
    EXPECT_EQ(owner.layer->draws.load(), drawsAfterFirst + 3);
    // The red ink of the fake's first cell lands in the frame (filtered, so look at its middle).
    const std::uint32_t p = text.GetDibMapData()[std::size_t(10) * std::size_t(text.m_nWidth) + 5];
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_EQ((p >> 16) & 0xFF, 255u);
}

TEST_F(TextFrames, DoitHonoursRepeatAndTimeWindow)
{
    text.PreviewDo(0);
    text.m_tStartTime = wall.NowUtcSeconds() + 60;  // an absolute start a minute away
    EXPECT_EQ(text.Doit(), 0);
    wall.AdvanceTicks(61 * platform::kFileTimeTicksPerSecond);
    EXPECT_EQ(text.Doit(), 1);
    // The end is ten seconds ahead and the clock moves eleven. Passing it does more than skip a
    // frame: the object becomes invisible and its running flag is cleared.
    text.m_tEndTime = wall.NowUtcSeconds() + 10;
    wall.AdvanceTicks(11 * platform::kFileTimeTicksPerSecond);
    EXPECT_EQ(text.Doit(), 0);
    EXPECT_EQ(text.m_bVisible, 0);
    EXPECT_EQ(text.m_bRunningTime, 0);

    CCgTextObject over;
    over.m_TimeControl.SetSingleItem(QStringLiteral("a"), 0);
    over.m_nRepeat = 0;
    EXPECT_EQ(over.Doit(), 0);
    EXPECT_EQ(over.m_bVisible, 0);

    CCgTextObject empty;
    EXPECT_EQ(empty.Doit(), 0) << "needs content and has none";
}

TEST_F(TextFrames, EmptyTextDrawsNothing)
{
    // MakeBitmap reads the fitted m_strShowText, so this is the string to clear. The image is left
    // uninitialised because the test does not look at its pixels.
    text.m_strShowText.clear();
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CgDrawContext context(&painter, owner.layer);
    EXPECT_EQ(text.MakeBitmap(context, 0, 0), 0);
    EXPECT_EQ(owner.layer->draws.load(), 0);
}

TEST_F(TextFrames, CellsStepByWidthSpacingAndSkipBlanks)
{
    text.m_strShowText = QStringLiteral("a 国b");
    text.m_nEdgeWidth = 2;
    text.m_nExtraX = 2;
    text.m_nCharSpace = 3;
    text.m_nLineExtent = 24;
    QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CgDrawContext context(&painter, owner.layer);
    // The first cell starts at 7 plus half the edge width, 8. The blank takes its 10 + 3 but makes
    // no draw call, so the recorded starts are 8, 34 and 57 with 21 missing, and call 1 is the
    // wide character.
    ASSERT_EQ(text.MakeBitmap(context, 7, 0), 1);
    const auto calls = owner.layer->Calls();
    // Ascending cells: a (10 wide), blank (k, 10 wide, not drawn), 国 (20 wide), b (10 wide); each
    // cell is w + m_nExtraX - e wide and the next starts m_nCharSpace later.
    std::vector<int> lefts;
    for (const auto& call : calls)
        lefts.push_back(call.layout.left());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(lefts, (std::vector<int>{8, 8 + 10 + 3 + 10 + 3, 8 + 10 + 3 + 10 + 3 + 20 + 3}));
    EXPECT_EQ(calls[1].layout.width(), 20);
    EXPECT_EQ(calls[0].pen.thickness, 2);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- extreme values

// Values a crafted package or command can bring: the layout computes with them in 64 bits and keeps
// every length within the canvas, so the sanitizer build never sees a signed overflow (it aborts on
// one) and no surface larger than the canvas is asked for.
struct ExtremeCase {
    const char* name;
    int fontHeight;
    int edgeWidth;
    int margin;
    int charSpace;
    int dragSize;
    int noFit;
};
class ExtremeLayout : public ::testing::TestWithParam<ExtremeCase> {};

template <typename T>
void LayOutAndRender(T& text, const ExtremeCase& c, texttest::Owner& owner)
{
    owner.Adopt(text);
    text.m_TimeControl.SetSingleItem(QStringLiteral("0123456789 国际新闻"), 0);
    // The string has 15 x 200 = 3000 characters, which makes the width sums large. It and the
    // fields below must be in place before SetFont, where the layout reads them.
    text.m_strText = QString(QStringLiteral("0123456789 国际新闻")).repeated(200);
    text.m_nEdgeWidth = c.edgeWidth;
    text.m_nLeftMargin = c.margin;
    text.m_nTopMargin = c.margin;
    text.m_nCharSpace = c.charSpace;
    text.m_nLineSpace = c.charSpace;
    text.m_nDragSize = c.dragSize;
    text.m_bNoFit = c.noFit;
    LOGFONTW font = Font(c.fontHeight);
    font.lfWidth = c.fontHeight;
    text.SetFont(font);
    // The lower bound also covers the smallest int, whose negation does not fit in an int, so the
    // height must be limited before its sign is changed.
    EXPECT_GE(text.m_logFont.lfHeight, -figmora::kMaxCanvasHeight);
    EXPECT_EQ(text.PreviewDo(0), 1);
    text.Doit();
    if (text.GetWidth() > 0 && text.GetHeight() > 0 && text.HasWholeDibMap()) {
        // The product is formed in 64 bits, so the bound itself cannot overflow.
        EXPECT_LE(std::int64_t(text.GetDibMapSize()), std::int64_t(figmora::kMaxCanvasWidth) * figmora::kMaxCanvasHeight);
    }
}

TEST_P(ExtremeLayout, StaysWithinTheCanvasWithoutOverflow)
{
    const ExtremeCase& c = GetParam();
    texttest::Owner owner;
    {
        CCgTextObject text;
        LayOutAndRender(text, c, owner);
        EXPECT_LE(text.GetHeight(), text.m_nMaxPageHeight);
    }
    {
        CCgStaticTextObject vertical(figmora::ReadOrderWords, 0);
        vertical.m_bVertical = 1;
        LayOutAndRender(vertical, c, owner);
    }
    {
        CCgTextObjectEx multi(figmora::ReadOrderWords, 0);
        // The lines are split before the layout, so SetFont and Doit meet 300 line breaks together
        // with the extreme spacing, which also serves as line spacing.
        multi.GetSplitMutiLineString(QString(QStringLiteral("第一行 line\n")).repeated(300));
        LayOutAndRender(multi, c, owner);
    }
    {
        // The size a command gives is checked against the canvas before it is measured; the text
        // object itself survives the values whatever its caller did.
        CCgStaticTextObject still(figmora::ReadOrderWords, 0);
        owner.Adopt(still);
        FontAtrribute attr;
        // Defaults come first and two extreme fields after them, so that a failure points to the
        // font height or the edge width.
        attr.SetDefault();
        attr.font.lfHeight = c.fontHeight;
        attr.edgeWidth = c.edgeWidth;
        still.SetAtr(attr);
        EXPECT_EQ(still.PreviewDo(1), 1);
    }
}

constexpr int kMax = std::numeric_limits<int>::max();
// The smallest int has no positive counterpart, so its rows catch code that negates it or takes
// its absolute value in 32 bits.
constexpr int kMin = std::numeric_limits<int>::min();

// The spacing rows use the largest drag size so that the limit does not cut the text early;
// NoFitWidthSum turns the fit off instead. The last argument builds the test names, which
// GoogleTest requires to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    CraftedValues, ExtremeLayout,
    ::testing::Values(ExtremeCase{"FontHeightMax", kMax, 2, 0, 0, 1000, 0},
                      ExtremeCase{"FontHeightMin", kMin, 2, 0, 0, 1000, 0},
                      ExtremeCase{"EdgeWidthMax", -30, kMax, 0, 0, 1000, 0},
                      ExtremeCase{"EdgeWidthMin", -30, kMin, 0, 0, 1000, 0},
                      ExtremeCase{"MarginsMax", -30, 2, kMax, 0, 1000, 0},
                      ExtremeCase{"MarginsMin", -30, 2, kMin, 0, 1000, 0},
                      ExtremeCase{"SpacingMax", -30, 2, 0, kMax, kMax, 0},
                      ExtremeCase{"SpacingMin", -30, 2, 0, kMin, kMax, 0},
                      ExtremeCase{"DragSizeMaxWithTheWidthSum", -1080, 1000, 1000, 1000, kMax, 0},
                      ExtremeCase{"NoFitWidthSum", -1080, 1000, 1000, 1000, 0, 1},
                      ExtremeCase{"AllAtOnce", kMin, kMax, kMax, kMax, kMax, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The text object with the real text layer: what reaches the screen. Pixel checks are structural
// (which cell holds ink, which colour the covered pixels have), since outlines differ by font.
#include "Figmora/CCgTextObject.h"

#include <Typeplan/QtTextLayer.h>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace {

struct RealOwner {
    std::shared_ptr<typeplan::QtTextLayer> layer = std::make_shared<typeplan::QtTextLayer>();
    CgDrawContext context{layer};
};

std::uint32_t AlphaOf(std::uint32_t p)
{
    return p >> 24;
}

// Renders text as the page renderer does (PreviewDo, then Doit), with a content list of one item.
void Render(CCgTextObject& text, const RealOwner& owner, const QString& content, int height, int edge,
            int alpha = 255, std::uint32_t edgeColour = 0x000000)
{
    text.SetHDC(&owner.context);
    text.m_TimeControl.SetSingleItem(content, 0);
    text.m_nEdgeWidth = edge;
    text.m_nTextAlpha = alpha;
    text.m_nEdgeAlpha = alpha;
    text.m_crTextColor = 0x00FFFF;  // yellow
    text.m_crEdgeColor = edgeColour;
    text.m_nDragSize = 1900;
    LOGFONTW font;
    font.lfHeight = -height;
    font.SetFaceName(QStringLiteral("黑体"));
    text.m_strText = content;
    text.SetFont(font);
    ASSERT_EQ(text.PreviewDo(0), 1);
    ASSERT_EQ(text.Doit(), 1);
    ASSERT_TRUE(text.HasWholeDibMap());
}

TEST(TextRealFont, EveryCharacterInksItsOwnCell)
{
    RealOwner owner;
    CCgTextObject text;
    const QString content = QStringLiteral("国际新闻 News");
    Render(text, owner, content, 40, 2);
    ASSERT_EQ(text.m_strShowText, content);
    const std::uint32_t* pixels = text.GetDibMapData();
    const int w = text.m_nWidth, h = text.m_nHeight;

    // Cells as MakeBitmap lays them out: CJK cells C wide, others their run width.
    char16_t probe = u'国';
    figmora::CSize cjk;
    text.GetRealCharSize(cjk, probe);
    int left = text.m_nEdgeWidth / 2;
    for (QChar ch : content) {
        int cw = cjk.cx;
        if (ch.unicode() < 256) {
            char16_t c = ch.unicode();
            figmora::CSize s;
            text.GetRealCharSize(s, c);
            cw = s.cx;
        }
        cw += text.m_nExtraX - text.m_nEdgeWidth;
        // Ink in the middle half of the cell: the character is there, not in a neighbour's cell.
        int ink = 0;
        for (int y = 0; y < h; ++y)
            for (int x = left + cw / 4; x < left + cw - cw / 4; ++x)
                ink += AlphaOf(pixels[y * w + x]) > 128 ? 1 : 0;
        if (ch == QLatin1Char(' '))
            EXPECT_EQ(ink, 0) << "the blank cell";
        else
            EXPECT_GT(ink, 3) << QString(ch).toStdString();
        left += cw + text.m_nCharSpace;
    }
}

TEST(TextRealFont, CoveredPixelsHaveTheTextColourAndAlpha)
{
    RealOwner owner;
    CCgTextObject text;
    Render(text, owner, QStringLiteral("国"), 60, 0, 200);
    const std::uint32_t* pixels = text.GetDibMapData();
    const int w = text.m_nWidth, h = text.m_nHeight;
    // The filter rescales colours by the text alpha over the mean alpha, so every pixel the text
    // covers at all keeps the text colour; the alpha of fully covered pixels is the text alpha.
    int covered = 0, full = 0;
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t p = pixels[i];
        if (AlphaOf(p) < 100)
            continue;
        ++covered;
        full += AlphaOf(p) == 200 ? 1 : 0;
        EXPECT_LE(AlphaOf(p), 200u);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 255, 3);  // red
        EXPECT_NEAR(int((p >> 8) & 0xFF), 255, 3);   // green
        EXPECT_LE(int(p & 0xFF), 3);                 // blue
    }
    EXPECT_GT(full, 10);
    EXPECT_GT(covered, 10);
}

TEST(TextRealFont, TheRingIsDrawnInTheOutlineColourAndNothingLeavesTheObject)
{
    RealOwner owner;
    CCgTextObject text;
    Render(text, owner, QStringLiteral("工"), 60, 4, 255, 0xFF0000);  // a blue ring
    const std::uint32_t* pixels = text.GetDibMapData();
    const int w = text.m_nWidth, h = text.m_nHeight;
    int ring = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[y * w + x];
            if (AlphaOf(p) == 255 && (p & 0xFF) >= 250 && ((p >> 16) & 0xFF) <= 5)
                ++ring;
        }
    EXPECT_GT(ring, 20) << "opaque blue ring pixels";
    // The object is exactly as large as its fit said, so the renderer reads no more than it drew.
    EXPECT_EQ(text.GetDibMapSize() >= w * h, true);
}

TEST(TextRealFont, ObjectsRenderingOnSeveralThreadsGetTheSamePixels)
{
    RealOwner owner;
    const auto render = [&] {
        CCgTextObject text;
        Render(text, owner, QStringLiteral("12:34:56 国际"), 36, 3);
        return std::vector<std::uint32_t>(text.GetDibMapData(), text.GetDibMapData() + text.m_nWidth * text.m_nHeight);
    };
    const auto reference = render();
    std::array<std::vector<std::uint32_t>, 4> results;
    {
        std::vector<std::jthread> threads;
        for (auto& result : results)
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i)
                    result = render();
            });
    }
    for (const auto& result : results)
        EXPECT_EQ(result, reference);
}

}  // namespace

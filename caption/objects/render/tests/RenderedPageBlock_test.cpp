// A rendered page read from a block another process wrote: only a page size the renderer makes,
// and only when the block holds the whole page.
#include "Figmora/CCGPageSever.h"
#include "Figmora/RenderedPageBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Block(std::size_t pixels, std::uint32_t seq)
{
    std::vector<std::uint8_t> block(16 + pixels * 4, 0);
    for (int i = 0; i < 4; ++i)
        block[std::size_t(i)] = std::uint8_t(seq >> (8 * i));
    for (std::size_t p = 0; p < pixels; ++p)
        block[16 + p * 4] = std::uint8_t(p + 1);
    return block;
}

TEST(RenderedPageBlock, ReadsTheWholePageOrNothing)
{
    const auto block = Block(6, 0x01020304);
    const auto page = figmora::ReadRenderedPage(block, 3, 2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->seq, 0x01020304u);
    EXPECT_EQ(page->pixels, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));

    const struct {
        const char* what;
        std::size_t blockBytes;
        int width;
        int height;
    } refused[] = {
        {"one byte short of the last pixel", 16 + 6 * 4 - 1, 3, 2},
        {"shorter than the header", 15, 1, 1},
        {"width 0", 16 + 24, 0, 2},
        {"negative height", 16 + 24, 3, -2},
        {"wider than any page", std::size_t(CCGPageSever::kFrameBlockBytes), 1921, 1},
        // 65535 x 65535 x 4 is past 32 bits: the size check must not wrap.
        {"a size whose bytes wrap 32 bits", std::size_t(CCGPageSever::kFrameBlockBytes), 65535, 65535},
    };
    for (const auto& c : refused) {
        std::vector<std::uint8_t> bytes(c.blockBytes, 0);
        EXPECT_FALSE(figmora::ReadRenderedPage(bytes, c.width, c.height)) << c.what;
    }
    std::vector<std::uint8_t> full(std::size_t(CCGPageSever::kFrameBlockBytes), 0);
    EXPECT_TRUE(figmora::ReadRenderedPage(full, 1920, 1080)) << "the largest page fills the block exactly";
}

}  // namespace

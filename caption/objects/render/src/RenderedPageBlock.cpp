/*
 * Turns a raw byte block into a page that owns copies of its number and pixels, or gives nothing
 * when the size is out of range or the block too short.
 */
#include "Figmora/RenderedPageBlock.h"

#include "Figmora/CCGPageSever.h"

#include <cstring>

namespace figmora {

std::optional<RenderedPage> ReadRenderedPage(std::span<const std::uint8_t> block, int width, int height)
{
    if (width < 1 || width > CCGPageSever::kMaxPageWidth || height < 1 || height > CCGPageSever::kMaxPageHeight)
        return std::nullopt;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t header = std::size_t(CCGPageSever::kFrameHeaderBytes);
    // The header test comes first, so the subtraction cannot wrap around.
    if (block.size() < header || (block.size() - header) / 4 < pixels)
        return std::nullopt;
    RenderedPage page;
    page.seq = std::uint32_t(block[0]) | (std::uint32_t(block[1]) << 8) | (std::uint32_t(block[2]) << 16) |
               (std::uint32_t(block[3]) << 24);
    page.pixels.resize(pixels);
    std::memcpy(page.pixels.data(), block.data() + header, pixels * 4);
    return page;
}

}  // namespace figmora

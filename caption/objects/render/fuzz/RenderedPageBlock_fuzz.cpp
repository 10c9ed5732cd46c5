// libFuzzer target: a rendered-page block as the caption plug-in's frame pump finds it in shared
// memory, with the page size the consumer asked for. The first four bytes are the width and
// height (16 bits each, little-endian); the rest is the block, in a buffer of exactly its size, so
// the sanitizer flags any read past it. A page read must be exactly width x height pixels and
// carry the block's first four bytes as its sequence number.
#include "Figmora/RenderedPageBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int width = data[0] | (data[1] << 8);
    const int height = data[2] | (data[3] << 8);
    const std::vector<std::uint8_t> block(data + 4, data + size);
    const auto page = figmora::ReadRenderedPage(block, width, height);
    if (!page)
        return 0;
    if (page->pixels.size() != std::size_t(width) * std::size_t(height) || block.size() < 16)
        std::abort();
    if (page->seq != (std::uint32_t(block[0]) | (std::uint32_t(block[1]) << 8) | (std::uint32_t(block[2]) << 16) |
                      (std::uint32_t(block[3]) << 24)))
        std::abort();
    return 0;
}

#pragma once
// Reading one rendered page out of a channel's rendered-page block, as its consumer does. The block
// lies in shared memory another process writes, so nothing in it is trusted: the page size comes
// from the consumer's own SETCGMODE, and is checked against the block before a byte is read.
// Layout: the page's sequence number (32-bit little-endian) in the first 4 of 16 header bytes,
// then width x height BGRA words, rows top-down. Pure; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace figmora {

struct RenderedPage {
    std::uint32_t seq = 0;
    std::vector<std::uint32_t> pixels;  // width x height
};

// The page in block; nullopt when width or height is outside 1..1920 and 1..1080 (no page the
// renderer makes) or the block is shorter than the header and the pixels.
std::optional<RenderedPage> ReadRenderedPage(std::span<const std::uint8_t> block, int width, int height);

}  // namespace figmora

// The anti-flicker filter runs over every new picture and animation frame (25 a second for a
// full-page animation), so it is built for speed: one pass over the array, two row buffers instead
// of a copy of the whole picture, and a byte loop without branches that the compiler vectorises
// (this file is compiled with -O3 for that).
#include "Figmora/CCgObject.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// out[i] = (above[i] + below[i] + 2 * self[i]) / 4 for every byte. The sum is at most 1,020, so
// 16-bit lanes hold it and the result fits a byte again.
void BlendRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict above,
              const std::uint8_t* __restrict self, const std::uint8_t* __restrict below, std::size_t bytes) noexcept
{
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>((unsigned(above[i]) + unsigned(below[i]) + 2u * unsigned(self[i])) >> 2);
}

}  // namespace

void figmora::WeakeFlickerPixels(std::uint32_t* pixels, int width, int height) noexcept
{
    if (!pixels || width <= 0 || height < 3)
        return;
    const std::size_t rowBytes = std::size_t(width) * sizeof(std::uint32_t);
    // Row r is written while row r - 1 is still needed as it was before the filter: keep the
    // previous row's old bytes and the current row's old bytes aside, nothing more.
    std::vector<std::uint8_t> buffers;
    try {
        buffers.resize(2 * rowBytes);
    } catch (...) {
        return;  // a width no row buffer fits: leave the picture unfiltered rather than fail the frame
    }
    std::uint8_t* previous = buffers.data();
    std::uint8_t* current = buffers.data() + rowBytes;
    auto* bytes = reinterpret_cast<std::uint8_t*>(pixels);
    std::memcpy(previous, bytes, rowBytes);
    for (int row = 1; row < height - 1; ++row) {
        std::uint8_t* line = bytes + std::size_t(row) * rowBytes;
        std::memcpy(current, line, rowBytes);
        BlendRow(line, previous, current, line + rowBytes, rowBytes);
        std::swap(previous, current);
    }
}

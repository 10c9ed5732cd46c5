// The anti-flicker filter runs over every new picture and animation frame (25 a second for a
// full-page animation), so it is built for speed: one pass over the array, two row buffers instead
// of a copy of the whole picture, and each row's old bytes kept aside in the same loop that
// filters it. (a + b + 2c) / 4, truncated, is taken as two truncating byte averages,
// floor((floor((a + b) / 2) + c) / 2) (the half a + b may lose never carries a quarter over an
// integer), so a vector register filters 16 or 32 bytes in a handful of instructions, where
// widening to 16-bit lanes took four times as many. AVX2 is used where the processor has it.
#include "Figmora/CCgObject.h"

#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

inline std::uint8_t FilterByte(unsigned above, unsigned self, unsigned below) noexcept
{
    return static_cast<std::uint8_t>((above + below + 2u * self) >> 2);
}

// floor((x + y) / 2) for every byte: the rounding-up average less the bit it rounded up.
inline __m128i FloorAverage(__m128i x, __m128i y) noexcept
{
    return _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_and_si128(_mm_xor_si128(x, y), _mm_set1_epi8(1)));
}

// line := the filter of (above, line, below); keep := line as it was. above and keep are the row
// buffers, below the next row of the picture (not yet filtered).
void FilterRowBaseline(std::uint8_t* line, const std::uint8_t* above, const std::uint8_t* below, std::uint8_t* keep,
                       std::size_t bytes) noexcept
{
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i self = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keep + i), self);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), FloorAverage(FloorAverage(a, b), self));
    }
    for (; i < bytes; ++i) {
        keep[i] = line[i];
        line[i] = FilterByte(above[i], keep[i], below[i]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FloorAverage32(__m256i x, __m256i y) noexcept
{
    return _mm256_sub_epi8(_mm256_avg_epu8(x, y), _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_set1_epi8(1)));
}

[[gnu::target("avx2")]] void FilterRowAvx2(std::uint8_t* line, const std::uint8_t* above, const std::uint8_t* below,
                                           std::uint8_t* keep, std::size_t bytes) noexcept
{
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i self = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + i), self);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i), FloorAverage32(FloorAverage32(a, b), self));
    }
    FilterRowBaseline(line + i, above + i, below + i, keep + i, bytes - i);
}
#endif

using FilterRowFunction = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                                   std::size_t) noexcept;

FilterRowFunction FilterRowOfThisProcessor() noexcept
{
    static const FilterRowFunction row = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return FilterRowFunction{FilterRowAvx2};
#endif
        return FilterRowFunction{FilterRowBaseline};
    }();
    return row;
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
    const FilterRowFunction filter = FilterRowOfThisProcessor();
    for (int row = 1; row < height - 1; ++row) {
        std::uint8_t* line = bytes + std::size_t(row) * rowBytes;
        filter(line, previous, line + rowBytes, current, rowBytes);
        std::swap(previous, current);
    }
}

#include "Figmora/TgaCodec.h"

#include "Figmora/PictureLimits.h"

#include <algorithm>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <bit>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little, "pixels are assembled as little-endian 32-bit values");

namespace figmora {

namespace {

std::uint16_t Le16(const unsigned char* p) noexcept
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool Refuse(TgaHeader& out, const char* why) noexcept
{
    out.refusal = why;
    return false;
}

// A fixed-size copy: compiled as one or two register moves.
template <std::size_t N>
inline void Move(unsigned char* out, const unsigned char* in) noexcept
{
    unsigned char chunk[N];
    std::memcpy(chunk, in, N);
    std::memcpy(out, chunk, N);
}

// A literal packet's bytes (3 to 512): sixteen-byte moves, the last one ending at the packet's
// end (overlapping the one before it). A plain memcpy of a size unknown here was compiled as a
// string move, whose start-up cost more than the copy of a packet this short.
inline void CopyLiteral(unsigned char* out, const unsigned char* in, std::size_t bytes) noexcept
{
    if (bytes >= 16) {
        std::size_t k = 0;
        for (; k + 16 <= bytes; k += 16)
            Move<16>(out + k, in + k);
        if (k < bytes)
            Move<16>(out + bytes - 16, in + bytes - 16);
    } else if (bytes >= 8) {
        Move<8>(out, in);
        Move<8>(out + bytes - 8, in + bytes - 8);
    } else if (bytes >= 4) {
        Move<4>(out, in);
        Move<4>(out + bytes - 4, in + bytes - 4);
    } else {
        for (std::size_t k = 0; k < bytes; ++k)
            out[k] = in[k];
    }
}

}  // namespace

bool ParseTgaHeader(std::span<const unsigned char> head, std::uint64_t fileSize, TgaHeader& out) noexcept
{
    out = TgaHeader{};
    if (head.size() < kTgaHeaderLength || fileSize < kTgaHeaderLength)
        return Refuse(out, "shorter than the 18-byte header");
    const unsigned char* h = head.data();
    out.idLength = h[0];
    out.colorMapType = h[1];
    out.imageType = h[2];
    out.colorMapFirst = Le16(h + 3);
    out.colorMapLength = Le16(h + 5);
    out.colorMapEntryBits = h[7];
    out.width = Le16(h + 12);
    out.height = Le16(h + 14);
    out.pixelDepth = h[16];
    out.descriptor = h[17];

    // All in 64 bits: 65535 entries of 255 bits each is far past the file, never a wrap.
    std::uint64_t offset = kTgaHeaderLength + std::uint64_t(out.idLength);
    if (out.colorMapType == 1)
        offset += std::uint64_t(out.colorMapLength) * std::uint64_t(out.colorMapEntryBits) / 8;
    out.dataOffset = offset;

    if (out.imageType != 2 && out.imageType != 10)
        return Refuse(out, "image type is neither 2 (true colour) nor 10 (run-length true colour)");
    if (out.pixelDepth != 24 && out.pixelDepth != 32)
        return Refuse(out, "pixel depth is neither 24 nor 32");
    if (out.width == 0 || out.height == 0)
        return Refuse(out, "width or height is 0");
    if (!IsPictureSizeAllowed(out.width, out.height))
        return Refuse(out, "picture larger than the largest the library decodes");
    if (offset > fileSize)
        return Refuse(out, "image id or colour map reaches past the end of the file");
    // A header is only 18 bytes, so it may claim a picture hundreds of megabytes large that the
    // file cannot hold: refuse it before any buffer is sized from it. Uncompressed data holds
    // every pixel; a run-length packet (a header byte and one pixel) yields at most 128 pixels.
    const std::uint64_t available = fileSize - offset;
    const std::uint64_t bpp = std::uint64_t(out.BytesPerPixel());
    const std::uint64_t pixels = std::uint64_t(out.width) * std::uint64_t(out.height);
    const std::uint64_t mostPixels = out.IsCompressed() ? available / (1 + bpp) * 128 : available / bpp;
    if (pixels > mostPixels)
        return Refuse(out, "the header claims more pixels than the file can hold");
    return true;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The packets of 24-bit pictures in 32-byte stores, where the processor has AVX2. A gradient or an
// edge is a stream of runs of a few pixels of varying length: each run of up to ten pixels is one
// store of its pixel repeated (one byte shuffle), so that no branch depends on its length, and
// the next header's place does not wait for the length either (a run's source is always 4 bytes).
// Longer packets take a store per 30 (run) or 32 (literal) bytes. A store may run up to 31 bytes
// past its packet, within the picture: the packets after it write over them; and a literal's
// loads up to 31 bytes past it, within the source. Returns at the first packet too near the end
// of either buffer for that; `in`, `out` and `written` tell where.
[[gnu::target("avx2")]] void Packets24Avx2(const unsigned char* src, std::size_t srcSize, std::size_t& in,
                                           unsigned char*& out, const unsigned char* end, std::size_t& written) noexcept
{
    // Byte k of the 32 takes byte k % 3 of the pixel; the upper lane starts at pixel byte 16 % 3.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,  //
                                            1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1);
    std::size_t i = in;
    unsigned char* o = out;
    std::size_t w = written;
    while (srcSize - i >= 5) {
        const unsigned h = src[i];
        const std::size_t count = std::size_t(h & 0x7F) + 1;
        const std::size_t bytes = count * 3;
        if (std::size_t(end - o) < bytes + 32)
            break;  // also: the packet fits in the picture
        if (h & 0x80) {
            std::uint32_t pixel;
            std::memcpy(&pixel, src + i + 1, 4);
            const __m256i run = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(pixel)), spread);
            for (std::size_t done = 0; done < bytes; done += 30)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + done), run);
            i += 4;
        } else {
            if (srcSize - i - 1 < bytes + 32)
                break;
            const unsigned char* p = src + i + 1;
            for (std::size_t done = 0; done < bytes; done += 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + done),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done)));
            i += 1 + bytes;
        }
        o += bytes;
        w += count;
    }
    in = i;
    out = o;
    written = w;
}
#endif

}  // namespace

}  // namespace figmora

bool decompress_gta(unsigned char* dest, const unsigned char* src, long srcLength, long width, long height,
                    long depth) noexcept
{
    if (depth != 24 && depth != 32)
        return false;
    if (!dest || !src || srcLength < 0 || width <= 0 || height <= 0)
        return false;
    const std::uint64_t bpp = std::uint64_t(depth) / 8;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);  // each < 2^63: no wrap
    // A picture whose byte count cannot be a buffer cannot be the caller's either.
    if (pixels > std::numeric_limits<std::size_t>::max() / bpp)
        return false;

    const std::size_t total = static_cast<std::size_t>(pixels);
    const std::size_t srcSize = static_cast<std::size_t>(srcLength);
    const std::size_t step = static_cast<std::size_t>(bpp);
    std::size_t in = 0;
    std::size_t written = 0;
    unsigned char* out = dest;
    const unsigned char* const end = dest + total * step;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    const bool packets24 = avx2 && step == 3;
#endif
    while (written < total) {
#if defined(__x86_64__) || defined(__i386__)
        if (packets24) {
            figmora::Packets24Avx2(src, srcSize, in, out, end, written);
            if (written >= total)
                break;
        }
#endif
        if (in >= srcSize)
            return false;  // the stream ended before the picture was full
        const unsigned char h = src[in++];
        const std::size_t count = std::size_t(h & 0x7F) + 1;
        if (count > total - written)
            return false;  // the packet would write past the last pixel
        if (h & 0x80) {
            if (srcSize - in < step)
                return false;  // the run's pixel value is cut off
            const unsigned char* value = src + in;
            in += step;
            // Fixed-size stores: a run is the common packet of caption graphics (flat panels).
            if (step == 3) {
                const std::uint32_t pixel = std::uint32_t(value[0]) | (std::uint32_t(value[1]) << 8) |
                                            (std::uint32_t(value[2]) << 16);
                const std::size_t runBytes = count * 3;
                if (std::size_t(end - out) >= runBytes + 16) {
                    // Sixteen-byte stores of the repeating pixel, five pixels a step: most runs of
                    // a gradient take one. The last store may run up to 15 bytes past the run,
                    // within the picture: the packets after it write over them.
                    const std::uint64_t low = std::uint64_t(pixel) | (std::uint64_t(pixel) << 24) |
                                              (std::uint64_t(pixel) << 48);
                    const std::uint64_t high = (low >> 16) | (std::uint64_t((pixel >> 16) | (pixel << 8)) << 48);
                    for (std::size_t done = 0; done < runBytes; done += 15) {
                        std::memcpy(out + done, &low, 8);
                        std::memcpy(out + done + 8, &high, 8);
                    }
                    out += runBytes;
                } else {
                    // Near the picture's end: four-byte stores that overlap the next pixel,
                    // except for the last pixel, whose fourth byte could lie past the picture.
                    for (std::size_t i = 0; i + 1 < count; ++i, out += 3)
                        std::memcpy(out, &pixel, 4);
                    out[0] = value[0];
                    out[1] = value[1];
                    out[2] = value[2];
                    out += 3;
                }
            } else {
                std::uint32_t pixel;
                std::memcpy(&pixel, value, 4);
                for (std::size_t i = 0; i < count; ++i, out += 4)
                    std::memcpy(out, &pixel, 4);
            }
        } else {
            const std::size_t bytes = count * step;
            if (srcSize - in < bytes)
                return false;  // the literal pixels are cut off
            figmora::CopyLiteral(out, src + in, bytes);
            in += bytes;
            out += bytes;
        }
        written += count;
    }
    return true;
}

namespace {

// Pixels [from, n) one four-byte load each, the fourth byte replaced by the opaque alpha; the last
// pixel is read byte by byte, as its fourth byte may lie past the source.
void Widen24To32(std::uint32_t* dest, const unsigned char* src, long from, long n) noexcept
{
    long i = from;
    for (; i + 1 < n; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, src + 3 * i, 4);
        dest[i] = pixel | 0xFF000000u;  // little-endian: the fourth byte is the highest
    }
    for (; i < n; ++i) {
        const unsigned char* p = src + 3 * i;
        dest[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | 0xFF000000u;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step where the processor has AVX2: each 128-bit half takes twelve source bytes
// (four pixels) and spreads them over sixteen with one byte shuffle. A 1080 TGA frame is widened
// every 40 ms while an animation plays.
[[gnu::target("avx2")]] void Widen24To32Avx2(std::uint32_t* dest, const unsigned char* src, long n) noexcept
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    long i = 0;
    // Each half loads 16 bytes for its 12: the last step's loads end 4 bytes past pixel i + 8's
    // start, which must lie within the source (pixel n - 1 ends it).
    for (; i + 10 <= n; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i + 12));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(both, spread), alpha));
    }
    Widen24To32(dest, src, i, n);
}
#endif

}  // namespace

bool trans_pixel_24_to_32(std::uint32_t* dest, long destCount, const unsigned char* src, long srcBytes) noexcept
{
    if (srcBytes < 0 || srcBytes % 3 != 0 || destCount <= 0)
        return false;
    const long n = std::min(srcBytes / 3, destCount);
    if (n > 0 && (!dest || !src))
        return false;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2) {
        Widen24To32Avx2(dest, src, n);
        return true;
    }
#endif
    Widen24To32(dest, src, 0, n);
    return true;
}

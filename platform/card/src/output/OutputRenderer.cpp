/*
 * Composes pictures on the CPU and applies sound settings to samples. DrawProgram chooses one base
 * picture, then passes the caller's image through mosaic, caption and picture settings, each
 * working in place on what the step before left. The caller sizes that image first, since the
 * drawing functions here take their scale from its width and height and do not resize it. Captions
 * of the same size go through a row blender chosen once per process, others through a pixel loop
 * with the same rounding. The sound code shares no state with the picture code.
 */
#include "output/OutputRenderer.h"

#include "output/NearestScale.h"
#include "playback/FrameSource.h"

#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexmira {

// Only bytes beyond the old length are cleared, and kept bytes are not moved to fit a new width.
// Growing 2 x 1 to 2 x 2 keeps the first 8 bytes and zeroes the next 8.
void BgraImage::Resize(int w, int h)
{
    const std::size_t kept = pixels.size();
    ResizeForOverwrite(w, h);
    if (pixels.size() > kept)
        std::memset(pixels.data() + kept, 0, pixels.size() - kept);
}

void BgraImage::ResizeForOverwrite(int w, int h)
{
    width = w;
    height = h;
    // Widened before multiplying so the byte count is not computed in int. The vector's allocator
    // leaves added bytes unset, which is why Resize has to clear them itself.
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
}

namespace {

// The member order is the byte order in memory: Fill copies these four bytes straight into the
// picture.
struct Bgra {
    std::uint8_t b, g, r, a;
};

// One colour over a rectangle: the first row is built by doubling copies, the others copied from
// it, so a whole frame costs about one memcpy of it rather than a store per pixel.
void Fill(BgraImage& img, int x0, int y0, int x1, int y1, Bgra c)
{
    // Clamping lets callers pass rectangles that hang over an edge or lie wholly outside; the
    // latter collapse to nothing and return below.
    x0 = std::clamp(x0, 0, img.width);
    x1 = std::clamp(x1, 0, img.width);
    y0 = std::clamp(y0, 0, img.height);
    y1 = std::clamp(y1, 0, img.height);
    if (x1 <= x0 || y1 <= y0)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
    std::uint8_t* first = img.pixels.data() + static_cast<std::size_t>(y0) * img.Stride() + static_cast<std::size_t>(x0) * 4;
    std::memcpy(first, &c, 4);
    // Each copy takes at most what is already written, so source and destination never overlap. A
    // row of 7 pixels (28 bytes) starts with 4 and adds 4, 8 and then 12.
    for (std::size_t done = 4; done < rowBytes;) {
        const std::size_t n = std::min(done, rowBytes - done);
        std::memcpy(first + done, first, n);
        done += n;
    }
    for (int y = y0 + 1; y < y1; ++y)
        std::memcpy(first + static_cast<std::size_t>(y - y0) * img.Stride(), first, rowBytes);
}

void ScaleInto(const BgraImage& src, BgraImage& out)
{
    ScaleNearest(src.pixels.data(), src.width, src.height, static_cast<std::size_t>(src.Stride()), out.pixels.data(), out.width,
                 out.height, static_cast<std::size_t>(out.Stride()));
}

}  // namespace

void ScaleImage(const BgraImage& src, BgraImage& out)
{
    if (src.width > 0 && src.height > 0)
        ScaleInto(src, out);
}

// The lowest byte is blue and the highest alpha: 0xFF102030 gives b 0x30, g 0x20, r 0x10, a 0xFF.
void FillRect(BgraImage& img, int x0, int y0, int x1, int y1, std::uint32_t bgra)
{
    Fill(img, x0, y0, x1, y1,
         {static_cast<std::uint8_t>(bgra), static_cast<std::uint8_t>(bgra >> 8), static_cast<std::uint8_t>(bgra >> 16),
          static_cast<std::uint8_t>(bgra >> 24)});
}

void DrawCaptureInput(int index, std::int64_t tick, bool signal, BgraImage& out)
{
    if (!signal) {
        Fill(out, 0, 0, out.width, out.height, {16, 16, 16, 255});
        return;
    }
    // 75% colour bars: white, yellow, cyan, green, magenta, red, blue.
    static constexpr Bgra kBars[7] = {{191, 191, 191, 255}, {0, 191, 191, 255}, {191, 191, 0, 255}, {0, 191, 0, 255},
                                      {191, 0, 191, 255},   {0, 0, 191, 255},   {191, 0, 0, 255}};
    const int barsBottom = out.height * 3 / 4;
    // Each bar's right edge is the same expression as the next one's left edge, so rounding leaves
    // no gap: at width 480 the first edges are 0, 68 and 137.
    for (int i = 0; i < 7; ++i)
        Fill(out, out.width * i / 7, 0, out.width * (i + 1) / 7, barsBottom, kBars[i]);
    Fill(out, 0, barsBottom, out.width, out.height, {20, 20, 20, 255});
    // One white square per input number, then a marker that moves every frame.
    const int size = std::max(2, out.height / 12);
    for (int i = 0; i <= index; ++i)
        Fill(out, size + i * size * 2, barsBottom + size, size * 2 + i * size * 2, barsBottom + size * 2, {235, 235, 235, 255});
    // The marker's left edge stays below width - size, so it does not run off the right side. At
    // 1920 x 1080 size is 90 and span 1830, so it starts over every 366 ticks. The minimum of 1
    // prevents a modulo by zero in a very narrow picture.
    const int span = std::max(1, out.width - size);
    const int x = static_cast<int>((tick * 5) % span);
    Fill(out, x, out.height - size * 2, x + size, out.height - size, {0, 200, 255, 255});
}

DrawnPicture DrawProgram(const ProgramSnapshot& s, BgraImage& out)
{
    // With video off the function leaves here, so mosaic, caption and picture settings are not
    // applied to the black frame.
    if (!s.videoEnabled) {
        Fill(out, 0, 0, out.width, out.height, {0, 0, 0, 255});
        return {};
    }
    DrawnPicture drawn;
    // These two overlay modes win over a clip on air. The result stays empty for them, since no
    // picture of the clip is drawn.
    if (s.overlayMode == 288 || s.overlayMode == 33) {
        const int input = s.overlayMode == 288 ? 0 : 1;
        if (s.captureSource[input] && s.captureSignal[input])
            s.captureSource[input]->Draw(s.captureFrame[input], out);
        else
            DrawCaptureInput(input, s.tick, s.captureSignal[input], out);
    } else if (s.clipOnAir && s.source && !(s.ended && s.blackOnEnd)) {
        // An aired frame is drawn from the picture held when its tick ran; any other snapshot asks
        // the source for the frame by number.
        drawn = s.aired ? s.source->DrawPinned(s.pinned, s.frame, out) : s.source->Draw(s.frame, out);
    } else if (s.background) {
        ScaleInto(*s.background, out);
    } else {
        Fill(out, 0, 0, out.width, out.height, {0, 0, 0, 255});
    }
    // Pixelating before the caption keeps its text sharp over a mosaic. The settings come last, so
    // they change the caption as well.
    for (const MosaicArea& area : s.mosaic)
        PixelateArea(area, s.modeWidth > 0 ? s.modeWidth : out.width, s.modeHeight > 0 ? s.modeHeight : out.height, out);
    if (s.caption)
        BlendCaption(*s.caption, out);
    if (!s.picture.IsNeutral())
        ApplyPictureSettings(s.picture, out);
    return drawn;
}

namespace {

// round(x / 255) for 0 <= x <= 255 * 255, exactly, on eight 16-bit lanes.
inline __m128i Div255(__m128i x)
{
    // Both additions fit an unsigned 16-bit lane: the largest input, 65025, becomes 65153 and then
    // 65407, which shifts down to 255. The shifts must be logical, or lanes above 32767 would turn
    // negative. For 12800, t is 12928, t >> 8 is 50, and the result is 50.
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Two pixels in 16-bit lanes: caption p over picture q.
inline __m128i BlendTwo(__m128i p, __m128i q)
{
    // Lane 3 of each pixel holds its alpha; the two shuffles spread it over all four lanes of the
    // low and the high pixel, so one multiply weights every colour.
    __m128i a = _mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The weights a and 255 - a add up to 255, so the sum is at most 255 * 255 and the low 16 bits
    // of each product lose nothing.
    return Div255(_mm_add_epi16(_mm_mullo_epi16(p, a), _mm_mullo_epi16(q, inv)));
}

// Adding 127 rounds to nearest, and since 255 is odd there are no ties. This therefore agrees with
// Div255, and pixels at a row's end match their neighbours. Colour 200 at alpha 128 over 100 gives
// (25600 + 12700 + 127) / 255 = 150.
inline void BlendPixel(const std::uint8_t* p, std::uint8_t* q)
{
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c)
        q[c] = static_cast<std::uint8_t>((p[c] * a + q[c] * (255 - a) + 127) / 255);
    q[3] = 255;
}

void BlendRow(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        const __m128i alpha = _mm_and_si128(p, alphaMask);
        // Most of a caption frame is clear, the rest mostly solid: both skip the arithmetic.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) {
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) {
            // The caption's alpha is already 255 in all four pixels, so storing them as they are
            // also keeps the output opaque.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), p);
            continue;
        }
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x * 4));
        const __m128i lo = BlendTwo(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
        const __m128i hi = BlendTwo(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
        // The alpha lanes were blended like colours and would be wrong: 128 over 255 comes out as
        // 191. The mask forces them back to 255.
        const __m128i r = _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), r);
    }
    for (; x < width; ++x) {
        if (src[x * 4 + 3] != 0)
            BlendPixel(src + x * 4, dst + x * 4);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same rows eight pixels at a time where the processor has AVX2: a caption page over a whole
// 1080 frame is blended every frame on every channel, and the arithmetic, not memory, bounds it.
// The unpacking and packing stay within each 128-bit half, so pixels keep their places.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Div255x16(__m256i x)
{
    const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendFour(__m256i p, __m256i q)
{
    __m256i a = _mm256_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(p, a), _mm256_mullo_epi16(q, inv)));
}

// May only be called after the processor check in BlendRowOfThisProcessor, because its
// instructions do not exist on processors without AVX2.
[[gnu::target("avx2")]] void BlendRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
        const __m256i alpha = _mm256_and_si256(p, alphaMask);
        if (_mm256_testz_si256(alpha, alphaMask))
            continue;  // clear
        // All 32 mask bits set read as -1 in a signed int, meaning all eight pixels are solid.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), p);  // solid
            continue;
        }
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x * 4));
        const __m256i lo = BlendFour(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero));
        const __m256i hi = BlendFour(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4),
                            _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaMask));
    }
    // Up to 7 pixels remain; BlendRow takes four of them together if it can and the rest singly.
    BlendRow(src + x * 4, dst + x * 4, width - x);
}
#endif

using BlendRowFunction = void (*)(const std::uint8_t*, std::uint8_t*, int);

BlendRowFunction BlendRowOfThisProcessor()
{
    // The static is initialised once, even when several threads arrive together, so the processor
    // is queried a single time.
    static const BlendRowFunction row = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return BlendRowFunction{BlendRowAvx2};
#endif
        return BlendRowFunction{BlendRow};
    }();
    return row;
}

}  // namespace

void BlendCaption(const BgraImage& caption, BgraImage& out)
{
    if (caption.width <= 0 || caption.height <= 0 || out.width <= 0 || out.height <= 0)
        return;
    if (caption.width == out.width && caption.height == out.height) {
        const BlendRowFunction row = BlendRowOfThisProcessor();
        for (int y = 0; y < out.height; ++y)
            row(caption.pixels.data() + static_cast<std::size_t>(y) * caption.Stride(),
                     out.pixels.data() + static_cast<std::size_t>(y) * out.Stride(), out.width);
        return;
    }
    for (int y = 0; y < out.height; ++y) {
        // Takes the floor, as NearestIndexMap does: a 1080-row caption on a 270-row picture reads
        // row 4 for y = 1. The 64-bit product rules out overflow.
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * caption.height / out.height);
        const std::uint8_t* src = caption.pixels.data() + static_cast<std::size_t>(sy) * caption.Stride();
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.Stride();
        for (int x = 0; x < out.width; ++x) {
            const int sx = static_cast<int>(static_cast<std::int64_t>(x) * caption.width / out.width);
            if (src[sx * 4 + 3] != 0)
                BlendPixel(src + sx * 4, dst + x * 4);
        }
    }
}

void PixelateArea(const MosaicArea& area, int modeWidth, int modeHeight, BgraImage& out)
{
    if (area.width <= 0 || area.height <= 0 || modeWidth <= 0 || modeHeight <= 0)
        return;
    // Turns mode pixels into output pixels: on a 480-wide preview of a 1920 mode, x = 100 becomes
    // 25.
    auto sx = [&](std::int64_t v) { return static_cast<int>(v * out.width / modeWidth); };
    auto sy = [&](std::int64_t v) { return static_cast<int>(v * out.height / modeHeight); };
    const int x0 = std::clamp(sx(area.x), 0, out.width);
    const int y0 = std::clamp(sy(area.y), 0, out.height);
    // The far edge is scaled as a position instead of scaling the width, so areas that touch in
    // the mode still touch in a preview. Widening first keeps x + width from overflowing.
    const int x1 = std::clamp(sx(static_cast<std::int64_t>(area.x) + area.width), 0, out.width);
    const int y1 = std::clamp(sy(static_cast<std::int64_t>(area.y) + area.height), 0, out.height);
    // A particle of 0 or less takes the card's default block; scaled for a preview, never below 1.
    const int particle = area.particle > 0 ? area.particle : 16;
    // A particle of 16 becomes 4 in a 480-wide preview of a 1920 mode. A block size of 0 would
    // keep the loops below from advancing.
    const int bw = std::max(1, sx(particle));
    const int bh = std::max(1, sy(particle));
    // Blocks start at the clipped corner of the area and the last ones are cut at its edge, so
    // each holds at least one pixel and n is never 0. A block is summed completely before it is
    // overwritten.
    for (int by = y0; by < y1; by += bh) {
        const int ey = std::min(by + bh, y1);
        for (int bx = x0; bx < x1; bx += bw) {
            const int ex = std::min(bx + bw, x1);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int y = by; y < ey; ++y) {
                const std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.Stride();
                for (int x = bx; x < ex; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[x * 4 + c];
            }
            const std::uint64_t n = static_cast<std::uint64_t>(ey - by) * static_cast<std::uint64_t>(ex - bx);
            // Adding n / 2 rounds the mean to nearest. The sums are in memory order b, g, r and
            // are packed the way FillRect unpacks them.
            const std::uint32_t colour = 0xFF000000u | static_cast<std::uint32_t>((sum[2] + n / 2) / n) << 16 |
                                         static_cast<std::uint32_t>((sum[1] + n / 2) / n) << 8 |
                                         static_cast<std::uint32_t>((sum[0] + n / 2) / n);
            FillRect(out, bx, by, ex, ey, colour);
        }
    }
}

void ApplyPictureSettings(const PictureSettings& settings, BgraImage& out)
{
    // Contrast scales around mid grey (128: x1, 0: flat, 255: about x2); brightness shifts by up to
    // half the range; both through one table.
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        // The casts to int matter because v - 128 is negative for dark values and would wrap in
        // unsigned arithmetic. With contrast 64 and brightness 148, v = 64 gives -32 + 128 + 20 =
        // 116.
        const int c = (v - 128) * static_cast<int>(settings.contrast) / 128 + 128 + (static_cast<int>(settings.brightness) - 128);
        table[v] = static_cast<std::uint8_t>(std::clamp(c, 0, 255));
    }
    const bool colour = settings.hue != 128 || settings.saturation != 128;
    // Hue turns the colour difference plane (B-Y, R-Y) by up to half a turn each way; saturation
    // scales it (0 grey, 255 about twice the colour). One 3x3 matrix in 16.16 fixed point.
    std::int32_t m[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    if (colour) {
        // A hue of 128 is angle 0, 0 is minus half a turn and 255 just short of plus half a turn.
        const double angle = (static_cast<double>(settings.hue) - 128.0) / 128.0 * 3.14159265358979323846;
        const double sat = static_cast<double>(settings.saturation) / 128.0;
        const double cu = std::cos(angle) * sat;
        const double su = std::sin(angle) * sat;
        const double kr = 0.299, kg = 0.587, kb = 0.114;
        // rgb -> (y, u = b - y, v = r - y); rotate and scale (u, v); back to rgb.
        double toYuv[3][3] = {{kr, kg, kb}, {-kr, -kg, 1 - kb}, {1 - kr, -kg, -kb}};
        double turn[3][3] = {{1, 0, 0}, {0, cu, -su}, {0, su, cu}};
        // Red is y + v and blue y + u; the green row solves the luma equation for g. Greys have u
        // = v = 0, so hue and saturation leave them alone.
        double toRgb[3][3] = {{1, 0, 1}, {1, -kb / kg, -kr / kg}, {1, 1, 0}};
        double a[3][3] = {}, b[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    a[i][j] += turn[i][k] * toYuv[k][j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    b[i][j] += toRgb[i][k] * a[k][j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i * 3 + j] = static_cast<std::int32_t>(std::lround(b[i][j] * 65536.0));
    }
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.Stride();
        for (int x = 0; x < out.width; ++x) {
            std::uint8_t* p = row + x * 4;
            // The table is applied first, so the matrix sees colours whose contrast and brightness
            // have already changed.
            int r = table[p[2]], g = table[p[1]], b = table[p[0]];
            if (colour) {
                // 32768 is one half in 16.16 and rounds the shift. Strong settings can push a
                // result outside 0 .. 255, hence the clamps before the bytes are stored.
                const int nr = (m[0] * r + m[1] * g + m[2] * b + 32768) >> 16;
                const int ng = (m[3] * r + m[4] * g + m[5] * b + 32768) >> 16;
                const int nb = (m[6] * r + m[7] * g + m[8] * b + 32768) >> 16;
                r = std::clamp(nr, 0, 255);
                g = std::clamp(ng, 0, 255);
                b = std::clamp(nb, 0, 255);
            }
            // Alpha, p[3], is left as it was.
            p[0] = static_cast<std::uint8_t>(b);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
        }
    }
}

void ApplySoundSettings(std::int16_t* stereo, int count, std::uint32_t channel, std::uint32_t volume,
                        std::uint32_t baseVolume)
{
    // Both factors are capped at 255, so the gain never exceeds unity and the scaled sample always
    // fits 16 bits.
    const std::int64_t gain = static_cast<std::int64_t>(std::min<std::uint32_t>(volume, 255)) * std::min<std::uint32_t>(baseVolume, 255);
    constexpr std::int64_t kUnity = 255 * 255;
    for (int i = 0; i < count; ++i) {
        std::int16_t l = stereo[i * 2];
        std::int16_t r = stereo[i * 2 + 1];
        if (channel == 1)
            r = l;
        else if (channel == 2)
            l = r;
        if (gain != kUnity) {
            // The division truncates towards zero: volume 128 with base 255 is a gain of 32640,
            // which turns 10000 into 5019.
            l = static_cast<std::int16_t>(l * gain / kUnity);
            r = static_cast<std::int16_t>(r * gain / kUnity);
        }
        stereo[i * 2] = l;
        stereo[i * 2 + 1] = r;
    }
}

}  // namespace vexmira

/*
 * Draws the output picture in software into BGRA images that the caller has already sized.
 * DrawProgram picks one base picture (capture input, clip, background or black) and lays the
 * caption over it. Clips draw themselves through their IFrameSource, which can use FillRect; the
 * other pictures are made here. The functions keep no state between calls, so a picture depends
 * only on the arguments and on what the source draws.
 */
#include "OutputRenderer.h"

#include "FrameSource.h"

#include <algorithm>
#include <cstring>

namespace vexmira {

// Neither clears nor rescales: old bytes stay in the buffer but no longer line up once the width
// changes, so the whole picture must be redrawn. Both sizes must be zero or more.
void BgraImage::Resize(int w, int h)
{
    width = w;
    height = h;
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
}

namespace {

// The member order is the byte order of a pixel in memory, which lets Fill copy the struct as it
// is.
struct Bgra {
    std::uint8_t b, g, r, a;
};

// x1 and y1 are exclusive. Clamping lets callers pass rectangles that reach past the edges, and an
// empty or reversed one draws nothing.
void Fill(BgraImage& img, int x0, int y0, int x1, int y1, Bgra c)
{
    x0 = std::clamp(x0, 0, img.width);
    x1 = std::clamp(x1, 0, img.width);
    y0 = std::clamp(y0, 0, img.height);
    y1 = std::clamp(y1, 0, img.height);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = img.pixels.data() + static_cast<std::size_t>(y) * img.Stride();
        for (int x = x0; x < x1; ++x)
            std::memcpy(row + x * 4, &c, 4);
    }
}

// Straight-alpha "over" of a mode-sized caption onto a picture of any size, nearest sampling.
void LayCaptionOver(const BgraImage& caption, BgraImage& out)
{
    if (caption.width <= 0 || caption.height <= 0)
        return;
    for (int y = 0; y < out.height; ++y) {
        // Multiplying before dividing, in 64 bits, keeps the result below caption.height: row 539
        // of 540 reads row 1078 of a 1080-row caption.
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * caption.height / out.height);
        const std::uint8_t* src = caption.pixels.data() + static_cast<std::size_t>(sy) * caption.Stride();
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.Stride();
        for (int x = 0; x < out.width; ++x) {
            const int sx = static_cast<int>(static_cast<std::int64_t>(x) * caption.width / out.width);
            const std::uint8_t* p = src + sx * 4;
            const unsigned a = p[3];
            if (a == 0)
                continue;
            std::uint8_t* q = dst + x * 4;
            // Adding 127 rounds the division to nearest: white at alpha 128 over black gives
            // (32640 + 127) / 255 = 128.
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<std::uint8_t>((p[c] * a + q[c] * (255 - a) + 127) / 255);
            q[3] = 255;
        }
    }
}

// Nearest sampling as in LayCaptionOver, but alpha is copied along. src must hold at least one
// pixel.
void ScaleInto(const BgraImage& src, BgraImage& out)
{
    for (int y = 0; y < out.height; ++y) {
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * src.height / out.height);
        const std::uint8_t* s = src.pixels.data() + static_cast<std::size_t>(sy) * src.Stride();
        std::uint8_t* d = out.pixels.data() + static_cast<std::size_t>(y) * out.Stride();
        for (int x = 0; x < out.width; ++x) {
            const int sx = static_cast<int>(static_cast<std::int64_t>(x) * src.width / out.width);
            std::memcpy(d + x * 4, s + sx * 4, 4);
        }
    }
}

}  // namespace

// The colour reads 0xAARRGGBB as a number: 0xFF102030 is blue 0x30, green 0x20, red 0x10, opaque.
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
    // Neighbouring bars compute their shared edge the same way, so no gap is left when the width
    // does not divide by 7: at 720 the first edges are 0, 102 and 205.
    for (int i = 0; i < 7; ++i)
        Fill(out, out.width * i / 7, 0, out.width * (i + 1) / 7, barsBottom, kBars[i]);
    Fill(out, 0, barsBottom, out.width, out.height, {20, 20, 20, 255});
    // One white square per input number, then a marker that moves every frame.
    const int size = std::max(2, out.height / 12);
    // Index 0 draws one square and index 1 two, each followed by a gap of its own width.
    for (int i = 0; i <= index; ++i)
        Fill(out, size + i * size * 2, barsBottom + size, size * 2 + i * size * 2, barsBottom + size * 2, {235, 235, 235, 255});
    const int span = std::max(1, out.width - size);
    // Wraps before the marker leaves the picture: with a span of 150, tick 29 gives 145 and tick
    // 30 gives 0.
    const int x = static_cast<int>((tick * 5) % span);
    Fill(out, x, out.height - size * 2, x + size, out.height - size, {0, 200, 255, 255});
}

void DrawProgram(const ProgramSnapshot& s, BgraImage& out)
{
    // Returning here leaves out the caption as well.
    if (!s.videoEnabled) {
        Fill(out, 0, 0, out.width, out.height, {0, 0, 0, 255});
        return;
    }
    // An overlay mode wins over a clip on air; 288 shows input 0 and 33 shows input 1.
    if (s.overlayMode == 288 || s.overlayMode == 33) {
        const int input = s.overlayMode == 288 ? 0 : 1;
        DrawCaptureInput(input, s.tick, s.captureSignal[input], out);
    } else if (s.clipOnAir && s.source && !(s.ended && s.blackOnEnd)) {
        s.source->Draw(s.frame, out);
    } else if (s.background) {
        ScaleInto(*s.background, out);
    } else {
        Fill(out, 0, 0, out.width, out.height, {0, 0, 0, 255});
    }
    // Comes last so that the caption lies over whichever base picture was chosen, black included.
    if (s.caption)
        LayCaptionOver(*s.caption, out);
}

}  // namespace vexmira

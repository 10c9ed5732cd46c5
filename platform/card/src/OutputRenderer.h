#pragma once
// Pictures of the software card: the program output and the capture inputs, drawn as BGRA.
//
// The clip on air is drawn by its frame source (FrameSource.h); the caption frame is laid over it with
// its alpha. Mosaic areas, DVE windows and picture settings are the composing steps still to come.
#include <cstdint>
#include <memory>
#include <vector>

namespace vexmira {

class IFrameSource;

struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4, rows packed

    void Resize(int w, int h);
    int Stride() const noexcept { return width * 4; }
};

// What the program output carries at one frame: everything the picture depends on, copied under the
// channel's lock so drawing can happen on another thread.
struct ProgramSnapshot {
    std::int64_t tick = 0;
    bool videoEnabled = true;
    std::uint32_t overlayMode = 18;
    bool clipOnAir = false;
    std::shared_ptr<IFrameSource> source;  // the on-air clip's pictures
    std::uint32_t mediaId = 0;
    std::int64_t frame = 0;        // clip frame shown
    std::uint32_t timeCode = 0;
    bool ended = false;
    bool blackOnEnd = false;
    std::shared_ptr<const BgraImage> background;  // mode-sized, or null
    std::shared_ptr<const BgraImage> caption;     // mode-sized, or null
    bool captureSignal[2] = {true, true};
};

// Draws the program output at any size (previews are smaller than the video mode).
void DrawProgram(const ProgramSnapshot& snapshot, BgraImage& out);

// Fills a rectangle (clipped to the picture) with one BGRA colour.
void FillRect(BgraImage& img, int x0, int y0, int x1, int y1, std::uint32_t bgra);

// Draws capture input `index` at frame `tick`: colour bars and a moving marker, or a dark picture
// without signal.
void DrawCaptureInput(int index, std::int64_t tick, bool signal, BgraImage& out);

}  // namespace vexmira

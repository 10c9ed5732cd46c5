#pragma once
// Pictures of the software card: the program output and the capture inputs, drawn as BGRA.
//
// This stage has no decoder: a clip on air is drawn as a slate (a colour of its own, a progress bar
// and a marker that moves every frame), so a preview shows which clip is on air, where it stands and
// that it moves. The caption frame is laid over it with its alpha. A decoder stage replaces
// DrawClipPicture and keeps the rest (what goes out when, the caption over it, the sinks).
#include <cstdint>
#include <memory>
#include <vector>

namespace vexmira {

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
    std::uint32_t mediaId = 0;
    std::int64_t frame = 0;        // clip frame shown
    std::int64_t clipFrames = 0;
    std::uint32_t timeCode = 0;
    bool ended = false;
    bool blackOnEnd = false;
    std::shared_ptr<const BgraImage> background;  // mode-sized, or null
    std::shared_ptr<const BgraImage> caption;     // mode-sized, or null
    bool captureSignal[2] = {true, true};
};

// Draws the program output at any size (previews are smaller than the video mode).
void DrawProgram(const ProgramSnapshot& snapshot, BgraImage& out);

// Draws capture input `index` at frame `tick`: colour bars and a moving marker, or a dark picture
// without signal.
void DrawCaptureInput(int index, std::int64_t tick, bool signal, BgraImage& out);

}  // namespace vexmira

#pragma once
// Pictures of the software card: the program output and the capture inputs, drawn as BGRA.
//
// Each output frame is composed in one order: the on-air picture (drawn by its frame source,
// FrameSource.h), the mosaic areas pixelated, the caption frame laid over with its alpha, then the
// output's picture settings. DVE windows are recorded only.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexmira {

class IFrameSource;

// Picture settings of a deck or an output, 0 .. 255, 128 neutral.
struct PictureSettings {
    std::uint32_t contrast = 128;
    std::uint32_t brightness = 128;
    std::uint32_t hue = 128;
    std::uint32_t saturation = 128;

    bool IsNeutral() const noexcept { return contrast == 128 && brightness == 128 && hue == 128 && saturation == 128; }
};

// A mosaic area in the video mode's pixels, pixelated in blocks of `particle` pixels.
struct MosaicArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int particle = 0;
};

// Bytes a vector leaves as they are when it grows (its elements are default-initialised): for
// pictures that are written whole at once, which a zero fill would only slow (every byte written
// twice, the fresh pages faulted in by the fill).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

struct BgraImage {
    int width = 0;
    int height = 0;
    PixelBytes pixels;  // width * height * 4, rows packed

    // The new size; pixels that were not there before are black and transparent (zero).
    void Resize(int w, int h);
    // The new size for a picture about to be written whole: new pixels are left as they are.
    void ResizeForOverwrite(int w, int h);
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
    std::shared_ptr<const void> pinned;  // that frame's picture, held when the tick put it out
    // The frame a tick put out, drawn for the output (a late picture counts however far the deck has
    // moved on since), not a picture of the output taken between ticks.
    bool aired = false;
    std::uint32_t timeCode = 0;
    bool ended = false;
    bool blackOnEnd = false;
    std::shared_ptr<const BgraImage> background;  // mode-sized, or null
    std::shared_ptr<const BgraImage> caption;     // mode-sized, or null
    bool captureSignal[2] = {true, true};
    std::shared_ptr<IFrameSource> captureSource[2];  // a looped file on the input, or null for bars
    std::int64_t captureFrame[2] = {0, 0};
    int modeWidth = 0;                             // the video mode's size: mosaic areas count in it
    int modeHeight = 0;
    std::vector<MosaicArea> mosaic;
    PictureSettings picture;                       // the output's
};

// What a draw of a clip put into the picture: the clip frame whose picture it drew (none when it
// drew black: nothing decoded, a picture that cannot be placed), and whether the frame asked for was
// due on air and its own picture was not decoded in time, so another one stood in (the source counts
// it in IFrameSource::LatePictures).
struct DrawnPicture {
    std::optional<std::int64_t> frame;
    bool late = false;
};

// Draws the program output at any size (previews are smaller than the video mode). Returns what the
// on-air clip's draw put in; nothing when no picture of the clip went out (none on air, an input or
// the background on air, black at the end, video playback off).
DrawnPicture DrawProgram(const ProgramSnapshot& snapshot, BgraImage& out);

// Straight-alpha "over" of a caption frame (key in its alpha) onto an opaque picture: each colour
// becomes (caption * a + picture * (255 - a)) / 255 rounded, alpha 255. A caption of the picture's
// size is blended 16 bytes at a time; another size is sampled nearest.
void BlendCaption(const BgraImage& caption, BgraImage& out);

// Pixelates `area` (in a frame of modeWidth x modeHeight, scaled to `out`): each block becomes the
// mean of its pixels. Pixels outside every area are untouched.
void PixelateArea(const MosaicArea& area, int modeWidth, int modeHeight, BgraImage& out);

// Contrast, brightness, hue and saturation (128 neutral) on every pixel.
void ApplyPictureSettings(const PictureSettings& settings, BgraImage& out);

// The output's sound settings on `count` interleaved stereo pairs: channel 1 plays the left
// channel on both sides, 2 the right, anything else both as they are; then volume x base volume
// (0 .. 255 each, 255 unity).
void ApplySoundSettings(std::int16_t* stereo, int count, std::uint32_t channel, std::uint32_t volume,
                        std::uint32_t baseVolume);

// Scales `src` to `out`'s size, nearest sampling (previews of a composed output).
void ScaleImage(const BgraImage& src, BgraImage& out);

// Fills a rectangle (clipped to the picture) with one BGRA colour.
void FillRect(BgraImage& img, int x0, int y0, int x1, int y1, std::uint32_t bgra);

// Draws capture input `index` at frame `tick`: colour bars and a moving marker, or a dark picture
// without signal.
void DrawCaptureInput(int index, std::int64_t tick, bool signal, BgraImage& out);

}  // namespace vexmira

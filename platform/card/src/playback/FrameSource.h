#pragma once
// Where the pictures of a clip come from. Each clip a deck holds gets one source when it is opened;
// the program output asks it for the clip frame that goes out.
//
// Clips are decoded through the media graph (DecodedSource.h): a source decodes ahead on a thread of
// its own from the frame it was last cued to, and hands out ready pictures and sound without waiting
// on the disk. A slate stands in where no decoding source is made.
#include "output/OutputRenderer.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vexmira {

class IFrameSource {
public:
    virtual ~IFrameSource() = default;
    // Frames from `frame` on will be asked for soon (open, trim, switch, seek). Must not block: the
    // channel calls it under its lock.
    virtual void Cue(std::int64_t frame) = 0;
    // Draws clip frame `frame` into `out` (already sized; any size). Thread-safe: the delivery thread
    // and a caller of TakeOutputPicture may draw at the same time. A frame not ready yet is drawn as
    // the nearest one that is. Returns which picture it drew (OutputRenderer.h), so the output can
    // say what really went out.
    virtual DrawnPicture Draw(std::int64_t frame, BgraImage& out) = 0;
    // The decoded picture of `frame` held for a later DrawPinned, or null when it is not decoded yet.
    // Must not block (the clock thread pins the frame it puts out, so the delivery thread can draw
    // that picture even after the deck has moved on).
    virtual std::shared_ptr<const void> Pin(std::int64_t /*frame*/) { return nullptr; }
    // Draws a frame a tick put out: what Pin held, or, when it held nothing (the frame's picture was
    // not decoded at its tick), as Draw, except that the frame counts as due on air however far the
    // deck has moved on by the time it is drawn.
    virtual DrawnPicture DrawPinned(const std::shared_ptr<const void>& /*pinned*/, std::int64_t frame, BgraImage& out)
    {
        return Draw(frame, out);
    }
    // The on-air deck shows `frame` now (once per tick, also while paused): pictures before it are
    // not asked for any more, and decoding keeps ahead of it. Must not block (the clock thread calls
    // it under the channel's lock).
    virtual void Advance(std::int64_t /*frame*/) {}
    // Sound of the clip: `count` stereo sample pairs at kSoundRate from sample `first` (counted from
    // the clip's start) into `out`, silence where there is none. Same threads as Draw.
    virtual void ReadSound(std::int64_t first, int count, std::int16_t* out);
    // Pictures the clip really holds, once decoding has found its end before the length the file's
    // header promised (a damaged or cut file); nullopt until then.
    virtual std::optional<std::int64_t> DecodedLength() const { return std::nullopt; }
    // Frames drawn as another picture because their own was not decoded yet when drawn (the
    // picture on air stayed): a decoder that fell behind. A source that never decodes counts none.
    virtual std::uint64_t LatePictures() const { return 0; }
};

inline constexpr int kSoundRate = 48000;  // the output's sound: 48 kHz stereo 16-bit

// Where a picture of display aspect ax:ay lands in a frame of width x height whose display aspect is
// fx:fy: as large as fits, centred, black bars above and below (letterbox) or at the sides
// (pillarbox). An unknown aspect (0) fills the frame.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
PictureRect FitPicture(int ax, int ay, int width, int height, int fx, int fy);

// A slate: a colour of the clip's own, a progress bar and a marker that steps once per clip frame.
std::shared_ptr<IFrameSource> MakeSlateSource(std::uint32_t mediaId, std::int64_t frames);

}  // namespace vexmira

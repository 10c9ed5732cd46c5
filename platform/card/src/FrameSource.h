#pragma once
// Where the pictures of a clip come from. Each clip a deck holds gets one source when it is opened;
// the program output asks it for the clip frame that goes out.
//
// This stage draws a slate per clip (SlateSource). A decoding stage gives the channel a factory that
// makes FFmpeg-backed sources: they decode ahead on a thread of their own from the frame they were
// last cued to, and hand out ready pictures without waiting on the disk.
#include "OutputRenderer.h"

#include <cstdint>
#include <memory>

namespace vexmira {

class IFrameSource {
public:
    virtual ~IFrameSource() = default;
    // Frames from `frame` on will be asked for soon (open, trim, switch, seek). Must not block: the
    // channel calls it under its lock.
    virtual void Cue(std::int64_t frame) = 0;
    // Draws clip frame `frame` into `out` (already sized; any size). Thread-safe: the delivery thread
    // and a caller of TakeOutputPicture may draw at the same time. A frame not ready yet is drawn as
    // the nearest one that is.
    virtual void Draw(std::int64_t frame, BgraImage& out) = 0;
};

// A slate: a colour of the clip's own, a progress bar and a marker that steps once per clip frame.
std::shared_ptr<IFrameSource> MakeSlateSource(std::uint32_t mediaId, std::int64_t frames);

}  // namespace vexmira

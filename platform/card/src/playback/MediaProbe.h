#pragma once
// What a media file holds, from FFmpeg's demuxers: the length and frame rate a deck needs to play it.
#include "clock/FrameRate.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace vexmira {

struct MediaFacts {
    FrameRate rate;              // the clip's frame rate (the channel's when the file has no pictures)
    std::int64_t frames = 0;     // whole length, at `rate`
    int width = 0;               // 0 without pictures
    int height = 0;
    int aspectX = 0;             // display aspect ratio (16:9, 4:3); 0:0 without pictures
    int aspectY = 0;
    int audioChannels = 0;
    int audioSampleRate = 0;
};

using ProbeResult = std::variant<MediaFacts, std::string>;

// Probes a local file. Only the file protocol is allowed: a playlist path must never make the card
// open a network address or run a protocol such as "concat:" or "pipe:". A file without video or
// audio, or whose length cannot be known, is refused with a reason. `fallbackRate` is the rate of a
// file without pictures. Thread-safe; may take a while on slow storage (call it without locks held).
ProbeResult ProbeMediaFile(const std::filesystem::path& path, FrameRate fallbackRate);

}  // namespace vexmira

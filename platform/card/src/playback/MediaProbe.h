#pragma once
// What a media file holds, from FFmpeg's demuxers: the length and frame rate a deck needs to play it.
#include "clock/FrameRate.h"

#include "Showpipe/MediaInput.h"

#include <cstdint>
#include <filesystem>
#include <memory>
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

// The probe's open file, handed to the clip's first decoder so that it does not open the file and
// search its streams again. Taken once, on the opener's thread; what nobody takes is closed with it.
class ProbedInput {
public:
    explicit ProbedInput(showpipe::FormatPtr ctx) : m_ctx(std::move(ctx)) {}
    showpipe::FormatPtr Take() { return std::move(m_ctx); }

private:
    showpipe::FormatPtr m_ctx;
};

// Probes a local file. Only the file protocol is allowed: a playlist path must never make the card
// open a network address or run a protocol such as "concat:" or "pipe:". A file without video or
// audio, or whose length cannot be known, is refused with a reason. `fallbackRate` is the rate of a
// file without pictures. Thread-safe; may take a while on slow storage (call it without locks held).
// With `keepOpen`, the file stays open there on success, as a decoder opens it and with nothing read
// from it, for the clip's decoder to take.
ProbeResult ProbeMediaFile(const std::filesystem::path& path, FrameRate fallbackRate,
                           std::shared_ptr<ProbedInput>* keepOpen = nullptr);

}  // namespace vexmira

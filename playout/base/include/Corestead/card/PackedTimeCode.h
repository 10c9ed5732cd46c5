#pragma once
// Packed time codes: hours << 24 | minutes << 16 | seconds << 8 | frames, one byte each. Item
// records, list files and the as-run log keep positions and lengths in this form; the frame byte
// counts at the clip's own rate.
//
// Plain functions: any thread, never throw.
#include <cstdint>

// Milliseconds of a packed time code: hh*3600000 + mm*60000 + ss*1000 + ff*1000/fps. The frames
// count for nothing when fps is 0 or less.
std::uint32_t TimeCodeToMs(std::uint32_t timeCode, int fps);

// The packed time code of a span in milliseconds; ff = fps * (ms mod 1000) / 1000 (0 when fps is 0
// or less). Hours are not limited to one day, but a byte holds at most 255 of them: longer spans
// give 255 hours and the rest as it falls.
std::uint32_t MsToTimeCode(std::uint32_t ms, int fps);

namespace playout {

struct TimeCodeFields {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    friend bool operator==(const TimeCodeFields&, const TimeCodeFields&) = default;
};

constexpr TimeCodeFields UnpackTimeCode(std::uint32_t timeCode) noexcept
{
    return TimeCodeFields{static_cast<int>((timeCode >> 24) & 0xFFu), static_cast<int>((timeCode >> 16) & 0xFFu),
                          static_cast<int>((timeCode >> 8) & 0xFFu), static_cast<int>(timeCode & 0xFFu)};
}

// Fields beyond a byte are cut to their low byte.
constexpr std::uint32_t PackTimeCode(int hours, int minutes, int seconds, int frames) noexcept
{
    return (static_cast<std::uint32_t>(hours) & 0xFFu) << 24 | (static_cast<std::uint32_t>(minutes) & 0xFFu) << 16 |
           (static_cast<std::uint32_t>(seconds) & 0xFFu) << 8 | (static_cast<std::uint32_t>(frames) & 0xFFu);
}

// The frame count of a packed time code at a whole frame rate, the fields taken as they stand
// (a frame byte beyond the rate still counts its frames).
constexpr std::int64_t TimeCodeFramesAt(std::uint32_t timeCode, int fps) noexcept
{
    const TimeCodeFields f = UnpackTimeCode(timeCode);
    return ((static_cast<std::int64_t>(f.hours) * 60 + f.minutes) * 60 + f.seconds) * fps + f.frames;
}

}  // namespace playout

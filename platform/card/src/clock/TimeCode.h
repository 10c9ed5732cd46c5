#pragma once
// Packed time codes (hh << 24 | mm << 16 | ss << 8 | ff) and frame counts at a nominal frame rate.
#include <cstdint>
#include <optional>

namespace vexmira {

// The frame count of a packed time code, or nullopt when a field is out of range (ff >= fps,
// ss >= 60, mm >= 60). fps must be positive.
std::optional<std::int64_t> TimeCodeToFrames(std::uint32_t timeCode, int fps) noexcept;

// The packed time code of a frame count; negative counts give 0, counts beyond 255 hours the largest
// time code.
std::uint32_t FramesToTimeCode(std::int64_t frames, int fps) noexcept;

}  // namespace vexmira

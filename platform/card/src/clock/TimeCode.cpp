/*
 * Converts between packed time codes and frame counts by plain base-60 arithmetic, with no
 * drop-frame correction.
 */
#include "clock/TimeCode.h"

namespace vexmira {

std::optional<std::int64_t> TimeCodeToFrames(std::uint32_t timeCode, int fps) noexcept
{
    if (fps <= 0)
        return std::nullopt;
    const std::int64_t hh = (timeCode >> 24) & 0xFF;
    const std::int64_t mm = (timeCode >> 16) & 0xFF;
    const std::int64_t ss = (timeCode >> 8) & 0xFF;
    const std::int64_t ff = timeCode & 0xFF;
    if (mm >= 60 || ss >= 60 || ff >= fps)
        return std::nullopt;
    // At 25 fps, 0x01000005 (one hour, five frames) gives 3600 * 25 + 5 = 90005.
    return ((hh * 60 + mm) * 60 + ss) * fps + ff;
}

std::uint32_t FramesToTimeCode(std::int64_t frames, int fps) noexcept
{
    if (fps <= 0 || frames <= 0)
        return 0;
    // Keeps hh within its eight bits: at 25 fps the cap is 23039999, which unpacks to
    // 255:59:59:24.
    const std::int64_t maxFrames = 256LL * 3600 * fps - 1;
    if (frames > maxFrames)
        frames = maxFrames;
    const std::int64_t ff = frames % fps;
    const std::int64_t totalSeconds = frames / fps;
    const std::int64_t ss = totalSeconds % 60;
    const std::int64_t mm = (totalSeconds / 60) % 60;
    const std::int64_t hh = totalSeconds / 3600;
    return static_cast<std::uint32_t>(hh << 24 | mm << 16 | ss << 8 | ff);
}

}  // namespace vexmira

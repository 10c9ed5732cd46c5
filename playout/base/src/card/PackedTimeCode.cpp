/*
 * Converts between a packed hours, minutes, seconds and frames code and a millisecond count,
 * rounding down both ways: at 25 fps, 10 frames become 400 ms and 400 ms become 10 frames.
 */
#include "Corestead/card/PackedTimeCode.h"

std::uint32_t TimeCodeToMs(std::uint32_t timeCode, int fps)
{
    const playout::TimeCodeFields f = playout::UnpackTimeCode(timeCode);
    // 255 h fits well inside 32 bits (918,000,000 ms), so no field can overflow the sum.
    std::uint32_t ms = static_cast<std::uint32_t>(f.hours) * 3'600'000u + static_cast<std::uint32_t>(f.minutes) * 60'000u +
                       static_cast<std::uint32_t>(f.seconds) * 1'000u;
    // An fps of zero or less drops the frame part instead of dividing by it.
    if (fps > 0)
        ms += static_cast<std::uint32_t>(f.frames) * 1'000u / static_cast<std::uint32_t>(fps);
    return ms;
}

std::uint32_t MsToTimeCode(std::uint32_t ms, int fps)
{
    const std::uint32_t totalSeconds = ms / 1000u;
    std::uint32_t hours = totalSeconds / 3600u;
    // A 32-bit millisecond count can reach 1193 hours, so larger hour counts are held at 255.
    if (hours > 255u)
        hours = 255u;
    const std::uint32_t minutes = totalSeconds / 60u % 60u;
    const std::uint32_t seconds = totalSeconds % 60u;
    const std::uint32_t frames =
        fps > 0 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(fps) * (ms % 1000u) / 1000u) : 0u;
    return playout::PackTimeCode(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds),
                                 static_cast<int>(frames));
}

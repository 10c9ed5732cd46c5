#pragma once
// A frame rate as an exact fraction, and the time of a frame index at that rate. Shared by the
// card's frame clock and the caption page renderer's paced output.
#include <chrono>
#include <cstdint>

namespace platform {

struct FrameRate {
    std::int64_t num = 0;  // frames ...
    std::int64_t den = 1;  // ... per this many seconds

    constexpr bool IsValid() const noexcept { return num > 0 && den > 0; }

    // Start of frame `frames` counted from 0. Exact (truncating), without overflow for any frame count
    // a channel can reach: the product is taken in 128 bits.
    constexpr std::chrono::nanoseconds ToDuration(std::int64_t frames) const noexcept
    {
        const __int128 ns = static_cast<__int128>(frames) * 1'000'000'000 * den / num;
        return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
    }

    // The frame counted for a time code: 30 for 29.97, 25 for 25, 24 for 23.976.
    constexpr int NominalFps() const noexcept
    {
        if (!IsValid())
            return 25;
        const std::int64_t fps = (num + den / 2) / den;
        return fps < 1 ? 1 : (fps > 255 ? 255 : static_cast<int>(fps));
    }

    friend constexpr bool operator==(const FrameRate& a, const FrameRate& b) noexcept
    {
        return static_cast<__int128>(a.num) * b.den == static_cast<__int128>(b.num) * a.den;
    }
};

}  // namespace platform

#pragma once
// The largest picture the caption objects decode or allocate for. Pictures arrive inside caption
// packages and content lists written by other machines, so a header may claim anything; a frame of
// 8192 x 8192 BGRA is 256 MiB, which is already more than any page (1920 x 1080) can show.
// Every reader and every picture buffer checks against this one constant, before allocating.
#include <cstdint>

namespace figmora {

inline constexpr int kMaxPictureSide = 8192;

// True when a picture of width x height is one the library will decode: both sides positive and at
// most kMaxPictureSide.
constexpr bool IsPictureSizeAllowed(std::int64_t width, std::int64_t height) noexcept
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

}  // namespace figmora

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

// A picture is shown at most page-sized (larger ones are scaled down), so decoding far more than a
// page is work and memory for nothing: a 261 KB PNG of 8192 x 8192 costs half a gigabyte and
// seconds of the one thread that serves every render channel. A picture on a page may hold four
// pages' worth of pixels, and never fewer than a UHD frame (3840 x 2160), so a station's large
// stills still scale down onto small pages.
inline constexpr std::int64_t kMinPicturePixelsAllowed = 3840LL * 2160LL;
constexpr std::int64_t MaxPicturePixelsForPage(std::int64_t pageWidth, std::int64_t pageHeight) noexcept
{
    const std::int64_t page = pageWidth > 0 && pageHeight > 0 ? pageWidth * pageHeight : 0;
    return page * 4 > kMinPicturePixelsAllowed ? page * 4 : kMinPicturePixelsAllowed;
}

}  // namespace figmora

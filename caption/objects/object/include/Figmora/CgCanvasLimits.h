#pragma once
// The one limit on every size a caption page brings from outside (a package, a logo command): the
// largest canvas the render service takes, 1920 x 1080. No object's surface, no text box, no font
// and no drag size is larger; a size beyond it is refused where it is read, with a reason naming
// the object, before anything is allocated. A page that brought an 8000 x 4000 rectangle once took
// hundreds of megabytes, and an out-of-memory kill takes every channel's captions off air.
//
// Lengths are checked and added in 64 bits, so a crafted value never wraps into a small one.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace figmora {

inline constexpr int kMaxCanvasWidth = 1920;
inline constexpr int kMaxCanvasHeight = 1080;
// The longest length a text layout takes (a drag size, a spacing, a margin, an outline): the
// canvas's longer side.
inline constexpr int kMaxCanvasLength = kMaxCanvasWidth;

// A surface of width x height: each within 0..the canvas.
constexpr bool FitsCanvas(std::int64_t width, std::int64_t height) noexcept
{
    return width >= 0 && width <= kMaxCanvasWidth && height >= 0 && height <= kMaxCanvasHeight;
}

// A font height (either sign, as LOGFONT heights come) no taller than the canvas.
constexpr bool FontHeightFits(std::int64_t height) noexcept
{
    return height >= -kMaxCanvasHeight && height <= kMaxCanvasHeight;
}

// A length that may be negative (spacing) within the canvas's longer side either way.
constexpr bool LengthFits(std::int64_t length) noexcept
{
    return length >= -kMaxCanvasLength && length <= kMaxCanvasLength;
}

// |value| limited to limit, with no overflow for the most negative int.
constexpr int Magnitude(std::int64_t value, int limit) noexcept
{
    return static_cast<int>(std::min<std::int64_t>(value < 0 ? -value : value, limit));
}

// A 64-bit length or sum brought back to int, saturating.
constexpr int SaturateToInt(std::int64_t value) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace figmora

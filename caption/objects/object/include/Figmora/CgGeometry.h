#pragma once
// Points and rectangles of caption pages, with the rules the editor and the page renderer were
// written against: right and bottom are exclusive, a rectangle with right <= left or bottom <= top
// is empty, and nothing normalises a reversed rectangle unless asked. Plain values, any thread.
#include <algorithm>

namespace figmora {

struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    // left <= x < right and top <= y < bottom.
    bool PtInRect(CPoint p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // Exchanges left/right and top/bottom where they are reversed.
    void NormalizeRect() noexcept
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    void OffsetRect(CPoint delta) noexcept
    {
        left += delta.x;
        right += delta.x;
        top += delta.y;
        bottom += delta.y;
    }
    friend bool operator==(const CRect&, const CRect&) = default;
};

// out := the common part of a and b; an empty result is all zeros. True when it is not empty.
inline bool IntersectRect(CRect& out, const CRect& a, const CRect& b) noexcept
{
    if (a.IsRectEmpty() || b.IsRectEmpty()) {
        out = CRect{};
        return false;
    }
    const CRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    if (r.IsRectEmpty()) {
        out = CRect{};
        return false;
    }
    out = r;
    return true;
}

}  // namespace figmora

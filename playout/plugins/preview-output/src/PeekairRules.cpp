/*
 * Pure calculations with no state: LayoutView divides a rectangle from its right and bottom edges,
 * StepSecond moves a frame count by whole seconds.
 */
#include "Peekair/PeekairRules.h"

namespace peekair {

ViewLayout LayoutView(const QRect& client)
{
    const int l = client.left(), t = client.top();
    const int r = client.left() + client.width(), b = client.top() + client.height();
    ViewLayout out;
    // 54 is the 22-pixel row plus the toolbar's 32; one empty pixel column separates picture and
    // meter.
    out.video = QRect(l, t, r - 50 - l, b - 54 - t);
    out.level = QRect(r - 49, t, 49, b - 54 - t);
    const int row = b - 54;
    if (r - l >= 210) {
        out.textsShown = true;
        out.elapsed = QRect(l, row, 105, 22);
        out.slider = QRect(l + 105, row, r - 105 - (l + 105), 22);
        out.length = QRect(r - 105, row, 105, 22);
    } else {
        out.slider = QRect(l, row, r - l, 22);
    }
    out.toolbar = QRect(l, b - 32, r - l, 32);
    return out;
}

std::optional<std::uint32_t> StepSecond(std::uint32_t position, int fps, std::int64_t lengthSeconds, int direction)
{
    if (fps <= 0)
        return std::nullopt;
    const std::int64_t frame = position % static_cast<std::uint32_t>(fps);
    // The sum is unsigned: second 0 minus 1 wraps to 4294967295, which the upper bound rejects.
    const std::int64_t second = position / static_cast<std::uint32_t>(fps) + direction;
    if (second < 0 || second >= lengthSeconds)
        return std::nullopt;
    return static_cast<std::uint32_t>(second * fps + frame);
}

}  // namespace peekair

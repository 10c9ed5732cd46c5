#pragma once
// The caption panel's rules as pure functions: which layer a list row shows, where the list and the
// layer dialogs go when the panel is resized, and the copy the plug-in makes of a playlist message's
// text before it queues it for the panel. Any thread.
#include <QRect>

#include <array>
#include <cstddef>
#include <optional>

namespace capsway {

// The ten layers in list-row order (rows 0 .. 9).
enum class CaptionLayer {
    StationLogo = 0,
    Clock,
    CornerLogo1,
    CornerLogo2,
    CountDown,
    StaticText,
    Crawl1,
    Crawl2,
    Roll1,
    Roll2,
};
inline constexpr int kCaptionLayerCount = 10;
// The row texts' numbers, by row.
inline constexpr std::array<unsigned, kCaptionLayerCount> kLayerRowTextIds{16001, 16002, 16003, 16004, 16075,
                                                                           16005, 16006, 16007, 16008, 16009};
inline constexpr int kLayerRowHeight = 20;

// The layer a list row shows: rows 1 to 9 their own, any other (-1: nothing selected) the station
// logo.
CaptionLayer LayerForRow(int row) noexcept;

struct CapswayLayout {
    QRect list;
    QRect dialogs;
    friend bool operator==(const CapswayLayout&, const CapswayLayout&) = default;
};

// Where the list and the dialogs go in a client area, given the placeholders' rectangles: a wide
// panel gives the list what one dialog width leaves free, a narrow one keeps the list at its
// placeholder width and lets the dialog area reach past the right edge; a low one keeps both at
// their placeholders' heights.
CapswayLayout ComputeLayout(const QRect& client, const QRect& listArea, const QRect& dialogArea) noexcept;

// A playlist message's narrow text as the panel gets it: the sender's bytes up to the first NUL,
// never past 260, always terminated. `cut` when no NUL came within 260 bytes (the text then lost
// its last byte and must not be taken for a path).
struct CapswayText {
    static constexpr std::size_t kBytes = 260;
    std::array<char, kBytes> bytes{};
    bool cut = false;
};
std::optional<CapswayText> CopyMessageText(const char* source) noexcept;

}  // namespace capsway

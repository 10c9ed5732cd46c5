#pragma once
// The output preview's arithmetic and geometry, kept apart from its widgets: where every control
// goes in the view, and the one-second steps of the transport.
#include <QRect>

#include <cstdint>
#include <optional>

namespace peekair {

struct ViewLayout {
    QRect video;      // 3008
    QRect level;      // 3007
    QRect elapsed;    // 3018, when texts are shown
    QRect slider;
    QRect length;     // 3019, when texts are shown
    QRect toolbar;
    bool textsShown = false;
};

// The layout of a client rectangle: picture and meter above a 22-pixel slider row and a 32-pixel
// toolbar; a row narrower than 210 pixels hides both time texts and gives the slider the whole row.
ViewLayout LayoutView(const QRect& client);

// One second back (-1) or forward (+1) from slider position `position` (frames at `fps` a second) in
// an item `lengthSeconds` long: the new position, keeping the frame within the second; none within
// the first second going back or into the last whole second going forward.
std::optional<std::uint32_t> StepSecond(std::uint32_t position, int fps, std::int64_t lengthSeconds, int direction);

// Command ids of the toolbar, in button order, and the images of the play/stop button.
inline constexpr unsigned kCommandIds[7] = {32771, 32781, 32772, 32782, 32780, 32779, 32778};
inline constexpr int kPlayImage = 2;
inline constexpr int kPauseImage = 7;

}  // namespace peekair

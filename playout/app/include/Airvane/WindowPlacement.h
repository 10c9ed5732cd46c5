#pragma once
// Where the program's windows open on a first start, as pure functions of the screens' available
// areas. A headless playout box often runs with no window manager: nothing maximises or places a
// window there, so the program does it itself.
#include <QList>
#include <QRect>
#include <QSize>

namespace airvane {

// The main window on a first start: the available area of its screen, less the width of a window
// that is to open beside it (the program output) as long as the main window keeps at least half the
// width; an empty size leaves the whole area.
QRect FirstStartFrameGeometry(const QRect& available, const QSize& besideWindow = QSize());

// The program output window: beside the main window, to its right, when a screen has room there;
// otherwise at the top right of the main window's screen, below the menu bar, where the default
// layouts put the playout preview that shows the same picture (the menu and the list stay free).
// `frame` is the main window's frame, `menuBottom` the screen y below its menu bar.
QRect PlaceOutputWindow(const QRect& frame, int menuBottom, const QSize& window, const QList<QRect>& availableAreas);

}  // namespace airvane

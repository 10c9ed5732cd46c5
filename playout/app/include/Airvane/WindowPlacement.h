#pragma once
// Where the program's windows open on a first start, as pure functions of the screens' available
// areas. A headless playout box often runs with no window manager: nothing maximises or places a
// window there, so the program does it itself.
#include <QList>
#include <QRect>
#include <QSize>

namespace airvane {

// The main window on a first start: the whole available area of its screen.
QRect FirstStartFrameGeometry(const QRect& available);

// The program output window: beside the main window, to its right, when a screen has room there;
// otherwise at the top right of the main window's screen, below the menu bar, where the default
// layouts put the playout preview that shows the same picture (the menu and the list stay free).
// `frame` is the main window's frame, `menuBottom` the screen y below its menu bar.
QRect PlaceOutputWindow(const QRect& frame, int menuBottom, const QSize& window, const QList<QRect>& availableAreas);

}  // namespace airvane

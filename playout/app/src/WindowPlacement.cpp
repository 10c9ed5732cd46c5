/*
 * Computes where the main and output windows go, in pure geometry. The first start leaves room at
 * the right for the output window, which otherwise falls back to a screen's right edge.
 */
#include "Airvane/WindowPlacement.h"

#include <algorithm>

namespace airvane {

QRect FirstStartFrameGeometry(const QRect& available, const QSize& besideWindow)
{
    // Of 1920 pixels, a 720 wide window leaves 1200; a 1000 wide one would leave under half, so
    // everything is used.
    if (besideWindow.isEmpty() || available.width() - besideWindow.width() < available.width() / 2)
        return available;
    return available.adjusted(0, 0, -besideWindow.width(), 0);
}

QRect PlaceOutputWindow(const QRect& frame, int menuBottom, const QSize& window, const QList<QRect>& availableAreas)
{
    const QRect beside(QPoint(frame.right() + 1, frame.top()), window);
    for (const QRect& area : availableAreas)
        if (area.contains(beside))
            return beside;
    // The screen the main window is on (the one holding its centre; the first one failing that).
    QRect screen = availableAreas.isEmpty() ? frame : availableAreas.front();
    for (const QRect& area : availableAreas)
        if (area.contains(frame.center())) {
            screen = area;
            break;
        }
    const int x = std::max(screen.left(), screen.right() + 1 - window.width());
    // The inner max keeps the clamp's bounds ordered when the window is taller than the screen.
    const int y = std::clamp(menuBottom, screen.top(), std::max(screen.top(), screen.bottom() + 1 - window.height()));
    return QRect(QPoint(x, y), window);
}

}  // namespace airvane

#pragma once
// Creating docking panes and views. GUI thread only.
#include "Panes/RuntimeClass.h"

#include <QString>

#include <cstdint>

class CUIDockingBar;
class QIcon;
class QMainWindow;
class QRect;
class QWidget;

// Creates the pane window on `parent` (null: the first main window of the application; FALSE when
// there is none) with the id and caption, the rectangle (null: 0, 0, 10, 10), the icon (null: none),
// the style (0: PaneStyleDefault) OR-ed with `extraStyle`, and the tabbed style. With `dock` the pane
// may dock on every side and is docked at the frame's default place (the left side); otherwise it
// floats. The pane's object name is kept when set, else "Pane_<id>". TRUE on success.
short bcgCreateDockBar(CUIDockingBar* bar, unsigned int id, const QString& caption, QMainWindow* parent,
                       const QRect* rect, const QIcon* icon, long style, long extraStyle,
                       std::uint32_t tabbedStyle, int dock);

// Creates one object of the class and shows it as a visible child of `parent` at the rectangle (an
// empty one when null). Null when the class cannot be created or is not a widget.
QWidget* CreateOnlyView(const CRuntimeClass* cls, QWidget* parent, const QRect* rect);

#pragma once
// The playlist view's decisions as pure functions: which list files the buttons accept, the ".ply"
// ending, and what the screen lock does with each input event. Any thread.
#include "Cuefolio/helpers/ListFolderRule.h"

#include <QEvent>
#include <QString>

namespace playout::view {

// The list-folder rule and the ".ply" ending, shared with the outside load request.
using playout::IsInListFolder;
using playout::WithPlyExtension;

enum class LockDecision {
    Invalid = 0,
    Pass,     // the event goes on
    Swallow,  // the event is dropped
    Warn,     // dropped, and the operator is told the screen is locked (text 17072)
};
// While the screen is locked: every key is swallowed; a left press on the lock button passes; any
// other left press and every right press warns (while that box shows, mouse events pass so it can
// be closed); wheel and hover are swallowed; moves, releases and double clicks pass.
LockDecision DecideLockEvent(QEvent::Type type, Qt::MouseButton button, bool onLockButton, bool boxShowing);

}  // namespace playout::view

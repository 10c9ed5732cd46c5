/*
 * Decides, without any state of its own, what a locked screen does with an event: let it pass,
 * swallow it or warn the operator.
 */
#include "Cuefolio/view/ViewRules.h"

namespace playout::view {

LockDecision DecideLockEvent(QEvent::Type type, Qt::MouseButton button, bool onLockButton, bool boxShowing)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        return LockDecision::Swallow;
    case QEvent::MouseButtonPress:
        if (boxShowing)
            return LockDecision::Pass;
        // Only the left button gets through here, so a right press on the lock button warns like
        // one anywhere else, and a middle press is swallowed.
        if (button == Qt::LeftButton && onLockButton)
            return LockDecision::Pass;
        if (button == Qt::LeftButton || button == Qt::RightButton)
            return LockDecision::Warn;
        return LockDecision::Swallow;
    case QEvent::ContextMenu:
        return boxShowing ? LockDecision::Pass : LockDecision::Swallow;
    case QEvent::Wheel:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return boxShowing ? LockDecision::Pass : LockDecision::Swallow;
    default:
        return LockDecision::Pass;
    }
}

}  // namespace playout::view

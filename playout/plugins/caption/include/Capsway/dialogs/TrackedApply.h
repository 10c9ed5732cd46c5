#pragma once
// The dialog side of the change tracking: how an Apply action from a layer model's ChangeTracker
// lands on the dialog's Apply button. GUI thread only.
#include "Capsway/layers/Tracked.h"

#include <QAbstractButton>

namespace capsway {

inline void ApplyToButton(QAbstractButton* apply, ApplyAction action)
{
    if (apply && action != ApplyAction::Keep) apply->setEnabled(action == ApplyAction::Enable);
}

}  // namespace capsway

/*
 * Reserves one Qt event number on first use and returns that same number ever after.
 */
#include "Panes/CCommandEvent.h"

QEvent::Type CCommandEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

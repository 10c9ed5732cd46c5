#pragma once
// A menu or toolbar command as an event: the host program sends one to its frame for every command, so
// the plug-ins' DllPreTranslateMessage filters see commands as they see keys and mouse clicks.
#include <QEvent>

class CCommandEvent : public QEvent {
public:
    explicit CCommandEvent(unsigned int commandId) : QEvent(EventType()), m_nCommandId(commandId) {}
    unsigned int CommandId() const noexcept { return m_nCommandId; }

    // The event type, registered once per process.
    static QEvent::Type EventType();

private:
    unsigned int m_nCommandId;
};

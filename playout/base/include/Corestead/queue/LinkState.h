#pragma once
// A state value shared by the master/backup link objects: a value, the event that tells its reader
// it changed, and the lock that guards the value. The host frame owns four of them (connection,
// time-out, link alive, consult result); their events are the link events made by
// Init_globals_for_modules_communication.
#include "PlatformOs/Event.h"

#include <mutex>

// This machine's role, as the consulter publishes it in the consult-result record.
inline constexpr int CONSULT_RESULT_NONE = 0;
inline constexpr int CONSULT_RESULT_CONSULTING = 1;
inline constexpr int CONSULT_RESULT_HOST = 2;
inline constexpr int CONSULT_RESULT_BACKUP = 3;

struct LinkState {
    int value = 0;                      // guarded by lock
    platform::Event* event = nullptr;   // not owned; may be null while the link is not set up
    std::mutex lock;

    // Sets the value under the lock, releases it, then signals the event.
    void Publish(int newValue)
    {
        {
            std::lock_guard guard(lock);
            value = newValue;
        }
        if (event != nullptr)
            event->Set();
    }

    int Read()
    {
        std::lock_guard guard(lock);
        return value;
    }
};

#pragma once
// A manual-reset event between the copy engine (sets it after each progress step) and the panel's
// progress thread (waits for it). Any thread.
#include <condition_variable>
#include <mutex>

class CWaitEvent {
public:
    // Not set. 2 when already created, else 0.
    int Create();
    // -1 when not created, else 0.
    int Close();
    // -1 when not created, else 0.
    int Set();
    // 0 and the event reset when it was set within `milliseconds` (negative: no limit); 2 when not
    // created or not set in time. Close wakes a waiter, which then gets 2.
    int WaitAndReset(int milliseconds);
    bool IsCreated() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_created = false;
    bool m_set = false;
};

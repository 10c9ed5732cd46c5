#pragma once
// The renderer's run event: manual reset, signalled at start; a disabled renderer's thread waits
// here, and the wait ends as well when the thread is asked to stop.
#include "Figmora/CCGPageSever.h"

#include <condition_variable>
#include <mutex>

struct CCGPageSever::RunGate {
    void Set()
    {
        {
            std::lock_guard lock(mutex);
            set = true;
        }
        cv.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(mutex);
        set = false;
    }
    // True when set; false when stopped first. `waited` says whether the gate was closed on entry.
    bool Wait(std::stop_token stop, bool& waited)
    {
        std::unique_lock lock(mutex);
        waited = !set;
        return cv.wait(lock, stop, [this] { return set; });
    }

    std::mutex mutex;
    std::condition_variable_any cv;
    bool set = true;  // guarded by mutex
};

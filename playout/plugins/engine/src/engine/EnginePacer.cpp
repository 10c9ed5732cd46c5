#include "Cuefolio/engine/EnginePacer.h"

#include <condition_variable>
#include <mutex>

namespace playout {

bool RealEnginePacer::Sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (duration.count() <= 0)
        return !stop.stop_requested();
    // Workers pause every 20 ms: a condition variable made for each pause allocated and freed its
    // inner mutex every time, most of what an idle pass cost. Nothing ever notifies it (only the
    // stop wakes the wait), so one per thread serves every pause of that thread.
    thread_local std::mutex mutex;
    thread_local std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

bool RealEnginePacer::WaitEvent(platform::Event& event, std::stop_token stop)
{
    // The stopper sets the event after requesting the stop, so this wait always ends.
    event.Wait();
    return !stop.stop_requested();
}

RealEnginePacer& RealEnginePacer::Instance()
{
    static RealEnginePacer pacer;
    return pacer;
}

}  // namespace playout

#include "Cuefolio/engine/EnginePacer.h"

#include <condition_variable>
#include <mutex>

namespace playout {

bool RealEnginePacer::Sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (duration.count() <= 0)
        return !stop.stop_requested();
    std::mutex mutex;
    std::condition_variable_any wake;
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

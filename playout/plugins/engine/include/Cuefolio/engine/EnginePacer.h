#pragma once
// Every pause of the playout engine's worker threads goes through one pacer: the time-code pass
// (one frame of the item on air), the forward-open pass (20 ms, or up to 1 s while it has nothing
// to do), the stuck-clip watch (until its position can be compared), the timed-item pass (until just
// before the next timed start, at most 1 s), the consult pass (5 s start, then at most 1 s, kicked by
// each published role), the 100 ms after a switch, and each worker's wait for its event. The real
// pacer sleeps on the steady clock; tests put a stepped pacer in its place that moves only when the
// test advances virtual time, and that can tell when every worker has parked.
//
// Threads: every call from the worker that pauses; WorkerStarted/WorkerStopped from the worker's own
// thread at its start and its end.
#include "PlatformOs/Event.h"

#include <chrono>
#include <stop_token>

namespace playout {

class IEnginePacer {
public:
    virtual ~IEnginePacer() = default;
    // Bracket a worker's life, so a stepped pacer knows how many threads it must see parked.
    virtual void WorkerStarted() {}
    virtual void WorkerStopped() {}
    // Pauses the calling worker for `duration`. False when a stop was requested (early return).
    virtual bool Sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
    // Waits until the event is signalled (consuming an auto-reset signal). False when a stop was
    // requested; the stopper also sets the event, so a real wait always ends.
    virtual bool WaitEvent(platform::Event& event, std::stop_token stop) = 0;
};

// Sleeps in real time, woken early by a stop.
class RealEnginePacer final : public IEnginePacer {
public:
    bool Sleep(std::chrono::milliseconds duration, std::stop_token stop) override;
    bool WaitEvent(platform::Event& event, std::stop_token stop) override;
    static RealEnginePacer& Instance();
};

}  // namespace playout

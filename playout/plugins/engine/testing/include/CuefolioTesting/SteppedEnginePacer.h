#pragma once
// The engine's pacer in virtual time. Workers pause until the test advances the time far enough, and
// the test can wait until every running worker has parked (sleeping until a later moment, or waiting
// for an event that is not set). So a test moves the engine frame by frame with no real sleep:
//
//     pacer.Advance(20ms);   // every pause due by then ends, and each worker runs to its next park
//
// Advance also moves the steady clock it owns, any wall clock attached, and calls the step hooks
// (for instance VexmiraTest_AdvanceFrames on the stepped card) once per step. A step is whole to the
// workers: none runs between the clocks' move and the end of the hooks, whatever wakes it meanwhile
// (a kick, an event set by a hook, a wake-up meant for another), so none sees the new time with the
// card's previous frame.
//
// A pause asked for by a thread that is not an engine worker (a test calling an operation directly)
// ends at once: nobody would advance time for it.
//
// Threads: the overrides on the workers; the rest on the test's thread.
#include "Cuefolio/engine/EnginePacer.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/FileTime.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace engine_test {

class SteppedEnginePacer final : public playout::IEnginePacer {
public:
    SteppedEnginePacer() = default;
    ~SteppedEnginePacer() override = default;

    const platform::ManualSteadyClock& SteadyClock() const { return m_steady; }
    // The wall clock moves with virtual time (kept by reference; null detaches).
    void AttachWallClock(platform::ManualWallClock* clock);
    // Called once per step with the virtual time reached, before the workers run.
    void AddStepHook(std::function<void(std::chrono::milliseconds)> hook);

    std::chrono::milliseconds Now() const;
    // Advances by `by` in slices of `step`; after each slice waits until the workers are parked.
    // False when a worker did not park within `limit` of real time at some step.
    bool Advance(std::chrono::milliseconds by, std::chrono::milliseconds step = std::chrono::milliseconds(20),
                 std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
    // Waits until every worker is parked and none is due to wake. False after `limit` of real time.
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
    int Workers() const;

    void WorkerStarted() override;
    void WorkerStopped() override;
    bool Sleep(std::chrono::milliseconds duration, std::stop_token stop) override;
    bool WaitEvent(platform::Event& event, std::stop_token stop) override;

private:
    struct Park {
        std::int64_t wakeAt = -1;             // a sleep until this virtual millisecond
        std::stop_token stop;                 // which a stop or a kick ends early
        platform::Event* event = nullptr;     // or a wait for this event
    };
    bool IdleLocked() const;

    mutable std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_parkedCv;  // a worker parked: WaitIdle looks again
    platform::ManualSteadyClock m_steady;
    platform::ManualWallClock* m_wall = nullptr;
    std::vector<std::function<void(std::chrono::milliseconds)>> m_hooks;
    std::map<std::thread::id, bool> m_workers;  // registered workers
    std::map<std::thread::id, Park> m_parked;
    std::int64_t m_now = 0;
    bool m_stepping = false;  // the time has moved and the step's hooks run: every worker stays put
};

}  // namespace engine_test

#pragma once
// One owned thread that runs a step at a fixed period until it is stopped or the step asks to end.
// Deadlines come from the start time and the number of periods, so a slow step does not make the
// period drift; periods missed entirely are skipped, not run in a burst.
#include "Corestead/queue/NorvaleQueues.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace playout::link {

class PeriodicWorker {
public:
    PeriodicWorker() = default;
    ~PeriodicWorker() { Stop(); }
    PeriodicWorker(const PeriodicWorker&) = delete;
    PeriodicWorker& operator=(const PeriodicWorker&) = delete;

    // Stops a running step first. The first step runs at once when `runFirstAtOnce`, otherwise one
    // period after the start. A step that returns false ends the thread; an exception from it is
    // logged under `name` and the thread goes on.
    void Start(std::string name, std::chrono::milliseconds period, std::function<bool()> step,
               bool runFirstAtOnce = false);
    // Ends and joins the thread; nothing when none runs. Never call it from the step itself.
    void Stop();
    bool Joinable() const noexcept { return m_thread.joinable(); }

private:
    std::jthread m_thread;
};

// One owned thread that runs a step whenever `queue` holds messages, and sleeps while it is empty:
// a link that is down or quiet costs no wake-ups. The step is to empty the queue; one that throws is
// logged under `name` and tried again after `retry`.
class QueueWorker {
public:
    QueueWorker() = default;
    ~QueueWorker() { Stop(); }
    QueueWorker(const QueueWorker&) = delete;
    QueueWorker& operator=(const QueueWorker&) = delete;

    // Stops a running step first.
    void Start(std::string name, CNorvaleQueue& queue, std::function<void()> step,
               std::chrono::milliseconds retry = std::chrono::milliseconds(10));
    // Ends and joins the thread; nothing when none runs. Never call it from the step itself.
    void Stop();

private:
    std::jthread m_thread;
};

}  // namespace playout::link

#pragma once
// One worker thread of the playout engine, the same shape for all eight: a run flag, an event of the
// kind the worker needs (manual or auto reset, set or not at the start), and a std::jthread that
// waits for the event, does one pass of work and pauses through the engine's pacer.
//
// Start returns true once the thread runs (also when it already ran). Stop clears the run flag,
// requests the stop, sets the event and joins; when called on the GUI thread it joins in 20 ms
// slices and processes queued Qt events in between, so a worker that waits for the GUI (a message
// box through the host) can finish. Stopping a worker that never started returns true at once.
//
// Threads: Start, Stop and Event from any thread except the worker itself (Stop from the worker
// would join itself: it is refused with a log line). The body runs on the worker.
#include "Cuefolio/engine/EnginePacer.h"

#include "PlatformOs/Event.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <time.h>

namespace playout {

class CEngineWorker {
public:
    // One pass of work; the worker pauses its pace after it.
    using Pass = std::function<void(std::stop_token)>;

    struct Options {
        QString name;                                  // for log lines ("time code", ...)
        platform::ResetMode mode = platform::ResetMode::Manual;
        bool initiallySet = false;
        std::chrono::milliseconds pace{0};             // pause after each pass; 0 none
        std::chrono::milliseconds firstDelay{0};       // pause once before the first wait
        bool passAfterStop = false;                    // one more pass when stopped while waiting
        bool keepEventOnStop = false;                  // the event keeps its state across a restart
        int realTimePriority = 0;                      // SCHED_FIFO priority asked for at the start; 0 normal
        // When set, asked after each pass for the pause that follows it instead of `pace`: a worker
        // whose work comes with the frames pauses one frame of what is on air, not a fixed time.
        std::function<std::chrono::milliseconds()> paceOf{};
        // Kick ends the pause after a pass early: a worker that pauses long while it has nothing to
        // do is kicked by whoever gives it something.
        bool kickable = false;
    };

    CEngineWorker(Options options, Pass pass);
    ~CEngineWorker();  // stops the thread
    CEngineWorker(const CEngineWorker&) = delete;
    CEngineWorker& operator=(const CEngineWorker&) = delete;

    // The pacer must outlive the worker's running time; set before Start.
    void SetPacer(IEnginePacer* pacer) { m_pacer = pacer; }
    bool Start();
    bool Stop();
    bool IsRunning() const noexcept { return m_run.load(); }
    // The stop token of the worker running on this thread (an empty token on other threads), so a
    // pause deep inside a pass still ends when the worker is stopped.
    static std::stop_token CurrentStopToken();
    // The event exists from construction, so the engine can set or reset it before the start.
    platform::Event& Event() noexcept { return *m_event; }
    // Sets the event; a kickable worker's pause also ends, as the event means work for it.
    void Set();
    void Reset() { m_event->Reset(); }
    // Ends the current pause after a pass (or the next one, when the pass is running) of a kickable
    // worker at once. Any thread; takes no lock of the caller's.
    void Kick();
    // The running thread's CPU-time clock (for clock_gettime), for measuring what the worker costs;
    // nullopt when it is not running. Any thread.
    std::optional<clockid_t> CpuClock();
    // The SCHED_FIFO priority the worker asks for at its start (0 normal), so a measurement can
    // give a bare thread the same scheduling.
    int RealTimePriority() const noexcept { return m_options.realTimePriority; }

private:
    void Body(std::stop_token stop);
    bool KickableSleep(std::chrono::milliseconds pace, std::stop_token stop);

    Options m_options;
    Pass m_pass;
    IEnginePacer* m_pacer = &RealEnginePacer::Instance();
    std::unique_ptr<platform::Event> m_event;
    std::atomic<bool> m_run{false};
    std::mutex m_startStop;  // serialises Start and Stop
    std::atomic<bool> m_entered{false};   // the body has registered with the pacer
    std::atomic<bool> m_finished{false};  // the body has left (Stop on the GUI thread polls it)
    std::mutex m_finishMutex;
    std::condition_variable m_finishCv;
    std::mutex m_kickMutex;
    std::stop_source m_kick;  // m_kickMutex; requested by Kick, made anew once the worker has seen it
    std::jthread m_thread;   // last member: stopped first
};

}  // namespace playout

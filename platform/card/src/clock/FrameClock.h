#pragma once
// The frame clock of a program channel: one owned thread that calls the channel once per frame, either
// in real time at the video mode's rate or only when a test steps it.
//
// Real time: the deadline of tick n is start + n frame periods, computed from the tick index and the
// exact rational rate, so the clock never drifts. A tick that runs late still runs (the decks must
// keep real time); each tick that runs a whole period or more after its deadline counts as a late
// frame. The handler must not block: it is the card's picture clock.
#include "clock/FrameRate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace vexmira {

class CFrameClock {
public:
    enum class Mode { Invalid = 0, RealTime, Stepped };
    using TickHandler = std::function<void(std::int64_t tick)>;  // tick counts from 1

    struct Stats {
        std::int64_t ticks = 0;
        std::int64_t lateFrames = 0;
        std::int64_t maxLatenessNs = 0;
        // Real time: the steady clock's time (ns since its epoch) the ticks count from, tick n due n
        // periods after it; 0 before the thread started and for a stepped clock.
        std::int64_t startNs = 0;
    };
    static constexpr std::size_t kLatenessSamples = 65536;

    CFrameClock(FrameRate rate, Mode mode, TickHandler handler);
    ~CFrameClock();  // stops and joins the thread
    CFrameClock(const CFrameClock&) = delete;
    CFrameClock& operator=(const CFrameClock&) = delete;

    void Start();
    // Idempotent; must not be called on the clock thread.
    void Stop();

    // Stepped mode: runs the next tick on the clock thread and returns when the handler has returned.
    // False in real-time mode, once stopped, or when called on the clock thread itself.
    bool Step();

    Mode GetMode() const noexcept { return m_mode; }
    FrameRate Rate() const noexcept { return m_rate; }
    bool IsClockThread() const noexcept { return std::this_thread::get_id() == m_threadId.load(); }
    Stats GetStats() const;

    // The first tick not yet begun whose time is at or after now + delay. A tick's time: real time,
    // its deadline; stepped, the test's time when it runs (SetSteppedTime), or, when the test gives
    // none, the next tick counts as due now and each one after it a frame period later.
    std::int64_t FirstTickAtOrAfter(std::chrono::nanoseconds delay) const;
    // Stepped mode: the test's clock now (see FirstTickAtOrAfter).
    void SetSteppedTime(std::chrono::nanoseconds now);
    // Wake-up lateness of the most recent real-time ticks, oldest first (empty for a stepped clock).
    std::vector<std::int64_t> LatenessSamples() const;

private:
    void RunRealTime(std::stop_token stop);
    void RunStepped(std::stop_token stop);
    void RecordLateness(std::chrono::nanoseconds lateness);

    const FrameRate m_rate;
    const Mode m_mode;
    const TickHandler m_handler;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_cv;
    std::int64_t m_granted = 0;   // stepped: ticks asked for; guarded by m_mutex
    std::int64_t m_done = 0;      // stepped: ticks completed; guarded by m_mutex
    bool m_stopped = false;       // guarded by m_mutex
    Stats m_stats;                // guarded by m_mutex
    std::int64_t m_begun = 0;     // the last tick whose handler began; guarded by m_mutex
    std::optional<std::chrono::steady_clock::time_point> m_start;  // real time: tick n is due at start + n periods; guarded by m_mutex
    std::optional<std::int64_t> m_steppedNowNs;  // stepped: the test's time; guarded by m_mutex
    std::optional<std::int64_t> m_lastTickNs;    // stepped: the time tick m_begun ran at
    std::vector<std::int64_t> m_samples;  // ring of lateness samples; guarded by m_mutex
    std::size_t m_sampleNext = 0;          // guarded by m_mutex
    std::atomic<std::thread::id> m_threadId{};
    std::jthread m_thread;  // last member: stopped and joined first
};

}  // namespace vexmira

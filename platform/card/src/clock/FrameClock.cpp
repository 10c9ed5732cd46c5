#include "clock/FrameClock.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sched.h>

namespace vexmira {

namespace {

// Asks for real-time scheduling for the calling thread. Under load, a normal thread that wakes for
// its deadline waits behind every busy thread on its core for a scheduler slice, which is how whole
// frames were lost; a SCHED_FIFO thread runs as soon as it wakes. The priority stays modest, below
// the kernel's own real-time threads (interrupt threads run at 50), and nothing is pinned, so the
// scheduler still places the thread on any free core. Only a process with CAP_SYS_NICE (or root, or
// an RLIMIT_RTPRIO allowance) gets it; anything else keeps normal scheduling. The outcome is
// logged once per process, not once per channel.
constexpr int kFrameClockPriority = 10;

void RequestRealTimeScheduling()
{
    sched_param param{};
    param.sched_priority = kFrameClockPriority;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    static std::atomic<bool> logged{false};
    if (logged.exchange(true))
        return;
    const auto logger = log4cplus::Logger::getInstance("platform.card");
    if (rc == 0)
        LOG4CPLUS_INFO(logger, "frame clock: real-time scheduling SCHED_FIFO priority " << kFrameClockPriority);
    else
        LOG4CPLUS_INFO(logger, "frame clock: normal scheduling (SCHED_FIFO refused: " << std::strerror(rc)
                                   << "; needs root or CAP_SYS_NICE)");
}

}  // namespace

CFrameClock::CFrameClock(FrameRate rate, Mode mode, TickHandler handler)
    : m_rate(rate), m_mode(mode), m_handler(std::move(handler))
{
}

CFrameClock::~CFrameClock()
{
    Stop();
}

void CFrameClock::Start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::jthread([this](std::stop_token stop) {
        m_threadId = std::this_thread::get_id();
        if (m_mode == Mode::Stepped)
            RunStepped(stop);
        else
            RunRealTime(stop);
    });
}

void CFrameClock::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

bool CFrameClock::Step()
{
    if (m_mode != Mode::Stepped || IsClockThread())
        return false;
    std::unique_lock lock(m_mutex);
    if (m_stopped || !m_thread.joinable())
        return false;
    const std::int64_t target = ++m_granted;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_done >= target || m_stopped; });
    return m_done >= target;
}

CFrameClock::Stats CFrameClock::GetStats() const
{
    std::lock_guard lock(m_mutex);
    Stats out = m_stats;
    if (m_start)
        out.startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_start->time_since_epoch()).count();
    return out;
}

std::vector<std::int64_t> CFrameClock::LatenessSamples() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> out;
    out.reserve(m_samples.size());
    if (m_samples.size() == kLatenessSamples)
        out.insert(out.end(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_sampleNext), m_samples.end());
    out.insert(out.end(), m_samples.begin(),
               m_samples.begin() + static_cast<std::ptrdiff_t>(m_samples.size() == kLatenessSamples ? m_sampleNext : m_samples.size()));
    return out;
}

std::int64_t CFrameClock::FirstTickAtOrAfter(std::chrono::nanoseconds delay) const
{
    delay = std::max(delay, std::chrono::nanoseconds(0));
    // Whole frame periods, rounded up, in `ns` nanoseconds.
    const auto periodsUp = [this](std::int64_t ns) -> std::int64_t {
        if (ns <= 0)
            return 0;
        const __int128 num = static_cast<__int128>(ns) * m_rate.num;
        const __int128 den = static_cast<__int128>(1'000'000'000) * m_rate.den;
        return static_cast<std::int64_t>((num + den - 1) / den);
    };
    std::lock_guard lock(m_mutex);
    const std::int64_t next = m_begun + 1;
    if (m_mode == Mode::RealTime) {
        if (!m_start)
            return next + periodsUp(delay.count());
        const auto target = std::chrono::steady_clock::now() + delay;
        const std::int64_t tick = periodsUp(std::chrono::duration_cast<std::chrono::nanoseconds>(target - *m_start).count());
        return std::max(tick, next);
    }
    // Stepped with no time of its own: "now" is the last tick the test has granted, whether or not
    // this clock's thread has begun it yet. Counting from the tick begun instead put an arm made
    // while the thread lagged a granted tick one frame early.
    if (!m_steppedNowNs)
        return std::max(next, m_granted + 1) + periodsUp(delay.count());
    const std::int64_t now = *m_steppedNowNs;
    std::int64_t due = now;  // of tick `next`
    if (m_lastTickNs)
        due = std::max(now, *m_lastTickNs + m_rate.ToDuration(1).count());
    return next + periodsUp(now + delay.count() - due);
}

void CFrameClock::SetSteppedTime(std::chrono::nanoseconds now)
{
    std::lock_guard lock(m_mutex);
    m_steppedNowNs = now.count();
}

void CFrameClock::RecordLateness(std::chrono::nanoseconds lateness)
{
    const std::int64_t ns = std::max<std::int64_t>(0, lateness.count());
    std::lock_guard lock(m_mutex);
    ++m_stats.ticks;
    m_stats.maxLatenessNs = std::max(m_stats.maxLatenessNs, ns);
    if (ns >= m_rate.ToDuration(1).count())
        ++m_stats.lateFrames;
    if (m_samples.size() < kLatenessSamples) {
        m_samples.push_back(ns);
    } else {
        m_samples[m_sampleNext] = ns;
        m_sampleNext = (m_sampleNext + 1) % kLatenessSamples;
    }
}

void CFrameClock::RunRealTime(std::stop_token stop)
{
    RequestRealTimeScheduling();
    const auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_mutex);
        m_start = start;
    }
    for (std::int64_t tick = 1; !stop.stop_requested(); ++tick) {
        const auto deadline = start + m_rate.ToDuration(tick);
        {
            std::unique_lock lock(m_mutex);
            // Wakes at the deadline, or at once when asked to stop.
            m_cv.wait_until(lock, stop, deadline, [] { return false; });
        }
        if (stop.stop_requested())
            return;
        RecordLateness(std::chrono::steady_clock::now() - deadline);
        {
            std::lock_guard lock(m_mutex);
            m_begun = tick;
        }
        m_handler(tick);
    }
}

void CFrameClock::RunStepped(std::stop_token stop)
{
    while (true) {
        std::int64_t tick = 0;
        {
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait(lock, stop, [&] { return m_granted > m_done; }))
                return;
            tick = m_done + 1;
            m_begun = tick;
            m_lastTickNs = m_steppedNowNs;
        }
        m_handler(tick);
        {
            std::lock_guard lock(m_mutex);
            m_done = tick;
            ++m_stats.ticks;
        }
        m_cv.notify_all();
    }
}

}  // namespace vexmira

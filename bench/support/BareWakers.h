#pragma once
// The machine's own late wake-ups, deadline by deadline, beside the card's frame clock.
//
// A virtual machine stalls its processors for tens of milliseconds (here 60-120 ms), sometimes all at
// once, sometimes one: a real-time thread on a stalled processor wakes late whatever its code does.
// One bare thread measured beside the clock catches only the stalls of the processor it happens to
// run on, and comparing its count of late wake-ups with the clock's over a whole run pairs stalls
// with frames they never touched: a stall of the clock's processor alone makes the clock late and
// the bare thread not, and the verdict flips with the machine, not with the card.
//
// BareWakers runs one thread of the clock's scheduling (SCHED_FIFO 10 where the process may, as the
// clock asks) pinned to each processor the process may use, waiting like the clock (wait_until on a
// condition variable) for the clock's own deadlines: tick n at the clock's start + n periods
// (NV_CLOCK_STATS.nStartNs). JudgeBeyondMachine then takes the clock's ticks one by one: a tick's
// lateness beyond what the bare threads got at the same deadline is the card's own. A stall excuses
// only the ticks whose deadlines it held a processor across, and only as long as it held it.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

namespace bench {

class BareWakers {
public:
    using Clock = std::chrono::steady_clock;

    // `startNs`: the clock's start on the steady clock; deadlines already past when a thread starts
    // are not waited for.
    // `reserveTicks`: wake-ups each thread keeps without allocating while it measures.
    BareWakers(std::int64_t startNs, std::chrono::nanoseconds period, std::size_t reserveTicks = std::size_t(1) << 16)
        : m_start(Clock::time_point(std::chrono::nanoseconds(startNs))), m_period(period), m_reserve(reserveTicks)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        std::vector<int> cpus;
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &allowed))
                    cpus.push_back(cpu);
        }
        if (cpus.empty())
            cpus.push_back(-1);  // unpinned
        for (std::size_t i = 0; i < cpus.size(); ++i) {
            m_threads.push_back(std::make_unique<Waker>());
            m_threads.back()->cpu = cpus[i];
        }
        for (std::size_t i = 0; i < cpus.size(); ++i)
            m_threads[i]->thread = std::jthread([this, w = m_threads[i].get(), cpu = cpus[i]](std::stop_token stop) { Run(*w, cpu, stop); });
    }
    ~BareWakers() { Stop(); }
    BareWakers(const BareWakers&) = delete;
    BareWakers& operator=(const BareWakers&) = delete;

    void Stop()
    {
        for (auto& w : m_threads)
            w->thread.request_stop();
        for (auto& w : m_threads)
            if (w->thread.joinable())
                w->thread.join();
    }

    // Read after Stop.
    int Threads() const { return static_cast<int>(m_threads.size()); }
    bool RealTime() const
    {
        return std::all_of(m_threads.begin(), m_threads.end(), [](const auto& w) { return w->realTime; });
    }
    bool Pinned() const
    {
        return std::all_of(m_threads.begin(), m_threads.end(), [](const auto& w) { return w->pinned; });
    }
    // Deadlines waited for by the thread that waited for the fewest.
    long long FewestDeadlines() const
    {
        long long fewest = m_threads.empty() ? 0 : INT64_MAX;
        for (const auto& w : m_threads)
            fewest = std::min<long long>(fewest, static_cast<long long>(w->lateness.size()));
        return fewest;
    }
    // The worst lateness of any thread at the deadline of tick `tick`, in ns; -1 when none waited for it.
    std::int64_t WorstAt(std::int64_t tick) const
    {
        std::int64_t worst = -1;
        for (const auto& w : m_threads) {
            if (tick >= w->firstTick && tick - w->firstTick < static_cast<std::int64_t>(w->lateness.size()))
                worst = std::max(worst, w->lateness[static_cast<std::size_t>(tick - w->firstTick)]);
        }
        return worst;
    }
    // The median lateness of the threads that waited for the deadline of tick `tick` (the upper one of
    // an even count), in ns; -1 when none did.
    std::int64_t MedianAt(std::int64_t tick) const
    {
        std::int64_t values[CPU_SETSIZE];
        std::size_t n = 0;
        for (const auto& w : m_threads) {
            if (tick >= w->firstTick && tick - w->firstTick < static_cast<std::int64_t>(w->lateness.size()))
                values[n++] = w->lateness[static_cast<std::size_t>(tick - w->firstTick)];
        }
        if (n == 0)
            return -1;
        std::nth_element(values, values + n / 2, values + n);
        return values[n / 2];
    }
    // Deadlines at which at least one thread woke a whole period or more late, and the worst wake-up.
    long long LateDeadlines() const
    {
        std::int64_t first = INT64_MAX, last = 0;
        for (const auto& w : m_threads) {
            first = std::min(first, w->firstTick);
            last = std::max(last, w->firstTick + static_cast<std::int64_t>(w->lateness.size()));
        }
        long long late = 0;
        for (std::int64_t tick = first; tick < last; ++tick)
            late += WorstAt(tick) >= m_period.count() ? 1 : 0;
        return late;
    }
    double WorstMs() const
    {
        std::int64_t worst = 0;
        for (const auto& w : m_threads)
            for (const std::int64_t ns : w->lateness)
                worst = std::max(worst, ns);
        return static_cast<double>(worst) / 1e6;
    }
    // How long a stall held one of the processors `cpus` within [from, to], in ns: a wake-up due at d
    // that came at d + late shows the thread's processor held (or taken by the machine) over
    // [d, d + late]. A thread waits for every deadline however late it is, so the earliest wake-up
    // due within a stall spans it to its end, to within one period; stalls that began up to
    // `lookBack` before `from` count for the part they overlap. Processors are taken one by one,
    // their stalls not added. An unpinned thread (cpu -1) stands for every processor.
    std::int64_t HeldWithin(Clock::time_point from, Clock::time_point to, std::span<const int> cpus,
                            std::chrono::nanoseconds lookBack = std::chrono::seconds(2)) const
    {
        std::int64_t longest = 0;
        for (const auto& w : m_threads) {
            if (w->cpu >= 0 && std::find(cpus.begin(), cpus.end(), w->cpu) == cpus.end())
                continue;
            const std::int64_t firstDue = std::max<std::int64_t>(w->firstTick, (from - lookBack - m_start) / m_period);
            const std::int64_t lastDue = std::min<std::int64_t>(w->firstTick + static_cast<std::int64_t>(w->lateness.size()) - 1,
                                                                (to - m_start) / m_period);
            for (std::int64_t tick = firstDue; tick <= lastDue; ++tick) {
                const Clock::time_point due = m_start + m_period * tick;
                const Clock::time_point woke = due + std::chrono::nanoseconds(w->lateness[static_cast<std::size_t>(tick - w->firstTick)]);
                const auto held = std::min(woke, to) - std::max(due, from);
                longest = std::max<std::int64_t>(longest, std::chrono::duration_cast<std::chrono::nanoseconds>(held).count());
            }
        }
        return longest;
    }
    // Lateness of every wake-up of every thread (ns), for percentiles.
    std::vector<std::int64_t> AllLateness() const
    {
        std::vector<std::int64_t> all;
        for (const auto& w : m_threads)
            all.insert(all.end(), w->lateness.begin(), w->lateness.end());
        return all;
    }

private:
    struct Waker {
        int cpu = -1;  // the processor it is pinned to, -1 for none
        std::int64_t firstTick = 1;
        std::vector<std::int64_t> lateness;  // by tick from firstTick on
        bool realTime = false;
        bool pinned = false;
        std::jthread thread;  // last member: stopped first
    };

    void Run(Waker& w, int cpu, std::stop_token stop)
    {
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            w.pinned = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
        }
        sched_param param{};
        param.sched_priority = 10;  // the frame clock's (FrameClock.cpp)
        w.realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        w.lateness.reserve(m_reserve);  // no allocation while measuring
        const auto since = std::max(Clock::now() - m_start, Clock::duration::zero());
        w.firstTick = since / m_period + 1;
        std::mutex lock;
        std::condition_variable_any never;
        for (std::int64_t tick = w.firstTick; !stop.stop_requested(); ++tick) {
            const auto deadline = m_start + m_period * tick;
            {
                std::unique_lock guard(lock);
                never.wait_until(guard, stop, deadline, [] { return false; });
            }
            if (stop.stop_requested())
                return;
            const auto late = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - deadline).count();
            w.lateness.push_back(std::max<std::int64_t>(0, late));
        }
    }

    const Clock::time_point m_start;
    const std::chrono::nanoseconds m_period;
    const std::size_t m_reserve;
    std::vector<std::unique_ptr<Waker>> m_threads;
};

// The clock's ticks judged one by one against the bare threads at the same deadlines. A tick's
// lateness beyond the machine's is measured from the median bare thread at its deadline (what a
// thread of the clock's scheduling typically got then), except where a stall explains it: some bare
// thread was held over `margin` longer than the median at that deadline, and the clock was no later
// than that thread plus `margin`. A stall of every processor at once shows in the median itself.
struct BeyondMachine {
    long long ticks = 0;          // ticks judged
    long long lateFrames = 0;     // ticks a whole period or more late (the raw count)
    long long lateBeyond = 0;     // of them, those over `margin` beyond the machine's at their deadline
    long long stallCovered = 0;   // ticks a stall of some processor explains
    long long unmatched = 0;      // ticks no bare thread waited for (before the threads started)
    std::vector<std::int64_t> excessNs;  // per tick: lateness beyond the machine's at its deadline
};

// `latenessNs`: the clock's lateness of ticks firstTick, firstTick + 1, ... A tick no bare thread
// waited for is judged on its own lateness.
inline BeyondMachine JudgeBeyondMachine(const std::vector<std::int64_t>& latenessNs, std::int64_t firstTick,
                                        const BareWakers& bare, std::chrono::nanoseconds period,
                                        std::chrono::nanoseconds margin)
{
    BeyondMachine out;
    out.excessNs.reserve(latenessNs.size());
    for (std::size_t i = 0; i < latenessNs.size(); ++i) {
        const std::int64_t tick = firstTick + static_cast<std::int64_t>(i);
        const std::int64_t late = latenessNs[i];
        const std::int64_t worst = bare.WorstAt(tick);
        const std::int64_t median = std::max<std::int64_t>(0, bare.MedianAt(tick));
        out.unmatched += worst < 0 ? 1 : 0;
        const bool stall = worst > median + margin.count() && late <= worst + margin.count();
        out.stallCovered += stall ? 1 : 0;
        const std::int64_t excess = stall ? 0 : std::max<std::int64_t>(0, late - median);
        ++out.ticks;
        out.excessNs.push_back(excess);
        if (late >= period.count()) {
            ++out.lateFrames;
            if (excess > margin.count())
                ++out.lateBeyond;
        }
    }
    return out;
}

}  // namespace bench

#pragma once
// A thread of the card clock's scheduling (SCHED_FIFO 10 where the process may, as the clock asks for)
// that does nothing but wake every 40 ms: how late this machine lets such a thread wake, measured
// beside the clock in the same run. A virtual machine's processors may stall even a real-time thread
// for tens of milliseconds, which no code in the card can prevent; a clock tick late beyond what this
// thread saw is the card's own doing. Started with the clock's start time, its deadlines fall where
// the clock's do, so a stall makes both late on the same frames.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace bench {

class BareWaker {
public:
    static constexpr auto kPeriod = std::chrono::milliseconds(40);

    explicit BareWaker(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now())
        : m_thread([this, start](std::stop_token stop) {
              sched_param param{};
              param.sched_priority = 10;
              m_realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
              for (long long tick = 1; !stop.stop_requested(); ++tick) {
                  const auto deadline = start + kPeriod * tick;
                  std::this_thread::sleep_until(deadline);
                  const auto late = std::chrono::steady_clock::now() - deadline;
                  ++m_ticks;
                  if (late >= kPeriod)
                      ++m_late;
                  m_worstNs = std::max<long long>(m_worstNs, std::chrono::duration_cast<std::chrono::nanoseconds>(late).count());
              }
          })
    {
    }
    void Stop()
    {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Read after Stop.
    bool RealTime() const { return m_realTime; }
    long long Ticks() const { return m_ticks; }
    long long Late() const { return m_late; }  // wake-ups a whole period or more late
    double WorstMs() const { return static_cast<double>(m_worstNs) / 1e6; }

private:
    std::atomic<bool> m_realTime{false};
    long long m_ticks = 0;
    long long m_late = 0;
    long long m_worstNs = 0;
    std::jthread m_thread;  // last member: stopped first
};

}  // namespace bench

#pragma once
// The input preview's status poller: every 3,000 ms it reads the relay's programme name and its
// capture channel's settings (under the host's configuration lock), asks the card whether the input is
// locked and which standard it carries, logs a change of the signal state, and hands the four texts
// on without waiting for anyone.
//
// Threads: one std::jthread per poller. Its pause waits on the stop token, so Stop (and the
// destructor) never waits out the 3,000 ms. The module-wide log state (first pass, last logged
// state) is shared by every instance under one mutex.
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class CDCBaseOutFrame;

namespace peekfeed {

struct PollTexts {
    QString programme;
    QString status;    // text 14007 locked, 14006 not
    QString standard;
    QString source;
};

class CStatusPoller {
public:
    // The pause between two passes: returns false when the poller should end. The default waits
    // `period` on a condition variable that the stop token, and Wake, interrupt.
    using Wait = std::function<bool(std::stop_token, std::chrono::milliseconds)>;

    CStatusPoller(CDCBaseOutFrame& host, int captureIndex, std::function<void(const PollTexts&)> deliver,
                  Wait wait = {});
    ~CStatusPoller();
    CStatusPoller(const CStatusPoller&) = delete;
    CStatusPoller& operator=(const CStatusPoller&) = delete;

    void Start();
    // Ends the pause at once and joins the thread.
    void Stop();
    // Runs the next pass now (the default pause only).
    void Wake();
    // Passes completed since Start.
    std::int64_t Passes() const { return m_passes.load(); }

    // One pass on the calling thread (what the thread runs).
    PollTexts Pass();

    static constexpr std::chrono::milliseconds kPeriod{3000};

private:
    bool DefaultWait(std::stop_token stop, std::chrono::milliseconds period);

    CDCBaseOutFrame& m_host;
    const int m_index;
    std::function<void(const PollTexts&)> m_deliver;
    Wait m_wait;
    std::mutex m_wakeMutex;
    std::condition_variable_any m_wakeCv;
    bool m_wake = false;
    std::atomic<std::int64_t> m_passes{0};
    std::jthread m_thread;  // last: stopped and joined before the members it uses go
};

// Forgets the module's log state (tests: a fresh "module").
void ResetStatusLog();

}  // namespace peekfeed

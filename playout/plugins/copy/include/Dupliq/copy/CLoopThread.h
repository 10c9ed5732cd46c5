#pragma once
// A worker that calls its owner's work function as long as it returns 0 and the worker is not
// stopped: the media copy's copy thread, the panel's progress threads and the deletion worker.
// Start, Stop and the destructor on the owner's thread (never from the work function itself).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

template <class Owner>
class CLoopThread {
public:
    using WorkFn = int (Owner::*)(int);

    CLoopThread() = default;
    ~CLoopThread() { Stop(); }
    CLoopThread(const CLoopThread&) = delete;
    CLoopThread& operator=(const CLoopThread&) = delete;

    // -1 for a null owner or a worker that still runs; else 0 and the worker runs.
    int Start(Owner* owner, WorkFn work, int parameter)
    {
        if (owner == nullptr || work == nullptr || IsRunning())
            return -1;
        if (m_thread.joinable())
            m_thread.join();  // ended by itself: its slot is free again
        m_ended = false;
        m_run = true;
        try {
            m_thread = std::jthread([this, owner, work, parameter](std::stop_token stop) {
                while (m_run && !stop.stop_requested())
                    if ((owner->*work)(parameter) != 0)
                        break;
                // A short pause before the thread is gone, cut short by Stop.
                std::mutex pauseLock;
                std::condition_variable_any pause;
                std::unique_lock lock(pauseLock);
                pause.wait_for(lock, stop, kEndPause, [] { return false; });
                m_ended = true;
            });
        } catch (...) {
            m_run = false;
            return -1;
        }
        return 0;
    }
    // Does nothing when no worker exists; else asks it to end and waits for it; 0.
    int Stop()
    {
        if (!m_thread.joinable())
            return 0;
        m_run = false;
        m_thread.request_stop();
        m_thread.join();
        return 0;
    }
    bool IsRunning() const { return m_thread.joinable() && !m_ended; }

    static constexpr std::chrono::milliseconds kEndPause{200};

private:
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_ended{true};
    std::jthread m_thread;  // last: stopped before the flags go
};

#pragma once
// An auto-reset wake-up for one worker thread, set from the page generation thread without a
// lock. The process-wide event (PlatformOs/Event.h) takes one mutex shared by every event of the
// process and wakes every waiter of the process on each Set; the generation thread, real-time
// where allowed, then waited in Set for whichever normal-priority thread held that mutex or the
// condition's internal lock (seen in scheduler traces: blocked in the condition's broadcast
// inside the moving text's Doit), and each Set woke every moving-text worker of the page. Here
// Set is an atomic exchange and, only while the worker sleeps, one futex wake of that worker.
// Linux only (a futex), as the page renderer is.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace figmora {

class WakeSignal {
public:
    explicit WakeSignal(bool initiallySet = false) : m_state(initiallySet ? 1 : 0) {}
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Signals; wakes a thread sleeping in Wait. Never blocks.
    void Set() noexcept
    {
        m_state.store(1, std::memory_order_seq_cst);
        // The sleeper counts itself before it checks the state (both sequentially consistent): either
        // it sees the signal, or this sees it counted and wakes it.
        if (m_sleepers.load(std::memory_order_seq_cst) > 0)
            Futex(FUTEX_WAKE_PRIVATE, INT_MAX);
    }
    // Waits until signalled and consumes the signal.
    void Wait() noexcept
    {
        for (;;) {
            if (m_state.exchange(0, std::memory_order_acquire) == 1)
                return;
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            // Sleeps only while the state is still clear (checked by the kernel); a spurious
            // return just looks again.
            if (m_state.load(std::memory_order_seq_cst) == 0)
                Futex(FUTEX_WAIT_PRIVATE, 0);
            m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }
    bool IsSet() const noexcept { return m_state.load(std::memory_order_acquire) == 1; }

private:
    void Futex(int op, int value) noexcept
    {
        ::syscall(SYS_futex, reinterpret_cast<int*>(&m_state), op, value, nullptr, nullptr, 0);
    }

    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    std::atomic<int> m_state;
    std::atomic<int> m_sleepers{0};
};

}  // namespace figmora

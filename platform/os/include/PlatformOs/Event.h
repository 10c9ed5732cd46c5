#pragma once
// An event object for threads of one process, with the two reset modes that the playout code
// relies on, and a wait on several events where the first signalled one wins.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace platform {

enum class ResetMode {
    Invalid = 0,
    Auto,    // a successful wait consumes the signal; Set releases exactly one waiter
    Manual,  // stays signalled until Reset; Set wakes every waiter
};

// Any thread may call any method. Non-copyable; must outlive its waiters.
//
// Each event has its own lock and its own list of the threads blocked on it, so a Set wakes only
// those threads: a real-time thread never queues behind unrelated events' users, and waiters of
// other events never wake.
class Event {
public:
    explicit Event(ResetMode mode = ResetMode::Auto, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until signalled or the time-out passes; false on time-out. A negative time-out waits
    // for ever.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

    // Waits for the first of several events; returns its index (the lowest index when several are
    // signalled at the call), or nullopt on time-out. An auto-reset event is consumed only when it
    // is the one returned. Null entries are skipped.
    static std::optional<std::size_t> WaitAny(std::span<Event* const> events,
                                              std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

    ResetMode Mode() const noexcept { return m_mode; }

    // How often the calling thread has woken while blocked in Wait or WaitAny (a wake-up that
    // released it or a needless one). For diagnostics and tests.
    static std::uint64_t WakeupsOnThisThread() noexcept;

    struct WaitNode;  // one blocked thread's entry in an event's list (defined in Event.cpp)

private:
    void Link(WaitNode* node);
    void Unlink(WaitNode* node);

    const ResetMode m_mode;
    mutable std::mutex m_lock;
    bool m_set;                    // guarded by m_lock
    WaitNode* m_head = nullptr;    // guarded by m_lock; blocked threads, oldest first
    WaitNode* m_tail = nullptr;
};

}  // namespace platform

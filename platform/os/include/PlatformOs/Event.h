#pragma once
// An event object for threads of one process, with the two reset modes that the playout code
// relies on, and a wait on several events where the first signalled one wins.
#include <chrono>
#include <optional>
#include <span>

namespace platform {

enum class ResetMode {
    Invalid = 0,
    Auto,    // a successful wait consumes the signal; Set wakes at most one waiter
    Manual,  // stays signalled until Reset; Set wakes every waiter
};

// Any thread may call any method. Non-copyable; must outlive its waiters.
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
    // signalled), or nullopt on time-out. An auto-reset event is consumed only when it is the one
    // returned.
    static std::optional<std::size_t> WaitAny(std::span<Event* const> events,
                                              std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

    ResetMode Mode() const noexcept { return m_mode; }

private:
    const ResetMode m_mode;
    bool m_set;  // guarded by the shared event lock
};

}  // namespace platform

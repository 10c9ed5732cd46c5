#pragma once
// An event between processes of one user, named like a POSIX shared-memory object: one lock-free
// 32-bit flag in a small owner-only object of that name. Setting it twice is one signal; a wait
// sleeps on a futex over the flag, so it wakes without polling, and a peer that died never holds
// anything the other side waits on past its time-out.
//
// Create on an existing name opens it and leaves its state (as CreateEvent does on Windows); the
// initial state applies only when the name is new. Names outlive processes: whoever made an event
// removes the name with Remove when done. Any thread of any process holding the event may call
// any method at once.
#include "PlatformOs/Event.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedMemory;

class NamedEvent {
public:
    // nullptr with a reason when the name cannot be made or opened, or is refused (another
    // owner, open to group or others, too short to hold the flag).
    static std::unique_ptr<NamedEvent> Create(const std::string& name, ResetMode mode, bool initiallySet,
                                              std::string& error, bool* existed = nullptr);
    static std::unique_ptr<NamedEvent> Open(const std::string& name, ResetMode mode, std::string& error);
    static bool Remove(const std::string& name);

    ~NamedEvent();  // unmaps; never removes the name
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Takes the signal in one atomic exchange: true when it was set (it is now reset), whatever
    // the reset mode. Two callers racing never both get true from one Set.
    bool TryTake();
    // Waits until set or until the time-out passes (negative: for ever); false on time-out. An
    // auto-reset event is consumed by the wait that returns true; a manual-reset one stays set.
    bool Wait(std::chrono::milliseconds timeout);

    ResetMode Mode() const noexcept { return m_mode; }
    const std::string& Name() const noexcept;

private:
    NamedEvent(std::unique_ptr<SharedMemory> memory, ResetMode mode);
    std::uint32_t* Flag() const noexcept;

    std::unique_ptr<SharedMemory> m_memory;
    ResetMode m_mode;
};

}  // namespace platform

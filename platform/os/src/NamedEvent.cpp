/*
 * Implements an event shared between processes as one 32-bit flag in named shared memory, with a
 * futex for sleeping. Create and Open map the word; Set raises it and wakes sleepers, and Wait
 * sleeps while it is 0. In Auto mode a successful wait also clears the flag, so one signal
 * releases one waiter; otherwise it stays up until Reset. The mode is kept in each object and not
 * in the shared word, so the processes using a name must pass the same one.
 */
#include "PlatformOs/NamedEvent.h"

#include "PlatformOs/SharedMemory.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

// One flag word; the object is page-sized in the mapping but only this much is promised.
constexpr std::size_t kEventSize = sizeof(std::uint32_t);
// A fallback lock would live in each process's own memory and would not exclude the other process.
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free, "the event flag must be lock-free across processes");

// Shared (not FUTEX_PRIVATE) operations: the waiter and the setter are in different processes.
long FutexWait(std::uint32_t* word, std::uint32_t expected, const timespec* relative)
{
    // The kernel compares the word with expected before sleeping. A mismatch, a signal and a
    // timeout all return early, so the result is not used and Wait looks at the flag again.
    return ::syscall(SYS_futex, word, FUTEX_WAIT, expected, relative, nullptr, 0);
}
void FutexWake(std::uint32_t* word, int count)
{
    ::syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0);
}

}  // namespace

NamedEvent::NamedEvent(std::unique_ptr<SharedMemory> memory, ResetMode mode) : m_memory(std::move(memory)), m_mode(mode) {}

// Drops the mapping only; the name and its flag stay for other processes until Remove.
NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::Create(const std::string& name, ResetMode mode, bool initiallySet,
                                               std::string& error, bool* existed)
{
    if (mode == ResetMode::Invalid) {
        error = "event \"" + name + "\": no reset mode";
        return nullptr;
    }
    auto memory = SharedMemory::Create(name, kEventSize, error);
    if (!memory)
        return nullptr;
    // Created and Remade objects are freshly sized and therefore zero-filled, so both count as new
    // with the flag down.
    const bool isNew = memory->GetOrigin() != SharedMemory::Origin::TookOver;
    // Written on success only; after a failure the caller's variable keeps its old value.
    if (existed)
        *existed = !isNew;
    std::unique_ptr<NamedEvent> event(new NamedEvent(std::move(memory), mode));
    // An event taken over keeps the flag it had, so a pending signal survives and initiallySet has
    // no effect.
    if (isNew && initiallySet)
        event->Set();
    return event;
}

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name, ResetMode mode, std::string& error)
{
    if (mode == ResetMode::Invalid) {
        error = "event \"" + name + "\": no reset mode";
        return nullptr;
    }
    auto memory = SharedMemory::Open(name, kEventSize, error);
    if (!memory)
        return nullptr;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(memory), mode));
}

bool NamedEvent::Remove(const std::string& name) { return SharedMemory::Remove(name); }

const std::string& NamedEvent::Name() const noexcept { return m_memory->Name(); }

std::uint32_t* NamedEvent::Flag() const noexcept { return static_cast<std::uint32_t*>(m_memory->Data()); }

void NamedEvent::Set()
{
    std::atomic_ref<std::uint32_t> flag(*Flag());
    // Only the setter that turns 0 into 1 wakes anyone: a second Set is the same signal.
    if (flag.exchange(1, std::memory_order_acq_rel) == 0)
        FutexWake(Flag(), m_mode == ResetMode::Auto ? 1 : INT_MAX);
}

// No wake is needed: sleepers wait for a nonzero flag, and this only makes it 0.
void NamedEvent::Reset() { std::atomic_ref<std::uint32_t>(*Flag()).store(0, std::memory_order_release); }

bool NamedEvent::IsSet() const { return std::atomic_ref<std::uint32_t>(*Flag()).load(std::memory_order_acquire) != 0; }

// Reading and clearing are one atomic step, so of two waiters racing for one signal just one gets
// true.
bool NamedEvent::TryTake() { return std::atomic_ref<std::uint32_t>(*Flag()).exchange(0, std::memory_order_acq_rel) != 0; }

bool NamedEvent::Wait(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    // The deadline is fixed once, so early wake-ups do not lengthen the total wait.
    const auto deadline = Clock::now() + (forever ? Clock::duration::zero() : Clock::duration(timeout));
    std::atomic_ref<std::uint32_t> flag(*Flag());
    for (;;) {
        // The flag is tested before the time, so a timeout of 0 still reports an event that is
        // already set.
        if (m_mode == ResetMode::Auto ? TryTake() : flag.load(std::memory_order_acquire) != 0)
            return true;
        timespec relative{};
        const timespec* limit = nullptr;
        if (!forever) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // FUTEX_WAIT takes a relative time, so the rest is recomputed each round: 1500 ms left
            // becomes 1 s and 500,000,000 ns.
            relative.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            relative.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            limit = &relative;
        }
        // Sleeps only while the flag is still 0; a Set in between makes this return at once.
        FutexWait(Flag(), 0, limit);
    }
}

}  // namespace platform

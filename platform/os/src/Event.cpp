#include "PlatformOs/Event.h"

#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

// One lock and condition for all events of the process. Waiting on several events then needs no
// registration lists, and an auto-reset event is consumed atomically with the wake-up decision.
// The process holds a few dozen events, so the shared wake-ups cost nothing that matters.
std::mutex& SharedMutex()
{
    static std::mutex m;
    return m;
}
std::condition_variable& SharedCondition()
{
    static std::condition_variable cv;
    return cv;
}

template <typename Pred>
bool WaitShared(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, Pred pred)
{
    if (timeout.count() < 0) {
        SharedCondition().wait(lock, pred);
        return true;
    }
    return SharedCondition().wait_for(lock, timeout, pred);
}

}  // namespace

Event::Event(ResetMode mode, bool initiallySet) : m_mode(mode == ResetMode::Invalid ? ResetMode::Auto : mode), m_set(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    {
        std::lock_guard lock(SharedMutex());
        m_set = true;
    }
    SharedCondition().notify_all();
}

void Event::Reset()
{
    std::lock_guard lock(SharedMutex());
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(SharedMutex());
    return m_set;
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(SharedMutex());
    if (!WaitShared(lock, timeout, [this] { return m_set; }))
        return false;
    if (m_mode == ResetMode::Auto)
        m_set = false;
    return true;
}

std::optional<std::size_t> Event::WaitAny(std::span<Event* const> events, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(SharedMutex());
    std::optional<std::size_t> winner;
    const auto pick = [&] {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] && events[i]->m_set) {
                winner = i;
                return true;
            }
        }
        return false;
    };
    if (!WaitShared(lock, timeout, pick))
        return std::nullopt;
    Event* e = events[*winner];
    if (e->m_mode == ResetMode::Auto)
        e->m_set = false;
    return winner;
}

}  // namespace platform

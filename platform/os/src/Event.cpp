#include "PlatformOs/Event.h"

#include <condition_variable>
#include <limits>
#include <memory>

namespace platform {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

thread_local std::uint64_t t_wakeups = 0;

// One blocked thread (in Wait or WaitAny). A Set hands its signal over by writing `claimed` under
// `lock`: once claimed, no other event can release the same waiter, so an auto-reset signal handed
// over is never lost or given twice. Lock order: an event's lock, then a waiter's; a thread never
// holds two event locks.
struct Waiter {
    std::mutex lock;
    std::condition_variable wake;
    std::size_t claimed = kNone;  // guarded by lock: index of the event that released this waiter
};

// Tries to give `index` to the waiter; false when another event already released it.
bool Claim(Waiter& w, std::size_t index)
{
    std::lock_guard lock(w.lock);
    if (w.claimed != kNone)
        return false;
    w.claimed = index;
    return true;
}

}  // namespace

struct Event::WaitNode {
    Waiter* waiter = nullptr;
    std::size_t index = 0;  // the event's position in the waiter's list
    WaitNode* prev = nullptr;
    WaitNode* next = nullptr;
};

namespace {

// Blocks until a Set claims the waiter or the deadline passes (nullopt: for ever). Returns
// nothing: the caller reads `claimed` after leaving every list, since a Set may still claim the
// waiter between the time-out and that moment, and that signal must not be lost.
void Block(Waiter& w, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock lock(w.lock);
    while (w.claimed == kNone) {
        if (deadline) {
            if (w.wake.wait_until(lock, *deadline) == std::cv_status::timeout && w.claimed == kNone)
                return;
        } else {
            w.wake.wait(lock);
        }
        ++t_wakeups;
    }
}

std::optional<std::chrono::steady_clock::time_point> DeadlineOf(std::chrono::milliseconds timeout)
{
    if (timeout.count() < 0)
        return std::nullopt;
    return std::chrono::steady_clock::now() + timeout;
}

}  // namespace

Event::Event(ResetMode mode, bool initiallySet) : m_mode(mode == ResetMode::Invalid ? ResetMode::Auto : mode), m_set(initiallySet) {}

Event::~Event() = default;

std::uint64_t Event::WakeupsOnThisThread() noexcept
{
    return t_wakeups;
}

void Event::Link(WaitNode* node)
{
    node->prev = m_tail;
    node->next = nullptr;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
}

void Event::Unlink(WaitNode* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    node->prev = node->next = nullptr;
}

void Event::Set()
{
    std::lock_guard lock(m_lock);
    if (m_mode == ResetMode::Auto) {
        if (m_set)
            return;
        // Hand the signal to the oldest waiter not yet released by another event; it is then
        // consumed, exactly as if that waiter had found it set.
        for (WaitNode* n = m_head; n; n = n->next) {
            if (Claim(*n->waiter, n->index)) {
                // Notified under the event lock: the waiter leaves this list only under it, so
                // it is still alive here.
                n->waiter->wake.notify_one();
                return;
            }
        }
        m_set = true;
        return;
    }
    m_set = true;
    for (WaitNode* n = m_head; n; n = n->next) {
        if (Claim(*n->waiter, n->index))
            n->waiter->wake.notify_one();
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_lock);
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_lock);
    return m_set;
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    Waiter w;
    WaitNode node;
    node.waiter = &w;
    {
        std::lock_guard lock(m_lock);
        if (m_set) {
            if (m_mode == ResetMode::Auto)
                m_set = false;
            return true;
        }
        if (timeout.count() == 0)
            return false;
        Link(&node);
    }
    Block(w, DeadlineOf(timeout));
    {
        std::lock_guard lock(m_lock);
        Unlink(&node);
    }
    // No Set can reach the waiter any more; a claim made after the time-out still counts.
    std::lock_guard lock(w.lock);
    return w.claimed != kNone;
}

std::optional<std::size_t> Event::WaitAny(std::span<Event* const> events, std::chrono::milliseconds timeout)
{
    // Already signalled: the lowest index wins, without registering anywhere.
    for (std::size_t i = 0; i < events.size(); ++i) {
        Event* e = events[i];
        if (!e)
            continue;
        std::lock_guard lock(e->m_lock);
        if (e->m_set) {
            if (e->m_mode == ResetMode::Auto)
                e->m_set = false;
            return i;
        }
    }
    if (timeout.count() == 0)
        return std::nullopt;

    constexpr std::size_t kInline = 8;
    WaitNode inlineNodes[kInline];
    std::unique_ptr<WaitNode[]> heapNodes;
    WaitNode* nodes = inlineNodes;
    if (events.size() > kInline) {
        heapNodes = std::make_unique<WaitNode[]>(events.size());
        nodes = heapNodes.get();
    }

    Waiter w;
    // Register on each event in index order, re-checking each under its own lock: a Set either
    // comes before (and is seen here) or after (and finds the node). A Set on an event registered
    // earlier may release the waiter meanwhile; then registering stops.
    std::size_t linked = 0;
    for (; linked < events.size(); ++linked) {
        Event* e = events[linked];
        WaitNode& n = nodes[linked];
        n.waiter = &w;
        n.index = linked;
        if (!e)
            continue;
        std::lock_guard lock(e->m_lock);
        if (e->m_set && Claim(w, linked)) {
            if (e->m_mode == ResetMode::Auto)
                e->m_set = false;
            break;  // this one is not linked
        }
        {
            std::lock_guard wl(w.lock);
            if (w.claimed != kNone)
                break;
        }
        e->Link(&n);
    }

    Block(w, DeadlineOf(timeout));

    for (std::size_t i = 0; i < linked; ++i) {
        Event* e = events[i];
        if (!e)
            continue;
        std::lock_guard lock(e->m_lock);
        e->Unlink(&nodes[i]);
    }
    std::lock_guard lock(w.lock);
    if (w.claimed == kNone)
        return std::nullopt;
    return w.claimed;
}

}  // namespace platform

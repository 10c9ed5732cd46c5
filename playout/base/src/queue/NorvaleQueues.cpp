/*
 * Holds the queues and link events that modules of this process share, with the functions that set
 * up, fill and empty them. Each queue is a function-local static, built on first use, so a caller
 * cannot meet one that is not yet constructed. Init drops old events and queued messages before it
 * makes new events; Uninit does only the dropping. PostMsg checks a payload, wraps it in a message
 * obtained from the target queue and pushes it there.
 */
#include "Corestead/queue/NorvaleQueues.h"

#include "PlatformOs/Event.h"

#include <atomic>
#include <cstdint>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <array>
#include <memory>
#include <mutex>

namespace playout {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.link"));
}

struct LinkEvents {
    std::mutex lock;
    std::array<std::unique_ptr<platform::Event>, 4> events;  // guarded by lock
};

LinkEvents& Events()
{
    static LinkEvents events;
    return events;
}

}  // namespace

CNorvaleQueue& ReceivedQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& OutgoingQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& ConsultInQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& ConsultOutQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& ImpulseInQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& ImpulseOutQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& DataInQueue()
{
    static CNorvaleQueue queue;
    return queue;
}
CNorvaleQueue& DataOutQueue()
{
    static CNorvaleQueue queue;
    return queue;
}

// LinkEvents keeps ownership, so the pointer is good only until Init or Uninit resets the events.
// The result is null before Init, after Uninit and for an id outside the array.
platform::Event* GetLinkEvent(LinkEventId id)
{
    const auto i = static_cast<std::size_t>(id);
    auto& e = Events();
    std::lock_guard lock(e.lock);
    return i < e.events.size() ? e.events[i].get() : nullptr;
}

bool PostMsg(CNorvaleQueue& queue, int type, const void* payload, int length)
{
    if (length < 0 || length > kNorvaleMaxQueuedPayload || (length > 0 && payload == nullptr)) {
        LOG4CPLUS_WARN(Logger(), "message of type " << type << " with " << length << " payload bytes not queued");
        return false;
    }
    CNorvaleMsg* msg = queue.NewMsg();
    if (msg == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "no memory for a message of type " << type);
        return false;
    }
    // The result needs no check: the test at the top has already refused each input for which Set
    // returns false.
    msg->Set(type, payload, length);
    if (!queue.push_back(msg)) {
        queue.Discard(msg);
        // A full queue means a flooding peer or a stalled reader: say so once in a while, not per
        // message.
        static std::atomic<std::uint64_t> dropped{0};
        // The counter is static and so shared by all queues: drops 1, 1000, 2000 and so on are
        // logged, whichever queue refused them.
        if (const std::uint64_t n = ++dropped; n == 1 || n % 1000 == 0)
            LOG4CPLUS_WARN(Logger(), "a queue holds its limit of " << queue.limit() << " messages; message of type "
                                                                   << type << " dropped (" << n << " so far)");
        return false;
    }
    return true;
}

}  // namespace playout

bool Init_globals_for_modules_communication()
{
    // Must come before the lock below, because Uninit takes the same mutex and std::mutex cannot
    // be locked twice by one thread.
    Uninit_globals_for_modules_communication();
    auto& e = playout::Events();
    std::lock_guard lock(e.lock);
    try {
        for (auto& event : e.events)
            event = std::make_unique<platform::Event>(platform::ResetMode::Auto, false);
    } catch (const std::exception& ex) {
        LOG4CPLUS_ERROR(playout::Logger(), "link events cannot be created: " << ex.what());
        // Creation can fail part way; resetting the whole array means that either all four events
        // exist or none does.
        for (auto& event : e.events)
            event.reset();
        return false;
    }
    return true;
}

void Uninit_globals_for_modules_communication()
{
    {
        auto& e = playout::Events();
        std::lock_guard lock(e.lock);
        for (auto& event : e.events)
            event.reset();
    }
    for (CNorvaleQueue* queue : {&playout::ReceivedQueue(), &playout::OutgoingQueue(), &playout::ConsultInQueue(),
                                 &playout::ConsultOutQueue(), &playout::ImpulseInQueue(), &playout::ImpulseOutQueue(),
                                 &playout::DataInQueue(), &playout::DataOutQueue()})
        queue->clear();
}

bool PostReceivedMsg(int type, const void* payload, int length)
{
    return playout::PostMsg(playout::ReceivedQueue(), type, payload, length);
}

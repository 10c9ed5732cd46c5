#pragma once
// Moves link messages between the queues: received messages into the input queue for their type
// (heartbeat, negotiation, data; any other type is dropped), and the three output queues into the
// outgoing queue that the router empties. Each step drains its whole queue.
//
// With LinkDrive::OwnThreads four threads run the steps, each as soon as its queue holds messages
// (asleep while it is empty); with LinkDrive::Manual the caller runs them. Steps may run on any
// thread, one caller per step at a time.
#include "Corestead/link/NorvaleLinkSettings.h"
#include "Corestead/queue/NorvaleQueueSet.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CNorvaleDispatcher {
public:
    explicit CNorvaleDispatcher(playout::NorvaleQueueSet queues = playout::ProcessQueueSet(),
                                playout::LinkDrive drive = playout::LinkDrive::OwnThreads,
                                const playout::NorvaleLinkTiming& timing = {});
    // Stops and joins the threads.
    ~CNorvaleDispatcher();
    CNorvaleDispatcher(const CNorvaleDispatcher&) = delete;
    CNorvaleDispatcher& operator=(const CNorvaleDispatcher&) = delete;

    void SortReceived();    // received -> impulse in (0, 10000), consult in (25-29), data in (3-24, 30)
    void MoveConsultOut();  // consult out -> outgoing
    void MoveImpulseOut();  // impulse out -> outgoing
    void MoveDataOut();     // data out -> outgoing

    // Received messages of a type nobody handles.
    std::uint64_t GetDroppedCount() const noexcept { return m_dropped.load(); }

private:
    struct Threads;
    const playout::NorvaleQueueSet m_queues;
    std::atomic<std::uint64_t> m_dropped{0};
    std::unique_ptr<Threads> m_threads;  // last: stopped first
};

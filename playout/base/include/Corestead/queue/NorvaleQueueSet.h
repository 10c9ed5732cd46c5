#pragma once
// The eight queues one link node works on. The product uses the process-wide queues of
// NorvaleQueues.h; tests give each node of a pair its own set, so two nodes can share one process.
#include "Corestead/queue/NorvaleQueues.h"

namespace playout {

struct NorvaleQueueSet {
    CNorvaleQueue* received = nullptr;
    CNorvaleQueue* outgoing = nullptr;
    CNorvaleQueue* consultIn = nullptr;
    CNorvaleQueue* consultOut = nullptr;
    CNorvaleQueue* impulseIn = nullptr;
    CNorvaleQueue* impulseOut = nullptr;
    CNorvaleQueue* dataIn = nullptr;
    CNorvaleQueue* dataOut = nullptr;
};

// The process-wide queues.
NorvaleQueueSet ProcessQueueSet();

// Eight queues owned together, for a node that does not use the process-wide ones.
class OwnedQueueSet {
public:
    OwnedQueueSet() = default;
    OwnedQueueSet(const OwnedQueueSet&) = delete;
    OwnedQueueSet& operator=(const OwnedQueueSet&) = delete;
    NorvaleQueueSet Set()
    {
        return {&m_received, &m_outgoing, &m_consultIn, &m_consultOut,
                &m_impulseIn, &m_impulseOut, &m_dataIn, &m_dataOut};
    }

private:
    CNorvaleQueue m_received, m_outgoing, m_consultIn, m_consultOut, m_impulseIn, m_impulseOut, m_dataIn, m_dataOut;
};

}  // namespace playout

/*
 * Sorts received link messages into three input queues by type number and gathers the messages of
 * three output queues into the one outgoing queue. With LinkDrive::OwnThreads each of the four
 * steps gets its own worker, provided its source queue exists; with another drive no thread is
 * made and the steps run only when a caller invokes them.
 */
#include "Corestead/link/CNorvaleDispatcher.h"

#include "LinkLog.h"
#include "PeriodicWorker.h"

namespace {

// A null result means either that no range covers the type or that the matching queue was not
// supplied; SortReceived drops the message in both cases.
CNorvaleQueue* InputQueueFor(const playout::NorvaleQueueSet& q, int type)
{
    if (type == IMPULSE_MSG_PING || type == IMPULSE_MSG_ECHO)
        return q.impulseIn;
    if (type >= CONSULT_MSG_LIFE && type <= CONSULT_MSG_RESET_LIFE)
        return q.consultIn;
    if ((type >= SYNC_OP_CLEAR_LIST && type <= SYNC_OP_PEER_SHUTDOWN) || type == SYNC_OP_BASE_DATE)
        return q.dataIn;
    return nullptr;
}

// Checks both ends before the first pop, so messages stay in the source queue when there is
// nowhere to put them.
void MoveAll(CNorvaleQueue* from, CNorvaleQueue* to)
{
    if (from == nullptr || to == nullptr)
        return;
    CNorvaleMsg msg;
    while (from->pop_front(msg))
        playout::PostMsg(*to, msg.m_nType, msg.m_data.data(), msg.m_nLength);
}

}  // namespace

// Each thread sleeps until its queue holds messages: a link that is down or quiet wakes nobody.
struct CNorvaleDispatcher::Threads {
    playout::link::QueueWorker sort, consultOut, impulseOut, dataOut;
};

CNorvaleDispatcher::CNorvaleDispatcher(playout::NorvaleQueueSet queues, playout::LinkDrive drive,
                                       const playout::NorvaleLinkTiming& timing)
    : m_queues(queues)
{
    if (drive != playout::LinkDrive::OwnThreads)
        return;
    m_threads = std::make_unique<Threads>();
    const auto start = [&](playout::link::QueueWorker& worker, const char* name, CNorvaleQueue* queue,
                           std::function<void()> step) {
        // A queue that was not supplied gets no worker, so its step never runs on a thread.
        if (queue != nullptr)
            worker.Start(name, *queue, std::move(step), timing.dispatchPeriod);
    };
    start(m_threads->sort, "dispatcher received", m_queues.received, [this] { SortReceived(); });
    start(m_threads->consultOut, "dispatcher consult", m_queues.consultOut, [this] { MoveConsultOut(); });
    start(m_threads->impulseOut, "dispatcher impulse", m_queues.impulseOut, [this] { MoveImpulseOut(); });
    start(m_threads->dataOut, "dispatcher data", m_queues.dataOut, [this] { MoveDataOut(); });
}

CNorvaleDispatcher::~CNorvaleDispatcher()
{
    // The workers go first, because their steps reach m_queues and m_dropped through this.
    m_threads.reset();
}

void CNorvaleDispatcher::SortReceived()
{
    if (m_queues.received == nullptr)
        return;
    CNorvaleMsg msg;
    while (m_queues.received->pop_front(msg)) {
        CNorvaleQueue* target = InputQueueFor(m_queues, msg.m_nType);
        if (target == nullptr) {
            ++m_dropped;
            LOG4CPLUS_DEBUG(playout::link::Debug(), "received link message of unknown type " << msg.m_nType << " dropped");
            continue;
        }
        playout::PostMsg(*target, msg.m_nType, msg.m_data.data(), msg.m_nLength);
    }
}

void CNorvaleDispatcher::MoveConsultOut()
{
    MoveAll(m_queues.consultOut, m_queues.outgoing);
}

void CNorvaleDispatcher::MoveImpulseOut()
{
    MoveAll(m_queues.impulseOut, m_queues.outgoing);
}

void CNorvaleDispatcher::MoveDataOut()
{
    MoveAll(m_queues.dataOut, m_queues.outgoing);
}

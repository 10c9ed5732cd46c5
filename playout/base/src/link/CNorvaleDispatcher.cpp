#include "Corestead/link/CNorvaleDispatcher.h"

#include "LinkLog.h"
#include "PeriodicWorker.h"

namespace {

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

void MoveAll(CNorvaleQueue* from, CNorvaleQueue* to)
{
    if (from == nullptr || to == nullptr)
        return;
    CNorvaleMsg msg;
    while (from->pop_front(msg))
        playout::PostMsg(*to, msg.m_nType, msg.m_data.data(), msg.m_nLength);
}

}  // namespace

struct CNorvaleDispatcher::Threads {
    playout::link::PeriodicWorker sort, consultOut, impulseOut, dataOut;
};

CNorvaleDispatcher::CNorvaleDispatcher(playout::NorvaleQueueSet queues, playout::LinkDrive drive,
                                       const playout::NorvaleLinkTiming& timing)
    : m_queues(queues)
{
    if (drive != playout::LinkDrive::OwnThreads)
        return;
    m_threads = std::make_unique<Threads>();
    m_threads->sort.Start("dispatcher received", timing.dispatchPeriod, [this] { SortReceived(); return true; });
    m_threads->consultOut.Start("dispatcher consult", timing.consultOutPeriod, [this] { MoveConsultOut(); return true; });
    m_threads->impulseOut.Start("dispatcher impulse", timing.dispatchPeriod, [this] { MoveImpulseOut(); return true; });
    m_threads->dataOut.Start("dispatcher data", timing.dispatchPeriod, [this] { MoveDataOut(); return true; });
}

CNorvaleDispatcher::~CNorvaleDispatcher()
{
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

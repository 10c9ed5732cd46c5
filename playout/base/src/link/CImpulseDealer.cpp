/*
 * Keeps a heartbeat with the partner while a connection exists and reports through the state
 * records whether the link is alive or timed out. A connection value of 1 clears the queues and
 * starts the beat; after that PingTick sends numbered pings and judges the silence, while
 * ReceiveTick notes the partner's messages and echoes its pings. With LinkDrive::OwnThreads a
 * watcher waits on the connection record and two periodic workers run the ticks; with another
 * drive no thread is made and the beat moves only when the methods are called.
 */
#include "Corestead/link/CImpulseDealer.h"

#include "Corestead/queue/LinkState.h"
#include "LinkLog.h"
#include "PeriodicWorker.h"

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

namespace {
std::array<std::uint8_t, 4> Int32Bytes(std::int32_t v)
{
    // Least significant byte first, whatever the machine's own order: 258 becomes 2, 1, 0, 0.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

void Publish(LinkState* state, int value)
{
    if (state != nullptr)
        state->Publish(value);
}
}  // namespace

// Made only for LinkDrive::OwnThreads, so a null m_threads means the ticks are driven from
// outside. The flag is atomic because the destructor clears it while the watcher reads it.
struct CImpulseDealer::Threads {
    std::atomic<bool> watchRun{true};
    playout::link::PeriodicWorker pinger;
    playout::link::PeriodicWorker receiver;
    std::jthread watcher;
};

CImpulseDealer::CImpulseDealer(LinkState* connectionState, LinkState* timeoutState, LinkState* linkAliveState,
                               const platform::ISteadyClock& clock, playout::NorvaleQueueSet queues,
                               playout::LinkDrive drive, const playout::NorvaleLinkTiming& timing)
    : m_connectionState(connectionState),
      m_timeoutState(timeoutState),
      m_linkAliveState(linkAliveState),
      m_clock(clock),
      m_queues(queues),
      m_drive(drive),
      m_timing(timing)
{
    if (m_drive != playout::LinkDrive::OwnThreads)
        return;
    m_threads = std::make_unique<Threads>();
    if (m_connectionState == nullptr || m_connectionState->event == nullptr) {
        LOG4CPLUS_ERROR(playout::link::Log(), "no connection record: the heartbeat never starts");
        return;
    }
    m_threads->watcher = std::jthread([this] {
        while (m_threads->watchRun) {
            m_connectionState->event->Wait();
            // Checked again after the wait, because the destructor sets the event just to wake
            // this thread, not to report a connection change.
            if (!m_threads->watchRun)
                break;
            const int connected = m_connectionState->Read();
            LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - ImpulseDealer - bConnected : " << connected);
            // An exception that left the thread function would end the whole process; here it
            // costs one state change and the watcher waits for the next.
            try {
                OnConnectionState(connected);
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(playout::link::Log(), "heartbeat not changed: " << e.what());
            }
        }
    });
}

CImpulseDealer::~CImpulseDealer()
{
    // The watcher first, so that it cannot start the heartbeat again behind Stop.
    if (m_threads && m_threads->watcher.joinable()) {
        // The flag is cleared before the event is set; the other way round the watcher could wake,
        // still see true and wait again, and the join would hang.
        m_threads->watchRun = false;
        m_connectionState->event->Set();
        m_threads->watcher.join();
    }
    Stop();
}

void CImpulseDealer::OnConnectionState(int connected)
{
    // Only 1 means connected. Any other value stops the beat and marks the link dead.
    if (connected == 1) {
        SetConsultResult(0);
        return;
    }
    Stop();
    Publish(m_linkAliveState, 0);
}

// Starts the heartbeat afresh; the argument is not used. A running beat is stopped first, so that
// the queues and counters are reset before new workers start.
void CImpulseDealer::SetConsultResult(int)
{
    Stop();
    // Messages of an earlier connection say nothing about this one.
    if (m_queues.impulseIn != nullptr)
        m_queues.impulseIn->clear();
    if (m_queues.impulseOut != nullptr)
        m_queues.impulseOut->clear();
    // Silence is counted from this moment, which gives the partner the full time-out to send its
    // first message.
    m_lastHeardMs = m_clock.Now().count();
    m_pingCounter = 0;
    m_timedOut = false;
    m_beating = true;
    Publish(m_timeoutState, 0);
    Publish(m_linkAliveState, 1);
    LOG4CPLUS_INFO(playout::link::Log(), "heartbeat started");
    if (m_threads) {
        m_threads->pinger.Start("pinger", m_timing.pingPeriod, [this] { return PingTick(); });
        m_threads->receiver.Start("heartbeat receiver", m_timing.receivePeriod, [this] {
            ReceiveTick();
            return true;
        });
    }
}

// Leaves the state records as they are; a caller that wants the link shown as dead must publish
// that itself, as OnConnectionState does.
void CImpulseDealer::Stop()
{
    StopThreads();
    m_beating = false;
    m_timedOut = true;
}

void CImpulseDealer::StopThreads()
{
    if (!m_threads)
        return;
    m_threads->receiver.Stop();
    m_threads->pinger.Stop();
}

// Sends one ping, then checks how long the partner has been silent. Returns false once there is no
// beat to continue, either stopped earlier or declared dead in this call.
bool CImpulseDealer::PingTick()
{
    if (!m_beating)
        return false;
    const std::int32_t counter = ++m_pingCounter;
    const auto bytes = Int32Bytes(counter);
    if (m_queues.impulseOut != nullptr)
        playout::PostMsg(*m_queues.impulseOut, IMPULSE_MSG_PING, bytes.data(), static_cast<int>(bytes.size()));
    const std::int64_t silence = m_clock.Now().count() - m_lastHeardMs.load();
    // A silence equal to the time-out still passes: with a limit of 3000 ms, 3000 is alive and
    // 3001 is dead.
    if (silence <= m_timing.heartbeatTimeout.count())
        return true;
    LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - ImpulseDealer - Timeout");
    LOG4CPLUS_WARN(playout::link::Log(), "no ping or echo from the partner for " << silence << " ms: link declared dead");
    m_beating = false;
    m_timedOut = true;
    ++m_heartbeatTimeouts;
    // Dead before timed out: whoever wakes on the time-out must already see the link as dead.
    Publish(m_linkAliveState, 0);
    Publish(m_timeoutState, 1);
    return false;
}

void CImpulseDealer::ReceiveTick()
{
    if (m_queues.impulseIn == nullptr)
        return;
    CNorvaleMsg msg;
    // Empties the queue in one tick, so that a backlog can't delay the newest sign of life.
    while (m_queues.impulseIn->pop_front(msg)) {
        if ((msg.m_nType != IMPULSE_MSG_PING && msg.m_nType != IMPULSE_MSG_ECHO) || msg.m_nLength < 4) {
            LOG4CPLUS_DEBUG(playout::link::Debug(), "heartbeat message of type " << msg.m_nType << " with "
                                                                                << msg.m_nLength << " bytes ignored");
            continue;
        }
        // Pings and echoes both prove the partner alive, but only a ping is answered; answering
        // echoes too would keep messages bouncing between the machines without end. The echo
        // returns the first four bytes of the ping, its counter, unchanged.
        m_lastHeardMs = m_clock.Now().count();
        if (msg.m_nType == IMPULSE_MSG_PING && m_queues.impulseOut != nullptr)
            playout::PostMsg(*m_queues.impulseOut, IMPULSE_MSG_ECHO, msg.m_data.data(), 4);
    }
}

/*
 * Agrees with the partner which machine is host and which is backup each time the link comes
 * alive. ConsultPass compares the link record with the previous pass, resets everything on a
 * change, and then lets RunStep advance a state machine by at most one state. The machines
 * exchange their lives, then the results they drew from them, then a confirmation, and only after
 * that is the role published in the consult result record. The pass holds m_stateLock throughout,
 * so the getters see whole steps. It is run by an own worker or by calls from outside, depending
 * on the drive.
 */
#include "Corestead/link/CNorvaleConsulter.h"

#include "Corestead/queue/LinkState.h"
#include "LinkLog.h"
#include "PeriodicWorker.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Reads four bytes, least significant first: 2, 1, 0, 0 gives 258. The caller must have checked
// the message length.
std::int32_t ReadInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

std::uint64_t ReadUInt64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    // Runs from the last byte down, so that p[0] ends up lowest, matching the order UInt64Bytes
    // writes.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::array<std::uint8_t, 8> UInt64Bytes(std::uint64_t v)
{
    std::array<std::uint8_t, 8> bytes{};
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
    return bytes;
}

// Gives null for the idle and steady states, so RunStep does not write a trace line on every pass
// while nothing is being consulted.
const char* StateLine(int state)
{
    switch (state) {
    case CONSULT_STATUS_WAIT_FOR_LIFE:
        return "Airvane - NorvaleConsulter - CONSULT_STATUS_WAIT_FOR_LIFE-----!!!!!";
    case CONSULT_STATUS_WAIT_FOR_RESULT:
        return "Airvane - NorvaleConsulter - CONSULT_STATUS_WAIT_FOR_RESULT-----!!!!!";
    case CONSULT_STATUS_CONFIRM:
        return "Airvane - NorvaleConsulter - CONSULT_STATUS_CONFIRM-----!!!!!";
    case CONSULT_STATUS_COMPLETE:
        return "Airvane - NorvaleConsulter - CONSULT_STATUS_COMPLETE-----!!!!!";
    default:
        return nullptr;
    }
}

// True only for one host and one backup. Equal roles, or values that are neither, fail and lead to
// a new round.
bool Complementary(int own, int peer)
{
    return (own == CONSULT_RESULT_HOST && peer == CONSULT_RESULT_BACKUP) ||
           (own == CONSULT_RESULT_BACKUP && peer == CONSULT_RESULT_HOST);
}

}  // namespace

struct CNorvaleConsulter::Thread {
    playout::link::PeriodicWorker worker;
};

CNorvaleConsulter::CNorvaleConsulter(LinkState* linkAliveState, LinkState* consultResultState,
                                     const platform::ISteadyClock& clock, playout::NorvaleQueueSet queues,
                                     playout::LinkDrive drive, const playout::NorvaleLinkTiming& timing)
    : m_linkAliveState(linkAliveState),
      m_consultResultState(consultResultState),
      m_clock(clock),
      m_queues(queues),
      m_lifeStartMs(clock.Now().count())
{
    // With another drive no worker exists and the owner has to call ConsultPass itself.
    if (drive != playout::LinkDrive::OwnThreads)
        return;
    m_thread = std::make_unique<Thread>();
    m_thread->worker.Start("consulter", timing.consultPeriod, [this] {
        ConsultPass();
        return true;
    });
}

CNorvaleConsulter::~CNorvaleConsulter()
{
    // The worker goes first, while the members its passes use still exist.
    m_thread.reset();
}

std::uint64_t CNorvaleConsulter::GetLife() const
{
    std::lock_guard lock(m_lifeLock);
    // Milliseconds since m_lifeStartMs. Clamped at 0, since a negative difference would turn into
    // a huge unsigned life and win the host role.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_clock.Now().count() - m_lifeStartMs));
}

int CNorvaleConsulter::GetState() const
{
    std::lock_guard lock(m_stateLock);
    return m_state;
}

int CNorvaleConsulter::GetOwnResult() const
{
    std::lock_guard lock(m_stateLock);
    return m_ownResult;
}

int CNorvaleConsulter::GetPeerResult() const
{
    std::lock_guard lock(m_stateLock);
    return m_peerResult;
}

bool CNorvaleConsulter::IsResetPending() const
{
    std::lock_guard lock(m_stateLock);
    return m_resetPending;
}

void CNorvaleConsulter::PublishResult(int value)
{
    if (m_consultResultState != nullptr)
        m_consultResultState->Publish(value);
}

void CNorvaleConsulter::TakeSnapshot()
{
    // The life is frozen for a whole round. If each message carried the current value, the partner
    // could compare with a different number than this side used, and the two results might not fit
    // together. Since GetLife takes m_lifeLock, the lock order is m_stateLock first, then
    // m_lifeLock.
    m_snapshot = GetLife();
}

// Begins a new round with a fresh snapshot; the caller holds m_stateLock. With resetPending the
// next steps also tell the partner to start over, which is needed when this side rejects a round
// the partner may consider valid. The published role is not touched here.
void CNorvaleConsulter::Restart(bool resetPending)
{
    m_resetPending = resetPending;
    TakeSnapshot();
    m_state = CONSULT_STATUS_WAIT_FOR_LIFE;
}

void CNorvaleConsulter::Send(int type, const void* payload, int length)
{
    // Without an outgoing queue the message is dropped silently.
    if (m_queues.consultOut != nullptr)
        playout::PostMsg(*m_queues.consultOut, type, payload, length);
}

void CNorvaleConsulter::SendSnapshot(int type)
{
    const auto bytes = UInt64Bytes(m_snapshot);
    Send(type, bytes.data(), static_cast<int>(bytes.size()));
}

void CNorvaleConsulter::SendResult(int type)
{
    // Same byte order as ReadInt32 expects on the other side.
    const auto u = static_cast<std::uint32_t>(m_ownResult);
    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    Send(type, bytes.data(), static_cast<int>(bytes.size()));
}

void CNorvaleConsulter::ConsultPass()
{
    // The state lock is a leaf: the pass takes the queue and record locks only one at a time
    // beside it, and calls out to nothing else.
    std::lock_guard lock(m_stateLock);
    // A missing record counts as not connected, and any value other than 0 as connected.
    const bool connected = m_linkAliveState != nullptr && m_linkAliveState->Read() != 0;
    if (connected && !m_previousConnected) {
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - NorvaleConsulter - Connected");
        LOG4CPLUS_INFO(playout::link::Log(), "link alive: consulting the roles with the partner");
        if (m_queues.consultIn != nullptr)
            m_queues.consultIn->clear();
        if (m_queues.consultOut != nullptr)
            m_queues.consultOut->clear();
        // The consulting value is published before the round starts, so readers don't go on with a
        // role from an earlier link.
        m_ownResult = CONSULT_RESULT_CONSULTING;
        PublishResult(CONSULT_RESULT_CONSULTING);
        Restart(false);
    } else if (!connected && m_previousConnected) {
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - NorvaleConsulter - Disonnected");
        LOG4CPLUS_WARN(playout::link::Log(), "link dead: this machine has no role until the partner is back");
        if (m_queues.consultIn != nullptr)
            m_queues.consultIn->clear();
        if (m_queues.consultOut != nullptr)
            m_queues.consultOut->clear();
        m_ownResult = CONSULT_RESULT_NONE;
        m_resetPending = false;
        PublishResult(CONSULT_RESULT_NONE);
        m_state = CONSULT_STATUS_IDLE;
    } else if (m_firstPass) {
        // Reached on a first pass without a link change; it gives the record a defined value
        // before any consulting has happened.
        PublishResult(CONSULT_RESULT_NONE);
        LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - NorvaleConsulter - first time initial");
        m_state = CONSULT_STATUS_IDLE;
    }
    m_firstPass = false;
    // Runs in the same pass that noticed the change, so the first life message goes out as soon as
    // the link is seen alive.
    RunStep();
    m_previousConnected = connected;
}

// Sends what the current state has to say, then reads until one message decides something.
// Messages that don't fit the state are discarded on the way, but those behind the deciding one
// stay queued: a result that follows the partner's life is read by the next pass, already in the
// state that wants it. Because each pass sends again, a lost or early message is made up for.
void CNorvaleConsulter::RunStep()
{
    if (const char* line = StateLine(m_state))
        LOG4CPLUS_TRACE(playout::link::Debug(), line);
    CNorvaleQueue* in = m_queues.consultIn;
    CNorvaleMsg msg;
    // Both lambdas work on the same msg: next fills it, malformed checks the length of what was
    // just filled in.
    const auto next = [&] { return in != nullptr && in->pop_front(msg); };
    const auto malformed = [&](int need) {
        if (msg.m_nLength >= need)
            return false;
        LOG4CPLUS_WARN(playout::link::Log(), "consult message of type " << msg.m_nType << " with " << msg.m_nLength
                                                                       << " bytes ignored; it needs " << need);
        return true;
    };

    switch (m_state) {
    case CONSULT_STATUS_WAIT_FOR_LIFE:
        // The reset goes before the life. The partner stops reading at the reset, restarts, and
        // finds the life still queued on its next pass.
        if (m_resetPending)
            SendSnapshot(CONSULT_MSG_RESET_LIFE);
        SendSnapshot(CONSULT_MSG_LIFE);
        while (next()) {
            if (msg.m_nType == CONSULT_MSG_RESET_LIFE) {
                Restart(false);
                return;
            }
            if (msg.m_nType != CONSULT_MSG_LIFE || malformed(8))
                continue;
            const std::uint64_t peerLife = ReadUInt64(msg.m_data.data());
            // The longer life becomes host: with 5000 here and 90000 there, this side takes backup
            // and the partner host. Equal lives make both sides backup, which the next state
            // rejects.
            m_ownResult = m_snapshot <= peerLife ? CONSULT_RESULT_BACKUP : CONSULT_RESULT_HOST;
            m_state = CONSULT_STATUS_WAIT_FOR_RESULT;
            return;
        }
        return;

    case CONSULT_STATUS_WAIT_FOR_RESULT:
        // The partner has sent a life, so the reset need not be repeated.
        m_resetPending = false;
        // The life is sent again because a partner still waiting for one can't move on without it.
        SendSnapshot(CONSULT_MSG_LIFE);
        SendResult(CONSULT_MSG_RESULT);
        while (next()) {
            if (msg.m_nType == CONSULT_MSG_RESET_LIFE) {
                Restart(false);
                return;
            }
            if (msg.m_nType != CONSULT_MSG_RESULT || malformed(4))
                continue;
            m_peerResult = ReadInt32(msg.m_data.data());
            if (Complementary(m_ownResult, m_peerResult))
                m_state = CONSULT_STATUS_CONFIRM;
            else
                Restart(true);  // equal results (equal lives) or nonsense: consult again
            return;
        }
        return;

    case CONSULT_STATUS_CONFIRM:
        m_resetPending = false;
        // The message type alone carries the role; the receiver does not read the payload here.
        SendResult(m_ownResult == CONSULT_RESULT_HOST ? CONSULT_MSG_HOST : CONSULT_MSG_BACKUP);
        while (next()) {
            if (msg.m_nType == CONSULT_MSG_RESET_LIFE) {
                // The partner already completed and asks for a switch: complete with what we have.
                TakeSnapshot();
                m_resetPending = false;
                m_state = CONSULT_STATUS_COMPLETE;
                return;
            }
            if (msg.m_nType != CONSULT_MSG_HOST && msg.m_nType != CONSULT_MSG_BACKUP)
                continue;
            const bool partnerIsBackup = msg.m_nType == CONSULT_MSG_BACKUP;
            const bool ownIsHost = m_ownResult == CONSULT_RESULT_HOST;
            // Roles fit when both flags are equal: host with a backup partner is true and true,
            // backup with a host partner is false and false. Two hosts give false and true, so the
            // round starts again.
            if (partnerIsBackup == ownIsHost)
                m_state = CONSULT_STATUS_COMPLETE;
            else
                Restart(true);
            return;
        }
        return;

    // Publishes once and moves on, so the record is not written again on every steady pass. No
    // message is read here; waiting ones are handled in the steady state.
    case CONSULT_STATUS_COMPLETE:
        if (m_ownResult == CONSULT_RESULT_HOST) {
            PublishResult(CONSULT_RESULT_HOST);
            LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - NorvaleConsulter - result host-----!!!!!");
            LOG4CPLUS_INFO(playout::link::Log(), "this machine is the master");
        } else {
            PublishResult(CONSULT_RESULT_BACKUP);
            LOG4CPLUS_DEBUG(playout::link::Debug(), "Airvane - NorvaleConsulter - result backup-----!!!!!");
            LOG4CPLUS_INFO(playout::link::Log(), "this machine is the backup");
        }
        m_state = CONSULT_STATUS_STEADY;
        return;

    case CONSULT_STATUS_STEADY:
        while (next()) {
            // Repeated lives, results and confirmations left over from the round are dropped; only
            // a reset matters now.
            if (msg.m_nType != CONSULT_MSG_RESET_LIFE)
                continue;
            // Eight zero bytes ask for a role switch. A reset with another life, or with fewer
            // than eight bytes, only leads to a new round.
            const bool zero = msg.m_nLength >= 8 &&
                              std::all_of(msg.m_data.begin(), msg.m_data.begin() + 8, [](std::uint8_t b) { return b == 0; });
            if (zero && m_ownResult == CONSULT_RESULT_HOST && m_peerResult == CONSULT_RESULT_BACKUP) {
                LOG4CPLUS_DEBUG(playout::link::Debug(),
                                "主备强制切换 - Airvane - NorvaleConsulter - 主机，收到备机消息，生命周期置0-----!!!!!");
                LOG4CPLUS_INFO(playout::link::Log(), "role switch: the master hands over, its life starts again");
                // The lock ends with this block, before Restart reaches GetLife, which takes the
                // same lock. The life must also be reset before Restart takes the snapshot: a host
                // at 90000 then starts near 0, loses to a backup at 60000, and the roles change
                // over.
                std::lock_guard lifeLock(m_lifeLock);
                m_lifeStartMs = m_clock.Now().count();
            } else if (zero && m_ownResult == CONSULT_RESULT_BACKUP && m_peerResult == CONSULT_RESULT_HOST) {
                // The backup returns the zero reset, and it is this answer that makes the host
                // reset its life in the branch above.
                const std::array<std::uint8_t, 8> zeros{};
                Send(CONSULT_MSG_RESET_LIFE, zeros.data(), static_cast<int>(zeros.size()));
                LOG4CPLUS_DEBUG(playout::link::Debug(),
                                "主备强制切换 - Airvane - NorvaleConsulter - 备机，发送生命周期置0消息-----!!!!!");
                LOG4CPLUS_INFO(playout::link::Log(), "role switch asked by the master: consulting again");
            }
            // Done for every reset, switch or not. The old role stays published until the new
            // round completes.
            Restart(false);
            return;
        }
        return;

    default:
        return;
    }
}

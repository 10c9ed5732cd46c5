/*
 * Counts the ticks without a packet and keeps the heartbeat types waiting to go out. OnTick
 * releases at most one of them per tick, while OnPacketReceived zeroes the count and queues a
 * reply; Start and Stop both clear the two.
 */
#include "endpoint/CImpulseSender.h"

#include "Wirelode/PacketFormat.h"

namespace wirelode {

void CImpulseSender::Start()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
    m_ticks = 0;
    m_running = true;
}

void CImpulseSender::Stop()
{
    std::lock_guard lock(m_lock);
    m_running = false;
    m_queue.clear();
    m_ticks = 0;
}

bool CImpulseSender::IsRunning() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

void CImpulseSender::SetLimit(int ticks)
{
    std::lock_guard lock(m_lock);
    m_limit = ticks;
}

int CImpulseSender::GetLimit() const
{
    std::lock_guard lock(m_lock);
    return m_limit;
}

int CImpulseSender::GetTickCount() const
{
    std::lock_guard lock(m_lock);
    return m_ticks;
}

void CImpulseSender::ResetTicks()
{
    std::lock_guard lock(m_lock);
    m_ticks = 0;
}

CImpulseSender::TickOutcome CImpulseSender::OnTick(int& typeToSend)
{
    std::lock_guard lock(m_lock);
    if (!m_running)
        return TickOutcome::Idle;
    // With a limit of 4, four silent ticks still send and the fifth expires (5 > 4). Expired comes
    // back once, since later ticks find m_running false until the next Start.
    if (++m_ticks > m_limit) {
        m_running = false;
        m_queue.clear();
        m_ticks = 0;
        return TickOutcome::Expired;
    }
    if (m_queue.size() < kMaxQueued)
        m_queue.push_back(IMPULSE_ON_TICK);
    // The queue cannot be empty here: either the tick's own heartbeat was just queued, or
    // kMaxQueued entries were waiting already.
    typeToSend = m_queue.front();
    m_queue.pop_front();
    return TickOutcome::Send;
}

void CImpulseSender::OnPacketReceived(int replyType)
{
    std::lock_guard lock(m_lock);
    m_ticks = 0;
    if (m_running && m_queue.size() < kMaxQueued)
        m_queue.push_back(replyType);
}

void CImpulseSender::PushImpulse(int type)
{
    std::lock_guard lock(m_lock);
    if (m_running && m_queue.size() < kMaxQueued)
        m_queue.push_back(type);
}

std::size_t CImpulseSender::Queued() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

}  // namespace wirelode

/*
 * Turns the packets of one peer into whole messages and queues them until the owner takes them.
 * Whole packets are copied in OnBody, while parts go through the assembler, either from OnBody or
 * in place in a buffer it lent; OnPartResult judges both. PauseIfFull marks a full queue as
 * paused, and Take or SetQueueLimit ends the pause through m_onRoom once enough room is back. One
 * mutex, m_lock, guards the queue, its byte count and the assembler.
 */
#include "receive/Inbox.h"

#include "Log.h"
#include "Wirelode/PacketFormat.h"

#include <algorithm>

namespace wirelode {

// Both queue limits are at least 1: with 0, even an empty queue would count as full and reading
// would never resume.
Inbox::Inbox(const Settings& settings, std::string name, BufferPool* pool)
    : m_name(std::move(name)),
      m_maxMessages(std::max<std::size_t>(1, settings.receiveQueueMessages)),
      m_maxBytes(std::max<std::size_t>(1, settings.receiveQueueBytes)),
      m_assembler(settings.maxMessageBytes, pool)
{
}

Inbox::Outcome Inbox::OnBody(std::span<const char> body, CImpulseSender& impulse)
{
    // Held throughout: Clear and the size bound may come from other threads. The work under it is
    // one copy of at most one packet's payload.
    std::lock_guard lock(m_lock);

    const std::optional<PacketBody> packet = ParseBody(body);
    if (!packet) {
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - %s - packet body of %zu bytes with a bad payload length; connection dropped",
                           m_name.c_str(), body.size());
        return Outcome::Bad;
    }

    // A heartbeat is answered but never queued for the owner. The sender's own lock is taken under
    // m_lock, which cannot deadlock because CImpulseSender calls nothing outside itself.
    if (IsImpulseType(packet->type)) {
        impulse.OnPacketReceived(IMPULSE_ON_IMPULSE);
        return Outcome::Nothing;
    }
    // Comes before the checks on kind and size, so even a packet dropped below shows that the peer
    // is alive.
    impulse.OnPacketReceived(IMPULSE_ON_DATA);

    sMessage message;
    message.kind = PACKET_KIND_WHOLE;
    message.partIndex = PACKET_LAST_PART;
    if (packet->kind == PACKET_KIND_WHOLE) {
        // The bound holds for every message, not only for joined ones: a server whose requests are
        // a few bytes long may set it below one packet's payload.
        if (packet->payload.size() > m_assembler.MaxMessageBytes()) {
            LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - %s - a message of %zu bytes passed the size bound of %zu; connection dropped",
                               m_name.c_str(), packet->payload.size(), m_assembler.MaxMessageBytes());
            return Outcome::Bad;
        }
        message.type = packet->type;
        message.data.assign(packet->payload.begin(), packet->payload.end());
    } else if (packet->kind == PACKET_KIND_PART) {
        // Read into a local first: Add may change the state, and the order in which call arguments
        // are evaluated is not fixed.
        const bool wasDiscarding = m_assembler.Discarding();
        return OnPartResult(m_assembler.Add(packet->partIndex, packet->type, packet->payload), packet->partIndex, wasDiscarding);
    } else {
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - %s - packet of unknown kind %d dropped", m_name.c_str(), packet->kind);
        return Outcome::Nothing;
    }

    // The limits are not checked here. With a limit of 1000 bytes and 900 held, a message of 500
    // is still queued, and the next PauseIfFull reports the queue full.
    m_queuedBytes += message.data.size();
    m_queue.push_back(std::move(message));
    return Outcome::Queued;
}

// Expects m_lock to be held. Only TooLarge ends the connection; a refused part costs just its
// message.
Inbox::Outcome Inbox::OnPartResult(PartAssembler::Result result, int partIndex, bool wasDiscarding)
{
    switch (result) {
    case PartAssembler::Result::Pending:
        return Outcome::Nothing;
    case PartAssembler::Result::Refused:
        // Once per broken message, not once per part of it.
        if (!wasDiscarding)
            LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - %s - PartPacketDealer 序号不对 RecIndex:%d; the message is dropped",
                               m_name.c_str(), partIndex);
        return Outcome::Nothing;
    case PartAssembler::Result::TooLarge:
        LOG4CPLUS_WARN_FMT(NetLog(), "Wirelode - %s - a split message passed the size bound of %zu; connection dropped",
                           m_name.c_str(), m_assembler.MaxMessageBytes());
        return Outcome::Bad;
    case PartAssembler::Result::Complete:
        break;
    }
    sMessage message;
    // A joined message is marked like one that came in a single packet, so the owner need not tell
    // them apart.
    message.kind = PACKET_KIND_WHOLE;
    message.partIndex = PACKET_LAST_PART;
    message.type = m_assembler.MessageType();
    message.data = m_assembler.TakeMessage();
    m_queuedBytes += message.data.size();
    m_queue.push_back(std::move(message));
    return Outcome::Queued;
}

// m_lock is free between this loan and ReturnPartBuffer, so Clear or a new size bound can reach
// the assembler in between.
std::vector<char> Inbox::LendPartBuffer(std::size_t room, std::size_t& joined)
{
    std::lock_guard lock(m_lock);
    return m_assembler.Lend(room, joined);
}

void Inbox::ReturnPartBuffer(std::vector<char>&& buffer)
{
    std::lock_guard lock(m_lock);
    m_assembler.GiveBack(std::move(buffer));
}

Inbox::Outcome Inbox::OnPartInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes, CImpulseSender& impulse)
{
    std::lock_guard lock(m_lock);
    // Parts taken in place bypass OnBody, so the silent-tick count is reset and the reply queued
    // here too.
    impulse.OnPacketReceived(IMPULSE_ON_DATA);
    const bool wasDiscarding = m_assembler.Discarding();
    return OnPartResult(m_assembler.AddInPlace(partIndex, type, offset, bytes), partIndex, wasDiscarding);
}

bool Inbox::PauseIfFull()
{
    std::lock_guard lock(m_lock);
    if (m_queue.size() < m_maxMessages && m_queuedBytes < m_maxBytes)
        return false;
    if (!m_paused)
        LOG4CPLUS_DEBUG_FMT(NetLog(), "Wirelode - %s - 接受队列已达上限,RecListSize:%zu; reading paused", m_name.c_str(),
                            m_queue.size());
    // Set under the same lock as the check above, so no Take can slip in between: a later Take
    // sees the pause and can end it.
    m_paused = true;
    return true;
}

bool Inbox::Take(sMessage& out)
{
    bool resume = false;
    {
        std::lock_guard lock(m_lock);
        if (m_queue.empty())
            return false;
        out = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= out.data.size();
        // Resumes only at half the limits, so reading does not stop and start with every message:
        // paused at 100 messages, it goes on at 50. Clearing the flag under the lock gives one
        // m_onRoom call per pause.
        if (m_paused && HasRoomToResume()) {
            m_paused = false;
            resume = true;
        }
    }
    // Called after m_lock is released, because resumed reading can come back to PauseIfFull, which
    // locks it again.
    if (resume && m_onRoom)
        m_onRoom();
    return true;
}

// Leaves the pause and any unfinished message as they are. CServer uses it for a peer it is
// removing, which has no reading left to resume.
std::deque<sMessage> Inbox::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::deque<sMessage> all;
    all.swap(m_queue);
    m_queuedBytes = 0;
    return all;
}

void Inbox::Clear()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
    m_queuedBytes = 0;
    // Drops the parts of an unfinished message along with the queued ones.
    m_assembler.Reset();
}

std::size_t Inbox::Size() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

void Inbox::SetMaxMessageBytes(std::size_t bytes)
{
    std::lock_guard lock(m_lock);
    // OnBody reads this value back for unsplit messages, so one bound serves both kinds.
    m_assembler.SetMaxMessageBytes(bytes);
}

bool Inbox::HasRoomToResume() const
{
    // Expects m_lock to be held; both conditions must be met. Halves round down, so a limit of 5
    // resumes at 2 and a limit of 1 only when the queue is empty.
    return m_queue.size() <= m_maxMessages / 2 && m_queuedBytes <= m_maxBytes / 2;
}

void Inbox::SetQueueLimit(std::size_t messages, std::size_t bytes)
{
    bool resume = false;
    {
        std::lock_guard lock(m_lock);
        m_maxMessages = std::max<std::size_t>(1, messages);
        m_maxBytes = std::max<std::size_t>(1, bytes);
        // A raised limit can end a pause without a Take: with 100 messages waiting, a new limit of
        // 200 is enough if the bytes fit too. A lowered one drops nothing already queued.
        if (m_paused && HasRoomToResume()) {
            m_paused = false;
            resume = true;
        }
    }
    if (resume && m_onRoom)
        m_onRoom();
}

std::size_t Inbox::PendingPartBytes() const
{
    std::lock_guard lock(m_lock);
    // While a broken message is being discarded, nothing held will be delivered, so it counts as
    // 0.
    return m_assembler.Discarding() ? 0 : m_assembler.BytesHeld();
}

}  // namespace wirelode

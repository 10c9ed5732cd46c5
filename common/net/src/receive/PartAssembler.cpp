#include "receive/PartAssembler.h"

#include "Wirelode/PacketFormat.h"

#include <algorithm>

namespace wirelode {

void PartAssembler::DropHeld()
{
    m_data.clear();
    m_length = 0;
    m_parts = 0;
    m_complete = false;
    m_lent = false;
}

void PartAssembler::Reset()
{
    DropHeld();
    m_discarding = false;
}

PartAssembler::Result PartAssembler::Admit(int partIndex, std::size_t bytes)
{
    if (m_complete)
        DropHeld();  // the caller did not take the last message; it is gone now

    if (m_discarding) {
        if (partIndex == PACKET_LAST_PART) {
            m_discarding = false;  // end of the broken message
            return Result::Refused;
        }
        if (partIndex != 0)
            return Result::Refused;
        m_discarding = false;      // index 0: a new message begins
    }

    if (partIndex == 0) {
        DropHeld();
    } else if (partIndex != PACKET_LAST_PART && std::size_t(partIndex) != m_parts) {
        // A gap, a repeat or a negative index other than -1: parts were lost or the sender is
        // confused. Joining anything from here would hand on a wrong message.
        DropHeld();
        m_discarding = true;
        return Result::Refused;
    }

    if (bytes > m_maxMessageBytes || m_length > m_maxMessageBytes - bytes) {
        DropHeld();
        m_discarding = partIndex != PACKET_LAST_PART;
        return Result::TooLarge;
    }
    return Result::Pending;
}

PartAssembler::Result PartAssembler::Joined()
{
    m_complete = true;
    m_data.resize(m_length);  // shrinking the size only: nothing is cleared or moved
    m_sizeHint = m_length;
    // A message much smaller than the last one would keep that one's memory while it waits.
    if (m_data.capacity() > 2 * m_data.size() && m_data.capacity() > (std::size_t(1) << 20))
        m_data.shrink_to_fit();
    return Result::Complete;
}

PartAssembler::Result PartAssembler::Add(int partIndex, int type, std::span<const char> payload)
{
    if (const Result admitted = Admit(partIndex, payload.size()); admitted != Result::Pending)
        return admitted;

    if (m_parts == 0) {
        m_type = type;
        // One allocation (or none, with a spare buffer) for the usual case of a peer sending
        // messages of similar size. A spare keeps its size, so sizing it costs no clearing.
        const std::size_t reserve = std::min(std::max(m_sizeHint, payload.size()), m_maxMessageBytes);
        if (m_data.capacity() < reserve && m_pool)
            m_data = m_pool->TakeSized(reserve);
        m_length = 0;
    }
    if (m_data.size() < m_length + payload.size())
        m_data.resize(std::max(m_length + payload.size(), std::min(m_data.size() * 2, m_maxMessageBytes)));
    std::copy(payload.begin(), payload.end(), m_data.begin() + std::ptrdiff_t(m_length));
    m_length += payload.size();
    ++m_parts;
    return partIndex == PACKET_LAST_PART ? Joined() : Result::Pending;
}

std::vector<char> PartAssembler::Lend(std::size_t room, std::size_t& joined)
{
    joined = 0;
    if (m_lent || m_parts == 0 || m_discarding || m_complete || m_length >= m_maxMessageBytes)
        return {};
    room = std::min(room, m_maxMessageBytes - m_length);
    // Up to the size of the last message first: the next one is often alike, and growing the
    // buffer past it clears (or moves) memory this message may never use. Past it, the full room.
    if (m_sizeHint > m_length)
        room = std::min(room, m_sizeHint - m_length);
    if (m_data.size() < m_length + room)
        m_data.resize(m_length + room);
    joined = m_length;
    m_lent = true;
    return std::move(m_data);
}

void PartAssembler::GiveBack(std::vector<char>&& buffer)
{
    if (m_lent) {
        m_data = std::move(buffer);
        m_lent = false;
    } else if (m_pool) {
        m_pool->Give(std::move(buffer));  // the message was dropped meanwhile
    }
}

PartAssembler::Result PartAssembler::AddInPlace(int partIndex, int type, std::size_t offset, std::size_t bytes)
{
    // Parts read in place always continue a message: a first part, or one that arrives after the
    // message was dropped, has no place in the buffer.
    if (m_parts == 0 && !m_discarding && partIndex != 0) {
        m_discarding = partIndex != PACKET_LAST_PART;
        return Result::Refused;
    }
    if (partIndex == 0) {
        Admit(partIndex, bytes);  // drops what is held, as a new first part would
        m_discarding = true;      // the new message's first part is not where it can be joined
        return Result::Refused;
    }
    if (const Result admitted = Admit(partIndex, bytes); admitted != Result::Pending)
        return admitted;
    if (m_lent || offset != m_length || m_data.size() < m_length + bytes) {
        // Not where the message continues: the bytes in between would be garbage.
        DropHeld();
        m_discarding = partIndex != PACKET_LAST_PART;
        return Result::Refused;
    }
    (void)type;  // a split message has the type of its first part
    m_length += bytes;
    ++m_parts;
    return partIndex == PACKET_LAST_PART ? Joined() : Result::Pending;
}

std::vector<char> PartAssembler::TakeMessage()
{
    std::vector<char> out;
    if (m_complete)
        out.swap(m_data);
    m_length = 0;
    m_parts = 0;
    m_complete = false;
    return out;
}

}  // namespace wirelode

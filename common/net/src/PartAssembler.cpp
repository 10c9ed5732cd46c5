#include "PartAssembler.h"

#include "Wirelode/PacketFormat.h"

#include <algorithm>

namespace wirelode {

void PartAssembler::DropHeld()
{
    m_data.clear();
    m_parts = 0;
    m_complete = false;
}

void PartAssembler::Reset()
{
    DropHeld();
    m_discarding = false;
}

PartAssembler::Result PartAssembler::Add(int partIndex, int type, std::span<const char> payload)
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

    if (payload.size() > m_maxMessageBytes || m_data.size() > m_maxMessageBytes - payload.size()) {
        DropHeld();
        m_discarding = partIndex != PACKET_LAST_PART;
        return Result::TooLarge;
    }

    if (m_parts == 0) {
        m_type = type;
        // One allocation (or none, with a spare buffer) for the usual case of a peer sending
        // messages of similar size.
        const std::size_t reserve = std::min(std::max(m_sizeHint, payload.size()), m_maxMessageBytes);
        if (m_data.capacity() < reserve && m_pool)
            m_data = m_pool->Take(reserve);
        m_data.clear();
        m_data.reserve(reserve);
    }
    m_data.insert(m_data.end(), payload.begin(), payload.end());
    ++m_parts;

    if (partIndex != PACKET_LAST_PART)
        return Result::Pending;
    m_complete = true;
    m_sizeHint = m_data.size();
    // A message much smaller than the last one would keep that one's memory while it waits.
    if (m_data.capacity() > 2 * m_data.size() && m_data.capacity() > (std::size_t(1) << 20))
        m_data.shrink_to_fit();
    return Result::Complete;
}

std::vector<char> PartAssembler::TakeMessage()
{
    std::vector<char> out;
    if (m_complete)
        out.swap(m_data);
    m_parts = 0;
    m_complete = false;
    return out;
}

}  // namespace wirelode

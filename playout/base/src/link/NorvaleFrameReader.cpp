/*
 * Turns a byte stream that arrives in pieces of any size into whole frames and hands each one to a
 * callback. Feed appends to one buffer and Process walks it with a single offset: find a start
 * marker, read the header, wait for the full frame, check the end marker, deliver. Damaged input
 * is logged, counted and passed over. What is still incomplete stays in the buffer for the next
 * Feed.
 */
#include "Corestead/link/NorvaleFrameReader.h"

#include "Corestead/link/CPacketDealer.h"
#include "LinkLog.h"

#include <algorithm>
#include <cstring>

namespace playout {
namespace {
// Built byte by byte, lowest first, so neither host byte order nor alignment matters: 10 27 00 00
// (hex) gives 10000.
std::int32_t ReadInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}
// Reads marker.size() bytes unchecked, so the caller must first know that many are left.
bool IsMarker(const std::uint8_t* p, std::string_view marker)
{
    return std::memcmp(p, marker.data(), marker.size()) == 0;
}
}  // namespace

FrameReader::FrameReader(std::string owner, FrameSink sink) : m_owner(std::move(owner)), m_sink(std::move(sink))
{
    m_buffer.reserve(static_cast<std::size_t>(kMaxFrameSize) * 2);
}

void FrameReader::Feed(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    Process();
}

// Drops a half-received frame so that it cannot join up with later bytes. The counters keep their
// totals.
void FrameReader::Reset()
{
    m_buffer.clear();
    m_searching = false;
    m_skippedNow = 0;
}

void FrameReader::Process()
{
    constexpr auto kMarker = static_cast<std::size_t>(kFrameMarkerSize);
    // Stays valid only while the buffer is unchanged, so the sink must not call Feed or Reset on
    // this reader.
    const std::uint8_t* const base = m_buffer.data();
    const std::size_t size = m_buffer.size();
    std::size_t pos = 0;
    while (size - pos >= kMarker) {
        const std::uint8_t* p = base + pos;
        if (!IsMarker(p, kFrameStartMarker)) {
            if (!m_searching) {
                LOG4CPLUS_DEBUG(link::Debug(), "Airvane - " << m_owner.c_str() << " - do_read_sof() sof error");
                m_searching = true;
            }
            // With exactly kMarker bytes left and no match the skip is 1, so each pass moves
            // forward.
            const auto* found = std::search(p + 1, base + size, kFrameStartMarker.begin(), kFrameStartMarker.end());
            // Keep a tail that may be the beginning of a marker split across two reads.
            const std::size_t skip = found != base + size ? static_cast<std::size_t>(found - p)
                                                          : (size - pos) - (kMarker - 1);
            pos += skip;
            m_skippedNow += skip;
            m_counters.skippedBytes += skip;
            continue;
        }
        if (m_searching) {
            LOG4CPLUS_WARN(link::Log(), "[" << m_owner.c_str() << "] skipped " << m_skippedNow
                                            << " bytes that were not a frame; reading again from the next start marker");
            m_searching = false;
            m_skippedNow = 0;
        }
        if (size - pos < static_cast<std::size_t>(kFrameHeaderSize))
            break;
        const int type = ReadInt32(p + 16);
        const int length = ReadInt32(p + 20);
        // Checked before the conversion to size_t: a negative length would become a huge size, and
        // the reader would wait for a frame that never completes.
        if (length < 0 || length > kNorvaleMaxPayload) {
            ++m_counters.badHeaders;
            LOG4CPLUS_DEBUG(link::Debug(), "Airvane - " << m_owner.c_str() << " - do_read_header() header error");
            LOG4CPLUS_WARN(link::Log(), "[" << m_owner.c_str() << "] frame of type " << type << " refused: it announces "
                                            << length << " payload bytes, the link carries 0 to "
                                            << kNorvaleMaxPayload);
            pos += kMarker;  // look for the next start marker behind the rejected one
            continue;
        }
        const std::size_t frameSize = static_cast<std::size_t>(length) + static_cast<std::size_t>(kFrameOverhead);
        if (size - pos < frameSize)
            break;
        if (!IsMarker(p + kFrameHeaderSize + length, kFrameEndMarker)) {
            ++m_counters.badEnds;
            LOG4CPLUS_DEBUG(link::Debug(), "Airvane - " << m_owner.c_str() << " - do_read_eof() eof error");
            LOG4CPLUS_WARN(link::Log(), "[" << m_owner.c_str() << "] frame of type " << type << " with " << length
                                            << " payload bytes dropped: wrong end marker");
            // Steps over the start marker alone, since the announced length may be wrong and a
            // good frame may begin inside the supposed payload.
            pos += kMarker;
            continue;
        }
        ++m_counters.frames;
        pos += frameSize;
        // The payload pointer leads into the buffer and holds only during this call; the sink must
        // copy what it keeps.
        m_sink(type, p + kFrameHeaderSize, length);
    }
    // Erased once per pass, not per frame, so the unread tail is moved only once.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace playout

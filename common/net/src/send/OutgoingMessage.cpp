/*
 * Builds the bytes of one message for the socket, either framed whole with the payload copied in,
 * or as a block of heads and trailers beside a payload that stays shared. AppendBuffers tells the
 * two forms apart by whether m_payload is set, and so does Release. The buffers it hands out point
 * into this object's memory, so Release must wait until the write has ended.
 */
#include "send/OutgoingMessage.h"

#include "Wirelode/PacketFormat.h"

#include <algorithm>

namespace wirelode {

OutgoingMessage OutgoingMessage::Copied(int type, std::span<const char> payload, BufferPool* pool)
{
    OutgoingMessage message;
    const std::size_t wireSize = MessageWireSize(payload.size());
    if (NeedsParts(payload.size()) && pool)
        message.m_bytes = pool->Take(wireSize);
    else
        message.m_bytes.reserve(wireSize);
    AppendMessagePackets(message.m_bytes, type, payload);
    return message;
}

OutgoingMessage OutgoingMessage::Shared(int type, std::shared_ptr<const std::vector<char>> payload)
{
    if (!NeedsParts(payload->size()))
        return Copied(type, std::span<const char>(payload->data(), payload->size()), nullptr);
    // Per part: its head (24 bytes) and its trailer (8), side by side, so that a part's trailer
    // and the next part's head are one piece to write.
    const std::vector<PartPlan> parts = PlanParts(payload->size());
    OutgoingMessage message;
    message.m_bytes.resize(parts.size() * kPacketOverhead);
    char* frame = message.m_bytes.data();
    for (const PartPlan& part : parts) {
        WritePacketHead(frame, PACKET_KIND_PART, part.partIndex, type, static_cast<std::int32_t>(part.length));
        WritePacketTrailer(frame + kPacketHeadBytes);
        frame += kPacketOverhead;
    }
    message.m_payload = std::move(payload);
    return message;
}

void OutgoingMessage::AppendBuffers(std::vector<boost::asio::const_buffer>& out) const
{
    if (!m_payload) {
        out.emplace_back(m_bytes.data(), m_bytes.size());
        return;
    }
    const std::size_t count = m_bytes.size() / kPacketOverhead;
    const std::size_t size = m_payload->size();
    // Three parts give 96 bytes of framing and 2 * 3 + 1 = 7 pieces: 24, payload, 32, payload, 32,
    // payload, 8.
    out.reserve(out.size() + 2 * count + 1);
    out.emplace_back(m_bytes.data(), kPacketHeadBytes);
    for (std::size_t i = 0; i < count; ++i) {
        // The slices are recomputed here, not stored, so they must match the lengths Shared wrote
        // into the heads from PlanParts.
        const std::size_t offset = i * std::size_t(PACKET_PART_SIZE);
        out.emplace_back(m_payload->data() + offset, std::min(std::size_t(PACKET_PART_SIZE), size - offset));
        const std::size_t after = i + 1 < count ? kPacketOverhead : kPacketTrailerBytes;
        out.emplace_back(m_bytes.data() + i * kPacketOverhead + kPacketHeadBytes, after);
    }
}

void OutgoingMessage::Release(BufferPool* pool)
{
    // The heads and trailers of a shared payload are a small block, which is freed instead of
    // pooled.
    if (pool && !m_payload)
        pool->Give(std::move(m_bytes));
    m_bytes = {};
    m_payload.reset();
}

}  // namespace wirelode

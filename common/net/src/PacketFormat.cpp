/*
 * Turns messages into little-endian packets and reads packet bodies back. BuildPacket makes one
 * packet in a new vector, while AppendMessagePackets adds a whole message to an existing buffer,
 * cut up by PlanParts when NeedsParts asks for it; both use the same head and trailer writers.
 * ParseBody goes the other way and rejects a body whose lengths do not fit. Nothing here keeps
 * state between calls.
 */
#include "Wirelode/PacketFormat.h"

namespace wirelode {

void WritePacketHead(char* out, int kind, int partIndex, int type, std::int32_t payloadLength) noexcept
{
    StoreLe32(out, PACKET_HEAD_MAGIC);
    // The body runs from the kind field through the trailer's zero word, so it is kMinBodyLength
    // longer than the payload; both magics and this length field lie outside it.
    StoreLe32(out + 4, static_cast<std::uint32_t>(payloadLength + kMinBodyLength));
    StoreLe32(out + 8, static_cast<std::uint32_t>(kind));
    StoreLe32(out + 12, static_cast<std::uint32_t>(partIndex));
    StoreLe32(out + 16, static_cast<std::uint32_t>(type));
    StoreLe32(out + 20, static_cast<std::uint32_t>(payloadLength));
}

void WritePacketTrailer(char* out) noexcept
{
    StoreLe32(out, 0);
    StoreLe32(out + 4, PACKET_TAIL_MAGIC);
}

std::vector<char> BuildPacket(int kind, int partIndex, int type, std::span<const char> payload)
{
    std::vector<char> packet(payload.size() + kPacketOverhead);
    WritePacketHead(packet.data(), kind, partIndex, type, static_cast<std::int32_t>(payload.size()));
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!payload.empty())
        std::memcpy(packet.data() + kPacketHeadBytes, payload.data(), payload.size());
    WritePacketTrailer(packet.data() + kPacketHeadBytes + payload.size());
    return packet;
}

std::vector<char> BuildImpulsePacket(int type)
{
    return BuildPacket(PACKET_KIND_WHOLE, PACKET_LAST_PART, type, std::span<const char>(kImpulsePayload));
}

// Indexes count up from 0, but the final part carries PACKET_LAST_PART instead. With P =
// PACKET_PART_SIZE, 2P + 5 bytes give {0, 0, P}, {1, P, P} and {PACKET_LAST_PART, 2P, 5}.
std::vector<PartPlan> PlanParts(std::size_t payloadLength)
{
    std::vector<PartPlan> parts;
    parts.reserve(payloadLength / PACKET_PART_SIZE + 1);
    std::size_t offset = 0;
    int index = 0;
    for (;;) {
        const std::size_t remaining = payloadLength - offset;
        // Strictly greater, so an exact multiple ends with a full last part rather than an extra
        // empty one.
        if (remaining > std::size_t(PACKET_PART_SIZE)) {
            parts.push_back({index++, offset, std::size_t(PACKET_PART_SIZE)});
            offset += PACKET_PART_SIZE;
        } else {
            parts.push_back({PACKET_LAST_PART, offset, remaining});
            return parts;
        }
    }
}

std::size_t MessageWireSize(std::size_t payloadLength) noexcept
{
    // Rounds up to agree with PlanParts: 2P bytes take 2 packets, 2P + 1 take 3.
    const std::size_t packets = NeedsParts(payloadLength) ? (payloadLength + PACKET_PART_SIZE - 1) / PACKET_PART_SIZE : 1;
    return payloadLength + packets * kPacketOverhead;
}

void AppendMessagePackets(std::vector<char>& out, int type, std::span<const char> payload)
{
    auto append = [&out](int kind, int partIndex, int type, std::span<const char> slice) {
        char head[kPacketHeadBytes];
        char trailer[kPacketTrailerBytes];
        WritePacketHead(head, kind, partIndex, type, static_cast<std::int32_t>(slice.size()));
        WritePacketTrailer(trailer);
        // Appending ranges, not resizing: the payload bytes are written once, never zeroed first.
        out.insert(out.end(), head, head + kPacketHeadBytes);
        out.insert(out.end(), slice.begin(), slice.end());
        out.insert(out.end(), trailer, trailer + kPacketTrailerBytes);
    };
    if (!NeedsParts(payload.size())) {
        append(PACKET_KIND_WHOLE, PACKET_LAST_PART, type, payload);
        return;
    }
    for (const PartPlan& part : PlanParts(payload.size()))
        append(PACKET_KIND_PART, part.partIndex, type, payload.subspan(part.offset, part.length));
}

std::optional<PacketBody> ParseBody(std::span<const char> body) noexcept
{
    // Must precede the loads below, and keeps the later subtraction from wrapping around.
    if (body.size() < std::size_t(kMinBodyLength))
        return std::nullopt;
    PacketBody parsed;
    parsed.kind = LoadLe32Signed(body.data());
    parsed.partIndex = LoadLe32Signed(body.data() + 4);
    parsed.type = LoadLe32Signed(body.data() + 8);
    const std::int32_t payloadLength = LoadLe32Signed(body.data() + 12);
    // The four zero bytes close every body, so the payload ends at least four bytes before it.
    if (payloadLength < 0 || std::size_t(payloadLength) > body.size() - std::size_t(kMinBodyLength))
        return std::nullopt;
    // A view into the caller's bytes, valid only as long as they are.
    parsed.payload = body.subspan(kBodyFixedBytes, std::size_t(payloadLength));
    return parsed;
}

}  // namespace wirelode

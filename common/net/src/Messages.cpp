#include "Messages.h"

#include "Wirelode/PacketFormat.h"

namespace wirelode {

OutgoingMessage MakeOutgoing(std::vector<char>&& packet)
{
    OutgoingMessage out;
    out.frames = std::move(packet);
    out.bytes = out.frames.size();
    out.buffers.emplace_back(out.frames.data(), out.frames.size());
    return out;
}

OutgoingMessage FrameMessage(sMessage&& message)
{
    if (message.framed)
        return MakeOutgoing(std::move(message.data));

    OutgoingMessage out;
    out.payload = std::move(message.data);
    const std::size_t n = out.payload.size();
    if (!NeedsParts(n)) {
        // A whole packet: head, payload, trailer.
        out.frames.resize(kPacketOverhead);
        WritePacketHead(out.frames.data(), PACKET_KIND_WHOLE, PACKET_LAST_PART, message.type, std::int32_t(n));
        WritePacketTrailer(out.frames.data() + kPacketHeadBytes);
        out.buffers.emplace_back(out.frames.data(), kPacketHeadBytes);
        if (n != 0)
            out.buffers.emplace_back(out.payload.data(), n);
        out.buffers.emplace_back(out.frames.data() + kPacketHeadBytes, kPacketTrailerBytes);
        out.bytes = n + kPacketOverhead;
        return out;
    }

    // Parts. Each trailer is stored right before the next part's head, so one 32-byte buffer
    // closes a part and opens the next: two buffers per part instead of three, and gathered writes
    // carry more payload per system call.
    const std::vector<PartPlan> parts = PlanParts(n);
    out.frames.resize(kPacketOverhead * parts.size());
    out.buffers.reserve(2 * parts.size() + 1);
    char* frame = out.frames.data();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartPlan& part = parts[i];
        if (i == 0) {
            WritePacketHead(frame, PACKET_KIND_PART, part.partIndex, message.type, std::int32_t(part.length));
            out.buffers.emplace_back(frame, kPacketHeadBytes);
            frame += kPacketHeadBytes;
        } else {
            WritePacketTrailer(frame);
            WritePacketHead(frame + kPacketTrailerBytes, PACKET_KIND_PART, part.partIndex, message.type,
                            std::int32_t(part.length));
            out.buffers.emplace_back(frame, kPacketOverhead);
            frame += kPacketOverhead;
        }
        out.buffers.emplace_back(out.payload.data() + part.offset, part.length);
    }
    WritePacketTrailer(frame);
    out.buffers.emplace_back(frame, kPacketTrailerBytes);
    out.bytes = n + kPacketOverhead * parts.size();
    return out;
}

}  // namespace wirelode

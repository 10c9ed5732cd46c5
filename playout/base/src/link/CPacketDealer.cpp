/*
 * Builds link frames: start marker, type, payload length, payload, end marker, with both numbers
 * in little-endian order. The vector overload packs into a buffer of the largest frame size, then
 * cuts it to the length used.
 */
#include "Corestead/link/CPacketDealer.h"

#include <cstring>

namespace {
// Shifts the value as unsigned, so the bytes do not depend on the machine; 258 becomes 2, 1, 0, 0.
void PutInt32(std::uint8_t* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
    p[3] = static_cast<std::uint8_t>(u >> 24);
}
}  // namespace

bool CPacketDealer::Pack(std::uint8_t* out, std::size_t outSize, int type, const void* payload, int length,
                         int& frameLength)
{
    frameLength = 0;
    // A null payload or a length below 1 gives a valid frame with no payload, not a failure.
    const int n = (payload == nullptr || length < 1) ? 0 : length;
    if (n > playout::kNorvaleMaxPayload || out == nullptr ||
        outSize < static_cast<std::size_t>(n + playout::kFrameOverhead))
        return false;
    std::memcpy(out, playout::kFrameStartMarker.data(), playout::kFrameMarkerSize);
    PutInt32(out + 16, type);
    PutInt32(out + 20, n);
    if (n > 0)
        std::memcpy(out + playout::kFrameHeaderSize, payload, static_cast<std::size_t>(n));
    std::memcpy(out + playout::kFrameHeaderSize + n, playout::kFrameEndMarker.data(), playout::kFrameMarkerSize);
    frameLength = n + playout::kFrameOverhead;
    return true;
}

std::vector<std::uint8_t> CPacketDealer::Pack(int type, const void* payload, int length)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(playout::kMaxFrameSize));
    int frameLength = 0;
    if (!Pack(frame.data(), frame.size(), type, payload, length, frameLength))
        return {};
    frame.resize(static_cast<std::size_t>(frameLength));
    return frame;
}

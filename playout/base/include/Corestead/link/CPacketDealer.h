#pragma once
// The frame of the master/backup link, the same in both directions and on both connections
// (integers little-endian):
//
//   offset  size  content
//   0       16    ASCII "Norvale_Sync_SOF", no terminator
//   16      4     int32 message type
//   20      4     int32 payload length n
//   24      n     payload
//   24 + n  16    ASCII "Norvale_Sync_EOF", no terminator
//
// Peers of other builds speak this frame; it must stay byte for byte as it is.
#include "Corestead/queue/CNorvaleMsg.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace playout {
inline constexpr std::string_view kFrameStartMarker = "Norvale_Sync_SOF";
inline constexpr std::string_view kFrameEndMarker = "Norvale_Sync_EOF";
inline constexpr int kFrameMarkerSize = 16;
inline constexpr int kFrameHeaderSize = kFrameMarkerSize + 8;        // start marker, type, length
inline constexpr int kFrameOverhead = kFrameHeaderSize + kFrameMarkerSize;  // 40
inline constexpr int kMaxFrameSize = kNorvaleMaxPayload + kFrameOverhead;  // 1992
static_assert(kFrameStartMarker.size() == kFrameMarkerSize && kFrameEndMarker.size() == kFrameMarkerSize);
}  // namespace playout

class CPacketDealer {
public:
    // Builds a frame into `out` (at least length + 40 bytes) and sets `frameLength`. A null payload or
    // a length below 1 makes an empty frame (n = 0). false, with frameLength 0 and nothing written,
    // when the payload is longer than the link carries or `out` is too small.
    static bool Pack(std::uint8_t* out, std::size_t outSize, int type, const void* payload, int length,
                     int& frameLength);
    // The same into a new buffer; empty when refused.
    static std::vector<std::uint8_t> Pack(int type, const void* payload, int length);
};

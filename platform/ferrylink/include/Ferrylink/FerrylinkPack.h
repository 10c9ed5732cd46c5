#pragma once
// The data area that crosses the caption render link: exactly 4,112 bytes each way. The transport
// carries it unchanged, except that the server writes the connection key at offset 12 of every
// request before handing it to the service; what the bytes mean is the render command protocol's
// business, not the transport's.
//
// Plain value type; one thread at a time.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kFerrylinkPackSize = 4112;
inline constexpr std::size_t kFerrylinkKeyOffset = 12;
inline constexpr std::size_t kFerrylinkCodeOffset = 8;
inline constexpr std::size_t kFerrylinkLengthOffset = 0;
// The code of the pack the server queues when a client connection is lost.
inline constexpr std::int32_t kFerrylinkNetworkLost = 27;

struct _DATA_PACK_INFO {
    std::array<std::uint8_t, kFerrylinkPackSize> data{};
};
static_assert(sizeof(_DATA_PACK_INFO) == kFerrylinkPackSize, "the pack is the bare 4,112-byte area");

namespace ferrylink {

// Little-endian int32 fields of the area; offsets past the area are a programming error.
inline std::int32_t GetI32(const _DATA_PACK_INFO& pack, std::size_t offset) noexcept
{
    const std::uint8_t* p = pack.data.data() + offset;
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[3]) << 24));
}

inline void PutI32(_DATA_PACK_INFO& pack, std::size_t offset, std::int32_t value) noexcept
{
    std::uint8_t* p = pack.data.data() + offset;
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

}  // namespace ferrylink

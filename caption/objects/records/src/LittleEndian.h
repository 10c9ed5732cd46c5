#pragma once
// Fixed-width little-endian fields of the caption records. The records cross between processes
// and machines as bytes, so they are written field by field rather than by copying structs whose
// padding, pointer width and wchar_t size differ from the senders'.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace figmora::le {

inline std::uint32_t GetU32(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::int32_t GetI32(const std::uint8_t* p) noexcept { return static_cast<std::int32_t>(GetU32(p)); }
inline std::uint16_t GetU16(const std::uint8_t* p) noexcept { return std::uint16_t(p[0] | (p[1] << 8)); }

inline void PutU32(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) noexcept { PutU32(p, static_cast<std::uint32_t>(v)); }
inline void PutU16(std::uint8_t* p, std::uint16_t v) noexcept
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

}  // namespace figmora::le

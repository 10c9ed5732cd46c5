#pragma once
// The render command pack: the 4,112-byte area the caption plug-in and the render service exchange
// for every caption command. Both ends build and read it here, field by field in little-endian, so
// neither copies a struct whose padding or pointer width differs from the other's.
//
//   0 total length (24 + payload)   4 reserved   8 command   12 connection key (the transport's)
//   16 channel in a request, reply value in the reply       20 reply status (0 done, 1 refused)
//   24 payload, up to 4,088 bytes; after an open-package command the reply's mosaic table
//
// Texts and paths are GBK ("ANSI") and read only within their fields. Pure functions; any thread.
#include "Ferrylink/FerrylinkPack.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class Logo_Update_Param;

namespace glyphhost {

enum CgCommand : std::int32_t {
    NETWORK_LOST = 27,
    CG_SERVER_SETCGMODE = 2301,
    CG_SERVER_CLEARCGSCREEN = 2302,
    CG_SERVER_START = 2303,
    CG_SERVER_STOP = 2304,
    CG_SERVER_OPENCGFILE = 2401,
    CG_SERVER_CLEARCGFILE = 2402,
    CG_SERVER_UPDATECGLOGO = 2501,
    CG_SERVER_MOVELOGO = 2502,
    CG_SERVER_DELETELOGO = 2503,
    CG_SERVER_SHOWLOGO = 2504,
    CG_SERVER_CLEARLOGO = 2505,
};

inline constexpr std::size_t kOffsetTotalLength = 0;
inline constexpr std::size_t kOffsetReserved = 4;
inline constexpr std::size_t kOffsetCommand = 8;
inline constexpr std::size_t kOffsetKey = 12;
inline constexpr std::size_t kOffsetChannel = 16;  // the reply value in a reply
inline constexpr std::size_t kOffsetStatus = 20;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kMaxPayload = kFerrylinkPackSize - kHeaderSize;
inline constexpr std::size_t kCgPathBytes = 260;   // the open-package path field, NUL-terminated
inline constexpr int kCgChannelCount = 8;
inline constexpr int kMaxCanvasWidth = 1920;       // the rendered-page block holds 1920 x 1080 BGRA
inline constexpr int kMaxCanvasHeight = 1080;
// The third int32 of a 36-byte CG_SERVER_SETCGMODE: 1 asks the service to make the channel's next
// page only when the client has answered the last one (the client's card paces the channel); a
// 32-byte pack, or any other value, keeps the service's own clock.
inline constexpr std::int32_t kCgPacingClient = 1;
inline constexpr std::size_t kSetCgModePacedPayload = 12;

static_assert(kOffsetKey == kFerrylinkKeyOffset && kOffsetCommand == kFerrylinkCodeOffset,
              "the transport and the protocol agree on the key and code fields");
static_assert(kMaxPayload == 4088);

struct CgPackHeader {
    std::int32_t totalLength = 0;
    std::int32_t reserved = 0;
    std::int32_t command = 0;
    std::int32_t key = 0;
    std::int32_t channel = 0;
    std::int32_t status = 0;
};

CgPackHeader ReadHeader(const _DATA_PACK_INFO& pack) noexcept;
// Writes the reply value (offset 16) and the reply status (offset 20); nothing else.
void WriteReply(_DATA_PACK_INFO& pack, std::int32_t value, std::int32_t status) noexcept;
inline std::span<std::uint8_t, kMaxPayload> Payload(_DATA_PACK_INFO& pack) noexcept
{
    return std::span<std::uint8_t, kMaxPayload>(pack.data.data() + kHeaderSize, kMaxPayload);
}
inline std::span<const std::uint8_t, kMaxPayload> Payload(const _DATA_PACK_INFO& pack) noexcept
{
    return std::span<const std::uint8_t, kMaxPayload>(pack.data.data() + kHeaderSize, kMaxPayload);
}

// The payload a known command carries (0 for none); nullopt for a code outside the table.
std::optional<std::size_t> PayloadSize(std::int32_t command) noexcept;
// The text the service logs for a logo type ("Left_Crawl" ...); nullptr for a type without one.
const char* LogoTypeName(std::int32_t type) noexcept;

// A GBK text field up to its first NUL or its end, whichever comes first.
QString ReadAnsiField(std::span<const std::uint8_t> field);
// Writes text as GBK, NUL-terminated, zeroing the rest of the field. False, writing nothing, when
// the text needs more than field.size() - 1 bytes (a cut path would name another file).
bool WriteAnsiField(std::span<std::uint8_t> field, const QString& text);

// Client side: each builder zeroes the area and writes total length, command and channel (and the
// payload), as the caption plug-in sends them.
void BuildCommand(_DATA_PACK_INFO& pack, CgCommand command, std::int32_t channel);
void BuildSetCgMode(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t width, std::int32_t height);
// The 36-byte form with the pacing field (kCgPacingClient or 0).
void BuildSetCgMode(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t width, std::int32_t height,
                    std::int32_t pacing);
// False, with the area zeroed, when the path does not fit its 260-byte field.
bool BuildOpenCgFile(_DATA_PACK_INFO& pack, std::int32_t channel, const QString& path);
void BuildUpdateCgLogo(_DATA_PACK_INFO& pack, std::int32_t channel, const Logo_Update_Param& param);
void BuildMoveLogo(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t id, std::int32_t kind);
void BuildDeleteLogo(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t id);
void BuildShowLogo(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t id, std::int32_t visible);

}  // namespace glyphhost

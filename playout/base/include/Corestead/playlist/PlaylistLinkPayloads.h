#pragma once
// Payloads of the playlist link's message types (PlayoutMessages.h, LINK_*) and of the narrow caption
// paths of CUEFOLIO_OPEN_CGFILE and CUEFOLIO_ITEM_START. Peers of other builds speak the link
// payloads, so each has an exact size and byte order: integers are 32-bit little-endian, the date is
// OleDate's 12-byte form, items are one SaveItemArchive archive each.
//
// Every decoder checks the length before it reads and answers nullopt (with the reason in `error`)
// for a wrong length or a bad archive; the caller logs and drops the message. Any thread; no state.
#include "Corestead/playlist/ItemInfo.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "PlatformOs/OleDate.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace playout {

// LINK_QUERY_HOT_MACHINE and LINK_HOT_MACHINE_REPLY: the index of the address tried (0 or 1), then 1
// when the sending (query) or answering (reply) engine is not the backup, else 0.
struct HotMachinePayload {
    std::int32_t addressIndex = 0;
    std::int32_t notBackup = 0;
    friend bool operator==(const HotMachinePayload&, const HotMachinePayload&) = default;
};
inline constexpr std::size_t kHotMachinePayloadBytes = 8;
inline constexpr std::size_t kLinkInt32PayloadBytes = 4;

std::string EncodeHotMachinePayload(const HotMachinePayload& payload);
std::optional<HotMachinePayload> DecodeHotMachinePayload(std::span<const std::uint8_t> bytes,
                                                         std::string* error = nullptr);

// LINK_REBACK_MACHINE_STATE has no payload: anything else is refused.
bool CheckEmptyPayload(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// LINK_LIST_BEGIN: the list's base date.
std::string EncodeListBeginPayload(const platform::OleDate& baseDate);
std::optional<platform::OleDate> DecodeListBeginPayload(std::span<const std::uint8_t> bytes,
                                                        std::string* error = nullptr);

// LINK_LIST_END (next global item id) and LINK_ENGINE_NOTIFY (result code): one int32.
std::string EncodeInt32Payload(std::int32_t value);
std::optional<std::int32_t> DecodeInt32Payload(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// LINK_LIST_ITEM and LINK_LIST_HEADER: one item archive. Encoding fails (nullopt) for a text too long
// to archive.
std::optional<std::string> EncodeItemPayload(const ItemInfo& item, std::string* error = nullptr);
std::optional<ItemInfo> DecodeItemPayload(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// The zero-filled buffers of CUEFOLIO_OPEN_CGFILE (at most kOpenCgFileMaxBytes of path) and
// CUEFOLIO_ITEM_START (at most kItemStartMaxBytes): the text in GBK, cut on a character boundary.
CaptionPathPayload MakeOpenCgFilePayload(const QString& path);
CaptionPathPayload MakeItemStartPayload(const QString& path);

}  // namespace playout

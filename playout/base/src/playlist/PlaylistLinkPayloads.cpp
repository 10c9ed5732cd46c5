/*
 * Converts the values carried by playlist link messages to payload bytes and back. Integers are
 * written byte by byte, lowest first, while items go through the item archive and dates through
 * their own wire form. The fixed-size decoders insist on the exact length before reading and
 * return an empty optional otherwise, with a reason if the caller passed an error string. Caption
 * paths are only built here, as zero-padded fixed buffers.
 */
#include "Corestead/playlist/PlaylistLinkPayloads.h"

#include "PlatformOs/TextCodec.h"

#include <cstring>

namespace playout {
namespace {

// Shifting the unsigned form gives the same bytes on any machine: 258 is appended as 02 01 00 00,
// and -1 as four FF bytes.
void PutInt32(std::string& out, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((u >> shift) & 0xFFu));
}

// Does no bounds check: at + 4 must not exceed the span's size, which the decoders ensure by
// calling CheckSize first.
std::int32_t GetInt32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// Longer payloads are refused as well as shorter ones, so adding a field to a payload makes it
// unreadable to a peer with the old size.
bool CheckSize(std::span<const std::uint8_t> bytes, std::size_t expected, std::string* error)
{
    if (bytes.size() == expected)
        return true;
    if (error != nullptr)
        *error = "payload of " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(expected);
    return false;
}

CaptionPathPayload MakeCaptionPath(const QString& path, std::size_t maxBytes)
{
    CaptionPathPayload buffer{};  // zero-filled: the receiver copies all of it
    const std::string ansi = platform::ToAnsi(path).value_or(std::string());
    // Cutting at a character boundary keeps a two-byte character from being split at the limit.
    // maxBytes must not exceed the buffer's size, as the copy below relies on it alone.
    const std::string_view kept = platform::CutAnsiOnCharBoundary(ansi, maxBytes);
    std::memcpy(buffer.data(), kept.data(), kept.size());
    return buffer;
}

}  // namespace

std::string EncodeHotMachinePayload(const HotMachinePayload& payload)
{
    std::string out;
    PutInt32(out, payload.addressIndex);
    PutInt32(out, payload.notBackup);
    return out;
}

std::optional<HotMachinePayload> DecodeHotMachinePayload(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (!CheckSize(bytes, kHotMachinePayloadBytes, error))
        return std::nullopt;
    return HotMachinePayload{GetInt32(bytes, 0), GetInt32(bytes, 4)};
}

bool CheckEmptyPayload(std::span<const std::uint8_t> bytes, std::string* error)
{
    return CheckSize(bytes, 0, error);
}

std::string EncodeListBeginPayload(const platform::OleDate& baseDate)
{
    const auto wire = baseDate.ToWire();
    return std::string(reinterpret_cast<const char*>(wire.data()), wire.size());
}

std::optional<platform::OleDate> DecodeListBeginPayload(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (!CheckSize(bytes, platform::OleDate::kWireSize, error))
        return std::nullopt;
    return platform::OleDate::FromWire(bytes.first<platform::OleDate::kWireSize>());
}

std::string EncodeInt32Payload(std::int32_t value)
{
    std::string out;
    PutInt32(out, value);
    return out;
}

std::optional<std::int32_t> DecodeInt32Payload(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (!CheckSize(bytes, kLinkInt32PayloadBytes, error))
        return std::nullopt;
    return GetInt32(bytes, 0);
}

std::optional<std::string> EncodeItemPayload(const ItemInfo& item, std::string* error)
{
    return SaveItemArchive(item, error);
}

std::optional<ItemInfo> DecodeItemPayload(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (bytes.empty()) {
        if (error != nullptr)
            *error = "empty item payload";
        return std::nullopt;
    }
    // Loading starts from a default item, so fields the archive does not carry keep their
    // defaults.
    ItemInfo item;
    if (!LoadItemArchive(bytes.data(), bytes.size(), item, error))
        return std::nullopt;
    return item;
}

CaptionPathPayload MakeOpenCgFilePayload(const QString& path)
{
    return MakeCaptionPath(path, kOpenCgFileMaxBytes);
}

CaptionPathPayload MakeItemStartPayload(const QString& path)
{
    return MakeCaptionPath(path, kItemStartMaxBytes);
}

}  // namespace playout

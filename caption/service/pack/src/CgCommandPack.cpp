/*
 * Builds the fixed-size render command area on the client side, and reads its header and writes
 * its reply fields. Each builder first runs Begin, which wipes the area and writes the header, and
 * then puts its payload behind the 24 header bytes. Text fields go through one GBK reader and one
 * writer, both bounded by the span they are given. The functions share no state, so a pack depends
 * only on the arguments of the last builder run on it.
 */
#include "Glyphhost/CgCommandPack.h"

#include "Glyphhost/Logo_Update_Param.h"

#include "PlatformOs/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace glyphhost {

using ferrylink::GetI32;
using ferrylink::PutI32;

CgPackHeader ReadHeader(const _DATA_PACK_INFO& pack) noexcept
{
    CgPackHeader h;
    h.totalLength = GetI32(pack, kOffsetTotalLength);
    h.reserved = GetI32(pack, kOffsetReserved);
    h.command = GetI32(pack, kOffsetCommand);
    h.key = GetI32(pack, kOffsetKey);
    h.channel = GetI32(pack, kOffsetChannel);
    h.status = GetI32(pack, kOffsetStatus);
    return h;
}

// The reply value takes the place of the request's channel, so the channel must be read before
// this is called.
void WriteReply(_DATA_PACK_INFO& pack, std::int32_t value, std::int32_t status) noexcept
{
    PutI32(pack, kOffsetChannel, value);
    PutI32(pack, kOffsetStatus, status);
}

// For CG_SERVER_SETCGMODE this is the plain 8-byte form; the paced form carries 12, so a length
// check built on this value must allow for both.
std::optional<std::size_t> PayloadSize(std::int32_t command) noexcept
{
    switch (command) {
    case NETWORK_LOST:
    case CG_SERVER_CLEARCGSCREEN:
    case CG_SERVER_START:
    case CG_SERVER_STOP:
    case CG_SERVER_CLEARCGFILE:
    case CG_SERVER_CLEARLOGO:
        return 0;
    case CG_SERVER_SETCGMODE:
    case CG_SERVER_MOVELOGO:
    case CG_SERVER_SHOWLOGO:
        return 8;
    case CG_SERVER_DELETELOGO:
        return 4;
    case CG_SERVER_OPENCGFILE:
        return kCgPathBytes;
    case CG_SERVER_UPDATECGLOGO:
        return Logo_Update_Param::kWireSize;
    default:
        return std::nullopt;
    }
}

// Types 10 to 12 have no entry although 13 does, so test the result for null before printing it.
const char* LogoTypeName(std::int32_t type) noexcept
{
    switch (type) {
    case 1: return "Left_Crawl";
    case 2: return "Right_Crawl";
    case 3: return "Time";
    case 4: return "Picture";
    case 5: return "Animation";
    case 6: return "Up_Roll";
    case 7: return "Down_Roll";
    case 8: return "Horizontal_Text";
    case 9: return "Vertical_Text";
    case 13: return "CountingTime";
    default: return nullptr;
    }
}

QString ReadAnsiField(std::span<const std::uint8_t> field)
{
    const auto* begin = reinterpret_cast<const char*>(field.data());
    // The bounded search keeps a field without a NUL from being read into the bytes that follow
    // it.
    const std::size_t length = ::strnlen(begin, field.size());
    return platform::FromAnsi(std::string_view(begin, length));
}

bool WriteAnsiField(std::span<std::uint8_t> field, const QString& text)
{
    if (field.empty())
        return false;
    const std::string ansi = platform::ToAnsi(text).value_or(std::string());
    // Equality is refused too, because the NUL needs a byte: a 260-byte field takes at most 259
    // bytes of text. The test comes before the fill, so a refused text leaves the field as it was.
    if (ansi.size() >= field.size())
        return false;
    std::fill(field.begin(), field.end(), std::uint8_t(0));
    std::memcpy(field.data(), ansi.data(), ansi.size());
    return true;
}

namespace {

// Must run before any payload is written, since it clears the whole area. Key and status stay 0;
// an 8-byte payload gives a total length of 32.
void Begin(_DATA_PACK_INFO& pack, CgCommand command, std::int32_t channel, std::size_t payload)
{
    pack.data.fill(0);
    PutI32(pack, kOffsetTotalLength, static_cast<std::int32_t>(kHeaderSize + payload));
    PutI32(pack, kOffsetCommand, command);
    PutI32(pack, kOffsetChannel, channel);
}

}  // namespace

void BuildCommand(_DATA_PACK_INFO& pack, CgCommand command, std::int32_t channel)
{
    Begin(pack, command, channel, PayloadSize(command).value_or(0));
}

void BuildSetCgMode(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t width, std::int32_t height)
{
    Begin(pack, CG_SERVER_SETCGMODE, channel, 8);
    PutI32(pack, kHeaderSize, width);
    PutI32(pack, kHeaderSize + 4, height);
}

void BuildSetCgMode(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t width, std::int32_t height,
                    std::int32_t pacing)
{
    // The size is given here because PayloadSize would answer 8 and leave the pacing field outside
    // the total length; this form totals 36.
    Begin(pack, CG_SERVER_SETCGMODE, channel, kSetCgModePacedPayload);
    PutI32(pack, kHeaderSize, width);
    PutI32(pack, kHeaderSize + 4, height);
    PutI32(pack, kHeaderSize + 8, pacing);
}

bool BuildOpenCgFile(_DATA_PACK_INFO& pack, std::int32_t channel, const QString& path)
{
    Begin(pack, CG_SERVER_OPENCGFILE, channel, kCgPathBytes);
    if (WriteAnsiField(Payload(pack).first(kCgPathBytes), path))
        return true;
    // Begin has already written a valid header, so it is wiped to keep a refused path from leaving
    // an open command with an empty path.
    pack.data.fill(0);
    return false;
}

void BuildUpdateCgLogo(_DATA_PACK_INFO& pack, std::int32_t channel, const Logo_Update_Param& param)
{
    Begin(pack, CG_SERVER_UPDATECGLOGO, channel, Logo_Update_Param::kWireSize);
    const auto bytes = param.ToBytes();
    std::copy(bytes.begin(), bytes.end(), Payload(pack).begin());
}

void BuildMoveLogo(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t id, std::int32_t kind)
{
    Begin(pack, CG_SERVER_MOVELOGO, channel, 8);
    PutI32(pack, kHeaderSize, id);
    PutI32(pack, kHeaderSize + 4, kind);
}

void BuildDeleteLogo(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t id)
{
    Begin(pack, CG_SERVER_DELETELOGO, channel, 4);
    PutI32(pack, kHeaderSize, id);
}

void BuildShowLogo(_DATA_PACK_INFO& pack, std::int32_t channel, std::int32_t id, std::int32_t visible)
{
    Begin(pack, CG_SERVER_SHOWLOGO, channel, 8);
    PutI32(pack, kHeaderSize, id);
    PutI32(pack, kHeaderSize + 4, visible);
}

}  // namespace glyphhost

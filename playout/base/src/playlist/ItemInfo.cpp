#include "Corestead/playlist/ItemInfo.h"

#include "Corestead/config/CCrc32.h"
#include "PlatformOs/TextCodec.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <sstream>
#include <streambuf>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "archives and fingerprints are little-endian; a big-endian build needs explicit byte swaps");

namespace playout {
namespace {

const CCrc32& Crc()
{
    static const CCrc32 crc;  // read-only after construction, shared by every thread
    return crc;
}

std::uint32_t AddInts(std::uint32_t sum, std::initializer_list<std::int32_t> values)
{
    for (std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        const std::array<unsigned char, 4> bytes = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                                    static_cast<unsigned char>(u >> 16),
                                                    static_cast<unsigned char>(u >> 24)};
        sum = Crc().Update(sum, bytes.data(), bytes.size());
    }
    return sum;
}

std::uint32_t AddText(std::uint32_t sum, const QString& text)
{
    if (text.isEmpty())
        return sum;
    const std::string ansi = platform::ToAnsi(text).value_or(std::string());
    return Crc().Update(sum, reinterpret_cast<const unsigned char*>(ansi.data()), ansi.size());
}

// Reads an archive straight from the caller's bytes; the get area is never written.
class MemoryReadBuffer : public std::streambuf {
public:
    MemoryReadBuffer(const char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(data);
        setg(begin, begin, begin + size);
    }
};

// The archive starts with the signature as an 8-byte length and its text. The reader trusts that
// length to size a buffer, so a corrupt one must never reach it.
constexpr std::string_view kSignature = "serialization::archive";

bool HasArchiveSignature(const char* data, std::size_t size)
{
    if (size < 8 + kSignature.size())
        return false;
    std::uint64_t length = 0;
    std::memcpy(&length, data, 8);
    return length == kSignature.size() && std::string_view(data + 8, kSignature.size()) == kSignature;
}

}  // namespace

std::uint32_t ComputeItemFingerprint(const ItemInfo& item)
{
    std::uint32_t sum = AddInts(0, {item.soleid, item.index, item.mediatype, item.totallen, item.inpoint, item.outpoint,
                                    item.breakpoint, item.mediawidth, item.mediaheight, item.mediafps, item.starttime,
                                    item.playtime, item.playmode});
    sum = AddText(sum, item.mediapath);
    sum = AddText(sum, item.cgpath);
    sum = AddText(sum, item.remark);
    return AddInts(sum, {item.enablestate, item.timeerror, item.fileexist, item.playstate, item.audiochannel,
                         item.StopLineState, item.CountDownState, item.IsCountDown});
}

std::uint32_t ComputeListFingerprint(std::span<const ItemInfo> items)
{
    std::uint32_t sum = 0;
    for (const ItemInfo& item : items)
        sum = AddInts(sum, {static_cast<std::int32_t>(item.crc)});
    return sum;
}

std::optional<std::string> SaveItemArchive(const ItemInfo& item, std::string* error)
{
    try {
        std::ostringstream out(std::ios::binary);
        {
            boost::archive::binary_oarchive archive(out, 0);
            archive << item;
        }
        return std::move(out).str();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

bool LoadItemArchive(const void* data, std::size_t size, ItemInfo& item, std::string* error)
{
    if (data == nullptr || size == 0) {
        if (error)
            *error = "empty archive";
        return false;
    }
    if (!HasArchiveSignature(static_cast<const char*>(data), size)) {
        if (error)
            *error = "not an archive: signature missing";
        return false;
    }
    try {
        MemoryReadBuffer buffer(static_cast<const char*>(data), size);
        boost::archive::binary_iarchive archive(buffer, 0);
        ItemInfo loaded = item;  // keeps the reserved fields, which the archive does not carry
        archive >> loaded;
        item = std::move(loaded);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

}  // namespace playout

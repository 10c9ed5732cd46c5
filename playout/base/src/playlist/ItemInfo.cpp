#include "Corestead/playlist/ItemInfo.h"

#include "Corestead/config/CCrc32.h"
#include "PlatformOs/TextCodec.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <algorithm>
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

// The values' little-endian bytes in one run: the sum of the joined bytes is the sum of the
// pieces one after another, and one call costs less than one per value.
std::uint32_t AddInts(std::uint32_t sum, std::initializer_list<std::int32_t> values)
{
    std::array<unsigned char, 4 * 16> bytes{};
    std::size_t n = 0;
    for (std::int32_t v : values) {
        if (n == bytes.size()) {
            sum = Crc().Update(sum, bytes.data(), n);
            n = 0;
        }
        const auto u = static_cast<std::uint32_t>(v);
        bytes[n++] = static_cast<unsigned char>(u);
        bytes[n++] = static_cast<unsigned char>(u >> 8);
        bytes[n++] = static_cast<unsigned char>(u >> 16);
        bytes[n++] = static_cast<unsigned char>(u >> 24);
    }
    return Crc().Update(sum, bytes.data(), n);
}

std::uint32_t AddText(std::uint32_t sum, const QString& text)
{
    if (text.isEmpty())
        return sum;
    // Plain ASCII (most paths) is its own GBK form: summed straight from the text, no conversion.
    constexpr qsizetype kChunk = 256;
    std::array<unsigned char, kChunk> ascii{};
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    bool plain = true;
    for (qsizetype i = 0; i < size && plain; ++i)
        plain = units[i].unicode() < 0x80;
    if (plain) {
        for (qsizetype from = 0; from < size; from += kChunk) {
            const qsizetype n = std::min(kChunk, size - from);
            for (qsizetype i = 0; i < n; ++i)
                ascii[static_cast<std::size_t>(i)] = static_cast<unsigned char>(units[from + i].unicode());
            sum = Crc().Update(sum, ascii.data(), static_cast<std::size_t>(n));
        }
        return sum;
    }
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

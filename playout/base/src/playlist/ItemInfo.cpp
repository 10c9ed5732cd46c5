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

// Gathers the bytes a fingerprint sums, in order, and sums them a buffer at a time: the sum of
// the joined bytes is the sum of the pieces one after another, and a loaded list fingerprints ten
// thousand items, each a few dozen bytes of numbers and texts, where a call per piece (and its
// bytewise tail) would cost more than the summing.
class FingerprintBytes {
public:
    explicit FingerprintBytes(std::uint32_t sum = 0) : m_sum(sum) {}

    // The values' little-endian bytes (at most a buffer's worth at once).
    void Ints(std::initializer_list<std::int32_t> values)
    {
        Make(4 * values.size());  // a record's numbers: a few dozen bytes
        for (std::int32_t v : values) {
            const auto u = static_cast<std::uint32_t>(v);
            m_bytes[m_used++] = static_cast<unsigned char>(u);
            m_bytes[m_used++] = static_cast<unsigned char>(u >> 8);
            m_bytes[m_used++] = static_cast<unsigned char>(u >> 16);
            m_bytes[m_used++] = static_cast<unsigned char>(u >> 24);
        }
    }

    // The text in the ANSI code page (GBK, characters it cannot hold become '?').
    void Text(const QString& text)
    {
        const qsizetype size = text.size();
        if (size == 0)
            return;
        // Plain ASCII (most paths) is its own GBK form: taken straight from the text, no conversion.
        const QChar* units = text.constData();
        if (size <= static_cast<qsizetype>(m_bytes.size())) {
            Make(static_cast<std::size_t>(size));
            unsigned char* out = m_bytes.data() + m_used;
            qsizetype i = 0;
            for (; i < size && units[i].unicode() < 0x80; ++i)
                out[i] = static_cast<unsigned char>(units[i].unicode());
            if (i == size) {
                m_used += static_cast<std::size_t>(size);
                return;
            }
        } else if (std::all_of(units, units + size, [](QChar c) { return c.unicode() < 0x80; })) {
            for (qsizetype i = 0; i < size; ++i) {
                Make(1);
                m_bytes[m_used++] = static_cast<unsigned char>(units[i].unicode());
            }
            return;
        }
        const std::string ansi = platform::ToAnsi(text).value_or(std::string());
        Append(reinterpret_cast<const unsigned char*>(ansi.data()), ansi.size());
    }

    std::uint32_t Sum()
    {
        Flush();
        return m_sum;
    }

private:
    // Room for `n` more bytes (n at most the buffer's size).
    void Make(std::size_t n)
    {
        if (m_used + n > m_bytes.size())
            Flush();
    }

    void Append(const unsigned char* data, std::size_t n)
    {
        while (n > 0) {
            Make(1);
            const std::size_t step = std::min(n, m_bytes.size() - m_used);
            std::memcpy(m_bytes.data() + m_used, data, step);
            m_used += step;
            data += step;
            n -= step;
        }
    }

    void Flush()
    {
        m_sum = Crc().Update(m_sum, m_bytes.data(), m_used);
        m_used = 0;
    }

    std::uint32_t m_sum;
    std::size_t m_used = 0;
    std::array<unsigned char, 512> m_bytes;
};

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
    FingerprintBytes bytes;
    bytes.Ints({item.soleid, item.index, item.mediatype, item.totallen, item.inpoint, item.outpoint, item.breakpoint,
                item.mediawidth, item.mediaheight, item.mediafps, item.starttime, item.playtime, item.playmode});
    bytes.Text(item.mediapath);
    bytes.Text(item.cgpath);
    bytes.Text(item.remark);
    bytes.Ints({item.enablestate, item.timeerror, item.fileexist, item.playstate, item.audiochannel,
                item.StopLineState, item.CountDownState, item.IsCountDown});
    return bytes.Sum();
}

std::uint32_t ComputeListFingerprint(std::span<const ItemInfo> items)
{
    FingerprintBytes bytes;
    for (const ItemInfo& item : items)
        bytes.Ints({static_cast<std::int32_t>(item.crc)});
    return bytes.Sum();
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

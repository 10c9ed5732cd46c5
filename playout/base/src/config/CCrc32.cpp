/*
 * Computes 32-bit CRC sums of byte blocks and of text converted to ANSI. Both crc32 overloads
 * start Update from zero; it takes eight bytes a step through compile-time tables and the rest
 * through the table the constructor fills. Both must use the same polynomial, or sums would go
 * wrong for lengths that are not a multiple of eight.
 */
#include "Corestead/config/CCrc32.h"

#include "PlatformOs/TextCodec.h"

#include <QString>

#include <bit>
#include <cstring>

CCrc32::CCrc32()
{
    init_table();
}

CCrc32::~CCrc32() = default;

void CCrc32::init_table()
{
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        m_table[i] = c;
    }
}

namespace {

// The byte table and seven more, each one byte further on, so that eight bytes take one step
// ("slicing by 8"): a loaded list sums a megabyte or two of item values. Same sums as bytewise.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables MakeSliceTables()
{
    SliceTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[0][i] = c;
    }
    // Each entry is the one of the table before, carried on over one more zero byte.
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr SliceTables kSlices = MakeSliceTables();

}  // namespace

// The inversions on entry and exit cancel between calls, so passing the last result as `crc`
// continues a sum over split data; zero length returns `crc` unchanged.
std::uint32_t CCrc32::Update(std::uint32_t crc, const unsigned char* data, std::size_t length) const
{
    static_assert(std::endian::native == std::endian::little, "the eight-byte step reads little-endian words");
    std::uint32_t c = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint32_t one = 0;
        std::uint32_t two = 0;
        std::memcpy(&one, data + i, 4);
        std::memcpy(&two, data + i + 4, 4);
        // The running sum reaches only the first four bytes; the first has seven bytes after it,
        // hence table 7.
        one ^= c;
        c = kSlices[7][one & 0xFFu] ^ kSlices[6][(one >> 8) & 0xFFu] ^ kSlices[5][(one >> 16) & 0xFFu] ^
            kSlices[4][one >> 24] ^ kSlices[3][two & 0xFFu] ^ kSlices[2][(two >> 8) & 0xFFu] ^
            kSlices[1][(two >> 16) & 0xFFu] ^ kSlices[0][two >> 24];
    }
    // At most seven bytes remain: 20 bytes make two steps and leave four.
    for (; i < length; ++i)
        c = m_table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}

unsigned int CCrc32::crc32(const unsigned char* data, int length) const
{
    // A negative length would become a huge size in the cast below.
    if (data == nullptr || length <= 0)
        return 0;
    return Update(0, data, static_cast<std::size_t>(length));
}

unsigned int CCrc32::crc32(const QString& text, int length) const
{
    std::string bytes;
    // A negative length sums the whole text plus a closing zero byte, so the result differs from
    // passing the text's own length, which counts UTF-16 units, not bytes.
    if (length < 0) {
        bytes = platform::ToAnsi(text).value_or(std::string());
        bytes.push_back('\0');
    } else {
        bytes = platform::ToAnsi(text.left(length)).value_or(std::string());
    }
    return Update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

#pragma once
// CRC-32 as zlib and ISO-HDLC compute it (reflected polynomial 0xEDB88320, start value all ones,
// final complement). Playlist fingerprints travel between machines, so the sum must never change.
// Read-only after construction: one object may be shared between threads.
#include <array>
#include <cstdint>

class QString;

class CCrc32 {
public:
    CCrc32();
    virtual ~CCrc32();

    // The checksum of `length` bytes; 0 for a null pointer or a length of 0 or less.
    unsigned int crc32(const unsigned char* data, int length) const;

    // The checksum of `length` characters of `text` converted to the ANSI code page (GBK, characters
    // it cannot hold become '?'). With -1 the whole text and its terminating zero byte are summed.
    unsigned int crc32(const QString& text, int length) const;

    // Continues a running sum, so that a caller can checksum pieces without joining them first.
    // `crc` is the result of a previous crc32/Update (0 to start).
    std::uint32_t Update(std::uint32_t crc, const unsigned char* data, std::size_t length) const;

private:
    void init_table();
    std::array<std::uint32_t, 256> m_table{};
};

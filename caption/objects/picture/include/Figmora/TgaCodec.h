#pragma once
// Truevision TGA pieces the picture objects stand on: the 18-byte header, the run-length decoder
// and the 24-to-32-bit pixel converter. Pure functions over caller buffers; any thread.
//
// A TGA file comes from a caption package or a peer-written content list, so nothing in it is
// trusted: the header parse checks every size and offset against the file's length, and the
// decoder never reads or writes past either buffer it is given.
#include <cstddef>
#include <cstdint>
#include <span>

namespace figmora {

// The header fields the picture objects use, and what follows from them. Offsets are those of the
// file: 18 bytes, little-endian.
struct TgaHeader {
    std::uint8_t idLength = 0;        // 0: image-id length, skipped with the header
    std::uint8_t colorMapType = 0;    // 1: a colour map follows the image id and is skipped
    std::uint8_t imageType = 0;       // 2: uncompressed true colour, 10: run-length-encoded
    std::uint16_t colorMapFirst = 0;  // 3: not used
    std::uint16_t colorMapLength = 0; // 5: entries to skip when a colour map is present
    std::uint8_t colorMapEntryBits = 0;  // 7: bits per colour-map entry
    std::uint16_t width = 0;          // 12
    std::uint16_t height = 0;         // 14
    std::uint8_t pixelDepth = 0;      // 16: 24 or 32
    std::uint8_t descriptor = 0;      // 17: bit 0x20 set means the top row comes first

    // Where the pixel data begins: 18 + image-id length (+ the colour map when one is present).
    std::uint64_t dataOffset = 0;
    // Why ParseTgaHeader refused the header (a static text for the caller's log line), or null.
    const char* refusal = nullptr;

    bool IsCompressed() const noexcept { return imageType == 10; }
    bool IsTopDown() const noexcept { return (descriptor & 0x20) != 0; }
    int BytesPerPixel() const noexcept { return pixelDepth / 8; }
    // width x height x bytes per pixel: the size of the decoded picture, in 64 bits (a 16-bit
    // header reaches 65535 x 65535 x 4, past 32 bits).
    std::uint64_t PixelBytes() const noexcept
    {
        return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(BytesPerPixel());
    }
};

inline constexpr std::size_t kTgaHeaderLength = 18;

// Parses the header from the file's bytes (the whole file, or at least its first bytes and its
// true length in fileSize). True, with `out` filled, when the header is one the picture objects
// draw: all 18 bytes present, image type 2 or 10, depth 24 or 32, width and height not 0 and
// within kMaxPictureSide, the data offset inside the file (at most fileSize), and no more pixels
// than the data behind it can hold (every pixel when uncompressed, 128 pixels per run-length
// packet). False otherwise; `out` then holds what could be read.
bool ParseTgaHeader(std::span<const unsigned char> head, std::uint64_t fileSize, TgaHeader& out) noexcept;
inline bool ParseTgaHeader(std::span<const unsigned char> file, TgaHeader& out) noexcept
{
    return ParseTgaHeader(file, file.size(), out);
}

}  // namespace figmora

// Decodes TGA run-length data from src (srcLength bytes) into dest, which must hold width x height
// pixels of depth / 8 bytes, row after row as in the file. Packet header h: bit 7 set, one pixel
// follows and is written (h & 0x7F) + 1 times; clear, h + 1 pixels follow literally.
// False for a depth other than 24 or 32, a non-positive size, a size whose byte count does not fit
// in memory, a negative srcLength, a stream that ends inside a packet or before the picture is
// full, or a packet that would write past the last pixel; nothing is read past src + srcLength
// and nothing written past the picture in any case (dest may hold part of the picture then).
bool decompress_gta(unsigned char* dest, const unsigned char* src, long srcLength, long width, long height,
                    long depth) noexcept;

// Converts 24-bit pixels (B, G, R) to 32-bit values with bytes B, G, R, 255 (lowest first).
// False for a source byte count not divisible by 3 (or negative), a destination count that is not
// positive, or a null buffer while there is something to convert. Otherwise converts
// min(srcBytes / 3, destCount) pixels and returns true (also when that is 0).
bool trans_pixel_24_to_32(std::uint32_t* dest, long destCount, const unsigned char* src, long srcBytes) noexcept;

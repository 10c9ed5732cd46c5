// libFuzzer target: TGA pictures through the chain the picture objects run: the header parse, the
// run-length decoder for type 10, and the 24-to-32-bit conversion. Every buffer is sized exactly as
// the caller sizes it, so the sanitizer catches a read or write one byte past it.
#include "Figmora/PictureLimits.h"
#include "Figmora/TgaCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    figmora::TgaHeader header;
    if (!figmora::ParseTgaHeader({data, size}, header))
        return 0;
    if (header.dataOffset > size || !figmora::IsPictureSizeAllowed(header.width, header.height))
        std::abort();  // the parse promised both
    // Keep single inputs fast: the limit allows 256 MiB pictures, far more than a fuzz run wants.
    if (header.PixelBytes() > (std::uint64_t(1) << 22))
        return 0;

    const std::uint8_t* body = data + header.dataOffset;
    const std::size_t bodySize = size - std::size_t(header.dataOffset);
    const std::size_t pixelBytes = std::size_t(header.PixelBytes());
    std::vector<unsigned char> raw(pixelBytes);
    std::size_t rawBytes = 0;
    if (header.IsCompressed()) {
        // An exact copy so that reads past the file's end land outside a heap block of its size.
        std::vector<unsigned char> packets(body, body + bodySize);
        if (!decompress_gta(raw.data(), packets.data(), long(packets.size()), header.width, header.height,
                            header.pixelDepth))
            return 0;
        rawBytes = pixelBytes;
    } else {
        rawBytes = std::min(pixelBytes, bodySize);
        if (rawBytes)
            std::memcpy(raw.data(), body, rawBytes);
    }

    const std::size_t pixels = std::size_t(header.width) * std::size_t(header.height);
    std::vector<std::uint32_t> out(pixels);
    if (header.pixelDepth == 24) {
        const bool whole = rawBytes % 3 == 0;
        if (trans_pixel_24_to_32(out.data(), long(out.size()), raw.data(), long(rawBytes)) != whole)
            std::abort();
    }
    return 0;
}

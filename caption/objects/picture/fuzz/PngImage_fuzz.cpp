// libFuzzer target: PNG pictures as they arrive inside caption packages. Whatever the bytes, the
// decoder returns false or a picture within the size limit whose every pixel byte can be read,
// and leaks nothing on any path (libpng errors come back by longjmp).
#include "Figmora/PictureLimits.h"
#include "Figmora/PngImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PngImage image;
    if (!image.LoadFromMemory(data, size)) {
        if (image.IsLoaded() || image.GetPixels())
            std::abort();  // a refusal must leave nothing behind
        return 0;
    }
    if (!figmora::IsPictureSizeAllowed(image.GetWidth(), image.GetHeight()) || !image.GetPixels())
        std::abort();
    // Touch the last byte: the buffer must hold the whole picture.
    const std::size_t bytes = std::size_t(image.GetWidth()) * std::size_t(image.GetHeight()) * 4;
    volatile unsigned char last = image.GetPixels()[bytes - 1];
    (void)last;
    return 0;
}

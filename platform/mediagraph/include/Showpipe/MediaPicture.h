#pragma once
// A decoded picture in one of the two layouts the playout suite draws with, in a 16-byte aligned
// buffer of its own (SIMD scalers and the card's compositor read it in 16-byte steps).
#include <cstddef>
#include <cstdint>
#include <memory>

enum class PictureFormat {
    Invalid = 0,
    Bgra,      // 4 bytes per pixel, B G R A in memory (QImage::Format_ARGB32 on little-endian), alpha 255
    YCbCr422,  // 2 bytes per pixel, Y0 Cb Y1 Cr in memory; black is the 32-bit value 0x80108010
};

// Owner of one picture. Rows are packed (stride = width * bytes per pixel), so width x height x bytes
// per pixel bytes are contiguous, as the drawing and grab code expects. Movable, not copyable.
class MediaPicture {
public:
    MediaPicture() = default;

    // Sizes the picture; false (and an empty picture) for a size of 0, a negative size, an odd width
    // for YCbCr422, or a size beyond 16384 x 16384. Old contents are lost (undefined): a picture
    // that already has this format and size keeps its buffer.
    bool Allocate(PictureFormat format, int width, int height);
    void Reset() noexcept;

    PictureFormat Format() const noexcept { return m_format; }
    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }
    int Stride() const noexcept { return m_width * BytesPerPixel(m_format); }
    std::size_t ByteSize() const noexcept { return static_cast<std::size_t>(Stride()) * static_cast<std::size_t>(m_height); }
    std::uint8_t* Data() noexcept { return m_data.get(); }
    const std::uint8_t* Data() const noexcept { return m_data.get(); }
    bool IsEmpty() const noexcept { return !m_data; }

    static int BytesPerPixel(PictureFormat format) noexcept
    {
        return format == PictureFormat::Bgra ? 4 : format == PictureFormat::YCbCr422 ? 2 : 0;
    }

private:
    struct AlignedFree {
        void operator()(std::uint8_t* p) const noexcept;
    };
    std::unique_ptr<std::uint8_t[], AlignedFree> m_data;
    PictureFormat m_format = PictureFormat::Invalid;
    int m_width = 0;
    int m_height = 0;
};

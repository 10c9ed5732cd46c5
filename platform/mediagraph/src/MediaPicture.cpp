#include "Showpipe/MediaPicture.h"

#include <cstdlib>

void MediaPicture::AlignedFree::operator()(std::uint8_t* p) const noexcept
{
    std::free(p);
}

bool MediaPicture::Allocate(PictureFormat format, int width, int height)
{
    // The same layout again (every picture of a stream): the buffer is kept. A fresh one would cost
    // the kernel a zero-filled page for every 4 KB of it, per picture.
    if (m_data && format == m_format && width == m_width && height == m_height)
        return true;
    Reset();
    constexpr int kMaxSide = 16384;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    if (format == PictureFormat::YCbCr422 && width % 2 != 0)
        return false;
    const int bpp = BytesPerPixel(format);
    if (bpp == 0)
        return false;
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bpp);
    bytes = (bytes + 15) / 16 * 16;  // aligned_alloc wants a multiple of the alignment
    auto* raw = static_cast<std::uint8_t*>(std::aligned_alloc(16, bytes));
    if (!raw)
        return false;
    m_data.reset(raw);
    m_format = format;
    m_width = width;
    m_height = height;
    return true;
}

void MediaPicture::Reset() noexcept
{
    m_data.reset();
    m_format = PictureFormat::Invalid;
    m_width = 0;
    m_height = 0;
}

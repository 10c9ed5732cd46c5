#include "Figmora/CgSurface.h"

#include <algorithm>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the pixel arrays are BGRA in memory only on little-endian machines");

CgSurface::CgSurface(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // QImage refuses sizes whose byte count overflows and gives a null image when memory runs out.
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    Clear();
}

void CgSurface::Clear()
{
    if (!m_image.isNull())
        m_image.fill(0u);
}

bool CgSurface::ReadBack(std::uint32_t* pixels, int stride, int rows, std::size_t capacity) const
{
    if (m_image.isNull() || !pixels || stride <= 0 || rows <= 0)
        return false;
    const int columns = std::min(stride, m_image.width());
    const int commonRows = std::min(rows, m_image.height());
    for (int y = 0; y < commonRows; ++y) {
        const std::size_t rowStart = std::size_t(y) * std::size_t(stride);
        if (rowStart >= capacity)
            break;
        const std::size_t count = std::min<std::size_t>(std::size_t(columns), capacity - rowStart);
        const auto* src = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        std::uint32_t* dst = pixels + rowStart;
        // QRgb is 0xAARRGGBB, so on a little-endian machine its bytes are blue, green, red, alpha.
        for (std::size_t x = 0; x < count; ++x)
            dst[x] = qUnpremultiply(src[x]);
    }
    return true;
}

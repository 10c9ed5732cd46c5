#pragma once
// The pixels a caption object renders into before they are read back into its pixel array.
//
// Drawing happens premultiplied (QPainter's fast path); the read-back gives straight BGRA, four
// bytes per pixel in the order blue, green, red, alpha, which is what the page compositor blends and
// what the text filter expects. A new surface is transparent black, as a freshly cleared bitmap is.
// One thread at a time.
#include <QImage>

#include <cstddef>
#include <cstdint>

class CgSurface {
public:
    // A surface of width x height pixels; IsNull() when the size is not positive or the pixels
    // cannot be had.
    CgSurface(int width, int height);

    bool IsNull() const noexcept { return m_image.isNull(); }
    int Width() const noexcept { return m_image.width(); }
    int Height() const noexcept { return m_image.height(); }
    // For QPainter; Format_ARGB32_Premultiplied.
    QImage& Image() noexcept { return m_image; }
    const QImage& Image() const noexcept { return m_image; }

    // Fills every pixel with 0 (transparent black).
    void Clear();

    // Copies the surface into `pixels`, an array of `rows` rows of `stride` pixels top-down that can
    // hold `capacity` pixels, as straight BGRA. Only what both hold is written: the common columns
    // and rows, and never a pixel at or past `capacity`; the rest of the array is left as it was.
    // False, nothing written, for a null surface or array, or a non-positive stride or rows.
    bool ReadBack(std::uint32_t* pixels, int stride, int rows, std::size_t capacity) const;

private:
    QImage m_image;
};

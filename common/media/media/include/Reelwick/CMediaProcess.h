#pragma once
// CMediaProcess: the picture steps of the preview's frame grab and drawing - YCbCr 4:2:2 (Y0 Cb Y1 Cr,
// 2 bytes a pixel, rows packed) scaled, copied into a rectangle of another picture, and converted to
// BGRA with alpha 255. Over libswscale; one object per thread (it keeps its scalers).
#include <cstdint>
#include <memory>

class CMediaProcess {
public:
    CMediaProcess();
    ~CMediaProcess();
    CMediaProcess(const CMediaProcess&) = delete;
    CMediaProcess& operator=(const CMediaProcess&) = delete;

    // False for sizes of 0 or less or odd widths (4:2:2 pairs pixels).
    bool VideoResizeYCbCr422(const std::uint8_t* src, int srcWidth, int srcHeight, std::uint8_t* dst, int dstWidth,
                             int dstHeight);
    // Copies a w x h picture into the destination (dstWidth wide) at x, y; x is rounded down to even.
    bool VideoCopyYCbCr422ToYCbCr422(const std::uint8_t* src, int w, int h, std::uint8_t* dst, int dstWidth,
                                     int dstHeight, int x, int y);
    bool VideoYCbCr422ToBGRA(const std::uint8_t* src, int width, int height, std::uint8_t* dst);
    // Converts and scales in one pass (the preview draws at its window's size, not the picture's).
    bool VideoYCbCr422ToBGRA(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int dstWidth, int dstHeight);

    // Fills `pixels` pixel pairs with YCbCr black (0x80108010 per pair).
    static void FillBlack(std::uint8_t* dst, std::size_t pairs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

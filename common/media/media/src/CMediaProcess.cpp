/*
 * Resizes, copies and converts packed YUYV 4:2:2 pictures, using libswscale wherever sizes or
 * pixel formats change. Each kind of conversion keeps its own scaler context in Impl, so a run of
 * pictures of one size pays for the setup once. Those contexts change during calls, so one object
 * must not convert on two threads at the same time. Unusable arguments give false before anything
 * is written.
 */
#include "Reelwick/CMediaProcess.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace {

// A converter's colour matrix is set once per context: the scaler rebuilds its colour tables on every
// call that sets it, which a preview paid on every picture.
struct MatrixSet {
    const SwsContext* context = nullptr;
    const int* matrix = nullptr;
};

void SetMatrix(SwsContext* sws, const int* matrix, MatrixSet& set)
{
    // Comparing pointers is enough for the matrix, as sws_getCoefficients returns addresses of
    // fixed tables.
    if (set.context == sws && set.matrix == matrix)
        return;
    // The 0 and 1 after the matrices mean limited-range input and full-range output; brightness
    // stays 0, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and saturation.
    sws_setColorspaceDetails(sws, matrix, 0, matrix, 1, 0, 1 << 16, 1 << 16);
    set = {sws, matrix};
}

}  // namespace

struct CMediaProcess::Impl {
    SwsContext* resize = nullptr;
    SwsContext* convert = nullptr;
    SwsContext* convertScaled = nullptr;
    // What the matrix was set on. sws_getCachedContext keeps a context while its sizes stay, and only
    // then; a new one is told its matrix again (compared by sizes, as a freed context's address may
    // come back for the next one).
    MatrixSet convertSet;
    MatrixSet convertScaledSet;
    // Source width and height, then target width and height. The zeros match no valid picture, so
    // the first one always counts as a change.
    int convertSizes[4] = {};
    int convertScaledSizes[4] = {};
    ~Impl()
    {
        sws_freeContext(resize);
        sws_freeContext(convert);
        sws_freeContext(convertScaled);
    }
};

CMediaProcess::CMediaProcess() : m_impl(std::make_unique<Impl>()) {}

CMediaProcess::~CMediaProcess() = default;

namespace {

bool Valid(int w, int h)
{
    // Two neighbouring pixels share one pair of colour samples in four bytes, so the width must be
    // even; the height may be odd.
    return w > 0 && h > 0 && w % 2 == 0 && w <= 16384 && h <= 16384;
}

}  // namespace

bool CMediaProcess::VideoResizeYCbCr422(const std::uint8_t* src, int srcWidth, int srcHeight, std::uint8_t* dst, int dstWidth,
                                        int dstHeight)
{
    if (!src || !dst || !Valid(srcWidth, srcHeight) || !Valid(dstWidth, dstHeight))
        return false;
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcWidth) * srcHeight * 2);
        return true;
    }
    // The call may free the old context and return another or null, so its result has to replace
    // the stored pointer at once.
    m_impl->resize = sws_getCachedContext(m_impl->resize, srcWidth, srcHeight, AV_PIX_FMT_YUYV422, dstWidth, dstHeight,
                                          AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_impl->resize)
        return false;
    const std::uint8_t* s[1] = {src};
    const int ss[1] = {srcWidth * 2};
    std::uint8_t* d[1] = {dst};
    const int ds[1] = {dstWidth * 2};
    return sws_scale(m_impl->resize, s, ss, 0, srcHeight, d, ds) > 0;
}

bool CMediaProcess::VideoCopyYCbCr422ToYCbCr422(const std::uint8_t* src, int w, int h, std::uint8_t* dst, int dstWidth,
                                                int dstHeight, int x, int y)
{
    if (!src || !dst || w <= 0 || h <= 0 || x < 0 || y < 0 || dstWidth <= 0)
        return false;
    // An odd start would land in the middle of a pixel pair and swap the two colour samples. With
    // x = 5, y = 2 and dstWidth = 720, x becomes 4 and the first row starts at byte (2 * 720 + 4)
    // * 2 = 2888.
    x &= ~1;
    // The rectangle must fit whole; nothing is clipped.
    if (x + w > dstWidth || y + h > dstHeight)
        return false;
    for (int row = 0; row < h; ++row)
        std::memcpy(dst + (static_cast<std::size_t>(y + row) * dstWidth + x) * 2, src + static_cast<std::size_t>(row) * w * 2,
                    static_cast<std::size_t>(w) * 2);
    return true;
}

bool CMediaProcess::VideoYCbCr422ToBGRA(const std::uint8_t* src, int width, int height, std::uint8_t* dst)
{
    if (!src || !dst || !Valid(width, height))
        return false;
    const int sizes[4] = {width, height, width, height};
    // Forgotten before the context is fetched: if that fails, the next try at the same sizes still
    // sets the matrix.
    if (!std::equal(sizes, sizes + 4, m_impl->convertSizes))
        m_impl->convertSet = {};
    std::copy(sizes, sizes + 4, m_impl->convertSizes);
    m_impl->convert = sws_getCachedContext(m_impl->convert, width, height, AV_PIX_FMT_YUYV422, width, height, AV_PIX_FMT_BGRA,
                                           SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_impl->convert)
        return false;
    // Chosen by height: 576 lines or fewer use BT.601, taller pictures such as 720 or 1080 use
    // BT.709.
    SetMatrix(m_impl->convert, sws_getCoefficients(height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601), m_impl->convertSet);
    const std::uint8_t* s[1] = {src};
    const int ss[1] = {width * 2};
    std::uint8_t* d[1] = {dst};
    const int ds[1] = {width * 4};
    return sws_scale(m_impl->convert, s, ss, 0, height, d, ds) > 0;
}

bool CMediaProcess::VideoYCbCr422ToBGRA(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int dstWidth,
                                        int dstHeight)
{
    // Equal sizes use the unscaled context, so switching between full-size and scaled output does
    // not rebuild either one.
    if (dstWidth == width && dstHeight == height)
        return VideoYCbCr422ToBGRA(src, width, height, dst);
    // Only the source needs an even width, as each BGRA pixel stands alone.
    if (!src || !dst || !Valid(width, height) || dstWidth <= 0 || dstHeight <= 0 || dstWidth > 16384 || dstHeight > 16384)
        return false;
    const int sizes[4] = {width, height, dstWidth, dstHeight};
    if (!std::equal(sizes, sizes + 4, m_impl->convertScaledSizes))
        m_impl->convertScaledSet = {};
    std::copy(sizes, sizes + 4, m_impl->convertScaledSizes);
    m_impl->convertScaled = sws_getCachedContext(m_impl->convertScaled, width, height, AV_PIX_FMT_YUYV422, dstWidth, dstHeight,
                                                 AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_impl->convertScaled)
        return false;
    // The source height decides, not the target's: a 1080 picture shown 300 lines high keeps
    // BT.709.
    SetMatrix(m_impl->convertScaled, sws_getCoefficients(height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601), m_impl->convertScaledSet);
    const std::uint8_t* s[1] = {src};
    const int ss[1] = {width * 2};
    std::uint8_t* d[1] = {dst};
    const int ds[1] = {dstWidth * 4};
    return sws_scale(m_impl->convertScaled, s, ss, 0, height, d, ds) > 0;
}

void CMediaProcess::FillBlack(std::uint8_t* dst, std::size_t pairs)
{
    // In little-endian memory this is 10 80 10 80: luma 16 and neutral colour 128 for two pixels.
    // A 720 by 576 picture takes 207,360 pairs.
    const std::uint32_t black = 0x80108010u;
    for (std::size_t i = 0; i < pairs; ++i)
        std::memcpy(dst + i * 4, &black, 4);
}

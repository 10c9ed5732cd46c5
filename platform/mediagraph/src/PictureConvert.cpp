#include "PictureConvert.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

namespace showpipe {

void PictureConverter::SwsFree::operator()(SwsContext* ctx) const noexcept
{
    sws_freeContext(ctx);
}

PictureConverter::PictureConverter() = default;
PictureConverter::~PictureConverter() = default;

bool PictureConverter::Convert(const AVFrame& frame, PictureFormat format, MediaPicture& out, int width, int height)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0)
        return false;
    if (width <= 0 || height <= 0) {
        width = frame.width;
        height = frame.height;
    }
    const AVPixelFormat target = format == PictureFormat::Bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUYV422;
    if (format != PictureFormat::Bgra && format != PictureFormat::YCbCr422)
        return false;
    if (!out.Allocate(format, width, height))
        return false;
    SwsContext* sws = sws_getCachedContext(m_sws.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                           width, height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_sws.reset(sws);
    if (!sws)
        return false;
    // Pictures that do not name their matrix follow the broadcast rule: BT.709 above SD, BT.601 up to it.
    int space = frame.colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        space = frame.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int* coefficients = sws_getCoefficients(space);
    const int srcFull = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int dstFull = format == PictureFormat::Bgra ? 1 : 0;
    sws_setColorspaceDetails(sws, coefficients, srcFull, coefficients, dstFull, 0, 1 << 16, 1 << 16);
    std::uint8_t* dst[4] = {out.Data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {out.Stride(), 0, 0, 0};
    const int rows = sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, dstStride);
    return rows == height;
}

}  // namespace showpipe

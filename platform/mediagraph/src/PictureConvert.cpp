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
    // Lines of one field are 1/50 s apart from the other's: scaling them together smears motion and,
    // on a different line count, mixes the fields of the output.
    const bool byField = frame.interlaced_frame && height != frame.height && frame.height % 4 == 0 && height % 2 == 0;
    auto& cached = byField ? m_swsField : m_sws;
    // A picture only repacked into 4:2:2 at its own size (the preview's pictures) goes through the
    // scaler's direct repacking, which takes each chroma line for the two picture lines it covers:
    // the bicubic filter made the scaler run its whole scaling road over the full picture only to
    // interpolate chroma lines, about ten times the cost (2.8 ms against 0.2 ms a 1080 picture).
    const bool repackOnly = target == AV_PIX_FMT_YUYV422 && width == frame.width && height == frame.height;
    SwsContext* sws = sws_getCachedContext(cached.release(), frame.width, byField ? frame.height / 2 : frame.height,
                                           static_cast<AVPixelFormat>(frame.format), width, byField ? height / 2 : height, target,
                                           repackOnly ? SWS_POINT : SWS_BICUBIC, nullptr, nullptr, nullptr);
    cached.reset(sws);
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
    if (byField) {
        for (int field = 0; field < 2; ++field) {
            const std::uint8_t* src[4] = {};
            int srcStride[4] = {};
            for (int p = 0; p < 4 && frame.data[p]; ++p) {
                src[p] = frame.data[p] + field * frame.linesize[p];
                srcStride[p] = frame.linesize[p] * 2;
            }
            std::uint8_t* dst[4] = {out.Data() + static_cast<std::size_t>(field) * static_cast<std::size_t>(out.Stride()), nullptr,
                                    nullptr, nullptr};
            int dstStride[4] = {out.Stride() * 2, 0, 0, 0};
            if (sws_scale(sws, src, srcStride, 0, frame.height / 2, dst, dstStride) != height / 2)
                return false;
        }
        return true;
    }
    std::uint8_t* dst[4] = {out.Data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {out.Stride(), 0, 0, 0};
    const int rows = sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, dstStride);
    return rows == height;
}

}  // namespace showpipe

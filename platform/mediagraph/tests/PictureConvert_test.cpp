// Decoded pictures into the suite's layouts: an interlaced picture scaled to another height keeps its
// fields apart.
#include "PictureConvert.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};

// 16 x 8 picture whose top field (even lines) is white and bottom field (odd lines) black.
std::unique_ptr<AVFrame, FrameFree> StripedFrame(bool interlaced)
{
    std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 16;
    f->height = 8;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int y = 0; y < 8; ++y)
        std::memset(f->data[0] + y * f->linesize[0], y % 2 == 0 ? 235 : 16, 16);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 4; ++y)
            std::memset(f->data[p] + y * f->linesize[p], 128, 8);
    f->interlaced_frame = interlaced ? 1 : 0;
    f->top_field_first = 1;
    f->color_range = AVCOL_RANGE_MPEG;
    f->colorspace = AVCOL_SPC_BT470BG;
    return f;
}

TEST(PictureConvert, AnInterlacedPictureIsScaledFieldByField)
{
    showpipe::PictureConverter converter;
    MediaPicture out;
    ASSERT_TRUE(converter.Convert(*StripedFrame(true), PictureFormat::Bgra, out, 16, 16));
    // Twice the lines: every even output line from the top field, every odd one from the bottom.
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t green = out.Data()[static_cast<std::size_t>(y) * out.Stride() + 8 * 4 + 1];
        if (y % 2 == 0)
            EXPECT_GT(green, 240) << "line " << y;
        else
            EXPECT_LT(green, 15) << "line " << y;
    }
    // The same picture taken as progressive is scaled as one: its lines blend.
    MediaPicture blended;
    ASSERT_TRUE(converter.Convert(*StripedFrame(false), PictureFormat::Bgra, blended, 16, 16));
    int mixed = 0;
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t green = blended.Data()[static_cast<std::size_t>(y) * blended.Stride() + 8 * 4 + 1];
        mixed += green > 15 && green < 240 ? 1 : 0;
    }
    EXPECT_GT(mixed, 4);
}

}  // namespace

/*
 * Checks how a picture buffer is allocated and refused. A table of formats and sizes drives one
 * parameterised test for both outcomes, and a separate test covers a refusal after a success.
 */
#include "Showpipe/MediaPicture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One row of the table; `accepted` is the result expected from Allocate and selects which checks
// follow.
struct SizeCase {
    PictureFormat format;
    int width, height;
    bool accepted;
};

class PictureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizes, AllocatesAlignedPackedRowsOrRefuses)
{
    const SizeCase& c = GetParam();
    MediaPicture picture;
    // Fatal on a mismatch, because the checks below would otherwise touch memory that may not
    // exist.
    ASSERT_EQ(picture.Allocate(c.format, c.width, c.height), c.accepted);
    if (!c.accepted) {
        EXPECT_TRUE(picture.IsEmpty());
        EXPECT_EQ(picture.ByteSize(), 0u);
        return;
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture.Data()) % 16, 0u);
    // Rows must be packed: any rounding of the allocation may not show in the stride or the byte
    // size.
    EXPECT_EQ(picture.Stride(), c.width * MediaPicture::BytesPerPixel(c.format));
    EXPECT_EQ(picture.ByteSize(), static_cast<std::size_t>(picture.Stride()) * c.height);
    picture.Data()[picture.ByteSize() - 1] = 1;  // the last byte is ours (the sanitizer checks)
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizes,
    ::testing::Values(SizeCase{PictureFormat::Bgra, 1920, 1080, true}, SizeCase{PictureFormat::YCbCr422, 720, 576, true},
                      SizeCase{PictureFormat::Bgra, 3, 1, true},           // not a multiple of 16 bytes: rounded up inside
                      SizeCase{PictureFormat::YCbCr422, 719, 576, false},  // two pixels share their chroma
                      SizeCase{PictureFormat::Bgra, 0, 10, false}, SizeCase{PictureFormat::Bgra, 10, -1, false},
                      SizeCase{PictureFormat::Bgra, 16385, 2, false}, SizeCase{PictureFormat::Invalid, 16, 16, false}));

TEST(MediaPicture, AFailedAllocateEmptiesThePicture)
{
    MediaPicture picture;
    ASSERT_TRUE(picture.Allocate(PictureFormat::Bgra, 8, 8));
    // The picture already holds a valid 8 x 8 buffer here, so this shows that a refused size drops
    // the old content instead of keeping it.
    EXPECT_FALSE(picture.Allocate(PictureFormat::Bgra, 0, 8));
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_EQ(picture.Format(), PictureFormat::Invalid);
}

}  // namespace

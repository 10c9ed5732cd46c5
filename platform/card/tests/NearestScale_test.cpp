// Nearest-pixel scaling of previews: the index maps and the scaled pictures against the plain
// formula floor(i * source / destination), for downscales, upscales and ratios that do not divide.
#include "output/NearestScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using vexmira::NearestIndexMap;
using vexmira::ScaleNearest;

namespace {

struct Sizes {
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

// Each source pixel names its own column and row, so a destination pixel tells where it came from.
std::uint32_t Code(int x, int y)
{
    return static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y);
}

constexpr std::uint32_t kGuard = 0xDEADBEEFu;

}  // namespace

class NearestScale : public ::testing::TestWithParam<Sizes> {};

TEST_P(NearestScale, EveryPixelComesFromTheFormulasSourcePixelAndNothingOutsideIsWritten)
{
    const Sizes s = GetParam();
    const std::vector<int> columns = NearestIndexMap(s.srcWidth, s.dstWidth);
    const std::vector<int> rows = NearestIndexMap(s.srcHeight, s.dstHeight);
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(s.dstWidth));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(s.dstHeight));
    for (int x = 0; x < s.dstWidth; ++x)
        ASSERT_EQ(columns[static_cast<std::size_t>(x)], static_cast<std::int64_t>(x) * s.srcWidth / s.dstWidth) << "column " << x;
    for (int y = 0; y < s.dstHeight; ++y)
        ASSERT_EQ(rows[static_cast<std::size_t>(y)], static_cast<std::int64_t>(y) * s.srcHeight / s.dstHeight) << "row " << y;

    // Rows padded on both sides, as a picture placed inside a larger one.
    const int srcPitch = s.srcWidth + 3;
    std::vector<std::uint32_t> src(static_cast<std::size_t>(srcPitch) * s.srcHeight, kGuard);
    for (int y = 0; y < s.srcHeight; ++y)
        for (int x = 0; x < s.srcWidth; ++x)
            src[static_cast<std::size_t>(y) * srcPitch + x] = Code(x, y);
    const int dstPitch = s.dstWidth + 2;
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(dstPitch) * s.dstHeight, kGuard);
    // Twice, with another pair of sizes between: the maps kept by the thread follow the sizes.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<std::uint32_t> small(7 * 3, 0);
        std::vector<std::uint32_t> other(6 * 5, 0);
        ScaleNearest(reinterpret_cast<const std::uint8_t*>(small.data()), 7, 3, 7 * 4,
                     reinterpret_cast<std::uint8_t*>(other.data()), 6, 5, 6 * 4);
        ScaleNearest(reinterpret_cast<const std::uint8_t*>(src.data()), s.srcWidth, s.srcHeight,
                     static_cast<std::size_t>(srcPitch) * 4, reinterpret_cast<std::uint8_t*>(dst.data() + 1), s.dstWidth,
                     s.dstHeight, static_cast<std::size_t>(dstPitch) * 4);
        for (int y = 0; y < s.dstHeight; ++y) {
            const std::uint32_t* row = dst.data() + static_cast<std::size_t>(y) * dstPitch;
            ASSERT_EQ(row[0], kGuard) << "left of row " << y;
            ASSERT_EQ(row[s.dstWidth + 1], kGuard) << "right of row " << y;
            for (int x = 0; x < s.dstWidth; ++x) {
                const auto sx = static_cast<int>(static_cast<std::int64_t>(x) * s.srcWidth / s.dstWidth);
                const auto sy = static_cast<int>(static_cast<std::int64_t>(y) * s.srcHeight / s.dstHeight);
                ASSERT_EQ(row[x + 1], Code(sx, sy)) << "pass " << pass << " pixel " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NearestScale,
                         ::testing::Values(Sizes{1920, 1080, 480, 270},   // HD program to its preview
                                           Sizes{1440, 1080, 360, 270},   // 4:3 pillarbox inside it
                                           Sizes{720, 576, 480, 270},     // SD to an HD preview: no whole ratio
                                           Sizes{1920, 1080, 1280, 720},  // 1.5
                                           Sizes{3, 2, 7, 5},             // upscale
                                           Sizes{1, 1, 4, 3},             // one pixel
                                           Sizes{64, 36, 64, 36}));       // same size: copied

TEST(NearestScaleEdges, EmptySizesGiveNoMapAndCopyNothing)
{
    EXPECT_TRUE(NearestIndexMap(0, 10).empty());
    EXPECT_TRUE(NearestIndexMap(10, 0).empty());
    std::uint32_t src = 1, dst = kGuard;
    ScaleNearest(reinterpret_cast<const std::uint8_t*>(&src), 0, 1, 4, reinterpret_cast<std::uint8_t*>(&dst), 1, 1, 4);
    ScaleNearest(reinterpret_cast<const std::uint8_t*>(&src), 1, 1, 4, reinterpret_cast<std::uint8_t*>(&dst), 1, 0, 4);
    EXPECT_EQ(dst, kGuard);
}

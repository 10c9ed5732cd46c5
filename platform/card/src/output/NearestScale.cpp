#include "output/NearestScale.h"

#include <cstring>

namespace vexmira {

std::vector<int> NearestIndexMap(int source, int destination)
{
    std::vector<int> map;
    if (source <= 0 || destination <= 0)
        return map;
    map.resize(static_cast<std::size_t>(destination));
    // floor(i * source / destination) without a division per entry: the quotient and remainder
    // step by source / destination each time.
    const int step = source / destination;
    const int stepRest = source % destination;
    int index = 0;
    int rest = 0;
    for (int i = 0; i < destination; ++i) {
        map[static_cast<std::size_t>(i)] = index;
        index += step;
        rest += stepRest;
        if (rest >= destination) {
            rest -= destination;
            ++index;
        }
    }
    return map;
}

namespace {

// The maps of one pair of sizes, rebuilt when the sizes change.
struct ScaleMaps {
    int srcWidth = 0;
    int srcHeight = 0;
    int dstWidth = 0;
    int dstHeight = 0;
    std::vector<int> columns;
    std::vector<int> rows;

    void Fit(int sw, int sh, int dw, int dh)
    {
        if (sw != srcWidth || dw != dstWidth) {
            columns = NearestIndexMap(sw, dw);
            srcWidth = sw;
            dstWidth = dw;
        }
        if (sh != srcHeight || dh != dstHeight) {
            rows = NearestIndexMap(sh, dh);
            srcHeight = sh;
            dstHeight = dh;
        }
    }
};

}  // namespace

void ScaleNearest(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride, std::uint8_t* dst, int dstWidth,
                  int dstHeight, std::size_t dstStride)
{
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        for (int y = 0; y < dstHeight; ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * dstStride, src + static_cast<std::size_t>(y) * srcStride,
                        static_cast<std::size_t>(dstWidth) * 4);
        return;
    }
    // One set per thread: the delivery threads of several channels scale at the same time.
    thread_local ScaleMaps maps;
    maps.Fit(srcWidth, srcHeight, dstWidth, dstHeight);
    const int* columns = maps.columns.data();
    const int* rows = maps.rows.data();
    // The source rows a preview samples lie far apart (every fourth row of a 1080 picture into 270),
    // so the hardware does not fetch them ahead: the picture was just decoded on another core and
    // every row would start with a wait for memory. The cache lines of the row two ahead are asked for
    // while this row is copied.
    constexpr int kRowsAhead = 2;
    constexpr std::size_t kCacheLine = 64;
    const std::size_t spanFirst = static_cast<std::size_t>(columns[0]) * 4;
    const std::size_t spanEnd = static_cast<std::size_t>(columns[dstWidth - 1]) * 4 + 4;
    for (int y = 0; y < dstHeight; ++y) {
        if (y + kRowsAhead < dstHeight) {
            const std::uint8_t* ahead = src + static_cast<std::size_t>(rows[y + kRowsAhead]) * srcStride;
            for (std::size_t at = spanFirst; at < spanEnd; at += kCacheLine)
                __builtin_prefetch(ahead + at, 0, 3);
        }
        const std::uint8_t* s = src + static_cast<std::size_t>(rows[y]) * srcStride;
        std::uint8_t* d = dst + static_cast<std::size_t>(y) * dstStride;
        for (int x = 0; x < dstWidth; ++x)
            std::memcpy(d + static_cast<std::size_t>(x) * 4, s + static_cast<std::size_t>(columns[x]) * 4, 4);
    }
}

}  // namespace vexmira

#pragma once
// Nearest-pixel scaling of BGRA pictures, as the previews of the program output and of the capture
// inputs are made on the delivery thread every frame.
//
// Which source column and row each destination pixel takes is worked out once per pair of sizes
// (floor(x * source / destination), the same pixel a division per pixel picks) and kept by the
// calling thread, so a frame costs one table look-up and one 4-byte copy per pixel. The time goes to
// reading the source: a 1080 picture sampled into 480 x 270 touches every cache line of every fourth
// row, so the rows are fetched ahead.
#include <cstdint>
#include <vector>

namespace vexmira {

// Source index of each destination index: floor(i * source / destination), i < destination.
std::vector<int> NearestIndexMap(int source, int destination);

// Copies `src` (srcWidth x srcHeight BGRA, rows srcStride bytes apart) into the dstWidth x dstHeight
// rectangle at `dst` (rows dstStride bytes apart), nearest pixel. Sizes of 0 or less copy nothing.
// The maps of the last sizes used are kept per thread: a thread that scales between the same sizes
// every frame builds them once.
void ScaleNearest(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcStride, std::uint8_t* dst, int dstWidth,
                  int dstHeight, std::size_t dstStride);

}  // namespace vexmira

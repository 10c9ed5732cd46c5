#pragma once
// Small media files written with FFmpeg's own libraries, for the media graph's tests and benchmarks:
// a clip of a few pictures whose left and right halves have known colours, or a stretch of silence.
#include <cstdint>
#include <filesystem>

namespace showpipe_test {

enum class ClipCodec { Invalid = 0, Mpeg2, Ffv1, H264, ProRes, DnxHd };

struct ClipRecipe {
    ClipCodec codec = ClipCodec::Mpeg2;
    int width = 720;
    int height = 576;
    int rateNum = 25;
    int rateDen = 1;
    int sarNum = 16;            // sample (pixel) aspect ratio
    int sarDen = 15;
    bool interlaced = false;    // top field first
    int frames = 25;
    int firstFrame = 0;         // time stamp of the first picture, in frames
    // Picture i carries its number: the top 16 rows are white from x = 0 to (i + 1) * 8 and black
    // beyond (read back with MarkedFrame).
    bool markFrames = false;
    std::uint32_t left = 0xFFC03020;   // colour of the left half, 0xAARRGGBB
    std::uint32_t right = 0xFF2040C0;  // colour of the right half
};

// The container follows the file's extension (".mpg", ".vob", ".ts", ".mkv", ".mov", ".mp4", ".mxf").
// Throws std::runtime_error on failure.
void WriteClip(const std::filesystem::path& path, const ClipRecipe& spec);

// The number a marked BGRA picture carries, or -1.
int MarkedFrame(const std::uint8_t* bgra, int width);

// True when this FFmpeg build can encode `codec` (H.264 needs an outside encoder).
bool CanEncode(ClipCodec codec);

// A WAV file of `milliseconds` of silence at 48 kHz stereo.
void WriteSilence(const std::filesystem::path& path, int milliseconds);

}  // namespace showpipe_test

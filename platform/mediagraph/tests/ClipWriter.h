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
    int bFrames = 0;            // B pictures between references (pictures then leave in another order)
    // Picture i carries its number: the top 16 rows are white from x = 0 to (i + 1) * 8 and black
    // beyond (read back with MarkedFrame).
    bool markFrames = false;
    // Picture i carries i modulo 256 in binary across the top quarter: kMarkBits blocks, lowest bit
    // on the left, white for 1 and black for 0 (read back with MarkedBits after any scaling).
    bool markBits = false;
    // A stereo 16-bit 48 kHz sound track beside the pictures (containers that hold PCM: ".mkv",
    // ".mov", ".wav"): while picture i lasts, the left channel holds soundLeft + i * soundStep and the
    // right soundRight - i * soundStep, so a reader can tell the channels and the picture apart.
    bool sound = false;
    int soundLeft = 1000;
    int soundRight = -1000;
    int soundStep = 100;
    // A sine tone of toneHz (0: none) on both channels at 48 kHz stereo for as long as the pictures
    // last, MPEG-1 layer II in containers that hold no PCM (".mpg", ".ts", ".mp4"), PCM otherwise: a
    // distinct pitch per clip tells a listener, and a test, whose sound goes out. Not with `sound`.
    int toneHz = 0;
    int toneLevel = 8000;  // peak
    std::uint32_t left = 0xFFC03020;   // colour of the left half, 0xAARRGGBB
    std::uint32_t right = 0xFF2040C0;  // colour of the right half
};

// The container follows the file's extension (".mpg", ".vob", ".ts", ".mkv", ".mov", ".mp4", ".mxf").
// Throws std::runtime_error on failure.
void WriteClip(const std::filesystem::path& path, const ClipRecipe& spec);

// The number a marked BGRA picture carries, or -1.
int MarkedFrame(const std::uint8_t* bgra, int width);

inline constexpr int kMarkBits = 8;

// The number a picture marked with markBits carries, read from the picture's rectangle (x0, y0, w, h)
// inside a BGRA picture (rows `stride` bytes apart): -1 when the rectangle lies outside.
int MarkedBits(const std::uint8_t* bgra, int width, int height, int stride, int x0, int y0, int w, int h);

// The strongest of a few tones in `count` interleaved stereo pairs at 48 kHz (left channel): the
// frequency (Hz) whose Goertzel power is greatest, or 0 when the block is near silence (RMS below
// `floor`).
int DominantTone(const std::int16_t* stereo, int count, const int* candidates, int candidateCount, double floor = 300.0);

// True when this FFmpeg build can encode `codec` (H.264 needs an outside encoder).
bool CanEncode(ClipCodec codec);

// A WAV file of `milliseconds` of silence at 48 kHz stereo.
void WriteSilence(const std::filesystem::path& path, int milliseconds);

}  // namespace showpipe_test

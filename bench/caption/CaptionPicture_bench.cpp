// The picture readers against their baselines, in the same run. An animation decodes one frame
// file every 40 ms, so the readers may add little to the work that cannot be avoided:
//   - a 1920 x 1080 RGBA PNG through PngImage::Load within 1.2x of a bare libpng png_read_png of
//     the same file (the difference is our size checks and the BGRA conversion);
//   - a 1920 x 1080 run-length TGA through decompress_gta and trans_pixel_24_to_32 within 3x of a
//     memcpy of the 32-bit output.
// Repetitions are interleaved (ours, baseline, ours, ...) so a busy machine hurts both alike, and
// medians are compared. Outputs are checked before timing. One verdict line per goal, PASS or MISS
// (exit code 2 only when an output check fails).
#include "Figmora/PngImage.h"
#include "Figmora/TgaCodec.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;
// Both repetition counts are odd, so Median lands on a measured middle value: index 10 of 21 here,
// index 30 of 61 for the TGA goal.
constexpr int kPngRepetitions = 21;
constexpr int kTgaRepetitions = 61;
constexpr double kPngGoal = 1.2;
constexpr double kTgaGoal = 3.0;

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty; with
// an even count the upper of the two middle values is returned.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The steady clock never jumps when the system time is adjusted, so a sample cannot turn negative
// or be stretched by a clock change.
template <typename F>
double Millis(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A caption-like frame: flat panels, gradients and a noisy strip, with an alpha ramp.
std::vector<unsigned char> RgbaFrame()
{
    std::vector<unsigned char> rgba(kPixels * 4);
    // The fixed seed gives the same noise on every call, so both goals and all runs work on one
    // identical picture.
    std::mt19937 random(1080);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgba[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
            if (y < kHeight / 3) {
                // One flat colour over the whole top third gives the run-length coder its longest
                // runs.
                p[0] = 20, p[1] = 60, p[2] = 140, p[3] = 255;
            } else if (y < 2 * kHeight / 3) {
                // The divisors keep each channel within a byte: at most 239, 143 and 219 for x up
                // to 1919 and y up to 719. Alpha climbs from 0 to 254 across the row, so a reader
                // that loses or premultiplies alpha fails the check.
                p[0] = static_cast<unsigned char>(x / 8), p[1] = static_cast<unsigned char>(y / 5);
                p[2] = static_cast<unsigned char>((x + y) / 12), p[3] = static_cast<unsigned char>(x * 255 / kWidth);
            } else {
                // Random neighbours hardly ever match, so this strip forces raw packets and is
                // hard for PNG to compress.
                const std::uint32_t r = random();
                p[0] = static_cast<unsigned char>(r), p[1] = static_cast<unsigned char>(r >> 8);
                p[2] = static_cast<unsigned char>(r >> 16), p[3] = 255;
            }
        }
    }
    return rgba;
}

bool WritePng(const std::string& path, const std::vector<unsigned char>& rgba)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp, so a libpng error jumping back there skips no destructor, and the
    // rows are released by the normal return.
    std::vector<png_bytep> rows(kHeight);
    // With no error callbacks given, libpng reports a fatal error by jumping back here, which
    // makes setjmp return non-zero.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < kHeight; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(&rgba[std::size_t(y) * kWidth * 4]);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may only show up here and has to
    // count as a failed write.
    return std::fclose(file) == 0;
}

// The baseline: what any reader of the file must do at least.
bool BareLibpngRead(const std::string& path, std::vector<unsigned char>* rgbaOut)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The expand transform leaves 8-bit RGBA as it is, so each row holds the kWidth * 4 bytes that
    // the copy below relies on.
    png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
    // The timed calls pass null, which keeps this extra copy out of the baseline. The rows belong
    // to the info struct, so they must be copied before it is destroyed.
    if (rgbaOut) {
        png_bytepp rows = png_get_rows(png, info);
        rgbaOut->clear();
        for (int y = 0; y < kHeight; ++y)
            rgbaOut->insert(rgbaOut->end(), rows[y], rows[y] + kWidth * 4);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// Run-length packets of a 24-bit frame: runs where neighbours repeat, raw packets elsewhere.
std::vector<unsigned char> RlePackets(const std::vector<unsigned char>& bgr)
{
    // A header byte holds the pixel count minus one in its low seven bits, and the top bit marks a
    // run. 300 equal pixels become runs of 128, 128 and 44 with headers 0xFF, 0xFF and 0xAB, each
    // followed by one pixel. Packets may cross row ends.
    std::vector<unsigned char> out;
    std::size_t i = 0;
    const std::size_t n = bgr.size() / 3;
    auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(&bgr[a * 3], &bgr[b * 3], 3) == 0; };
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), &bgr[i * 3], &bgr[i * 3] + 3);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        // A raw packet stops before a pixel that equals its successor, leaving that pair to start
        // a run. For A B C C C it takes A and B under header 0x01, then the run follows as 0x82
        // and C: 11 bytes instead of 15.
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(static_cast<unsigned char>(raw - 1));
        out.insert(out.end(), &bgr[i * 3], &bgr[(i + raw) * 3]);
        i += raw;
    }
    return out;
}

bool g_checkFailed = false;

// Always returns false, so a goal can report and leave in one statement; the flag carries the
// failure to the exit code.
bool CheckFailed(const std::string& what)
{
    std::printf("check FAILED CaptionPicture_bench: %s\n", what.c_str());
    g_checkFailed = true;
    return false;
}

bool Report(const char* what, double ours, const char* baselineName, double baseline, double goal)
{
    const double ratio = ours / baseline;
    // The unrounded ratio is judged: 1.204 prints as 1.20x yet misses a goal of 1.2.
    const bool pass = ratio <= goal;
    std::printf("%s: %.3f ms; %s: %.3f ms\n", what, ours, baselineName, baseline);
    std::printf("ratio: %.2fx (goal %.1fx)\n", ratio, goal);
    std::printf("verdict %s CaptionPicture_bench: %s within %.1fx of %s\n", pass ? "PASS" : "MISS", what, goal, baselineName);
    return pass;
}

bool PngGoal()
{
    const std::vector<unsigned char> rgba = RgbaFrame();
    // The process id keeps simultaneous runs from overwriting each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("caption-picture-bench-" + std::to_string(::getpid()) + ".png")).string();
    if (!WritePng(path, rgba)) {
        return CheckFailed("cannot write " + path);
    }
    PngImage image;
    // The size is compared before any pixel, so the loop below never indexes a picture of other
    // dimensions.
    bool same = image.Load(path.c_str()) && image.GetWidth() == kWidth && image.GetHeight() == kHeight;
    for (std::size_t p = 0; same && p < kPixels; ++p) {
        const unsigned char* in = &rgba[p * 4];
        const unsigned char* out = image.GetPixels() + p * 4;
        same = out[0] == in[2] && out[1] == in[1] && out[2] == in[0] && out[3] == in[3];
    }
    if (!same) {
        std::filesystem::remove(path);
        return CheckFailed("PngImage::Load does not give the frame back as BGRA");
    }
    std::vector<double> ours, bare;
    for (int r = 0; r < kPngRepetitions; ++r) {
        ours.push_back(Millis([&] { image.Load(path.c_str()); }));
        bare.push_back(Millis([&] { BareLibpngRead(path, nullptr); }));
    }
    std::filesystem::remove(path);
    return Report("PngImage::Load 1920 x 1080 RGBA", Median(ours), "bare png_read_png", Median(bare), kPngGoal);
}

bool TgaGoal()
{
    const std::vector<unsigned char> rgba = RgbaFrame();
    std::vector<unsigned char> bgr(kPixels * 3);
    for (std::size_t p = 0; p < kPixels; ++p) {
        bgr[p * 3] = rgba[p * 4 + 2];
        bgr[p * 3 + 1] = rgba[p * 4 + 1];
        bgr[p * 3 + 2] = rgba[p * 4];
    }
    const std::vector<unsigned char> packets = RlePackets(bgr);
    std::vector<unsigned char> raw(kPixels * 3);
    std::vector<std::uint32_t> out(kPixels), copy(kPixels);
    auto decode = [&] {
        // The first size counts 32-bit pixels (2,073,600), the second counts bytes (6,220,800).
        // Conversion runs only if decompression succeeded.
        return decompress_gta(raw.data(), packets.data(), long(packets.size()), kWidth, kHeight, 24) &&
               trans_pixel_24_to_32(out.data(), long(out.size()), raw.data(), long(raw.size()));
    };
    if (!decode() || raw != bgr) {
        return CheckFailed("the run-length decoder does not give the frame back");
    }
    std::vector<double> ours, copies;
    for (int r = 0; r < kTgaRepetitions; ++r) {
        ours.push_back(Millis(decode));
        copies.push_back(Millis([&] { std::memcpy(copy.data(), out.data(), kPixels * sizeof(std::uint32_t)); }));
        // Reading a copied pixel makes the result used, so the compiler cannot drop the memcpy
        // being timed.
        if (copy[std::size_t(r)] == 0x12345678u)
            std::printf(" ");
    }
    std::printf("run-length packets: %zu bytes for %zu bytes of pixels\n", packets.size(), bgr.size());
    return Report("decompress_gta + trans_pixel_24_to_32 1920 x 1080", Median(ours), "memcpy of the 32-bit output",
                  Median(copies), kTgaGoal);
}

}  // namespace

int main()
{
    // The returned verdicts are ignored: a miss or failed check in the first goal does not stop
    // the second.
    PngGoal();
    TgaGoal();
    return g_checkFailed ? 2 : 0;
}

// The anti-flicker filter against a plain memcpy of the same 1920 x 1080 pixel array, in the same
// run. The filter runs over every new picture and animation frame, 25 a second for a full-page
// animation, so it may cost at most twice what copying the frame once costs. Repetitions are
// interleaved (filter, copy, filter, copy...) so that a busy machine hurts both sides alike;
// medians are compared. Before timing, the filter's output is checked against a whole-copy
// reference. Prints the medians, the ratio and one verdict line, PASS or MISS
// (exit code 2 only when the output check fails).
#include "Figmora/CCgObject.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;
constexpr int kRepetitions = 61;
constexpr double kGoal = 2.0;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double Millis(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool MatchesReference(const std::vector<std::uint32_t>& frame)
{
    std::vector<std::uint32_t> filtered = frame, expected = frame;
    figmora::WeakeFlickerPixels(filtered.data(), kWidth, kHeight);
    const auto* in = reinterpret_cast<const std::uint8_t*>(frame.data());
    auto* out = reinterpret_cast<std::uint8_t*>(expected.data());
    const std::size_t row = std::size_t(kWidth) * 4;
    for (std::size_t at = row; at < (kHeight - 1) * row; ++at)
        out[at] = std::uint8_t((in[at - row] + in[at + row] + 2 * in[at]) / 4);
    return filtered == expected;
}

}  // namespace

int main()
{
    std::vector<std::uint32_t> frame(kPixels), copy(kPixels);
    std::mt19937 random(1080);
    for (auto& p : frame)
        p = random();
    if (!MatchesReference(frame)) {
        std::printf("check FAILED CaptionFlicker_bench: the filter's output differs from the reference\n");
        return 2;
    }
    CCgObject object;  // through the object's virtual entry point, as the picture object calls it
    std::vector<double> filters, copies;
    for (int r = 0; r < kRepetitions; ++r) {
        filters.push_back(Millis([&] { object.WeakeFlicker(frame.data(), kWidth, kHeight); }));
        copies.push_back(Millis([&] { std::memcpy(copy.data(), frame.data(), kPixels * sizeof(std::uint32_t)); }));
        // Keep both results alive so neither side is optimised away.
        if (copy[r] == 0x12345678u && frame[r] == 0x87654321u)
            std::printf(" ");
    }
    const double filter = Median(filters), memcpyMs = Median(copies);
    const double ratio = filter / memcpyMs;
    std::printf("WeakeFlicker 1920 x 1080: %.3f ms; memcpy of the same %zu bytes: %.3f ms\n", filter,
                kPixels * sizeof(std::uint32_t), memcpyMs);
    std::printf("ratio: %.2fx of memcpy (goal %.1f)\n", ratio, kGoal);
    const bool pass = ratio <= kGoal;
    std::printf("verdict %s CaptionFlicker_bench: WeakeFlicker within %.1fx of memcpy\n", pass ? "PASS" : "MISS", kGoal);
    return 0;
}

// An animation ticks every 40 ms and the generation thread takes its frames while it does, so:
//   - decode + scale of one 1920 x 1080 PNG frame (the animation's decode, into the frame its tick
//     took off air) within 1.5x of a bare libpng decode of the same file;
//   - a frame made within the 40 ms tick: from the tick (MakeNextAnimationPic, which only swaps
//     frames and asks the animation's worker for the next) until the worker has decoded, fitted
//     and swapped in the next frame, at the worker's own scheduling;
//   - on 75 ticks 40 ms apart in real time, no tick that found its frame still decoding (the
//     frame on air then stays a tick longer);
//   - the longest GetDibMapData call while frames are made every 40 ms within 2x of a memcpy of one
//     frame: the generation thread never waits for a decode.
// Results are checked first: the frames come out as the files hold them.
#include "BenchVerdict.h"

#include "Figmora/CCgAnimation.h"
#include "Figmora/PictureFile.h"

#include <QImage>

#include <png.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 3;
constexpr int kDecodeRounds = 15;
constexpr int kTicks = 75;  // three seconds of animation

class SteppedTimer final : public figmora::ICgAnimationTimer {
public:
    void Start(std::chrono::milliseconds, std::function<void()> onTick) override { m_tick = std::move(onTick); }
    void Stop() override { m_tick = nullptr; }
    bool IsActive() const override { return bool(m_tick); }
    void Fire()
    {
        if (m_tick)
            m_tick();
    }

private:
    std::function<void()> m_tick;
};

class Renderer final : public AnimationTimerDelegate {
public:
    explicit Renderer(CCgAnimation& animation) : m_animation(animation) {}
    void OnAnimationTimer(unsigned int) override { m_animation.MakeNextAnimationPic(); }

private:
    CCgAnimation& m_animation;
};

// A caption-like frame: a flat panel, a gradient and a noisy strip, with an alpha ramp.
QImage Frame(int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    std::mt19937 random{std::uint32_t(seed)};
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            if (y < kHeight / 3)
                row[x] = 0xFF143C8Cu + std::uint32_t(seed);
            else if (y < 2 * kHeight / 3)
                row[x] = (std::uint32_t(x * 255 / kWidth) << 24) | (std::uint32_t(x / 8) << 16) | (std::uint32_t(y / 5) << 8) | std::uint32_t(seed * 40);
            else
                row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
        }
    }
    return image;
}

// Processor time of the calling thread for f, in ms: what a frame costs whatever the load.
template <typename F>
double CpuMs(F&& f)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

bool BareLibpngRead(const std::string& path)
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
    png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

}  // namespace

int main()
{
    bench::Verdicts verdicts("CaptionAnimation_bench");
    const fs::path dir = fs::temp_directory_path() / ("caption-animation-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<QImage> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(Frame(i + 1));
        frames.back().save(QString::fromStdString((dir / ("run000" + std::to_string(i + 1) + ".png")).string()), "PNG", 50);
    }
    const std::string first = (dir / "run0001.png").string();

    CCgAnimation animation;
    SteppedTimer* timer = nullptr;
    animation.SetTimerFactory([&timer] {
        auto t = std::make_unique<SteppedTimer>();
        timer = t.get();
        return t;
    });
    Renderer renderer(animation);
    CgDrawContext dc;
    const bool started = animation.Init(&dc, 0, 0, QString::fromStdString(first), &renderer) == 1 && timer;
    bool same = started;
    for (int tick = 0; same && tick < kFrames + 1; ++tick) {
        animation.WaitForReadAhead();
        timer->Fire();
        const std::uint32_t* pixels = animation.GetDibMapData();
        same = pixels && std::memcmp(pixels, frames[std::size_t(tick % kFrames)].constBits(), std::size_t(kWidth) * kHeight * 4) == 0;
    }
    if (!verdicts.CheckResult(same, "the animation does not show its frames as the files hold them")) {
        fs::remove_all(dir);
        return verdicts.ExitCode();
    }

    // The animation's decode of a frame, as its tick does it when the frame is not kept: into the
    // frame taken off air (the one before), fitted to the object's size.
    const QString firstPath = QString::fromStdString(first);
    QImage offAir;
    const auto decode = [&] {
        QString reason;
        QImage picture = figmora::DecodePictureFile(firstPath, figmora::ImageType::Png, reason,
                                                    figmora::MaxPicturePixelsForPage(kWidth, kHeight),
                                                    std::move(offAir));
        offAir = figmora::FitPicture(picture, kWidth, kHeight);
    };
    decode();
    if (!verdicts.CheckResult(offAir.size() == frames[0].size() &&
                                  std::memcmp(offAir.constBits(), frames[0].constBits(), std::size_t(kWidth) * kHeight * 4) == 0,
                              "the animation's decode does not give the frame as the file holds it")) {
        fs::remove_all(dir);
        return verdicts.ExitCode();
    }
    std::vector<double> decodeMs, madeMs, swapMs, bareMs, decodeCpuMs, bareCpuMs;
    for (int round = 0; round < kDecodeRounds; ++round) {
        decodeMs.push_back(bench::TimeMs(decode));
        decodeCpuMs.push_back(CpuMs(decode));
        bareCpuMs.push_back(CpuMs([&] { BareLibpngRead(first); }));
        animation.WaitForReadAhead();
        const auto tick = std::chrono::steady_clock::now();
        timer->Fire();
        const auto swapped = std::chrono::steady_clock::now();
        animation.WaitForReadAhead();
        const auto made = std::chrono::steady_clock::now();
        swapMs.push_back(std::chrono::duration<double, std::milli>(swapped - tick).count());
        madeMs.push_back(std::chrono::duration<double, std::milli>(made - tick).count());
        bareMs.push_back(bench::TimeMs([&] { BareLibpngRead(first); }));
    }
    // The frame is a hard case on purpose (a third of it noise, which PNG cannot compress): if the
    // bare decode alone misses the tick, the frame files are the fault, not the animation.
    std::printf("median ms: frame decode %.1f, tick until the next frame is made %.1f (the tick itself %.3f), "
                "bare libpng decode %.1f (tick 40)\n",
                bench::Median(decodeMs), bench::Median(madeMs), bench::Median(swapMs), bench::Median(bareMs));
    std::printf("median processor ms per frame: the animation's decode %.1f, bare libpng decode %.1f\n",
                bench::Median(decodeCpuMs), bench::Median(bareCpuMs));
    verdicts.Judge("1920 x 1080 PNG frame decode + scale vs bare libpng decode", bench::Ratios(decodeMs, bareMs),
                   bench::Better::Lower, 1.5);
    verdicts.JudgeValue("1920 x 1080 PNG frame made within the 40 ms tick (median ms)", bench::Median(madeMs),
                        bench::Better::Lower, 40.0);

    // Frames made every 40 ms on one thread while another takes them; between its calls that
    // thread copies a frame with memcpy, so both sides meet the same load from the rest of the
    // machine (a preempted call is as long for either).
    std::vector<std::uint32_t> copy(std::size_t(kWidth) * kHeight);
    animation.GetDibMapData();  // the pixel array exists from the first frame on
    std::atomic<bool> done{false};
    std::vector<double> calls, copies;
    std::thread generation([&] {
        for (std::size_t i = 0; !done; ++i) {
            calls.push_back(bench::TimeMs([&] { animation.GetDibMapData(); }));
            copies.push_back(bench::TimeMs(
                [&] { std::memcpy(copy.data(), frames[i % kFrames].constBits(), copy.size() * 4); }));
            std::this_thread::sleep_for(1ms);
        }
    });
    animation.WaitForReadAhead();
    const std::int64_t heldBefore = animation.GetHeldTickCount();
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 1; tick <= kTicks; ++tick) {
        timer->Fire();
        std::this_thread::sleep_until(start + tick * 40ms);
    }
    const std::int64_t held = animation.GetHeldTickCount() - heldBefore;
    done = true;
    generation.join();
    const double longest = *std::max_element(calls.begin(), calls.end());
    const double longestCopy = *std::max_element(copies.begin(), copies.end());
    std::printf("GetDibMapData over %zu calls: p99 %.3f ms, longest %.3f ms; memcpy of one frame: p99 %.3f ms, "
                "longest %.3f ms\n",
                calls.size(), bench::Percentile(calls, 0.99), longest, bench::Percentile(copies, 0.99), longestCopy);
    verdicts.JudgeValue("longest GetDibMapData while ticking vs longest memcpy of one frame", longest / longestCopy,
                        bench::Better::Lower, 2.0);
    verdicts.JudgeValue("ticks of 75 at 40 ms that found their frame still decoding", double(held),
                        bench::Better::Lower, 0.0);
    animation.Uninit();
    fs::remove_all(dir);
    return verdicts.ExitCode();
}

// How late the software card's real-time frame clock ticks, at 25 frames a second, on an idle and on a
// busy machine, with a preview sink and a caption pump running as they do on air.
//
// Counters: tick lateness (wake-up after the deadline) median, p99 and max in microseconds, and late
// frames (ticks run a whole frame period or more after their deadline). Goal: no late frame.
// VEXMIRA_BENCH_SECONDS sets how long each case runs (default 10).
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include <benchmark/benchmark.h>
#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

int BenchSeconds()
{
    const char* text = std::getenv("VEXMIRA_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 10;
    return seconds > 0 ? seconds : 10;
}

void Check(int rc, const char* what)
{
    if (rc != NV_OK)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

void PreviewSink(const NV_VIDEO_FRAME* frame, void* user)
{
    // What a preview panel does: copy the picture for its own thread.
    auto* copy = static_cast<std::vector<uint8_t>*>(user);
    copy->assign(frame->pData, frame->pData + static_cast<std::size_t>(frame->nStride) * frame->nHeight);
}

double Percentile(std::vector<int64_t> samples, double p)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size()))) - 1;
    return static_cast<double>(samples[std::min(index, samples.size() - 1)]);
}

// range(0): busy threads spinning beside the card (0, or one per core).
void BM_RealTimeClockLateness(benchmark::State& state)
{
    const int busyThreads = static_cast<int>(state.range(0));
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        Check(VexmiraTest_Reset(), "reset");
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_1080I50;  // 25 frames a second
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* ch = nullptr;
        Check(Norvale_PLAY_OpenProgramChannel(info, &ch), "open");
        Check(Norvale_PLAY_EnableVideoPlayback(1, ch), "playback");
        std::vector<uint8_t> previewCopy;
        NV_FRAME_SINK sink{&PreviewSink, &previewCopy};
        _PREVIDW_PARAM param{};
        param.hWnd = &sink;
        Check(Norvale_PLAY_SetPlaybackPreview(ch, param), "preview");

        std::atomic<bool> run{true};
        std::vector<std::jthread> load;
        for (int i = 0; i < busyThreads; ++i) {
            load.emplace_back([&run] {
                volatile std::uint64_t x = 0;
                while (run.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            });
        }
        // The caption pump: a full HD frame into the caption buffer 25 times a second.
        std::jthread pump([&] {
            void* buffer = nullptr;
            if (Norvale_PLAY_CgGetBufferAddress(&buffer, ch) != NV_OK)
                return;
            auto next = std::chrono::steady_clock::now();
            for (int frame = 0; run.load(); ++frame) {
                std::memset(buffer, frame & 0xFF, 1920u * 1080u * 4u);
                Norvale_PLAY_UpdateOneCgFrame(buffer, ch);
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });

        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        run = false;
        pump.join();
        load.clear();

        NV_CLOCK_STATS stats{};
        Check(VexmiraTest_GetClockStats(ch, &stats), "stats");
        std::vector<int64_t> samples(65536);
        uint32_t count = 0;
        Check(VexmiraTest_GetTickLateness(ch, samples.data(), static_cast<uint32_t>(samples.size()), &count), "lateness");
        samples.resize(count);
        Check(Norvale_PLAY_CloseProgramChannel(ch), "close");

        state.counters["ticks"] = static_cast<double>(stats.nTicks);
        state.counters["late_frames"] = static_cast<double>(stats.nLateFrames);
        state.counters["median_us"] = Percentile(samples, 0.5) / 1000.0;
        state.counters["p99_us"] = Percentile(samples, 0.99) / 1000.0;
        state.counters["max_us"] = static_cast<double>(stats.nMaxLatenessNs) / 1000.0;
        state.counters["dropped_previews"] = static_cast<double>(stats.nDroppedPreviewFrames);
    }
}

BENCHMARK(BM_RealTimeClockLateness)
    ->Arg(0)
    ->Arg(static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("busy_threads")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// How late the software card's real-time frame clock ticks at 25 frames a second, on an idle and
// on a busy machine (one spinning thread per core beside it), with a preview sink and a caption
// pump running as they do on air. Beside it in the same run, under the same load, a plain thread
// waits for the same deadlines with wait_until, under the scheduling the clock asks for (SCHED_FIFO
// priority 10 where the process may, normal otherwise; each line says which it got): like with
// like, so the comparison shows what the clock's own work adds, not what real-time scheduling buys.
//
// Reported per case: wake-up lateness p50, p99 and max (microseconds) and late frames (ticks a
// whole period or more after their deadline) for the clock and for the plain thread. The result
// check: both ticked about as often as the run lasted. Goals, judged against the plain thread in the
// same run because a virtual machine stalls even real-time threads for tens of milliseconds (the
// machine's, which no code in the card can prevent): no late frame beyond the plain thread's, and
// p99 lateness at most 2 ms beyond the plain thread's p99. On a machine that does not stall, the
// plain thread's figures are near zero and the goals are the clock's own: no late frame, p99 under
// 2 ms. VEXMIRA_BENCH_SECONDS sets how long each case runs (default 10).
#include "BenchVerdict.h"
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kFrame = std::chrono::milliseconds(40);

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

// The frame clock's own request (FrameClock.cpp): SCHED_FIFO at priority 10 where allowed.
constexpr int kClockPriority = 10;

// True when the calling thread now runs SCHED_FIFO as the clock asks for.
bool RequestClockScheduling()
{
    sched_param param{};
    param.sched_priority = kClockPriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

struct Lateness {
    bool realTime = false;  // SCHED_FIFO
    std::int64_t ticks = 0;
    std::int64_t lateFrames = 0;
    double p50Us = 0, p99Us = 0, maxUs = 0;
};

Lateness Summarise(const std::vector<std::int64_t>& samplesNs, std::int64_t ticks, std::int64_t lateFrames)
{
    Lateness out;
    out.ticks = ticks;
    out.lateFrames = lateFrames;
    out.p50Us = bench::Percentile(samplesNs, 0.5) / 1000.0;
    out.p99Us = bench::Percentile(samplesNs, 0.99) / 1000.0;
    out.maxUs = samplesNs.empty() ? 0.0 : double(*std::max_element(samplesNs.begin(), samplesNs.end())) / 1000.0;
    return out;
}

// The plain thread: deadlines from a tick index like the clock's, waited for with wait_until on a
// condition variable, lateness recorded the same way. `start` is the clock's (taken as the channel's
// open returns), so a stall of the machine makes both late on the same frames.
Lateness PlainThread(const std::atomic<bool>& run, std::chrono::steady_clock::time_point start)
{
    const bool realTime = RequestClockScheduling();
    std::mutex lock;
    std::condition_variable never;
    std::vector<std::int64_t> samples;
    std::int64_t late = 0;
    for (std::int64_t tick = 1; run.load(); ++tick) {
        const auto deadline = start + tick * kFrame;
        {
            std::unique_lock guard(lock);
            never.wait_until(guard, deadline, [] { return false; });
        }
        const auto ns = std::max<std::int64_t>(0, (std::chrono::steady_clock::now() - deadline).count());
        samples.push_back(ns);
        late += ns >= std::chrono::nanoseconds(kFrame).count() ? 1 : 0;
    }
    Lateness out = Summarise(samples, std::int64_t(samples.size()), late);
    out.realTime = realTime;
    return out;
}

struct CaseResult {
    Lateness clock;
    Lateness plain;
};

CaseResult RunCase(int busyThreads, int seconds)
{
    Check(VexmiraTest_Reset(), "reset");
    MEIDA_PROGRAM_INFO info{};
    info.nVideoMode = NV_MODE_1080I50;  // 25 frames a second
    info.nVideoChannel = 3;
    info.nAudioChannel = 2;
    void* ch = nullptr;
    Check(Norvale_PLAY_OpenProgramChannel(info, &ch), "open");
    const auto clockStart = std::chrono::steady_clock::now();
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
            next += kFrame;
            std::this_thread::sleep_until(next);
        }
    });
    CaseResult result;
    std::jthread plain([&] { result.plain = PlainThread(run, clockStart); });

    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    run = false;
    plain.join();
    pump.join();
    load.clear();

    NV_CLOCK_STATS stats{};
    Check(VexmiraTest_GetClockStats(ch, &stats), "stats");
    std::vector<int64_t> samples(65536);
    uint32_t count = 0;
    Check(VexmiraTest_GetTickLateness(ch, samples.data(), static_cast<uint32_t>(samples.size()), &count), "lateness");
    samples.resize(count);
    Check(Norvale_PLAY_CloseProgramChannel(ch), "close");
    result.clock = Summarise(samples, stats.nTicks, stats.nLateFrames);
    // The clock asks for the same scheduling the plain thread got, with the same rights.
    result.clock.realTime = result.plain.realTime;
    result.clock.maxUs = double(stats.nMaxLatenessNs) / 1000.0;
    return result;
}

void Print(const char* who, const Lateness& l)
{
    std::printf("  %-22s %-9s ticks %5lld  late frames %3lld  lateness p50 %8.1f us  p99 %8.1f us  max %9.1f us\n", who,
                l.realTime ? "SCHED_FIFO" : "normal", static_cast<long long>(l.ticks), static_cast<long long>(l.lateFrames),
                l.p50Us, l.p99Us, l.maxUs);
}

}  // namespace

int main()
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    // The clock logs once which scheduling it got; show it.
    log4cplus::Logger::getInstance("platform.card").setLogLevel(log4cplus::INFO_LOG_LEVEL);
    bench::Verdicts verdicts("VexmiraClock_bench");
    const int seconds = BenchSeconds();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::int64_t expectedTicks = std::int64_t(seconds) * 25;
    for (const int busy : {0, cores}) {
        CaseResult r;
        try {
            r = RunCase(busy, seconds);
        } catch (const std::exception& e) {
            verdicts.CheckResult(false, e.what());
            return verdicts.ExitCode();
        }
        std::printf("%d busy threads, %d s:\n", busy, seconds);
        Print("frame clock", r.clock);
        Print("plain wait_until thread", r.plain);
        // A clock that ticked far fewer times than the run lasted measured something else.
        verdicts.CheckResult(r.clock.ticks >= expectedTicks - 3 && r.clock.ticks <= expectedTicks + 3,
                             "the frame clock ticked " + std::to_string(r.clock.ticks) + " times in " + std::to_string(seconds) + " s");
        verdicts.CheckResult(r.plain.ticks >= expectedTicks - 3 && r.plain.ticks <= expectedTicks + 3,
                             "the plain thread ticked " + std::to_string(r.plain.ticks) + " times in " + std::to_string(seconds) + " s");
        const std::string label = std::to_string(busy) + " busy threads";
        if (r.plain.p99Us > 0)
            std::printf("  p99 lateness, frame clock / plain thread: %.2f\n", r.clock.p99Us / r.plain.p99Us);
        verdicts.Report("frame clock late frames, " + label, {double(r.clock.lateFrames)});
        verdicts.Report("frame clock p99 lateness ms, " + label, {r.clock.p99Us / 1000.0});
        verdicts.Report("plain thread late wake-ups, " + label, {double(r.plain.lateFrames)});
        verdicts.Report("plain thread p99 lateness ms, " + label, {r.plain.p99Us / 1000.0});
        verdicts.JudgeValue("late frames beyond the plain thread's, " + label,
                            double(std::max<std::int64_t>(0, r.clock.lateFrames - r.plain.lateFrames)), bench::Better::Lower, 0);
        verdicts.JudgeValue("p99 lateness ms beyond the plain thread's, " + label,
                            std::max(0.0, r.clock.p99Us - r.plain.p99Us) / 1000.0, bench::Better::Lower, 2.0);
    }
    return verdicts.ExitCode();
}

// How late the software card's real-time frame clock ticks at 25 frames a second, on an idle and
// on a busy machine (one spinning thread per core beside it), with a preview sink and a caption
// pump running as they do on air. Beside it in the same run, under the same load, bare threads of the
// clock's scheduling (SCHED_FIFO priority 10 where the process may, normal otherwise; each line says
// which they got), one pinned to each processor, wait for the clock's own deadlines as the clock does
// (BareWakers.h): like with like, so the comparison shows what the clock's own work adds, not what
// real-time scheduling buys or what the machine takes.
//
// Reported per case: wake-up lateness p50, p99 and max (microseconds) and late frames (ticks a
// whole period or more after their deadline) for the clock, and for the bare threads their late
// deadlines (any thread a period late), p99 and worst. The result check: the clock and every bare
// thread ticked about as often as the run lasted. Goals, judged tick by tick against the worst bare
// threads at the same deadline (BareWakers.h: beyond the median of them, or beyond the one a stall
// held where a stall explains the tick), because a virtual machine stalls real-time threads for tens
// of milliseconds on one processor or all (the machine's, which no code in the card can prevent): no
// late frame more than 2 ms beyond the machine's at its deadline, and the p99 of each tick's
// lateness beyond the machine's at most 2 ms. On a machine that does not stall, the bare
// threads' figures are near zero and the goals are the clock's own: no late frame, p99 under 2 ms.
// VEXMIRA_BENCH_SECONDS sets how long each case runs (default 10).
#include "BareWakers.h"
#include "BenchVerdict.h"
#include "CardClockReadout.h"
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>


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

struct CaseResult {
    Lateness clock;
    Lateness bare;                 // every wake-up of every bare thread
    int bareThreads = 0;
    bool barePinned = false;
    long long bareFewest = 0;      // deadlines waited for by the bare thread that waited for the fewest
    bench::BeyondMachine beyond;   // the clock's ticks against the worst bare thread at each deadline
};

constexpr auto kMargin = std::chrono::milliseconds(2);

CaseResult RunCase(int busyThreads, int seconds)
{
    Check(VexmiraTest_Reset(), "reset");
    MEIDA_PROGRAM_INFO info{};
    info.nVideoMode = NV_MODE_1080I50;  // 25 frames a second
    info.nVideoChannel = 3;
    info.nAudioChannel = 2;
    void* ch = nullptr;
    Check(Norvale_PLAY_OpenProgramChannel(info, &ch), "open");
    bench::BareWakers bare(bench::CardClockStartNs(ch), kFrame);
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

    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    run = false;
    pump.join();
    load.clear();

    const bench::CardClockTicks ticks = bench::ReadCardClockTicks(ch);
    // The bare threads' wake-ups for the last ticks read are in before they stop.
    std::this_thread::sleep_for(5 * kFrame);
    bare.Stop();
    Check(Norvale_PLAY_CloseProgramChannel(ch), "close");
    CaseResult result;
    result.clock = Summarise(ticks.latenessNs, ticks.stats.nTicks, ticks.stats.nLateFrames);
    // The clock asks for the same scheduling the bare threads got, with the same rights.
    result.clock.realTime = bare.RealTime();
    result.clock.maxUs = double(ticks.stats.nMaxLatenessNs) / 1000.0;
    result.bare = Summarise(bare.AllLateness(), bare.FewestDeadlines(), bare.LateDeadlines());
    result.bare.realTime = bare.RealTime();
    result.bare.maxUs = bare.WorstMs() * 1000.0;
    result.bareThreads = bare.Threads();
    result.barePinned = bare.Pinned();
    result.bareFewest = bare.FewestDeadlines();
    result.beyond = bench::JudgeBeyondMachine(ticks.latenessNs, ticks.firstTick, bare, kFrame, kMargin);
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
        Print(("bare threads x" + std::to_string(r.bareThreads) + (r.barePinned ? " pinned" : "")).c_str(), r.bare);
        std::printf("  (bare threads: ticks are the fewest one waited for, late frames the deadlines any woke a period late)\n");
        std::printf("  frame clock beyond the bare threads at each deadline: late frames %lld of %lld, p99 %.1f us, max %.1f us "
                    "(%lld ticks a stall of some processor explains)\n",
                    r.beyond.lateBeyond, r.beyond.lateFrames, bench::Percentile(r.beyond.excessNs, 0.99) / 1000.0,
                    r.beyond.excessNs.empty() ? 0.0 : double(*std::max_element(r.beyond.excessNs.begin(), r.beyond.excessNs.end())) / 1000.0,
                    r.beyond.stallCovered);
        // A clock that ticked far fewer times than the run lasted measured something else.
        verdicts.CheckResult(r.clock.ticks >= expectedTicks - 3 && r.clock.ticks <= expectedTicks + 3,
                             "the frame clock ticked " + std::to_string(r.clock.ticks) + " times in " + std::to_string(seconds) + " s");
        // Each bare thread waited for the deadlines of the whole run (it goes on a few frames after
        // the clock's ticks are read); a tick before they started is judged on its own lateness.
        verdicts.CheckResult(r.bareFewest >= expectedTicks - 3 && r.beyond.unmatched <= 3,
                             "every bare thread waited for the clock's deadlines (the fewest: " + std::to_string(r.bareFewest) +
                                 " in " + std::to_string(seconds) + " s; ticks before them: " +
                                 std::to_string(r.beyond.unmatched) + ")");
        const std::string label = std::to_string(busy) + " busy threads";
        verdicts.Report("frame clock late frames, " + label, {double(r.clock.lateFrames)});
        verdicts.Report("frame clock p99 lateness ms, " + label, {r.clock.p99Us / 1000.0});
        verdicts.Report("deadlines a bare thread woke a period late, " + label, {double(r.bare.lateFrames)});
        verdicts.Report("bare threads p99 lateness ms, " + label, {r.bare.p99Us / 1000.0});
        verdicts.JudgeValue("late frames beyond the bare threads at the same deadline, " + label, double(r.beyond.lateBeyond),
                            bench::Better::Lower, 0);
        verdicts.JudgeValue("p99 lateness ms beyond the bare threads at the same deadline, " + label,
                            bench::Percentile(r.beyond.excessNs, 0.99) / 1e6, bench::Better::Lower, 2.0);
    }
    return verdicts.ExitCode();
}

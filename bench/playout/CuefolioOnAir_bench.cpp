// The playout engine on air in real time: a long list of short clips played on the software card's
// real-time clock by the engine's own workers, and what the engine's threads cost for it, in CPU
// time per frame aired (each worker's thread CPU clock, read before and after the run):
//   time-code passes   the 20 ms time-code worker                         goal: at most 100 us a frame
//   all engine threads every worker, list saves apart                      goal: at most 200 us a frame
//   list saves         the auto-save passes (fingerprint, the list saved on a change of the item on
//                      air, the break point written when it moved), their thread CPU counted by the
//                      engine as they ran on air, reported as a note and set apart from the total
// The card's own threads (clock, decoding, delivery) are not the engine's and are not counted.
// Reported beside the time-code goal, judging nothing: a bare thread with the time-code worker's
// scheduling, paused one frame at a time by the same pacer for the same run, so a reader sees the
// floor under any worker that must wake once a frame on this machine (one wake costs the kernel's
// switch in and out, which the thread's CPU clock counts).
// The run length in seconds is the first argument (default 30). Checked first: the list went on air
// and switched from item to item (exit code 2 when not).
#include "BenchVerdict.h"

#include "CuefolioTesting/EngineFixture.h"
#include "CuefolioTesting/RecordingStore.h"
#include "TestClips.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/engine/EnginePacer.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "Vexmira/VexmiraTest.h"

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace {

double CpuMicros(clockid_t clock)
{
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

std::int32_t Tc(int frames)
{
    return static_cast<std::int32_t>(playout::PackTimeCode(frames / 90'000, frames / 1'500 % 60, frames / 25 % 60, frames % 25));
}

// The host frame as a station runs it with no other plug-in loaded: messages to plug-ins go nowhere
// (what the panels do with them is theirs, not the engine's), log lines are only counted, and a
// question is answered yes.
class BenchHost final : public CDCBaseOutFrame {
public:
    explicit BenchHost(const QString& folder) : CDCBaseOutFrame(folder) { playout::SetHostFrame(this); }
    ~BenchHost() override { playout::SetHostFrame(nullptr); }
    bool OpenProgramChannel()
    {
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_1080I50;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        return m_card.OpenProgramChannel(info, handle) == 0 && handle != nullptr;
    }
    short SendMsg(const QString&, short, long, long) override { return 1; }
    int LogWriteInfoW(std::uint32_t, const QString&, const QString& text) override
    {
        if (text.contains(QString::fromUtf8("在播节目索引")))
            ++m_switches;
        return 0;
    }
    long OnMessageBox(const QString&, const QString&, unsigned int) override { return 6; }
    std::atomic<int> m_switches{0};
};

// A thread that does nothing but wake once a frame, with the given SCHED_FIFO priority when the
// process may have it (as the worker asks; refused alike for both), through the engine's pacer.
// Its thread CPU per wake, one sample a second.
class BareFrameWaker {
public:
    BareFrameWaker(std::chrono::milliseconds frame, int priority)
        : m_thread([this, frame, priority](std::stop_token stop) { Run(stop, frame, priority); })
    {
    }
    std::vector<double> StopAndTakeUsPerWake()
    {
        m_thread.request_stop();
        m_thread.join();
        std::lock_guard lock(m_lock);
        return m_samples;
    }

private:
    void Run(std::stop_token stop, std::chrono::milliseconds frame, int priority)
    {
        if (priority > 0) {
            sched_param param{};
            param.sched_priority = priority;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        }
        constexpr int kWakesPerSample = 25;
        const double start = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
        double last = start;
        int wakes = 0;
        while (playout::RealEnginePacer::Instance().Sleep(frame, stop)) {
            if (++wakes % kWakesPerSample != 0)
                continue;
            const double now = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
            std::lock_guard lock(m_lock);
            m_samples.push_back((now - last) / kWakesPerSample);
            last = now;
        }
    }

    std::mutex m_lock;
    std::vector<double> m_samples;  // m_lock
    std::jthread m_thread;          // last: its body uses the members above
};

struct Worker {
    const char* name;
    playout::CEngineWorker* worker;
    double startUs = 0;
    double usedUs = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Verdicts verdicts("CuefolioOnAir_bench");
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

    QTemporaryDir dir;
    const QString folder = dir.path();
    const std::filesystem::path media = std::filesystem::path(folder.toStdString()) / "media";
    std::filesystem::create_directories(media);
    vexmira_test::WriteVideoClip(media / "a.mkv", 50, 25, 1);
    vexmira_test::WriteVideoClip(media / "b.mkv", 75, 25, 1);

    VexmiraTest_Reset();  // the card's real-time clock
    playout::SetSourceAvailabilityCheck([](int, const QString&) { return 1; });
    auto host = std::make_unique<BenchHost>(folder);
    if (!verdicts.CheckResult(host->OpenProgramChannel(), "the software card's program channel opens"))
        return verdicts.ExitCode();
    {
        std::lock_guard lock(host->m_csConfig);
        host->m_strMediaDir = QString::fromStdString(media.string());
    }
    engine_test::RecordingStore store(platform::SystemWallClock::Instance());
    const platform::OleDate today = platform::OleDate::FromLocalFileTime(platform::SystemWallClock::Instance().NowLocal()).DateOnly();
    store.SetBaseDateValue(today);
    auto engine = std::make_unique<CQXLogicControl>(playout::EngineEnvironment{});
    engine->SetStorage(&store);
    engine->SetWorkPaths(folder, folder + QStringLiteral("/lists"));

    // Clips of 1 to 3 s, trimmed and whole, enough for the run and a little more.
    std::vector<ItemInfo> items;
    int planned = 0;
    for (int i = 0; planned < (seconds + 10) * 25; ++i) {
        const bool longClip = i % 2 == 1;
        const int total = longClip ? 75 : 50;
        const int in = i % 3 == 0 ? 0 : 5;
        const int out = total - (i % 4 == 0 ? 0 : 10);
        ItemInfo item = engine_test::MakeItem(i + 1, PLAYMODE_SEQUENCE);
        item.index = i;
        item.mediapath = QStringLiteral("MediaMain\\") + (longClip ? QStringLiteral("b.mkv") : QStringLiteral("a.mkv"));
        item.totallen = Tc(total);
        item.inpoint = Tc(in);
        item.breakpoint = item.inpoint;
        item.outpoint = Tc(out);
        items.push_back(item);
        planned += out - in + 1;
    }
    store.SetItems(items);
    {
        std::lock_guard lock(engine->m_csList);
        engine->BuildGroups(-1, &items, 0);
        engine->RenumberItems();
        engine->TimeCheck();
        engine->MarkTimedGroupGaps();
    }
    engine->InitHandle(nullptr);
    engine->m_forwardWorker->Set();  // as a list load does: the forward pass and the auto-save run
    {
        std::lock_guard lock(engine->m_csBaseDate);
        engine->m_baseDate = today;
    }
    std::vector<Worker> workers = {
        {"time code", engine->m_timeCodeWorker.get()}, {"forward open", engine->m_forwardWorker.get()},
        {"next item", engine->m_nextWorker.get()},     {"timed items", engine->m_timingWorker.get()},
        {"stuck clip", engine->m_stuckWorker.get()},   {"consult", engine->m_consultWorker.get()},
        {"save hook", engine->m_batWorker.get()},      {"link notify", engine->m_linkNotifyWorker.get()}};

    void* const channel = host->m_card.GetProgramChannelHandle();
    NV_CLOCK_STATS before{};
    VexmiraTest_GetClockStats(channel, &before);
    for (Worker& w : workers)
        if (const auto clock = w.worker->CpuClock())
            w.startUs = CpuMicros(*clock);
    const std::int64_t savesStartNs = engine->m_nAutoSaveCpuNs.load();
    // The list's clips are all 25 frames a second: the time-code worker pauses 40 ms.
    BareFrameWaker bare(std::chrono::milliseconds(40), engine->m_timeCodeWorker->RealTimePriority());
    engine->PlayProgramFromBegin();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (Worker& w : workers)
        if (const auto clock = w.worker->CpuClock())
            w.usedUs = CpuMicros(*clock) - w.startUs;
    const std::vector<double> bareUsPerWake = bare.StopAndTakeUsPerWake();
    NV_CLOCK_STATS after{};
    VexmiraTest_GetClockStats(channel, &after);
    // The auto-save passes that ran on the forward worker meanwhile, measured as they ran.
    const double savesUs = static_cast<double>(engine->m_nAutoSaveCpuNs.load() - savesStartNs) / 1e3;
    const int switches = host->m_switches.load();
    engine->LogicUnload();

    const double frames = static_cast<double>(after.nTicks - before.nTicks);
    const bool aired = verdicts.CheckResult(frames > 0 && switches >= 2, "the list went on air and moved from item to item");
    engine.reset();
    host.reset();
    VexmiraTest_Reset();
    if (!aired)
        return verdicts.ExitCode();

    double total = 0;
    for (const Worker& w : workers) {
        total += w.usedUs;
        std::printf("note CuefolioOnAir_bench: %s thread %.1f us per frame aired\n", w.name, w.usedUs / frames);
    }
    // The save passes ran on the forward worker: reported apart, not counted against the goal.
    std::printf("note CuefolioOnAir_bench: %.0f frames aired, %d switches, late frames %lld\n", frames, switches,
                static_cast<long long>(after.nLateFrames - before.nLateFrames));
    std::printf("note CuefolioOnAir_bench: list save passes %.1f us in all, %.1f us per frame aired\n", savesUs,
                savesUs / frames);
    verdicts.Report("bare thread of the time-code worker's scheduling woken once a frame, beside it (us per wake)",
                    bareUsPerWake);
    const double bareMedian = bench::Median(bareUsPerWake);
    if (bareMedian > 0)
        std::printf("note CuefolioOnAir_bench: time-code thread per frame aired is %.2fx the bare wake\n",
                    workers[0].usedUs / frames / bareMedian);
    verdicts.JudgeValue("time-code passes per frame aired (us)", workers[0].usedUs / frames, bench::Better::Lower, 100.0);
    verdicts.JudgeValue("all engine threads per frame aired, list saves apart (us)",
                        std::max(0.0, total - savesUs) / frames, bench::Better::Lower, 200.0);
    return verdicts.ExitCode();
}

// What one output preview (Peekair's view on a host frame) costs the software card at 1080i50:
//  1. delivery: the time a stepped tick takes with the preview attached minus without it (the card
//     scales the program output to 480 x 270, the view copies it, the level is measured), interleaved
//     in rounds with a 1080i clip on air, each tick 40 ms after the last as in real time (so the
//     clip's decoder is ahead, as on air, and its waits are not counted); goal <= 1 ms of the 40 ms
//     frame;
//  2. paint: the view's picture painted at 640 x 360 offscreen; goal <= 2 ms;
//  3. real time: the clock at 25 frames a second for PREVIEW_BENCH_SECONDS (default 60) while the
//     GUI thread is busy 30 ms in every 40; goal: no late card frame the preview causes; the pictures
//     the view skipped and the frames the card's delivery dropped are reported, and the same run
//     without the preview beside it. In both runs a bare thread of the clock's scheduling that does
//     nothing but wake every 40 ms runs beside the clock: its late wake-ups are the machine's (a
//     virtual machine's processors may stall real-time threads for tens of milliseconds), which no
//     code in the card can prevent. Judged: the clock's late frames beyond the bare thread's in the
//     run with the preview (both raw counts are reported).
// Result check: the preview showed the clip's frames (its marks) during the stepped rounds.
#include "BenchVerdict.h"
#include "ClipWriter.h"
#include "Peekair/CPeekairView.h"
#include "PeekCommon/CFrameSinkWidget.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Vexmira/VexmiraTest.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

extern "C" {
#include <libavutil/log.h>
}

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void Check(int rc, const char* what)
{
    if (rc != 0)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

int Seconds()
{
    const char* text = std::getenv("PREVIEW_BENCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

std::wstring Wide(const std::filesystem::path& path)
{
    const std::string s = path.string();
    return std::wstring(s.begin(), s.end());
}

// A host frame with its program channel open and one output preview view attached.
struct Rig {
    explicit Rig(const QString& folder)
    {
        host = std::make_unique<CDCBaseOutFrame>(folder);
        host->m_nVideoMode = NV_MODE_1080I50;
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_1080I50;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        Check(host->m_card.OpenProgramChannel(info, handle), "open channel");
        host->m_hProgramChannel = handle;
        Check(Norvale_PLAY_EnableVideoPlayback(1, handle), "playback");
    }
    void Attach()
    {
        view = std::make_unique<CPeekairView>();
        view->Attach(host.get(), QStringLiteral("Output"), nullptr);
        view->resize(690, 446);  // the picture 640 x 392
        view->OnInitialUpdate();
    }
    void Detach()
    {
        view->StopPreview();
        view.reset();
    }
    ~Rig()
    {
        if (view)
            Detach();
        host->m_card.CloseProgramChannel(host->m_hProgramChannel);
    }
    void* Channel() const { return host->m_hProgramChannel; }
    std::unique_ptr<CDCBaseOutFrame> host;
    std::unique_ptr<CPeekairView> view;
};

void OnAir(void* ch, const std::filesystem::path& clip)
{
    uint32_t id = 0;
    Check(Norvale_PLAY_MediaNextOpenEx(Wide(clip).c_str(), ch, &id), "open clip");
    Check(Norvale_PLAY_MediaSwitch(ch), "switch");
}

void Delivery(bench::Verdicts& verdicts, const QString& folder, const std::filesystem::path& clip)
{
    Check(VexmiraTest_Reset(), "reset");
    Check(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), "stepped");
    Rig rig(folder);
    OnAir(rig.Channel(), clip);
    std::vector<double> with, without, added;
    int marked = 0, looked = 0;
    for (int round = 0; round < 40; ++round) {
        // Without: no target, the tick composes nothing for a preview.
        const auto tick = [&] {
            QThread::msleep(40);  // a frame period: the decoder runs ahead meanwhile
            return bench::TimeMs([&] { Check(VexmiraTest_AdvanceFrames(rig.Channel(), 1), "advance"); });
        };
        double bare = 0;
        for (int i = 0; i < 5; ++i)
            bare += tick();
        rig.Attach();
        double attached = 0;
        for (int i = 0; i < 5; ++i)
            attached += tick();
        QCoreApplication::processEvents();
        const QImage& shown = rig.view->Picture()->ShownFrame();
        if (!shown.isNull()) {
            ++looked;
            marked += showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(),
                                                static_cast<int>(shown.bytesPerLine()), 0, 0, shown.width(),
                                                shown.height()) >= 0;
        }
        rig.Detach();
        with.push_back(attached / 5);
        without.push_back(bare / 5);
        added.push_back((attached - bare) / 5);
        if (round % 8 == 7)
            Check(Norvale_PLAY_MediaSeek(0, 0, rig.Channel()), "seek");  // stay inside the clip
    }
    verdicts.CheckResult(looked > 0 && marked == looked, "the preview shows the clip's marked frames");
    verdicts.Report("tick with the preview (ms)", with);
    verdicts.Report("tick without it (ms)", without);
    verdicts.Judge("delivery added per frame (ms)", added, bench::Better::Lower, 1.0);
}

// Where the delivery time goes: the view's own share, the copy of a 480 x 270 picture on the card's
// thread (the rest is the card's scaling of the decoded picture into the preview).
void CopyShare(bench::Verdicts& verdicts, const QString& folder)
{
    Check(VexmiraTest_Reset(), "reset");
    Check(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), "stepped");
    Rig copyRig(folder);
    copyRig.Attach();
    std::vector<std::uint8_t> pixels(480 * 270 * 4, 0x40);
    NV_VIDEO_FRAME frame{pixels.data(), 480, 270, 480 * 4, 1, 0, 0};
    std::vector<double> copies;
    for (int i = 0; i < 200; ++i) {
        frame.nFrameNumber = i;
        copies.push_back(bench::TimeMs([&] { CFrameSinkWidget::OnFrame(&frame, copyRig.view->Picture()->Sink()->pUser); }));
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    verdicts.Report("the view's copy of a picture on the card's thread (ms)", copies);
}

void Paint(bench::Verdicts& verdicts, const QString& folder)
{
    Check(VexmiraTest_Reset(), "reset");
    Check(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), "stepped");
    Rig rig(folder);
    rig.Attach();
    Check(VexmiraTest_AdvanceFrames(rig.Channel(), 1), "advance");
    QCoreApplication::processEvents();
    CFrameSinkWidget* picture = rig.view->Picture();
    picture->resize(640, 360);
    QImage target(640, 360, QImage::Format_RGB32);
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back(bench::TimeMs([&] { picture->render(&target); }));
    verdicts.Judge("paint at 640 x 360 (ms)", samples, bench::Better::Lower, 2.0);
}

// A thread of the card clock's scheduling (SCHED_FIFO 10 where allowed, as the clock asks for) that
// only wakes every 40 ms: how late the machine lets such a thread wake, measured beside the clock.
class BareWaker {
public:
    BareWaker()
        : m_thread([this](std::stop_token stop) {
              sched_param param{};
              param.sched_priority = 10;
              pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
              const auto start = std::chrono::steady_clock::now();
              for (int tick = 1; !stop.stop_requested(); ++tick) {
                  const auto deadline = start + std::chrono::milliseconds(40) * tick;
                  std::this_thread::sleep_until(deadline);
                  const auto late = std::chrono::steady_clock::now() - deadline;
                  ++m_ticks;
                  if (late >= std::chrono::milliseconds(40))
                      ++m_late;
                  m_worstNs = std::max<long long>(m_worstNs, std::chrono::duration_cast<std::chrono::nanoseconds>(late).count());
              }
          })
    {
    }
    void Stop()
    {
        m_thread.request_stop();
        m_thread.join();
    }
    long long Ticks() const { return m_ticks; }
    long long Late() const { return m_late; }
    double WorstMs() const { return static_cast<double>(m_worstNs) / 1e6; }

private:
    long long m_ticks = 0;  // read after Stop
    long long m_late = 0;
    long long m_worstNs = 0;
    std::jthread m_thread;
};

// One real-time run, with or without the preview attached: late frames, pictures delivered and
// skipped, frames the card's delivery dropped, and the bare thread's late wake-ups in the same time.
struct RealTimeRun {
    NV_CLOCK_STATS stats{};
    long long delivered = 0;
    long long skipped = 0;
    long long bareTicks = 0;
    long long bareLate = 0;
    double bareWorstMs = 0;
};

RealTimeRun RunRealTime(const QString& folder, const std::filesystem::path& clip, bool attach)
{
    Check(VexmiraTest_Reset(), "reset");
    Check(VexmiraTest_SetClockMode(NV_CLOCK_REALTIME), "real time");
    Rig rig(folder);
    if (attach)
        rig.Attach();
    OnAir(rig.Channel(), clip);
    BareWaker bare;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds());
    std::int64_t loops = 0;
    while (std::chrono::steady_clock::now() < end) {
        // 30 ms of other work on the GUI thread, then 10 ms for its events.
        const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        while (std::chrono::steady_clock::now() < busyUntil) {
        }
        const auto idleUntil = busyUntil + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < idleUntil)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        if (++loops % 250 == 0)
            Norvale_PLAY_MediaSeek(0, 0, rig.Channel());
    }
    RealTimeRun run;
    Check(VexmiraTest_GetClockStats(rig.Channel(), &run.stats), "stats");
    bare.Stop();
    run.bareTicks = bare.Ticks();
    run.bareLate = bare.Late();
    run.bareWorstMs = bare.WorstMs();
    if (attach) {
        run.delivered = rig.view->Picture()->DeliveredPictures();
        run.skipped = rig.view->Picture()->DroppedPictures();
    }
    return run;
}

void RealTime(bench::Verdicts& verdicts, const QString& folder, const std::filesystem::path& clip)
{
    const RealTimeRun with = RunRealTime(folder, clip, true);
    // The same run without the preview: what this machine's load alone does to the clock.
    const RealTimeRun without = RunRealTime(folder, clip, false);
    std::printf("report PreviewSink_bench real time with the preview: %lld ticks, %lld late, worst wake-up %.1f ms, "
                "%lld pictures delivered, %lld skipped by the busy GUI thread, %lld frames dropped by the card's "
                "delivery\n",
                static_cast<long long>(with.stats.nTicks), static_cast<long long>(with.stats.nLateFrames),
                static_cast<double>(with.stats.nMaxLatenessNs) / 1e6, with.delivered, with.skipped,
                static_cast<long long>(with.stats.nDroppedPreviewFrames));
    std::printf("report PreviewSink_bench real time without it: %lld ticks, %lld late, worst wake-up %.1f ms\n",
                static_cast<long long>(without.stats.nTicks), static_cast<long long>(without.stats.nLateFrames),
                static_cast<double>(without.stats.nMaxLatenessNs) / 1e6);
    for (const auto* run : {&with, &without}) {
        std::printf("report PreviewSink_bench bare thread of the clock's scheduling in the run %s: %lld wake-ups, %lld a "
                    "frame or more late, worst %.1f ms\n",
                    run == &with ? "with the preview" : "without it", run->bareTicks, run->bareLate, run->bareWorstMs);
    }
    verdicts.CheckResult(with.delivered > 0, "the preview received pictures in real time");
    const long long beyondMachine = std::max(0LL, static_cast<long long>(with.stats.nLateFrames) - with.bareLate);
    verdicts.JudgeValue("late card frames with the GUI thread busy 30 ms in 40, beyond a bare thread's late wake-ups",
                        static_cast<double>(beyondMachine), bench::Better::Lower, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    av_log_set_level(AV_LOG_ERROR);
    bench::Verdicts verdicts("PreviewSink_bench");
    try {
        QTemporaryDir dir;
        const std::filesystem::path clip = std::filesystem::path(dir.path().toStdString()) / "onair.mpg";
        showpipe_test::ClipRecipe recipe;
        recipe.codec = showpipe_test::ClipCodec::Mpeg2;
        recipe.width = 1920;
        recipe.height = 1080;
        recipe.sarNum = recipe.sarDen = 1;
        recipe.interlaced = true;
        recipe.frames = 250;
        recipe.markBits = true;
        showpipe_test::WriteClip(clip, recipe);
        Delivery(verdicts, dir.path(), clip);
        CopyShare(verdicts, dir.path());
        Paint(verdicts, dir.path());
        RealTime(verdicts, dir.path(), clip);
    } catch (const std::exception& e) {
        std::printf("check FAILED PreviewSink_bench: %s\n", e.what());
        return bench::kCheckFailed;
    }
    VexmiraTest_Reset();
    return verdicts.ExitCode();
}

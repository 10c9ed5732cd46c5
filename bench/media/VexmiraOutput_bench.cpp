// The software card's program output: what it costs to compose and deliver real pictures, and
// whether the frame clock stays on time while it does.
//
//  1. Caption blend: one 1920x1080 BGRA caption frame laid over a picture (every pixel half
//     transparent: the whole arithmetic, no short cuts) beside a memcpy of the same frame, in
//     interleaved rounds. Result check: the blend equals the formula. Goal: within 3x the memcpy.
//  2. Decode + scale + compose + deliver: a 1080i 25 fps H.264 clip through a stepped program channel
//     with a mode-sized program sink, beside the bare libavcodec + libswscale decode of the same clip
//     into BGRA, in interleaved rounds. The card's decoder lets FFmpeg choose its thread count, so
//     the bare decode does too: threads cost CPU of their own, and the goal is what the output path
//     adds to the decoder. Reported: video seconds per CPU second (all threads of the process) for
//     both. Result check: every output frame shows the clip frame the output log names. Goal: the
//     program output costs at most 2x the CPU of the bare decode per frame, so one core carries two
//     HD channels with room.
//  3. On air: a real-time 1080i channel with two decks switching every 5 seconds (H.264 clips, the
//     next one opened and trimmed while the other plays), a caption frame updated every frame, a
//     preview and a mode-sized program sink. Reported: clock lateness median, p99, max and late
//     frames, and beside them the late wake-ups of bare threads of the clock's scheduling, one pinned
//     to each processor, waiting for the clock's own deadlines in the same run (BareWakers.h): a
//     virtual machine stalls even real-time threads for tens of milliseconds, on one processor or
//     all, which is the machine's, not the card's. Goals: no late frame more than 2 ms beyond the
//     machine's at its deadline (BareWakers.h), so every frame the card's own work makes late fails
//     it; no lost output frame; no picture due on air that was not decoded in time (the clip's
//     decoder fell behind and the picture on air stayed). VEXMIRA_SOAK_SECONDS sets the length (default 600).
#include "BareDecode.h"
#include "BareWakers.h"
#include "BenchVerdict.h"
#include "CardClockReadout.h"
#include "ClipWriter.h"
#include "output/OutputRenderer.h"
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Check(int rc, const char* what)
{
    if (rc != NV_OK)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// ---- 1. caption blend ------------------------------------------------------------------------------------

void CaptionBlend(bench::Verdicts& verdicts)
{
    constexpr int kW = 1920, kH = 1080;
    vexmira::BgraImage caption, picture, target;
    caption.Resize(kW, kH);
    picture.Resize(kW, kH);
    std::mt19937 random(1);
    for (std::size_t i = 0; i < caption.pixels.size(); ++i) {
        caption.pixels[i] = i % 4 == 3 ? 128 : static_cast<std::uint8_t>(random());
        picture.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
    }
    target = picture;
    vexmira::BlendCaption(caption, target);
    bool same = true;
    for (std::size_t i = 0; i < target.pixels.size() && same; i += 4 * 997) {
        for (int c = 0; c < 3; ++c) {
            const unsigned expect = (caption.pixels[i + c] * 128u + picture.pixels[i + c] * 127u + 127) / 255;
            same = same && target.pixels[i + c] == expect;
        }
    }
    if (!verdicts.CheckResult(same, "blend differs from (caption * a + picture * (255 - a)) / 255"))
        return;
    std::vector<std::uint8_t> copy(caption.pixels.size());
    std::vector<double> blendUs, copyUs, ratios;
    for (int round = 0; round < 60; ++round) {
        auto t0 = Clock::now();
        std::memcpy(copy.data(), picture.pixels.data(), copy.size());
        auto t1 = Clock::now();
        std::memcpy(target.pixels.data(), picture.pixels.data(), copy.size());  // a fresh picture, not timed
        auto t2 = Clock::now();
        vexmira::BlendCaption(caption, target);
        auto t3 = Clock::now();
        copyUs.push_back(Seconds(t1 - t0) * 1e6);
        blendUs.push_back(Seconds(t3 - t2) * 1e6);
    }
    ratios = bench::Ratios(blendUs, copyUs);
    std::printf("caption blend 1920x1080: median %.0f us, memcpy median %.0f us\n", bench::Median(blendUs),
                bench::Median(copyUs));
    verdicts.Judge("caption blend / memcpy of a 1080 frame", ratios, bench::Better::Lower, 3.0);
}

// ---- 2. decode + compose + deliver --------------------------------------------------------------------------

struct MarkCheck {
    std::mutex mutex;
    std::vector<int> marks;
    std::uint64_t frames = 0;

    static void Sink(const NV_VIDEO_FRAME* f, void* user)
    {
        auto* self = static_cast<MarkCheck*>(user);
        const int mark = showpipe_test::MarkedBits(f->pData, static_cast<int>(f->nWidth), static_cast<int>(f->nHeight),
                                                   static_cast<int>(f->nStride), 0, 0, static_cast<int>(f->nWidth),
                                                   static_cast<int>(f->nHeight));
        std::lock_guard lock(self->mutex);
        self->marks.push_back(mark);
        ++self->frames;
    }
};

void DecodeCompose(bench::Verdicts& verdicts, const std::filesystem::path& clip, int clipFrames)
{
    // Rounds of one 6 s clip each include opening the channel and the clip, as every clip aired does.
    std::vector<double> ours, bare;
    bool checked = false;
    for (int round = 0; round < 5; ++round) {
        // Ours: the stepped card, every frame composed at 1920x1080 and handed to the program sink.
        Check(VexmiraTest_Reset(), "reset");
        Check(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), "clock mode");
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_1080I50;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* ch = nullptr;
        Check(Norvale_PLAY_OpenProgramChannel(info, &ch), "open channel");
        Check(Norvale_PLAY_EnableVideoPlayback(1, ch), "playback");
        MarkCheck check;
        NV_FRAME_SINK sink{&MarkCheck::Sink, &check};
        Check(VexmiraTest_SetProgramSink(ch, &sink, nullptr), "program sink");
        const double cpu0 = CpuSeconds();
        Check(Norvale_PLAY_MediaNextOpen(clip.wstring().c_str(), ch), "open clip");
        Check(Norvale_PLAY_MediaSwitch(ch), "switch");
        Check(VexmiraTest_AdvanceFrames(ch, static_cast<uint32_t>(clipFrames)), "advance");
        const double cpu1 = CpuSeconds();
        if (!checked) {
            std::vector<NV_OUTPUT_ENTRY> log(4096);
            uint32_t count = 0;
            Check(VexmiraTest_GetOutputLog(ch, log.data(), 4096, &count), "output log");
            bool same = count == check.marks.size();
            for (uint32_t i = 0; same && i < count; ++i)
                same = check.marks[i] == static_cast<int>(log[i].nFrame % 256);
            if (!verdicts.CheckResult(same, "the program output shows other frames than the output log names"))
                return;
            checked = true;
        }
        Check(VexmiraTest_SetProgramSink(ch, nullptr, nullptr), "sink off");
        Check(VexmiraTest_Reset(), "reset");
        ours.push_back(clipFrames / 25.0 / (cpu1 - cpu0));

        const double cpu2 = CpuSeconds();
        const int decoded = bench::BareDecode(clip, 0);  // FFmpeg's thread choice, as the card's decoder
        const double cpu3 = CpuSeconds();
        if (!verdicts.CheckResult(decoded == clipFrames, "the bare decoder found " + std::to_string(decoded) + " frames"))
            return;
        bare.push_back(decoded / 25.0 / (cpu3 - cpu2));
    }
    std::printf("1080i H.264 decode+scale+compose+deliver: median %.2fx real time per CPU second; bare decode+convert %.2fx\n",
                bench::Median(ours), bench::Median(bare));
    verdicts.Report("1080i H.264 through the program output, x real time per CPU second", ours);
    verdicts.Report("1080i H.264 bare decode and convert, x real time per CPU second", bare);
    // CPU per frame of the output path over that of the bare decode: bare speed / our speed.
    verdicts.Judge("1080i H.264 program output CPU per frame vs the bare decode and convert", bench::Ratios(bare, ours),
                   bench::Better::Lower, 2.0);
}

// ---- 3. on air ------------------------------------------------------------------------------------------------

int SoakSeconds()
{
    const char* text = std::getenv("VEXMIRA_SOAK_SECONDS");
    const int seconds = text ? std::atoi(text) : 600;
    return seconds > 0 ? seconds : 600;
}

void OnAir(bench::Verdicts& verdicts, const std::filesystem::path& a, const std::filesystem::path& b)
{
    Check(VexmiraTest_Reset(), "reset");
    Check(VexmiraTest_SetClockMode(NV_CLOCK_REALTIME), "clock mode");
    MEIDA_PROGRAM_INFO info{};
    info.nVideoMode = NV_MODE_1080I50;
    info.nVideoChannel = 3;
    info.nAudioChannel = 2;
    void* ch = nullptr;
    Check(Norvale_PLAY_OpenProgramChannel(info, &ch), "open channel");
    // The bare threads wait for the clock's own deadlines.
    constexpr auto kFrame = std::chrono::milliseconds(40);
    bench::BareWakers bare(bench::CardClockStartNs(ch), kFrame);
    Check(Norvale_PLAY_EnableVideoPlayback(1, ch), "playback");
    MarkCheck program;
    NV_FRAME_SINK programSink{&MarkCheck::Sink, &program};
    std::vector<std::uint8_t> previewCopy;
    NV_FRAME_SINK preview{[](const NV_VIDEO_FRAME* f, void* user) {
                              auto* copy = static_cast<std::vector<std::uint8_t>*>(user);
                              copy->assign(f->pData, f->pData + static_cast<std::size_t>(f->nStride) * f->nHeight);
                          },
                          &previewCopy};
    Check(VexmiraTest_SetProgramSink(ch, &programSink, nullptr), "program sink");
    _PREVIDW_PARAM param{};
    param.hWnd = &preview;
    Check(Norvale_PLAY_SetPlaybackPreview(ch, param), "preview");

    std::atomic<bool> run{true};
    // The caption service: a lower third redrawn and latched every frame.
    std::thread captions([&] {
        void* buffer = nullptr;
        Check(Norvale_PLAY_CgGetBufferAddress(&buffer, ch), "caption buffer");
        auto* px = static_cast<std::uint32_t*>(buffer);
        for (std::uint32_t n = 0; run; ++n) {
            for (int y = 800; y < 1000; ++y)
                for (int x = 100; x < 1820; ++x)
                    px[y * 1920 + x] = ((x + n) & 0x3F) == 0 ? 0x80FFFFFFu : 0xC0203060u;
            Norvale_PLAY_UpdateOneCgFrame(buffer, ch);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    const auto started = Clock::now();
    const auto length = std::chrono::seconds(SoakSeconds());
    int switches = 0;
    for (auto next = started; Clock::now() - started < length; next += std::chrono::seconds(5)) {
        const auto& clip = switches % 2 == 0 ? a : b;
        Check(Norvale_PLAY_MediaNextOpen(clip.wstring().c_str(), ch), "open clip");
        Check(Norvale_PLAY_MediaNextSeek(0x00000005, 0, ch), "trim");  // in at frame 5: a cued seek
        std::this_thread::sleep_until(next + std::chrono::seconds(5));
        Check(Norvale_PLAY_MediaSwitch(ch), "switch");
        ++switches;
    }
    run = false;
    captions.join();
    const bench::CardClockTicks ticks = bench::ReadCardClockTicks(ch);
    const NV_CLOCK_STATS& stats = ticks.stats;
    const std::vector<std::int64_t>& samples = ticks.latenessNs;
    const auto count = static_cast<unsigned>(samples.size());
    // The bare threads' wake-ups for the last ticks read are in before they stop.
    std::this_thread::sleep_for(5 * kFrame);
    bare.Stop();
    Check(VexmiraTest_SetProgramSink(ch, nullptr, nullptr), "sink off");
    _PREVIDW_PARAM off{};
    Check(Norvale_PLAY_SetPlaybackPreview(ch, off), "preview off");
    Check(VexmiraTest_Reset(), "reset");

    const double expected = Seconds(Clock::now() - started) * 25.0;
    verdicts.CheckResult(stats.nTicks > expected * 0.98, "the clock ticked " + std::to_string(stats.nTicks) + " times");
    std::printf("on air %d s, %d switches: ticks %lld, program frames %llu, dropped %lld; lateness p50 %.0f us, p99 %.0f us, "
                "max %.0f us (last %u ticks), late frames %lld\n",
                SoakSeconds(), switches, static_cast<long long>(stats.nTicks),
                static_cast<unsigned long long>(program.frames), static_cast<long long>(stats.nDroppedPreviewFrames),
                bench::Percentile(samples, 0.5) / 1000.0, bench::Percentile(samples, 0.99) / 1000.0,
                stats.nMaxLatenessNs / 1000.0, count, static_cast<long long>(stats.nLateFrames));
    const bench::BeyondMachine beyond = bench::JudgeBeyondMachine(samples, ticks.firstTick, bare, kFrame, std::chrono::milliseconds(2));
    std::printf("bare threads of the clock's scheduling (%s, %d%s) on the clock's deadlines in the same run: %lld deadlines "
                "one woke a frame or more late, worst %.1f ms\n",
                bare.RealTime() ? "SCHED_FIFO" : "normal", bare.Threads(), bare.Pinned() ? " pinned, one per processor" : "",
                bare.LateDeadlines(), bare.WorstMs());
    std::printf("frame clock beyond the bare threads at each deadline: late frames %lld of %lld, p99 %.1f us (%lld ticks a "
                "stall of some processor explains; %lld before the bare threads started, judged on their own)\n",
                beyond.lateBeyond, beyond.lateFrames, bench::Percentile(beyond.excessNs, 0.99) / 1000.0, beyond.stallCovered,
                beyond.unmatched);
    std::printf("pictures due on air not decoded in time: %lld\n", static_cast<long long>(stats.nLatePictures));
    verdicts.Report("late frames on air with switches and captions (all)", {static_cast<double>(stats.nLateFrames)});
    verdicts.Report("deadlines a bare thread of the clock's scheduling woke a frame late in the same run",
                    {static_cast<double>(bare.LateDeadlines())});
    verdicts.JudgeValue("late frames on air with switches and captions, beyond the bare threads at the same deadline",
                        static_cast<double>(beyond.lateBeyond), bench::Better::Lower, 0);
    verdicts.JudgeValue("pictures due on air not decoded in time, with switches and captions",
                        static_cast<double>(stats.nLatePictures), bench::Better::Lower, 0);
    // Frames the program output never delivered (the delivery queue ran full) or its encoder never
    // took: each is also logged with its tick as it happens.
    verdicts.JudgeValue("lost output frames on air with switches and captions",
                        static_cast<double>(stats.nDroppedPreviewFrames + stats.nLostEncoderFrames), bench::Better::Lower, 0);
}

}  // namespace

int main()
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    av_log_set_level(AV_LOG_ERROR);  // the clip encoder's statistics are no result
    bench::Verdicts verdicts("VexmiraOutput_bench");
    try {
        CaptionBlend(verdicts);
        const auto dir = std::filesystem::temp_directory_path() / ("vexmira-output-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        if (!showpipe_test::CanEncode(showpipe_test::ClipCodec::H264)) {
            std::printf("skipped: this FFmpeg cannot encode H.264\n");
        } else {
            showpipe_test::ClipRecipe recipe;
            recipe.codec = showpipe_test::ClipCodec::H264;
            recipe.width = 1920;
            recipe.height = 1080;
            recipe.sarNum = recipe.sarDen = 1;
            recipe.interlaced = true;
            recipe.frames = 150;
            recipe.markBits = true;
            showpipe_test::WriteClip(dir / "a.mp4", recipe);
            recipe.left = 0xFF30A050;
            recipe.right = 0xFF5030A0;
            showpipe_test::WriteClip(dir / "b.mp4", recipe);
            DecodeCompose(verdicts, dir / "a.mp4", recipe.frames);
            OnAir(verdicts, dir / "a.mp4", dir / "b.mp4");
        }
        std::filesystem::remove_all(dir);
    } catch (const std::exception& e) {
        std::printf("check FAILED VexmiraOutput_bench: %s\n", e.what());
        return bench::kCheckFailed;
    }
    return verdicts.ExitCode();
}

// A list played end to end with real decoding: the engine and all its workers, the card wrapper, the
// software card with its decks and frame clock, the media graph and FFmpeg, on clips written with
// their frame numbers painted and a tone of their own, in the containers a station airs (MPEG-2 in
// an MPEG program stream, a transport stream and MP4, H.264, one interlaced). The program output is
// read frame by frame through the card's program sinks, and every tick is judged against a schedule
// worked out here from the list alone: each clip frame from in to out-1 on its own tick, once, with
// its clip's tone under every interior frame; one held frame at each switch that follows an end;
// a timed item on the first frame at or after its planned millisecond.
//
// The clocks: virtual time moves in slices; the card puts a frame out at the exact time it is due
// (its tick runs before the engine's workers see that moment), and the workers pass every 20 ms at
// a phase of their own. So a worker that only notices a start after the fact is a frame late when
// the start falls just before a frame boundary, as on a real machine.
#include "CuefolioTesting/EngineFixture.h"

#include "ClipWriter.h"
#include "Corestead/card/PackedTimeCode.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "Vexmira/VexmiraTest.h"

#include <gtest/gtest.h>

#include <iostream>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

struct Rate {
    std::int64_t num;
    std::int64_t den;
    int fps;  // the nominal rate the clips' time codes count in
};

// The time card tick n goes out, in nanoseconds from the start (tick n at n frame periods).
std::int64_t TickNs(const Rate& r, std::int64_t n)
{
    return static_cast<std::int64_t>(static_cast<__int128>(n) * 1'000'000'000 * r.den / r.num);
}

// The first tick whose time is at or after `ms`.
std::int64_t FirstTickAtOrAfter(const Rate& r, std::int64_t ms)
{
    return (ms * r.num + 1000 * r.den - 1) / (1000 * r.den);
}

std::int32_t Tc(std::int64_t frames, int fps)
{
    return static_cast<std::int32_t>(playout::PackTimeCode(static_cast<int>(frames / (3600 * fps)),
                                                           static_cast<int>(frames / (60 * fps) % 60),
                                                           static_cast<int>(frames / fps % 60),
                                                           static_cast<int>(frames % fps)));
}

struct Clip {
    std::string name;
    showpipe_test::ClipCodec codec;
    bool interlaced;
    int tone;
    std::uint32_t colour;  // of the picture's lower left, which tells the clips apart
};

// What the program output carried on one tick.
struct Seen {
    int mark = -1;          // the painted frame number (modulo 256)
    std::uint32_t bgr = 0;  // a pixel of the lower left
    int tone = 0;
    std::uint32_t mediaId = 0;
};

struct Capture {
    std::mutex mutex;
    std::map<std::int64_t, Seen> ticks;
    std::vector<int> tones;

    static void OnFrame(const NV_VIDEO_FRAME* f, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        const int w = static_cast<int>(f->nWidth);
        const int h = static_cast<int>(f->nHeight);
        const int mark = showpipe_test::MarkedBits(f->pData, w, h, static_cast<int>(f->nStride), 0, 0, w, h);
        const std::uint8_t* p = f->pData + static_cast<std::size_t>(h * 7 / 8) * f->nStride + static_cast<std::size_t>(w / 8) * 4;
        std::lock_guard lock(self->mutex);
        Seen& seen = self->ticks[f->nFrameNumber];
        seen.mark = mark;
        seen.bgr = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16;
        seen.mediaId = f->nMediaId;
    }
    static void OnSound(const NV_SOUND_FRAME* s, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        std::lock_guard lock(self->mutex);
        self->ticks[s->nFrameNumber].tone = showpipe_test::DominantTone(
            s->pSamples, static_cast<int>(s->nFrames), self->tones.data(), static_cast<int>(self->tones.size()));
    }
};

bool Near(std::uint32_t bgr, std::uint32_t argb)
{
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((bgr >> shift) & 0xFF);
        const int b = static_cast<int>((argb >> shift) & 0xFF);
        if (std::abs(a - b) > 40)
            return false;
    }
    return true;
}

// One stretch of a clip on air as the schedule expects it.
struct Airing {
    std::size_t clip;
    std::int64_t tick;    // its first frame goes out on this tick
    std::int64_t frame;   // that frame of the clip
    std::int64_t frames;  // frames shown
    bool heldAfter;       // reaches its out point: its last frame goes out once more
};

struct RunCase {
    const char* name;
    Rate rate;
    std::uint32_t videoMode;
    int timedEarlyMs;  // the second timed item starts this long before its frame (within one period)
};

class EngineDecodedAiring : public ::testing::TestWithParam<RunCase> {};

TEST_P(EngineDecodedAiring, EveryFrameOfEveryClipOnItsFrameWithItsSound)
{
    const RunCase& c = GetParam();
    const Rate rate = c.rate;
    EngineParts parts(engine_test::LocalTime(2026, 3, 2, 10, 0, 0), false);
    const std::int64_t dayMs = 10LL * 3'600'000;
    const std::filesystem::path folder(parts.folder.toStdString());
    const std::filesystem::path media = folder / "media";
    std::filesystem::create_directories(media);
    {
        std::lock_guard lock(parts.host->m_csConfig);
        parts.host->m_strMediaDir = QString::fromStdString(media.string());
    }
    using showpipe_test::ClipCodec;
    const bool h264 = showpipe_test::CanEncode(ClipCodec::H264);
    const std::vector<Clip> clips = {
        {"a.mpg", ClipCodec::Mpeg2, false, 440, 0xFFC03020},
        {"b.ts", ClipCodec::Mpeg2, false, 660, 0xFF20A040},
        {"c.mp4", ClipCodec::Mpeg2, false, 880, 0xFF2040C0},
        {"d.mp4", h264 ? ClipCodec::H264 : ClipCodec::Mpeg2, false, 1100, 0xFFC0C020},
        {"e.mpg", ClipCodec::Mpeg2, true, 1320, 0xFFA020A0},
    };
    if (!h264)
        std::cerr << "this FFmpeg cannot encode H.264: d.mp4 is MPEG-2\n";
    constexpr int kClipFrames = 80;
    for (const Clip& clip : clips) {
        showpipe_test::ClipRecipe recipe;
        recipe.codec = clip.codec;
        recipe.width = 128;  // small pictures: the output is the mode's size anyway
        recipe.height = 96;
        recipe.sarNum = 1;  // 4:3 on screen, as the mode: the picture fills the output
        recipe.sarDen = 1;
        recipe.rateNum = static_cast<int>(rate.num);
        recipe.rateDen = static_cast<int>(rate.den);
        recipe.interlaced = clip.interlaced;
        recipe.frames = kClipFrames;
        recipe.markBits = true;
        recipe.toneHz = clip.tone;
        recipe.left = clip.colour;
        recipe.right = clip.colour;
        showpipe_test::WriteClip(media / clip.name, recipe);
    }

    // The card: one program output in the case's video mode on the stepped clock, decoding clips.
    {
        const std::filesystem::path inventory = folder / "Vexmira.ini";
        std::ofstream(inventory) << "[Card1]\nType=0x6000\nSubType=0x6000\nSequence=0\nVideoMode=" << c.videoMode
                                 << "\nChannel1=in video 0 0\nChannel2=out video 3 0\nChannel3=out audio 2 0\n";
        ASSERT_EQ(VexmiraTest_Reset(), 0);
        ASSERT_EQ(VexmiraTest_LoadInventory(inventory.c_str()), 0);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = c.videoMode;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        ASSERT_EQ(parts.host->m_card.OpenProgramChannel(info, handle), 0);
        ASSERT_NE(handle, nullptr);
    }
    void* const channel = parts.host->m_card.GetProgramChannelHandle();
    Capture capture;
    for (const Clip& clip : clips)
        capture.tones.push_back(clip.tone);
    NV_FRAME_SINK videoSink{&Capture::OnFrame, &capture};
    NV_SOUND_SINK soundSink{&Capture::OnSound, &capture};
    ASSERT_EQ(VexmiraTest_SetProgramSink(channel, &videoSink, &soundSink), 0);
    {
        playout::FrameStartupHooks hooks;
        hooks.sleep = [&parts](std::chrono::milliseconds d) {
            parts.pacer.Sleep(d, playout::CEngineWorker::CurrentStopToken());
        };
        parts.host->SetStartupHooks(std::move(hooks));
    }

    // The list, and the airings it must give. Ticks count from 1 (tick n goes out at n periods).
    std::vector<ItemInfo> items;
    std::vector<Airing> expected;
    int soleid = 1;
    const auto add = [&](std::size_t clip, int playmode, int in, int out, std::int64_t startMs) {
        ItemInfo item = MakeItem(soleid++, playmode, 1000, 0, ENABLE_ON, rate.fps);
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(clips[clip].name);
        item.totallen = Tc(kClipFrames, rate.fps);
        item.inpoint = Tc(in, rate.fps);
        item.breakpoint = item.inpoint;
        item.outpoint = Tc(out, rate.fps);
        if (startMs >= 0)
            item.starttime = static_cast<std::int32_t>(dayMs + startMs);
        items.push_back(item);
    };
    const auto sequence = [&](std::size_t clip, int in, int out) {
        const Airing& last = expected.back();
        const std::int64_t tick = last.tick + last.frames + (last.heldAfter ? 1 : 0);
        add(clip, PLAYMODE_SEQUENCE, in, out, -1);
        expected.push_back({clip, tick, in, out - in, true});
    };
    // A timed start `earlyMs` before tick n's time (rounded down to the millisecond).
    const auto timed = [&](std::size_t clip, int in, int out, std::int64_t n, int earlyMs) {
        const std::int64_t startMs = TickNs(rate, n) / 1'000'000 - earlyMs;
        const std::int64_t tick = FirstTickAtOrAfter(rate, startMs);
        add(clip, PLAYMODE_TIMED, in, out, startMs);
        if (!expected.empty() && expected.back().tick + expected.back().frames > tick) {
            expected.back().frames = tick - expected.back().tick;  // cut off by the timed item
            expected.back().heldAfter = false;
        }
        expected.push_back({clip, tick, in, out - in, true});
    };
    timed(0, 5, 35, 50, 1);                 // .mpg, in and out trimmed, 1 ms before its frame
    sequence(1, 0, 20);                     // .ts from its start
    sequence(2, 10, 70);                    // .mp4, a filler ...
    timed(3, 0, 25, 130, c.timedEarlyMs);   // ... cut by a timed H.264 clip
    sequence(4, 3, 33);                     // interlaced .mpg
    const std::int64_t lastTick = expected.back().tick + expected.back().frames + 4;

    parts.SetList(items);
    parts.store.SetBaseDateValue(platform::OleDate::FromLocalFileTime(parts.wall.NowLocal()).DateOnly());
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    parts.engine->DealListChange({playout::kListLoaded, 0, true, true, QString(), static_cast<int>(items.size()), false});
    parts.engine->m_forwardWorker->Set();
    ASSERT_TRUE(parts.pacer.WaitIdle());

    // Each slice: the card learns the time; when a tick is due, the card puts it out before the
    // workers run at that moment.
    std::int64_t nextTick = 1;
    parts.pacer.AddStepHook([&](std::chrono::milliseconds now) {
        const std::int64_t nowNs = std::chrono::nanoseconds(now).count();
        if (TickNs(rate, nextTick) <= nowNs) {
            VexmiraTest_SetSteppedTime(channel, TickNs(rate, nextTick));
            VexmiraTest_AdvanceFrames(channel, 1);
            ++nextTick;
        }
        VexmiraTest_SetSteppedTime(channel, nowNs);
    });
    // Slices end on every 20 ms and on every tick's time, so a tick goes out on its millisecond.
    std::int64_t nowMs = 0;
    while (nextTick <= lastTick) {
        const std::int64_t tickMs = (TickNs(rate, nextTick) + 999'999) / 1'000'000;
        const std::int64_t gridMs = (nowMs / 20 + 1) * 20;
        const std::int64_t to = std::min(tickMs, gridMs);
        ASSERT_TRUE(parts.pacer.Advance(std::chrono::milliseconds(to - nowMs), std::chrono::milliseconds(to - nowMs)))
            << "at " << nowMs << " ms";
        nowMs = to;
    }
    parts.engine->LogicUnload();
    ASSERT_EQ(VexmiraTest_SetProgramSink(channel, nullptr, nullptr), 0);

    // Judge every tick from the first airing to the end.
    std::vector<NV_OUTPUT_ENTRY> log(4096);
    std::uint32_t count = 0;
    ASSERT_EQ(VexmiraTest_GetOutputLog(channel, log.data(), static_cast<std::uint32_t>(log.size()), &count), 0);
    std::map<std::int64_t, std::uint32_t> mediaAt;
    for (std::uint32_t i = 0; i < count; ++i)
        mediaAt[log[i].nTick] = log[i].nMediaId;
    std::lock_guard lock(capture.mutex);
    int wrongFrames = 0;
    int silentFrames = 0;
    for (std::size_t a = 0; a < expected.size(); ++a) {
        const Airing& want = expected[a];
        const Clip& clip = clips[want.clip];
        SCOPED_TRACE(testing::Message() << "airing " << a << " (" << clip.name << ") from tick " << want.tick);
        const std::uint32_t id = mediaAt[want.tick];
        EXPECT_NE(mediaAt[want.tick - 1], id) << "a new clip on the airing's first tick, not before";
        const std::int64_t shown = want.frames + (want.heldAfter ? 1 : 0);
        for (std::int64_t k = 0; k < shown; ++k) {
            const std::int64_t tick = want.tick + k;
            const Seen& seen = capture.ticks[tick];
            const std::int64_t frame = want.frame + std::min(k, want.frames - 1);
            const bool pictureRight = mediaAt[tick] == id && Near(seen.bgr, clip.colour) && seen.mark == frame % 256;
            if (!pictureRight && ++wrongFrames <= 12)
                ADD_FAILURE() << "tick " << tick << ": clip frame " << frame << " expected, painted " << seen.mark
                              << (Near(seen.bgr, clip.colour) ? "" : " of another clip");
            // Interior frames carry the clip's tone; the first and the last may straddle a switch.
            if (k > 0 && k < want.frames - 1 && seen.tone != clip.tone && ++silentFrames <= 12)
                ADD_FAILURE() << "tick " << tick << ": tone " << seen.tone << " Hz under clip frame " << frame
                              << ", expected " << clip.tone;
        }
    }
    EXPECT_EQ(wrongFrames, 0) << "ticks whose picture was not the scheduled clip frame";
    EXPECT_EQ(silentFrames, 0) << "interior frames without their clip's sound";
}

INSTANTIATE_TEST_SUITE_P(
    Channels, EngineDecodedAiring,
    ::testing::Values(RunCase{"Pal", {25, 1, 25}, NV_MODE_PAL, 39},
                      RunCase{"Ntsc2997", {30000, 1001, 30}, NV_MODE_NTSC, 33}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace

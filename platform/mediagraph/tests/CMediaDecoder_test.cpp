#include "Showpipe/CMediaDecoder.h"

#include "ClipWriter.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

using namespace showpipe;
using namespace std::chrono_literals;
using showpipe_test::ClipCodec;
using showpipe_test::ClipRecipe;

namespace {

// Bounds for waits on the decode thread: generous, as sanitizers slow decoding down a lot.
constexpr auto kWait = 20s;

ClipRecipe Marked(ClipCodec codec, int frames)
{
    ClipRecipe recipe;
    recipe.codec = codec;
    recipe.width = 320;
    recipe.height = 180;
    recipe.sarNum = recipe.sarDen = 1;
    recipe.frames = frames;
    recipe.markFrames = true;
    return recipe;
}

// Records what the decoder delivers: picture numbers as delivered and as drawn in the pictures.
struct Recorder {
    std::mutex mutex;
    std::vector<std::int64_t> frames;
    std::vector<int> marks;
    std::int64_t soundFrames = 0;
    std::int64_t soundBlocks = 0;
    std::atomic<int> ends{0};
    bool readBits = false;  // pictures marked with markBits (numbers past what markFrames can show)
    std::chrono::steady_clock::time_point first{};
    std::chrono::steady_clock::time_point last{};

    CMediaDecoder::VideoCallback Video()
    {
        return [this](const VideoSample& s) {
            std::lock_guard lock(mutex);
            const auto now = std::chrono::steady_clock::now();
            if (frames.empty())
                first = now;
            last = now;
            frames.push_back(s.frame);
            if (s.picture.Format() != PictureFormat::Bgra)
                marks.push_back(-2);
            else if (readBits)
                marks.push_back(showpipe_test::MarkedBits(s.picture.Data(), s.picture.Width(), s.picture.Height(),
                                                          s.picture.Stride(), 0, 0, s.picture.Width(), s.picture.Height()));
            else
                marks.push_back(showpipe_test::MarkedFrame(s.picture.Data(), s.picture.Width()));
        };
    }
    CMediaDecoder::AudioCallback Audio()
    {
        return [this](const AudioSample& s) {
            std::lock_guard lock(mutex);
            soundFrames += s.frames;
            ++soundBlocks;
        };
    }
    CMediaDecoder::EndCallback End()
    {
        return [this] { ++ends; };
    }
    std::vector<std::int64_t> Frames()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::int64_t LastFrame()
    {
        std::lock_guard lock(mutex);
        return frames.empty() ? -1 : frames.back();
    }
    int LastMark()
    {
        std::lock_guard lock(mutex);
        return marks.empty() ? -1 : marks.back();
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

bool WaitFor(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

DecoderSettings Unpaced()
{
    DecoderSettings settings;
    settings.pictureFormat = PictureFormat::Bgra;
    settings.paced = false;
    return settings;
}

TEST(MediaDecoder, OpensPausedOnTheFirstPicture)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteClip(dir / "a.mkv", Marked(ClipCodec::Ffv1, 30));
    Recorder rec;
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(dir / "a.mkv", Unpaced(), rec.Video(), rec.Audio(), rec.End()));
    ASSERT_TRUE(decoder.WaitIdle(kWait));
    EXPECT_EQ(rec.Frames(), std::vector<std::int64_t>{0});
    EXPECT_EQ(rec.LastMark(), 0);
    EXPECT_EQ(decoder.GetState(), DecoderState::Paused);
    EXPECT_EQ(decoder.GetFrameCount(), 30);
    EXPECT_EQ(decoder.GetFrameDurationHns(), 400'000);
}

// A caller that already counted the file (the card's probe reads an MPEG file's tail for it) hands the
// length over so the open does not read the file again; a length counted at another rate, or for a
// decoder that counts sound at 25 frames/s, must not be taken for the pictures'.
struct KnownLengthCase {
    const char* name;
    DecoderStreams streams;
    std::optional<DecoderSettings::KnownLength> known;
    std::int64_t expected;
};

TEST(MediaDecoder, TakesAKnownLengthOnlyWhereItCountsTheSame)
{
    airvane_test::TempDir dir;
    ClipRecipe recipe = Marked(ClipCodec::Ffv1, 30);
    recipe.sound = true;
    showpipe_test::WriteClip(dir / "a.mkv", recipe);  // 30 pictures at 25 frames/s, 1.2 s of sound
    const KnownLengthCase cases[] = {
        {"given at the file's rate", DecoderStreams::Both, DecoderSettings::KnownLength{123, 25, 1}, 123},
        {"given at the same rate in other terms", DecoderStreams::PicturesOnly, DecoderSettings::KnownLength{77, 50, 2}, 77},
        {"given at another rate", DecoderStreams::Both, DecoderSettings::KnownLength{123, 30, 1}, 30},
        {"given as nothing", DecoderStreams::Both, DecoderSettings::KnownLength{0, 25, 1}, 30},
        {"given with no rate", DecoderStreams::Both, DecoderSettings::KnownLength{123, 25, 0}, 30},
        {"not given", DecoderStreams::Both, std::nullopt, 30},
        {"given to a sound decoder", DecoderStreams::SoundOnly, DecoderSettings::KnownLength{123, 25, 1}, 30},
    };
    for (const KnownLengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderSettings settings = Unpaced();
        settings.streams = c.streams;
        settings.knownLength = c.known;
        Recorder rec;
        CMediaDecoder decoder;
        ASSERT_TRUE(decoder.Open(dir / "a.mkv", settings, rec.Video(), rec.Audio(), rec.End()));
        EXPECT_EQ(decoder.GetFrameCount(), c.expected);
    }
}

struct Scheduling {
    int policy = -1;
    int priority = 0;
    int nice = 0;
};

Scheduling SchedulingOf(long tid)
{
    Scheduling s;
    s.policy = ::sched_getscheduler(static_cast<pid_t>(tid));
    sched_param param{};
    if (::sched_getparam(static_cast<pid_t>(tid), &param) == 0)
        s.priority = param.sched_priority;
    errno = 0;
    s.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return s;
}

// The scheduling of each of this process's threads but the calling one.
std::vector<Scheduling> OtherThreadsScheduling()
{
    std::vector<Scheduling> threads;
    const auto self = static_cast<long>(::syscall(SYS_gettid));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const long tid = std::stol(entry.path().filename().string());
        if (tid != self)
            threads.push_back(SchedulingOf(tid));
    }
    return threads;
}

// Whether this process may run a thread real-time (root, CAP_SYS_NICE, an RLIMIT_RTPRIO allowance),
// and whether it may raise one's nice value.
bool MayRunRealTime()
{
    bool may = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = 2;
        may = ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0;
    }).join();
    return may;
}

bool MayRaise()
{
    bool may = false;
    std::thread([&] {
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        may = ::setpriority(PRIO_PROCESS, tid, -10) == 0;
    }).join();
    return may;
}

// Decoding for air must win a processor against busy work of other sessions, which a nice value
// does not do where the kernel shares processors between sessions first: its threads run real-time
// at a low priority, or at nice -10 where only that is allowed. The opener keeps its own scheduling.
TEST(MediaDecoder, DecodingForAirRunsAboveOrdinaryWorkAndLeavesTheOpenerAsItWas)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteClip(dir / "a.mkv", Marked(ClipCodec::Ffv1, 30));
    const long self = static_cast<long>(::syscall(SYS_gettid));
    const Scheduling opener = SchedulingOf(self);
    ASSERT_EQ(opener.policy, SCHED_OTHER) << "the test runs at ordinary priority";
    ASSERT_GT(opener.nice, -10) << "the test runs at ordinary priority";
    const bool realTime = MayRunRealTime();
    const bool nice = !realTime && MayRaise();
    for (const bool onAir : {false, true}) {
        SCOPED_TRACE(onAir ? "for air" : "a preview");
        DecoderSettings settings = Unpaced();
        settings.onAir = onAir;
        Recorder rec;
        std::optional<Scheduling> decodeThread;
        std::mutex mutex;
        const CMediaDecoder::VideoCallback video = rec.Video();
        CMediaDecoder decoder;
        ASSERT_TRUE(decoder.Open(
            dir / "a.mkv", settings,
            [&](const VideoSample& sample) {
                {
                    std::lock_guard lock(mutex);
                    if (!decodeThread)
                        decodeThread = SchedulingOf(static_cast<long>(::syscall(SYS_gettid)));
                }
                video(sample);
            },
            rec.Audio(), rec.End()));
        const Scheduling after = SchedulingOf(self);
        EXPECT_EQ(after.policy, opener.policy);
        EXPECT_EQ(after.priority, opener.priority);
        EXPECT_EQ(after.nice, opener.nice);
        const std::vector<Scheduling> threads = OtherThreadsScheduling();
        const auto roundRobin = std::count_if(threads.begin(), threads.end(), [](const Scheduling& s) {
            return s.policy == SCHED_RR && s.priority == 2;
        });
        const auto raised = std::count_if(threads.begin(), threads.end(), [](const Scheduling& s) {
            return s.policy == SCHED_OTHER && s.nice == -10;
        });
        EXPECT_EQ(roundRobin >= 1, onAir && realTime) << "the decoding thread at least";
        EXPECT_EQ(raised >= 1, onAir && nice) << "the decoding thread at least";
        decoder.Play();
        EXPECT_TRUE(WaitFor([&] { return rec.ends.load() == 1; })) << "it decodes either way";
        std::lock_guard lock(mutex);
        ASSERT_TRUE(decodeThread.has_value());
        EXPECT_EQ(decodeThread->policy, onAir && realTime ? SCHED_RR : SCHED_OTHER);
        EXPECT_EQ(decodeThread->nice, onAir && nice ? -10 : opener.nice);
    }
}

TEST(MediaDecoder, DeliversYCbCr422PicturesAtTheAskedSize)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteClip(dir / "a.mkv", Marked(ClipCodec::Ffv1, 3));
    MediaPicture copy;
    CMediaDecoder decoder;
    DecoderSettings settings;
    settings.width = 720;
    settings.height = 576;
    ASSERT_TRUE(decoder.Open(
        dir / "a.mkv", settings,
        [&](const VideoSample& s) {
            ASSERT_TRUE(copy.Allocate(s.picture.Format(), s.picture.Width(), s.picture.Height()));
            std::memcpy(copy.Data(), s.picture.Data(), s.picture.ByteSize());
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.picture.Data()) % 16, 0u);
            EXPECT_EQ(s.aspectX, 16);
            EXPECT_EQ(s.aspectY, 9);
        },
        {}));
    ASSERT_TRUE(decoder.WaitIdle(kWait));
    ASSERT_EQ(copy.Format(), PictureFormat::YCbCr422);
    ASSERT_EQ(copy.Width(), 720);
    ASSERT_EQ(copy.Height(), 576);
    // Y0 Cb Y1 Cr: the mark's white at the top left, black further right, neutral chroma on both.
    const std::uint8_t* row = copy.Data() + static_cast<std::size_t>(10) * copy.Stride();
    EXPECT_GT(row[0], 200);
    EXPECT_NEAR(row[1], 128, 4);
    EXPECT_LT(row[2 * 600], 30);
    EXPECT_NEAR(row[2 * 600 + 1], 128, 4);
}

struct PlayCase {
    const char* file;
    int width;
    int height;
    int toneHz;
    int frames = 75;
    int firstFrame = 0;  // the first picture's stamp, in frames
};

void PrintTo(const PlayCase& c, std::ostream* os)
{
    *os << c.file << " " << c.frames << " frames from " << c.firstFrame << " " << c.width << "x" << c.height
        << (c.toneHz ? " with sound" : "");
}

class DecoderPlays : public ::testing::TestWithParam<PlayCase> {};

// Every picture is numbered by its place in the file, whatever the container stamps. An MPEG program
// stream stamps only some pictures; the demuxer's guess for the others can be a frame off, which put
// one picture under the next one's number for a second and more.
TEST_P(DecoderPlays, EveryPictureOnceInOrderToTheEnd)
{
    const int kFrames = GetParam().frames;
    airvane_test::TempDir dir;
    ClipRecipe recipe = Marked(ClipCodec::Mpeg2, kFrames);
    recipe.firstFrame = GetParam().firstFrame;
    recipe.width = GetParam().width;
    recipe.height = GetParam().height;
    recipe.toneHz = GetParam().toneHz;
    recipe.markFrames = false;
    recipe.markBits = true;
    const auto path = dir / GetParam().file;
    showpipe_test::WriteClip(path, recipe);
    Recorder rec;
    rec.readBits = true;
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(path, Unpaced(), rec.Video(), rec.Audio(), rec.End()));
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return rec.ends.load() == 1; }));
    std::vector<std::int64_t> expected(kFrames);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(rec.Frames(), expected);
    EXPECT_EQ(rec.marks, std::vector<int>(expected.begin(), expected.end()));
    EXPECT_EQ(decoder.GetState(), DecoderState::Ended);
    EXPECT_EQ(decoder.GetPositionFrame(), kFrames - 1);
    EXPECT_EQ(decoder.GetPositionHns(), (kFrames - 1) * 400'000);
}

INSTANTIATE_TEST_SUITE_P(Containers, DecoderPlays,
                         ::testing::Values(PlayCase{"a.mkv", 320, 180, 0}, PlayCase{"a.mpg", 320, 180, 0},
                                           PlayCase{"a.mpg", 128, 96, 660}, PlayCase{"a.ts", 128, 96, 660},
                                           PlayCase{"a.mp4", 128, 96, 660},
                                           // A still: one picture, one stamp, nothing to span.
                                           PlayCase{"still.mpg", 128, 96, 0, 1}, PlayCase{"still.ts", 128, 96, 0, 1},
                                           // The sound muxed seconds ahead of pictures that start late:
                                           // the pictures count from their own first stamp.
                                           PlayCase{"late.mpg", 128, 96, 660, 137, 440}));

// A decoder handed a file open already (a probe's) reads that one and does not open the file again:
// the file may even be gone from its folder meanwhile. Every picture and the sound as from its own open.
TEST(MediaDecoder, PlaysAFileHandedOverOpenWithoutOpeningItAgain)
{
    constexpr int kFrames = 60;
    airvane_test::TempDir dir;
    for (const PlayCase& c : {PlayCase{"a.mpg", 128, 96, 660}, PlayCase{"a.ts", 128, 96, 660}, PlayCase{"a.mkv", 320, 180, 0},
                              PlayCase{"a.mp4", 128, 96, 660}}) {
        SCOPED_TRACE(c.file);
        ClipRecipe recipe = Marked(ClipCodec::Mpeg2, kFrames);
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.toneHz = c.toneHz;
        recipe.markFrames = false;
        recipe.markBits = true;
        const auto path = dir / c.file;
        showpipe_test::WriteClip(path, recipe);
        OpenedInput opened = OpenLocalMedia(path, Demuxer::Probe, true);
        ASSERT_TRUE(opened.ctx);
        std::filesystem::remove(path);

        Recorder rec;
        rec.readBits = true;
        CMediaDecoder decoder;
        // With the length known, as the probe that opened the file hands it on: nothing to count again.
        DecoderSettings settings = Unpaced();
        settings.knownLength = DecoderSettings::KnownLength{kFrames, 25, 1};
        ASSERT_TRUE(decoder.Open(std::move(opened.ctx), path, settings, rec.Video(), rec.Audio(), rec.End()));
        decoder.Play();
        ASSERT_TRUE(WaitFor([&] { return rec.ends.load() == 1; }));
        std::vector<std::int64_t> expected(kFrames);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(rec.Frames(), expected);
        EXPECT_EQ(rec.marks, std::vector<int>(expected.begin(), expected.end()));
        EXPECT_EQ(decoder.GetFrameCount(), kFrames);
        if (c.toneHz != 0) {
            std::lock_guard lock(rec.mutex);
            EXPECT_GT(rec.soundFrames, 48'000 * kFrames / 25 * 9 / 10);  // nearly all of the sound
        }
    }
}

struct SeekCase {
    const char* file;
    ClipCodec codec;
};

void PrintTo(const SeekCase& c, std::ostream* os)
{
    *os << c.file;
}

class DecoderSeeks : public ::testing::TestWithParam<SeekCase> {};

// Long-GOP files seek to the key picture before the target and decode up to it; files without an
// index (program and transport streams) search by time stamps. Either way the picture is exact.
TEST_P(DecoderSeeks, ToTheExactPictureAndStepsBothWays)
{
    airvane_test::TempDir dir;
    const auto path = dir / GetParam().file;
    showpipe_test::WriteClip(path, Marked(GetParam().codec, 40));
    Recorder rec;
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(path, Unpaced(), rec.Video(), rec.Audio(), rec.End()));
    struct Move {
        bool seek;
        std::int64_t amount;
        std::int64_t expected;
    };
    for (const Move& move : {Move{true, 17, 17}, Move{false, 1, 18}, Move{false, 2, 20}, Move{false, -3, 17}, Move{true, 5, 5},
                             Move{true, 39, 39}, Move{true, 1000, 39}, Move{true, -5, 0}, Move{false, -1, 0}}) {
        SCOPED_TRACE((move.seek ? "seek " : "step ") + std::to_string(move.amount));
        if (move.seek)
            decoder.Seek(move.amount);
        else
            decoder.Step(move.amount);
        ASSERT_TRUE(decoder.WaitIdle(kWait));
        EXPECT_EQ(rec.LastFrame(), move.expected);
        EXPECT_EQ(rec.LastMark(), move.expected);
        EXPECT_EQ(decoder.GetPositionFrame(), move.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DecoderSeeks,
                         ::testing::Values(SeekCase{"intra.mkv", ClipCodec::Ffv1}, SeekCase{"gop.mkv", ClipCodec::Mpeg2},
                                           SeekCase{"gop.mpg", ClipCodec::Mpeg2}, SeekCase{"gop.ts", ClipCodec::Mpeg2}));

TEST(MediaDecoder, PauseStopsDeliveriesUntilPlay)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteClip(dir / "a.mkv", Marked(ClipCodec::Ffv1, 100));
    Recorder rec;
    CMediaDecoder decoder;
    DecoderSettings paced = Unpaced();
    paced.paced = true;
    ASSERT_TRUE(decoder.Open(dir / "a.mkv", paced, rec.Video(), rec.Audio(), rec.End()));
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return rec.Count() >= 4; }));
    decoder.Pause();
    const std::size_t atPause = rec.Count();
    EXPECT_EQ(decoder.GetState(), DecoderState::Paused);
    std::this_thread::sleep_for(200ms);  // five picture periods
    EXPECT_EQ(rec.Count(), atPause);
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return rec.Count() >= atPause + 2; }));
    const auto frames = rec.Frames();
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], frames[i - 1] + 1);  // nothing lost or repeated across the pause
}

// Paced playback never runs ahead of the clock: at rate 4, pictures 1 to 24 (picture 0 is shown at
// open) are 23 periods of 40 ms apart, 230 ms. Only the lower bound is checked; a loaded machine
// may be slower.
TEST(MediaDecoder, PacedPlaybackKeepsToTheRate)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteClip(dir / "a.mkv", Marked(ClipCodec::Ffv1, 25));
    Recorder rec;
    CMediaDecoder decoder;
    DecoderSettings paced = Unpaced();
    paced.paced = true;
    ASSERT_TRUE(decoder.Open(dir / "a.mkv", paced, rec.Video(), rec.Audio(), rec.End()));
    ASSERT_TRUE(decoder.WaitIdle(kWait));
    decoder.SetRate(4.0);
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return rec.ends.load() == 1; }));
    ASSERT_EQ(rec.Count(), 25u);
    EXPECT_GE(rec.last - rec.first, 230ms);
}

TEST(MediaDecoder, SoundOnlyFilesPlayTheirSound)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteSilence(dir / "a.wav", 1000);
    Recorder rec;
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(dir / "a.wav", Unpaced(), rec.Video(), rec.Audio(), rec.End()));
    EXPECT_EQ(decoder.GetFrameDurationHns(), 0);
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return rec.ends.load() == 1; }));
    std::lock_guard lock(rec.mutex);
    EXPECT_TRUE(rec.frames.empty());
    EXPECT_EQ(rec.soundFrames, 48000);
}

TEST(MediaDecoder, CloseWaitsForTheCallbackAndEndsDeliveries)
{
    airvane_test::TempDir dir;
    showpipe_test::WriteClip(dir / "a.mkv", Marked(ClipCodec::Ffv1, 200));
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(
        dir / "a.mkv", Unpaced(),
        [&](const VideoSample&) {
            ++inside;
            ++calls;
            std::this_thread::sleep_for(5ms);  // a slow consumer
            --inside;
        },
        {}));
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
    decoder.Close();
    const int atClose = calls.load();
    EXPECT_EQ(inside.load(), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), atClose);
    EXPECT_EQ(decoder.GetState(), DecoderState::Closed);
    decoder.Play();  // harmless once closed
    decoder.Seek(3);
}

TEST(MediaDecoder, ACutFilePlaysAsFarAsItGoes)
{
    airvane_test::TempDir dir;
    const auto path = dir / "cut.mkv";
    showpipe_test::WriteClip(path, Marked(ClipCodec::Mpeg2, 60));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    Recorder rec;
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(path, Unpaced(), rec.Video(), rec.Audio(), rec.End()));
    decoder.Play();
    ASSERT_TRUE(WaitFor([&] { return rec.ends.load() == 1; }));
    EXPECT_GT(rec.Count(), 5u);
    EXPECT_LT(rec.Count(), 60u);
    const std::int64_t last = rec.LastFrame();
    decoder.Pause();
    decoder.Seek(50);  // beyond where it ends (the header still says 60): its last picture
    ASSERT_TRUE(decoder.WaitIdle(kWait));
    EXPECT_EQ(rec.LastFrame(), last);
    EXPECT_EQ(rec.LastMark(), last);
    EXPECT_EQ(decoder.GetState(), DecoderState::Paused);
    EXPECT_EQ(rec.ends.load(), 1);
}

TEST(MediaDecoder, RefusesWhatItCannotPlay)
{
    airvane_test::TempDir dir;
    airvane_test::WriteFileBytes(dir / "words.mkv", "no pictures here");
    CMediaDecoder decoder;
    EXPECT_FALSE(decoder.Open(dir / "missing.mkv", Unpaced(), {}, {}));
    EXPECT_FALSE(decoder.Open(dir / "words.mkv", Unpaced(), {}, {}));
    EXPECT_EQ(decoder.GetState(), DecoderState::Closed);
    EXPECT_TRUE(decoder.WaitIdle(1ms));
}

}  // namespace

namespace {

TEST(MediaDecoder, ASeekKeepsTheSoundReadWhileDecodingUpToItsPicture)
{
    // H.264 decoded on several threads gives its pictures out some packets late: the sound read
    // meanwhile starts at the sought picture and must not be lost.
    if (!showpipe_test::CanEncode(ClipCodec::H264))
        GTEST_SKIP() << "no H.264 encoder";
    airvane_test::TempDir dir;
    ClipRecipe recipe = Marked(ClipCodec::H264, 60);
    recipe.sound = true;  // picture i: left 1000 + 100 i
    WriteClip(dir / "clip.mkv", recipe);
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int16_t>> sound;  // first sample's time and left value
    std::vector<std::int64_t> pictures;
    CMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(
        dir / "clip.mkv", Unpaced(),
        [&](const VideoSample& s) {
            std::lock_guard lock(mutex);
            pictures.push_back(s.frame);
        },
        [&](const AudioSample& s) {
            std::lock_guard lock(mutex);
            sound.emplace_back(s.positionHns, s.samples[0]);
        }));
    ASSERT_TRUE(decoder.WaitIdle(kWait));
    {
        std::lock_guard lock(mutex);
        sound.clear();
        pictures.clear();
    }
    decoder.Seek(30);
    ASSERT_TRUE(decoder.WaitIdle(kWait));
    std::lock_guard lock(mutex);
    ASSERT_EQ(pictures, std::vector<std::int64_t>{30});
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.front().first, 12'000'000);  // 1.2 s: picture 30's time exactly
    EXPECT_EQ(sound.front().second, 1000 + 100 * 30);
}

}  // namespace

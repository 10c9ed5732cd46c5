// A channel that shows a slate per clip instead of decoding it keeps every position, trim, switch and
// end the decoded channel has: tests that only follow those can spare the decoding.
#include "CardFixture.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace vexmira_test {
namespace {

class ClipDecoding : public SteppedChannel, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClipDecoding(GetParam()), NV_OK);
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, &EndRecorder::Callback, &ends), NV_OK);
    }
};

TEST_P(ClipDecoding, PositionsAndEndsAreTheSameEitherWay)
{
    const uint32_t first = Open(Clip(40));
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 5), Tc(0, 0, 0, 17), ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    const uint32_t second = Open(Clip(10));
    Advance(12);
    EXPECT_TRUE(ends.Ids().empty());
    Advance(1);
    ASSERT_EQ(ends.Ids(), std::vector<uint32_t>{first}) << "ends on the frame after its out point";
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(11);
    EXPECT_EQ(ends.Ids(), (std::vector<uint32_t>{first, second}));

    const auto log = OutputLog();
    ASSERT_GE(log.size(), 24u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(log[i].nMediaId, first);
        EXPECT_EQ(log[i].nFrame, 5 + i) << "tick " << i;
    }
    EXPECT_EQ(log[12].nFrame, 16u) << "the last frame held once";
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(log[13 + i].nMediaId, second);
        EXPECT_EQ(log[13 + i].nFrame, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoding, ClipDecoding, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? std::string("Decoded") : std::string("Slate"); });

TEST(ClipDecodingSetting, OnlyOnAndOffAreTaken)
{
    EXPECT_EQ(VexmiraTest_SetClipDecoding(2), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(VexmiraTest_SetClipDecoding(-1), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(VexmiraTest_SetClipDecoding(0), NV_OK);
    EXPECT_EQ(VexmiraTest_Reset(), NV_OK);
}

}  // namespace
}  // namespace vexmira_test

namespace vexmira_test {
namespace {

// What the program sinks received, per tick: the frame number painted on the picture and the tone
// of its sound.
struct ProgramCapture {
    std::mutex mutex;
    std::map<int64_t, int> marks;  // tick -> painted number (modulo 256)
    std::map<int64_t, int> tones;  // tick -> dominant tone (0: silence)
    std::vector<int> candidates;

    static void OnFrame(const NV_VIDEO_FRAME* frame, void* user)
    {
        auto* self = static_cast<ProgramCapture*>(user);
        const int mark = showpipe_test::MarkedBits(frame->pData, static_cast<int>(frame->nWidth),
                                                   static_cast<int>(frame->nHeight), static_cast<int>(frame->nStride), 0, 0,
                                                   static_cast<int>(frame->nWidth), static_cast<int>(frame->nHeight));
        std::lock_guard lock(self->mutex);
        self->marks[frame->nFrameNumber] = mark;
    }
    static void OnSound(const NV_SOUND_FRAME* sound, void* user)
    {
        auto* self = static_cast<ProgramCapture*>(user);
        std::lock_guard lock(self->mutex);
        self->tones[sound->nFrameNumber] = showpipe_test::DominantTone(
            sound->pSamples, static_cast<int>(sound->nFrames), self->candidates.data(), static_cast<int>(self->candidates.size()));
    }
};

// Real decoding on the stepped clock, PAL: a clip waits on the next deck long enough for its decoder
// to fill the queue ahead, then goes on air at its in point. Every frame from in to out-1 goes out
// once, in order, with the clip's tone under it, whatever the container: an MPEG program stream puts
// its sound about 0.6 s after its pictures in the file, and stamps only some of its pictures (the
// airing runs past frame 47, where one stamp of this clip sits on the picture before its own, and on
// to frame 69, past the last stamp at 62: the twelve pictures after it share that stamp's pack and
// must still count in the clip's length, or the out point is cut back to 63). A clip with B pictures
// airs to its very last picture: its length must count the picture shown after the last stamp read.
// A clip whose pictures start late behind sound muxed seconds ahead airs from its own first picture.
struct AiringCase {
    const char* extension;
    int frames = 75;
    int bFrames = 0;
    int width = 128;
    int height = 96;
    int out = 70;  // exclusive
    int firstFrame = 0;  // the first picture's stamp, in frames
};

class DecodedAiring : public ::testing::TestWithParam<AiringCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_PAL), &ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
        capture.candidates = {440, 660, 880};
        video = NV_FRAME_SINK{&ProgramCapture::OnFrame, &capture};
        sound = NV_SOUND_SINK{&ProgramCapture::OnSound, &capture};
        ASSERT_EQ(VexmiraTest_SetProgramSink(ch, &video, &sound), NV_OK);
    }
    void TearDown() override { EXPECT_EQ(VexmiraTest_Reset(), NV_OK); }

    void Advance(uint32_t frames) { ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, frames), NV_OK); }
    // The first tick the output log shows clip `id` on, or -1.
    static int64_t FirstTickOf(const std::vector<NV_OUTPUT_ENTRY>& log, uint32_t id)
    {
        const auto it = std::find_if(log.begin(), log.end(), [id](const NV_OUTPUT_ENTRY& e) { return e.nMediaId == id; });
        return it == log.end() ? -1 : static_cast<int64_t>(it->nTick);
    }

    std::vector<NV_OUTPUT_ENTRY> OutputLog()
    {
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        uint32_t count = 0;
        EXPECT_EQ(VexmiraTest_GetOutputLog(ch, log.data(), static_cast<uint32_t>(log.size()), &count), NV_OK);
        log.resize(count);
        return log;
    }

    airvane_test::TempDir temp;
    void* ch = nullptr;
    ProgramCapture capture;
    NV_FRAME_SINK video{};
    NV_SOUND_SINK sound{};
};

TEST_P(DecodedAiring, EveryFrameFromInToOutGoesOutOnceWithItsTone)
{
    const AiringCase& c = GetParam();
    ClipRecipe recipe;
    recipe.codec = showpipe_test::ClipCodec::Mpeg2;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.sarNum = 1;
    recipe.sarDen = 1;
    recipe.frames = c.frames;
    recipe.bFrames = c.bFrames;
    recipe.firstFrame = c.firstFrame;
    recipe.markBits = true;
    recipe.toneHz = 660;
    const auto path = temp / (std::string("clip") + c.extension);
    WriteClip(path, recipe);

    uint32_t id = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextOpenEx(Wide(path).c_str(), ch, &id), NV_OK);
    const auto out = static_cast<uint32_t>(c.out);
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 7), Tc(0, 0, out / 25, out % 25), ch), NV_OK);  // [7, out)
    const int64_t aired = c.out - 7;
    // The clip waits on the next deck as a cued item does; its decoder fills the queue ahead and
    // waits. (Only the old fault needs the time; the frames below are the same either way.)
    Advance(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(static_cast<uint32_t>(aired) + 1);

    const auto log = OutputLog();
    std::lock_guard lock(capture.mutex);
    const int64_t first = FirstTickOf(log, id);
    ASSERT_GE(first, 0);
    for (int64_t k = 0; k < aired; ++k) {
        SCOPED_TRACE(testing::Message() << "airing frame " << k);
        EXPECT_EQ(capture.marks[first + k], (7 + k) % 256) << "clip frame " << 7 + k << " on its own tick";
        if (k > 0 && k < aired - 1) {
            EXPECT_EQ(capture.tones[first + k], 660) << "its sound under it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DecodedAiring,
                         ::testing::Values(AiringCase{".mpg"}, AiringCase{".ts"}, AiringCase{".mp4"},
                                           // Longer than the probe reads whole, to the last picture.
                                           AiringCase{".mpg", 113, 2, 176, 144, 113}, AiringCase{".vob", 113, 1, 128, 96, 113},
                                           AiringCase{".mpg", 137, 0, 176, 144, 137, 440}),
                         [](const auto& info) {
                             return std::string(info.param.extension + 1) + (info.param.bFrames ? "_bpictures" : "") +
                                    (info.param.firstFrame ? "_latesound" : "");
                         });

// A still, a clip of a single picture without sound, is an item like any other: its one picture goes
// out on the tick it is due.
class StillAiring : public DecodedAiring {};

TEST_P(StillAiring, ItsOnePictureGoesOut)
{
    ClipRecipe recipe;
    recipe.codec = showpipe_test::ClipCodec::Mpeg2;
    recipe.width = 128;
    recipe.height = 96;
    recipe.sarNum = 1;
    recipe.sarDen = 1;
    recipe.frames = 1;
    recipe.markBits = true;
    const auto path = temp / (std::string("still") + GetParam().extension);
    WriteClip(path, recipe);

    uint32_t id = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextOpenEx(Wide(path).c_str(), ch, &id), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 0), Tc(0, 0, 0, 1), ch), NV_OK);  // [0, 1)
    Advance(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(2);

    const auto log = OutputLog();
    std::lock_guard lock(capture.mutex);
    const int64_t first = FirstTickOf(log, id);
    ASSERT_GE(first, 0);
    EXPECT_EQ(capture.marks[first], 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, StillAiring,
                         ::testing::Values(AiringCase{".mpg", 1}, AiringCase{".ts", 1}, AiringCase{".vob", 1}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

}  // namespace
}  // namespace vexmira_test

// The level targets of the previews: once per frame, the peak of each channel of what the preview
// shows, 0 .. 255.
#include "CardFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

using namespace vexmira_test;

namespace {

// Collects what one preview delivers. A picture callback and a level callback share one object
// through their user pointer, and the mutex guards both lists while callbacks append to them.
struct Levels {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // For each picture, how many levels had arrived before it: 0 for the first picture means that
    // its level came after it.
    std::vector<int> pictures;

    static void Level(uint32_t left, uint32_t right, void* user)
    {
        auto* self = static_cast<Levels*>(user);
        std::lock_guard lock(self->mutex);
        self->seen.emplace_back(left, right);
    }
    static void Frame(const NV_VIDEO_FRAME*, void* user)
    {
        auto* self = static_cast<Levels*>(user);
        std::lock_guard lock(self->mutex);
        self->pictures.push_back(static_cast<int>(self->seen.size()));
    }
    // Returns a copy made under the lock, so the caller can compare it while further levels
    // arrive.
    std::vector<std::pair<uint32_t, uint32_t>> Seen()
    {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// The level expected for a 16-bit peak: the sign is dropped and the integer division rounds down.
// 32767 gives 255, 1400 gives 10 (357000 / 32767 = 10.9) and 1500 gives 11.
uint32_t Level(int sample)
{
    return static_cast<uint32_t>(std::abs(sample) * 255 / 32767);
}

// The two window fields carry sink pointers here. A null picture turns the preview off, even if a
// level sink is given with it.
_PREVIDW_PARAM Record(NV_FRAME_SINK* picture, NV_LEVEL_SINK* level)
{
    _PREVIDW_PARAM p{};
    p.hWnd = picture;
    p.hAudioWnd = level;
    p.bShowVideo = 1;
    p.bShowAudio = 1;
    p.crBackground = 0x404040;
    return p;
}

using ProgramLevels = SteppedChannel;

TEST_F(ProgramLevels, FollowTheSoundThatGoesOutAfterChannelAndVolume)
{
    ClipRecipe recipe = CardClip(40);
    recipe.sound = true;  // left 1000 + 100 i, right -1000 - 100 i while picture i lasts
    const auto path = temp / "tone.mkv";
    WriteClip(path, recipe);
    Levels levels;
    NV_FRAME_SINK picture{&Levels::Frame, &levels};
    NV_LEVEL_SINK level{&Levels::Level, &levels};
    NV_LEVEL_SINK noProc{nullptr, nullptr};
    // A level sink without a callback is refused although the picture sink beside it is valid.
    EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, Record(&picture, &noProc)), NV_ERR_INVALID_PARAM);
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, Record(&picture, &level)), NV_OK);
    Advance(1);  // nothing on air: silence, one level a frame after its picture
    ASSERT_EQ(levels.Seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
    EXPECT_EQ(levels.pictures, std::vector<int>{0});

    Open(Wide(path));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);  // pictures 0 .. 4
    auto seen = levels.Seen();
    // One level from the silent frame plus five from the clip; the last belongs to picture 4,
    // whose peak is 1000 + 4 * 100 = 1400.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.back(), std::make_pair(Level(1400), Level(-1400)));

    struct Case {
        uint32_t channel, volume;
        uint32_t left, right;  // picture 5 (1500 / -1500)
    };
    // Left and right have the same magnitude in this clip, so channels 1 and 3 give equal levels.
    // Volume 255 leaves the sound as it is, 51 is a fifth of it (1500 * 51 / 255 = 300, level 2)
    // and 0 is silence.
    const Case cases[] = {{3, 255, Level(1500), Level(1500)}, {1, 255, Level(1500), Level(1500)},
                          {3, 51, Level(300), Level(300)}, {3, 0, 0, 0}};
    for (const auto& c : cases) {
        // Seeking back before each case makes every row end on picture 5, so only channel and
        // volume differ between rows.
        ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 0, 4), 0, ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_SetAudioChannel(c.channel, ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_SetAudioVolumn(c.volume, ch), NV_OK);
        Advance(2);
        EXPECT_EQ(levels.Seen().back(), std::make_pair(c.left, c.right)) << "channel " << c.channel << " volume " << c.volume;
    }
    // Off with the picture: never called again once the call has returned.
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, Record(nullptr, &level)), NV_OK);
    const auto before = levels.Seen().size();
    Advance(3);
    EXPECT_EQ(levels.Seen().size(), before);
}

TEST(CaptureLevels, AFileInputHasItsSoundsLevelAndColourBarsNone)
{
    airvane_test::TempDir temp;
    ClipRecipe recipe = CardClip(4);
    recipe.sound = true;
    WriteClip(temp / "camera.mkv", recipe);
    const auto ini = temp / "Vexmira.ini";
    // Only input 0 gets a CaptureFile, so input 1 shows colour bars. The stream is a temporary: it
    // is flushed and closed at the end of this statement, before the inventory is loaded.
    std::ofstream(ini) << "[Card1]\nType=0x6000\nVideoMode=30\nChannel1=in video 0 0\nChannel2=in video 1 1\n"
                          "Channel3=out video 3 0\nChannel4=out audio 2 0\nCaptureFile0="
                       << (temp / "camera.mkv").string() << "\n";
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
    ASSERT_EQ(VexmiraTest_LoadInventory(ini.c_str()), NV_OK);
    // Set before the channel is opened, so that frames pass only through VexmiraTest_AdvanceFrames
    // and exactly six are counted below.
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    // One collector per input keeps the two previews' levels apart.
    Levels file, bars;
    NV_FRAME_SINK filePicture{&Levels::Frame, &file}, barsPicture{&Levels::Frame, &bars};
    NV_LEVEL_SINK fileLevel{&Levels::Level, &file}, barsLevel{&Levels::Level, &bars};
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 0, Record(&filePicture, &fileLevel)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 1, Record(&barsPicture, &barsLevel)), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 6), NV_OK);  // the file loops: pictures 0 1 2 3 0 1
    // Both previews are taken off before the results are read, and before the sinks, which are
    // locals of this test, go out of scope.
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 0, Record(nullptr, nullptr)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 1, Record(nullptr, nullptr)), NV_OK);
    const std::vector<int> pictures{0, 1, 2, 3, 0, 1};
    const auto seen = file.Seen();
    ASSERT_EQ(seen.size(), pictures.size());
    // The expected levels are 7, 8, 9, 10, 7, 8: the drop from 10 to 7 shows that the sound starts
    // again together with the picture.
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], std::make_pair(Level(1000 + 100 * pictures[i]), Level(-1000 - 100 * pictures[i]))) << i;
    // An input without sound still reports once per frame, with zeros, rather than staying silent.
    EXPECT_EQ(bars.Seen(), (std::vector<std::pair<uint32_t, uint32_t>>(6, {0, 0})));
    EXPECT_EQ(VexmiraTest_Reset(), NV_OK);
}

}  // namespace

#include "output/OutputRenderer.h"
#include "playback/DecodedSource.h"
#include "playback/MediaProbe.h"

#include "TestClips.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

using namespace vexmira;
using vexmira_test::WriteVideoClip;

namespace {

// Waits until `frame` is decoded; false when it is not within 10 s (the check counts, not time).
bool WaitDecoded(IFrameSource& source, std::int64_t frame)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!source.Pin(frame)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A picture due on air that is not decoded when drawn is drawn as the one on air and counted; a
// decoded one and one the deck has left behind are not.
TEST(DecodedSourceLate, OnlyADueFrameWhosePictureIsNotDecodedIsCounted)
{
    airvane_test::TempDir dir;
    WriteVideoClip(dir / "clip.mkv", 40, 25, 1);
    const auto probed = ProbeMediaFile(dir / "clip.mkv", FrameRate{25, 1});
    ASSERT_TRUE(std::holds_alternative<MediaFacts>(probed));
    DeckClip clip;
    clip.mediaId = 1;
    clip.path = dir / "clip.mkv";
    clip.facts = std::get<MediaFacts>(probed);
    DecodedSourceOptions options;
    options.width = 64;
    options.height = 36;
    options.picturesAhead = 6;
    const auto source = MakeDecodedSource(clip, options);
    ASSERT_NE(source, nullptr);
    BgraImage out;
    out.Resize(64, 36);

    source->Cue(0);
    ASSERT_TRUE(WaitDecoded(*source, 0));
    const auto expectDrawn = [](const DrawnPicture& drawn, std::int64_t frame, bool late, const char* what) {
        EXPECT_EQ(drawn.frame, std::optional<std::int64_t>(frame)) << what;
        EXPECT_EQ(drawn.late, late) << what;
    };
    expectDrawn(source->Draw(0, out), 0, false, "decoded");
    EXPECT_EQ(source->LatePictures(), 0u) << "decoded";

    // Six pictures ahead of frame 0 at most: frame 20 cannot be decoded while the deck is at 0. The
    // picture on air, frame 0's, stands in, and the draw says so.
    expectDrawn(source->Draw(20, out), 0, true, "due and not decoded");
    expectDrawn(source->Draw(21, out), 0, true, "due and not decoded");
    EXPECT_EQ(source->LatePictures(), 2u) << "due and not decoded";

    source->Advance(10);
    ASSERT_TRUE(WaitDecoded(*source, 10));
    expectDrawn(source->Draw(10, out), 10, false, "decoded");
    expectDrawn(source->Draw(4, out), 10, false, "left behind by the deck: the nearest decoded picture");
    EXPECT_EQ(source->LatePictures(), 2u) << "decoded, and one the deck has left";
}

// A clip opened ahead is opened once for its pictures: the decoder takes the file the probe opened,
// so the clip plays even when its file is gone from the folder after the probe.
TEST(DecodedSourceOpen, ThePictureDecoderTakesTheFileTheProbeOpened)
{
    airvane_test::TempDir dir;
    const auto path = dir / "clip.mkv";
    WriteVideoClip(path, 40, 25, 1);
    std::shared_ptr<ProbedInput> open;
    const auto probed = ProbeMediaFile(path, FrameRate{25, 1}, &open);
    ASSERT_TRUE(std::holds_alternative<MediaFacts>(probed));
    ASSERT_NE(open, nullptr);
    std::filesystem::remove(path);

    DeckClip clip;
    clip.mediaId = 1;
    clip.path = path;
    clip.facts = std::get<MediaFacts>(probed);
    clip.probed = open;
    DecodedSourceOptions options;
    options.width = 64;
    options.height = 36;
    const auto source = MakeDecodedSource(clip, options);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(open->Take(), nullptr) << "taken by the decoder";
    source->Cue(0);
    ASSERT_TRUE(WaitDecoded(*source, 0));
    source->Advance(5);
    ASSERT_TRUE(WaitDecoded(*source, 5));

    // Without the probe's file the clip cannot be opened now.
    clip.probed.reset();
    EXPECT_EQ(MakeDecodedSource(clip, options), nullptr);
}

}  // namespace

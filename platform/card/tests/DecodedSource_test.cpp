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
#include <string>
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
    options.readAhead = std::chrono::milliseconds(240);  // six pictures at 25 frames/s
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

    // The delivery thread draws a tick's frame after the deck has moved on (a queue of frames behind
    // the clock after a stall). A frame its tick could not pin was due on air and not decoded: late,
    // however far the deck has gone since. A picture of the output taken between ticks of such a
    // frame is not one that aired, and one pinned at its tick is its own.
    struct AiredCase {
        const char* name;
        bool aired;
        bool pinned;
        std::int64_t frame;
        std::int64_t drawnFrame;
        bool late;
    };
    const AiredCase cases[] = {
        {"a tick's frame not decoded at the tick, drawn once the deck has left it", true, false, 5, 10, true},
        {"the same frame in a picture taken between ticks", false, false, 5, 10, false},
        {"a tick's frame pinned at the tick", true, true, 10, 10, false},
    };
    std::uint64_t late = source->LatePictures();
    for (const AiredCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSnapshot snapshot;
        snapshot.clipOnAir = true;
        snapshot.source = source;
        snapshot.frame = c.frame;
        snapshot.aired = c.aired;
        if (c.pinned)
            snapshot.pinned = source->Pin(c.frame);
        const DrawnPicture drawn = DrawProgram(snapshot, out);
        expectDrawn(drawn, c.drawnFrame, c.late, c.name);
        late += c.late ? 1 : 0;
        EXPECT_EQ(source->LatePictures(), late);
    }
}

// The read-ahead is a time, not a count of pictures: a 50 frames/s clip keeps twice as many pictures
// ready as a 25 frames/s one, and 29.97 rounds up. The last picture within the read-ahead is decoded
// while the deck still shows frame 0; the decoder waits there.
TEST(DecodedSourceAhead, KeepsTheReadAheadsTimeOfPicturesAtAnyRate)
{
    struct Case {
        const char* name;
        int rateNum;
        int rateDen;
        std::int64_t ahead;  // pictures in 240 ms
    };
    const Case cases[] = {{"pal", 25, 1, 6}, {"ntsc", 30000, 1001, 8}, {"p50", 50, 1, 12}, {"p60", 60000, 1001, 15}};
    airvane_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PicturesAhead(std::chrono::milliseconds(240), FrameRate{c.rateNum, c.rateDen}), c.ahead);
        const auto path = dir / (std::string(c.name) + ".mkv");
        WriteVideoClip(path, 40, c.rateNum, c.rateDen);
        const auto probed = ProbeMediaFile(path, FrameRate{25, 1});
        ASSERT_TRUE(std::holds_alternative<MediaFacts>(probed));
        DeckClip clip;
        clip.mediaId = 1;
        clip.path = path;
        clip.facts = std::get<MediaFacts>(probed);
        DecodedSourceOptions options;
        options.width = 64;
        options.height = 36;
        options.readAhead = std::chrono::milliseconds(240);
        const auto source = MakeDecodedSource(clip, options);
        ASSERT_NE(source, nullptr);
        source->Cue(0);
        EXPECT_TRUE(WaitDecoded(*source, c.ahead - 1)) << "the read-ahead's last picture";
        EXPECT_TRUE(source->Pin(0)) << "the deck's own, still kept";
    }
    const struct {
        std::chrono::milliseconds readAhead;
        std::int64_t pictures;
    } bounds[] = {{std::chrono::milliseconds(0), 2}, {std::chrono::milliseconds(-5), 2}, {std::chrono::hours(1), 120}};
    for (const auto& b : bounds)
        EXPECT_EQ(PicturesAhead(b.readAhead, FrameRate{25, 1}), b.pictures) << b.readAhead.count() << " ms";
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

// Which picture each output frame carried: a clip whose decoding falls behind keeps the picture on
// air, and the output log and the clock statistics say so, on a stepped clock.
#include "output/OutputLog.h"
#include "output/ProgramChannel.h"
#include "playback/FrameSource.h"
#include "config/VideoModes.h"

#include "TestClips.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using namespace vexmira;

namespace {

// ---- the log's ring and its picture notes --------------------------------------------------------------

NV_OUTPUT_ENTRY Entry(std::int64_t tick, std::uint32_t mediaId, std::uint32_t frame)
{
    NV_OUTPUT_ENTRY e{};
    e.nTick = tick;
    e.nMediaId = mediaId;
    e.nFrame = frame;
    return e;
}

struct NoteCase {
    const char* name;
    std::uint32_t mediaId;
    DrawnPicture drawn;
    std::uint32_t picture;       // expected nPicture
    std::uint32_t pictureFrame;  // expected nPictureFrame
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class OutputLogNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(OutputLogNote, NamesThePictureThatWentOut)
{
    const NoteCase& c = GetParam();
    COutputLog log(8);
    log.Add(Entry(1, c.mediaId, 9));
    log.Add(Entry(2, c.mediaId, 10));
    log.Add(Entry(3, c.mediaId, 11));
    log.NotePicture(2, c.drawn);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].nPicture, c.picture);
    EXPECT_EQ(entries[1].nPictureFrame, c.pictureFrame);
    EXPECT_EQ(entries[1].nFrame, 10u) << "the deck's frame stays as the clock wrote it";
    for (const std::size_t other : {0u, 2u}) {
        EXPECT_EQ(entries[other].nPicture, static_cast<std::uint32_t>(NV_PICTURE_NONE)) << "not drawn yet";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, OutputLogNote,
    ::testing::Values(NoteCase{"own", 5, DrawnPicture{10, false}, NV_PICTURE_OWN, 10},
                      NoteCase{"lateRepeat", 5, DrawnPicture{8, true}, NV_PICTURE_LATE, 8},
                      NoteCase{"heldPastTheEnd", 5, DrawnPicture{7, false}, NV_PICTURE_OTHER, 7},
                      NoteCase{"black", 5, DrawnPicture{std::nullopt, false}, NV_PICTURE_NONE, 0},
                      NoteCase{"lateAndBlack", 5, DrawnPicture{std::nullopt, true}, NV_PICTURE_NONE, 0},
                      NoteCase{"noClipOnAir", 0, DrawnPicture{10, false}, NV_PICTURE_NONE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputLog, KeepsTheNewestTicksAndIgnoresANoteForOneThatLeft)
{
    COutputLog log(4);
    for (std::int64_t tick = 1; tick <= 6; ++tick)
        log.Add(Entry(tick, 1, static_cast<std::uint32_t>(tick)));
    log.NotePicture(2, DrawnPicture{2, false});  // left the ring
    log.NotePicture(6, DrawnPicture{5, true});
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].nTick, static_cast<std::int64_t>(i + 3));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].nPicture, static_cast<std::uint32_t>(NV_PICTURE_NONE));
    }
    EXPECT_EQ(entries[3].nPicture, static_cast<std::uint32_t>(NV_PICTURE_LATE));
    EXPECT_EQ(entries[3].nPictureFrame, 5u);
}

// ---- a channel whose clip decodes late -------------------------------------------------------------------

// Pictures decoded up to a frame the test sets; each drawn picture carries its frame number in its
// first byte. A frame past that one is drawn as the newest decoded picture, and is late.
class ControlledSource final : public IFrameSource {
public:
    explicit ControlledSource(std::atomic<std::int64_t>& decodedTo) : m_decodedTo(decodedTo) {}
    void Cue(std::int64_t) override {}
    std::shared_ptr<const void> Pin(std::int64_t frame) override
    {
        return frame <= m_decodedTo.load() ? std::make_shared<std::int64_t>(frame) : nullptr;
    }
    DrawnPicture DrawPinned(const std::shared_ptr<const void>& pinned, std::int64_t frame, BgraImage& out) override
    {
        if (!pinned)
            return Draw(frame, out);
        return Paint(*static_cast<const std::int64_t*>(pinned.get()), false, out);
    }
    DrawnPicture Draw(std::int64_t frame, BgraImage& out) override
    {
        const std::int64_t decoded = m_decodedTo.load();
        return frame <= decoded ? Paint(frame, false, out) : Paint(decoded, true, out);
    }

private:
    static DrawnPicture Paint(std::int64_t frame, bool late, BgraImage& out)
    {
        std::memset(out.pixels.data(), 0, out.pixels.size());
        out.pixels[0] = static_cast<std::uint8_t>(frame);
        return {frame, late};
    }
    std::atomic<std::int64_t>& m_decodedTo;
};

struct FirstBytes {
    std::mutex mutex;
    std::map<std::int64_t, int> byTick;  // the first byte of each tick's program picture

    static void OnFrame(const NV_VIDEO_FRAME* f, void* user)
    {
        auto* self = static_cast<FirstBytes*>(user);
        std::lock_guard lock(self->mutex);
        self->byTick[f->nFrameNumber] = f->pData[0];
    }
};

// A stepped PAL channel whose clip is a ControlledSource, already on air.
class LateDecoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        vexmira_test::WriteVideoClip(dir / "clip.mkv", 40, 25, 1);
        ChannelConfig config;
        config.handle = reinterpret_cast<void*>(0x10);
        config.mode = FindVideoMode(NV_MODE_PAL);
        ASSERT_NE(config.mode, nullptr);
        config.clockMode = CFrameClock::Mode::Stepped;
        config.nextMediaId = [] { return 7u; };
        config.makeFrameSource = [this](const DeckClip&) { return std::make_shared<ControlledSource>(decodedTo); };
        channel = std::make_unique<CProgramChannel>(std::move(config));
        channel->Start();
        ASSERT_EQ(channel->SetPlayback(1, true), NV_OK);
    }
    void TearDown() override { EXPECT_TRUE(channel->Shutdown()); }

    void GoOnAir()
    {
        ASSERT_EQ(channel->NextOpen(dir / "clip.mkv", &id), NV_OK);
        ASSERT_EQ(channel->Switch(), NV_OK);
    }

    std::int64_t LatePictures()
    {
        NV_CLOCK_STATS stats{};
        EXPECT_EQ(channel->GetClockStats(&stats), NV_OK);
        return stats.nLatePictures;
    }

    airvane_test::TempDir dir;
    std::atomic<std::int64_t> decodedTo{2};
    std::unique_ptr<CProgramChannel> channel;
    std::uint32_t id = 0;
};

TEST_F(LateDecoding, TheLogNamesThePictureThatAiredAndTheStatisticsCountEachLateOne)
{
    FirstBytes seen;
    NV_FRAME_SINK sink{&FirstBytes::OnFrame, &seen};
    ASSERT_EQ(channel->SetProgramSink(&sink, nullptr), NV_OK);
    GoOnAir();

    // Frames 0-2 decoded in time; 3 and 4 are not, so 2 stays on air; then decoding catches up.
    ASSERT_EQ(channel->Advance(5), NV_OK);
    decodedTo = 10;
    ASSERT_EQ(channel->Advance(2), NV_OK);
    EXPECT_EQ(LatePictures(), 2);

    const auto log = channel->OutputLog();
    ASSERT_EQ(channel->SetProgramSink(nullptr, nullptr), NV_OK);
    ASSERT_EQ(log.size(), 7u);
    struct Expected {
        std::uint32_t frame, picture, pictureFrame;
    };
    const Expected expected[] = {{0, NV_PICTURE_OWN, 0},  {1, NV_PICTURE_OWN, 1},  {2, NV_PICTURE_OWN, 2},
                                 {3, NV_PICTURE_LATE, 2}, {4, NV_PICTURE_LATE, 2}, {5, NV_PICTURE_OWN, 5},
                                 {6, NV_PICTURE_OWN, 6}};
    std::lock_guard lock(seen.mutex);
    for (std::size_t i = 0; i < log.size(); ++i) {
        const NV_OUTPUT_ENTRY& e = log[i];
        EXPECT_EQ(e.nMediaId, id);
        EXPECT_EQ(e.nFrame, expected[i].frame) << "tick " << e.nTick << ": the deck's frame, as before";
        EXPECT_EQ(e.nPicture, expected[i].picture) << "tick " << e.nTick;
        EXPECT_EQ(e.nPictureFrame, expected[i].pictureFrame) << "tick " << e.nTick;
        ASSERT_EQ(seen.byTick.count(e.nTick), 1u) << "tick " << e.nTick;
        EXPECT_EQ(seen.byTick[e.nTick], static_cast<int>(e.nPictureFrame)) << "tick " << e.nTick << ": what aired";
    }
}

// A picture of the output taken between ticks (TakeOutputPicture) draws the clip too, late or not: it
// neither adds to the channel's count of late aired pictures nor hides one from it, and the log
// still names what aired.
TEST_F(LateDecoding, APictureTakenBetweenTicksNeitherAddsToNorHidesTheAiredCount)
{
    FirstBytes seen;
    NV_FRAME_SINK sink{&FirstBytes::OnFrame, &seen};
    ASSERT_EQ(channel->SetProgramSink(&sink, nullptr), NV_OK);
    GoOnAir();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(720) * 576 * 4);
    _PICTURE_INFO info{};
    info.pBuffer = pixels.data();
    info.nBufferSize = static_cast<std::uint32_t>(pixels.size());
    // Frames 0-2 decoded; 3 and 4 late, each with a picture taken after its tick, late as well.
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_EQ(channel->Advance(1), NV_OK);
        ASSERT_EQ(channel->TakeOutputPicture(&info), NV_OK);
    }
    EXPECT_EQ(LatePictures(), 2);
    decodedTo = 10;
    ASSERT_EQ(channel->TakeOutputPicture(&info), NV_OK);  // frame 4 again, decoded now
    ASSERT_EQ(channel->Advance(1), NV_OK);
    EXPECT_EQ(LatePictures(), 2);
    const auto log = channel->OutputLog();
    ASSERT_EQ(channel->SetProgramSink(nullptr, nullptr), NV_OK);
    ASSERT_EQ(log.size(), 6u);
    const std::uint32_t expected[] = {NV_PICTURE_OWN, NV_PICTURE_OWN, NV_PICTURE_OWN,
                                      NV_PICTURE_LATE, NV_PICTURE_LATE, NV_PICTURE_OWN};
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].nPicture, expected[i]) << "tick " << log[i].nTick;
}

// Nothing draws the output: no picture is named and nothing is counted, however late decoding is.
TEST_F(LateDecoding, AnOutputNobodyTakesNamesNoPictureAndCountsNothing)
{
    decodedTo = -1;
    GoOnAir();
    ASSERT_EQ(channel->Advance(3), NV_OK);
    EXPECT_EQ(LatePictures(), 0);
    const auto log = channel->OutputLog();
    ASSERT_EQ(log.size(), 3u);
    for (const NV_OUTPUT_ENTRY& e : log) {
        EXPECT_EQ(e.nPicture, static_cast<std::uint32_t>(NV_PICTURE_NONE)) << "tick " << e.nTick;
    }
}

}  // namespace

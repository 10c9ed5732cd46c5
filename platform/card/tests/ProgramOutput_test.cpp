// The program output itself, frame by frame through the stepped clock: decoded pictures of the clip
// on air at the right frame, their place in the video mode, the composition (mosaic, caption, picture
// settings) and the sound.
#include "CardFixture.h"

#include "playback/FrameSource.h"
#include "config/Inventory.h"
#include "output/OutputRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <random>

using namespace vexmira_test;
using namespace std::chrono_literals;

namespace {

// What went out at one tick.
struct OutFrame {
    int64_t tick = 0;
    uint32_t mediaId = 0;
    // Stays -1 until the callback has read the picture, a value no frame number can match.
    int mark = -1;             // the number the clip painted into the picture
    uint32_t centre = 0;
    std::vector<uint8_t> pixels;  // kept only when asked
};

// Collects what both sinks deliver. The callbacks append under the mutex and the tests read under
// it; the settings for pixels and picture area are made before the ticks they apply to.
struct ProgramRecorder {
    std::mutex mutex;
    std::vector<OutFrame> frames;
    std::vector<std::vector<int16_t>> sound;  // one block per tick
    // The number the next block's first sample must have. It starts at 0, so the first block is
    // checked as well.
    int64_t nextSample = 0;
    bool keepPixels = false;
    // Once false it stays false, so a single check at the end of a test covers every block
    // received.
    bool soundContiguous = true;
    // Where the clip's picture lands (all of a 1080 frame for the 16:9 card clips).
    int x0 = 0, y0 = 0, w = 0, h = 0;

    static void Video(const NV_VIDEO_FRAME* f, void* user)
    {
        auto* self = static_cast<ProgramRecorder*>(user);
        OutFrame out;
        out.tick = f->nFrameNumber;
        out.mediaId = f->nMediaId;
        // A width or height of 0 means the whole frame, so a test sets the area only when the
        // picture does not fill the mode.
        const int w = self->w > 0 ? self->w : static_cast<int>(f->nWidth);
        const int h = self->h > 0 ? self->h : static_cast<int>(f->nHeight);
        out.mark = showpipe_test::MarkedBits(f->pData, static_cast<int>(f->nWidth), static_cast<int>(f->nHeight),
                                             static_cast<int>(f->nStride), self->x0, self->y0, w, h);
        std::memcpy(&out.centre, f->pData + (f->nHeight / 2) * f->nStride + (f->nWidth / 2) * 4, 4);
        // A 1920 x 1080 frame takes about 8 MB, so pixels are stored only for tests that look at
        // them.
        if (self->keepPixels)
            out.pixels.assign(f->pData, f->pData + static_cast<size_t>(f->nStride) * f->nHeight);
        std::lock_guard lock(self->mutex);
        self->frames.push_back(std::move(out));
    }

    static void Sound(const NV_SOUND_FRAME* s, void* user)
    {
        auto* self = static_cast<ProgramRecorder*>(user);
        std::lock_guard lock(self->mutex);
        if (s->nFirstSample != self->nextSample || s->nChannels != 2 || s->nSampleRate != 48000)
            self->soundContiguous = false;
        // Continues from the block just received, not from the expected number, so after a gap the
        // following blocks are again measured against their real predecessor.
        self->nextSample = s->nFirstSample + s->nFrames;
        // nFrames counts sample pairs, so the block holds nFrames * nChannels values, left and
        // right in turn.
        self->sound.emplace_back(s->pSamples, s->pSamples + s->nFrames * s->nChannels);
    }
};

class ProgramOutput : public SteppedChannel {
protected:
    void SetUp() override
    {
        SteppedChannel::SetUp();
        // The sinks go on before any tick is advanced, so rec has one entry per tick from the
        // first, which lets tests match it with the output log by index.
        ASSERT_EQ(VexmiraTest_SetProgramSink(ch, &videoSink, &soundSink), NV_OK);
        ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    }
    void TearDown() override
    {
        // Detaches the sinks first, while the channel is still open and rec still exists; the base
        // class then does its own teardown.
        EXPECT_EQ(VexmiraTest_SetProgramSink(ch, nullptr, nullptr), NV_OK);
        SteppedChannel::TearDown();
    }

    // The running number gives each clip a file of its own, so a test can have several on its
    // decks at once.
    std::wstring Write(const ClipRecipe& recipe, const std::string& ext = ".mkv")
    {
        const auto path = temp / ("made" + std::to_string(clipCount++) + ext);
        WriteClip(path, recipe);
        return Wide(path);
    }

    // The frame of its clip each tick showed, by the output log, beside what the picture says. A
    // damaged clip may hold its last good picture over the frames it could not decode at its end
    // (`heldTail`): those trailing repeats are not compared with the deck's frame, but the log still
    // names the picture they carried, and never as a late one.
    void ExpectPicturesFollowTheLog(bool heldTail = false)
    {
        // Fetched before the lock is taken; from here on the log and rec.frames are walked side by
        // side by index, which the size check below makes valid.
        const auto log = OutputLog();
        std::lock_guard lock(rec.mutex);
        ASSERT_EQ(rec.frames.size(), log.size());
        // The held repeats at the end of the last clip shown: [heldFrom, heldTo).
        size_t heldFrom = log.size(), heldTo = log.size();
        if (heldTail) {
            heldTo = log.size();
            // Ticks at the end that carried no clip are not part of the held tail, so step back
            // over them first.
            while (heldTo > 0 && log[heldTo - 1].nMediaId == 0)
                --heldTo;
            // Walks back while a tick shows the same clip and mark as the one before. With marks
            // 3, 4, 5, 5, 5 the range covers the last two: the first 5 is its frame's proper
            // showing and is still compared in full. The bound of 1 keeps the index heldFrom - 2
            // from going below zero.
            heldFrom = heldTo;
            while (heldFrom > 1 && log[heldFrom - 1].nMediaId == log[heldFrom - 2].nMediaId &&
                   rec.frames[heldFrom - 1].mark == rec.frames[heldFrom - 2].mark)
                --heldFrom;
        }
        for (size_t i = 0; i < log.size(); ++i) {
            ASSERT_EQ(rec.frames[i].tick, log[i].nTick);
            if (log[i].nPicture != NV_PICTURE_NONE) {
                // The mark is compared modulo 256, so frame 300 of a clip would be read as 44.
                EXPECT_EQ(rec.frames[i].mark, static_cast<int>(log[i].nPictureFrame % 256)) << "tick " << log[i].nTick;
            }
            if (i >= heldFrom && i < heldTo) {
                // The mark was already matched with the logged picture above, so a held repeat
                // needs only this check before the rest is skipped.
                EXPECT_NE(log[i].nPicture, static_cast<uint32_t>(NV_PICTURE_LATE)) << "tick " << log[i].nTick;
                continue;
            }
            // On a stepped clock every picture is drawn once it is decoded: its own, never late.
            if (log[i].nMediaId != 0) {
                EXPECT_EQ(log[i].nPicture, static_cast<uint32_t>(NV_PICTURE_OWN)) << "tick " << log[i].nTick;
                EXPECT_EQ(log[i].nPictureFrame, log[i].nFrame) << "tick " << log[i].nTick;
            }
            // Outside the held tail the frame handed to the sink must name the same clip as the
            // log, also where that is 0 for no clip.
            EXPECT_EQ(rec.frames[i].mediaId, log[i].nMediaId) << "tick " << log[i].nTick;
            if (log[i].nMediaId != 0) {
                EXPECT_EQ(rec.frames[i].mark, static_cast<int>(log[i].nFrame % 256)) << "tick " << log[i].nTick;
            }
        }
    }

    // Returns a copy made under the lock, one mark per tick in the order of the ticks, which tests
    // compare with a list written out by hand.
    std::vector<int> Marks()
    {
        std::lock_guard lock(rec.mutex);
        std::vector<int> marks;
        for (const auto& f : rec.frames)
            marks.push_back(f.mark);
        return marks;
    }

    ProgramRecorder rec;
    // Both sinks carry the address of rec, so they must be detached before the fixture is
    // destroyed, which TearDown does.
    NV_FRAME_SINK videoSink{&ProgramRecorder::Video, &rec};
    NV_SOUND_SINK soundSink{&ProgramRecorder::Sound, &rec};
};

// Half open: Range(5, 15) gives 5 to 14, the same way an out point excludes its own frame. When
// from is not below to the result is empty.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

// Takes the first list by value, so it can append to it and return it without touching the
// caller's.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- pictures at the right frame ----------------------------------------------------------------------

TEST_F(ProgramOutput, SwitchesAndTrimsShowExactlyTheFramesOfEachClip)
{
    const uint32_t a = Open(Clip(40));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(10);
    // The next deck is cued at its in point while A plays: its first frame is that frame.
    const uint32_t b = Open(Clip(40));
    // The out point is exclusive: in at 5 and out at 15 play the ten frames 5 to 14.
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 5), Tc(0, 0, 0, 15), ch), NV_OK);
    Advance(3);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // Ten of these ticks play B to its out point; the other two find it ended and repeat frame 14.
    // Together with 13 ticks of A that makes 25 marks.
    Advance(12);
    // Ended on B's last frame before its out point, which stays on.
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{b});
    // Only B reports an end: A was switched off the air at frame 12 and did not run out.
    EXPECT_EQ(Marks(), Concat(Concat(Range(0, 13), Range(5, 15)), {14, 14}));
    ExpectPicturesFollowTheLog();
    EXPECT_NE(a, b);
}

TEST_F(ProgramOutput, PauseSeekAndFirstFramePauseHoldTheRightPicture)
{
    Open(Clip(60));
    // An out point of 0 sets no early end here: the clip starts at frame 10 and plays on past it.
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 10), 0, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaEnableFirstFramePause(ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(3);  // held on the in point
    ASSERT_EQ(Norvale_PLAY_MediaPlay(ch), NV_OK);
    Advance(4);
    ASSERT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);
    Advance(2);
    // The seek moves the picture without starting playback, so both following ticks show frame 40
    // and play resumes at 41.
    ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 1, 15), 0, ch), NV_OK);  // frame 40, still paused
    Advance(2);
    ASSERT_EQ(Norvale_PLAY_MediaPlay(ch), NV_OK);
    Advance(3);
    ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 0, 2), 0, ch), NV_OK);  // back, playing on
    Advance(3);
    // Leaving a pause moves on at once: the tick after Play shows 11, not 10 again. A seek while
    // playing shows its target first, so the last three ticks are 2, 3 and 4.
    const std::vector<int> expected{10, 10, 10, 11, 12, 13, 14, 14, 14, 40, 40, 41, 42, 43, 2, 3, 4};
    EXPECT_EQ(Marks(), expected);
    ExpectPicturesFollowTheLog();
}

TEST_F(ProgramOutput, AClipAtAnotherRateKeepsItsDurationAndShowsTheFrameOfItsTime)
{
    // 60 frames at 29.97 last 2.002 s: 50.05 frames at 25, so 51 ticks show it and the 52nd ends it.
    const uint32_t id = Open(Clip(60, 30000, 1001));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(51);
    EXPECT_TRUE(ends.Ids().empty());
    Advance(1);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{id});
    const auto marks = Marks();
    ASSERT_GE(marks.size(), 51u);
    // Integer division takes the frame that has begun by the tick's time. Tick 5 gives 150000 /
    // 25025 = 5 and tick 6 gives 180000 / 25025 = 7, so frame 6 is dropped; the last tick, 50,
    // gives 59, the clip's final frame.
    for (int t = 0; t < 51; ++t) {
        // Tick t shows the clip frame whose time span holds t / 25 s: repeats none, drops one in six.
        EXPECT_EQ(marks[static_cast<size_t>(t)], static_cast<int>(int64_t{t} * 30000 / (1001 * 25))) << "tick " << t;
    }
    ExpectPicturesFollowTheLog();
}

TEST_F(ProgramOutput, AFasterClipDropsAndASlowerOneRepeatsFrames)
{
    // At 50 frames a second on a 25 channel, tick t shows frame 2t: 0, 2, 4, 6, 8.
    Open(Clip(20, 50, 1));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);
    // 25/2 is 12.5 frames a second, so each frame lasts two ticks. Five ticks end in the middle of
    // a pair: 0, 0, 1, 1, 2.
    Open(Clip(20, 25, 2));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);
    EXPECT_EQ(Marks(), (std::vector<int>{0, 2, 4, 6, 8, 0, 0, 1, 1, 2}));
    ExpectPicturesFollowTheLog();
}

// ---- place in the video mode ---------------------------------------------------------------------------

struct FitCase {
    const char* name;
    // The picture is shown at ax:ay; the mode has width x height pixels and is shown at fx:fy. The
    // two are given apart because SD pixels are not square: 720 x 576 is 5:4 by count but shown as
    // 4:3.
    int ax, ay, width, height, fx, fy;
    vexmira::PictureRect expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, PlacesThePictureByAspect)
{
    const auto& c = GetParam();
    // Compared side by side, so a failure tells whether the offset or the size is wrong.
    const auto r = vexmira::FitPicture(c.ax, c.ay, c.width, c.height, c.fx, c.fy);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
}

// The 4:3 case keeps all 1080 lines and takes 1080 * 4 / 3 = 1440 columns, leaving (1920 - 1440) /
// 2 = 240 on either side. An aspect of 0:0 gives no ratio to fit by, so it fills the mode. The
// lambda at the end turns each name into part of the test's name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Aspects, Fit,
    ::testing::Values(FitCase{"same_aspect_fills", 16, 9, 1920, 1080, 16, 9, {0, 0, 1920, 1080}},
                      FitCase{"sd_4x3_pillarboxed_in_hd", 4, 3, 1920, 1080, 16, 9, {240, 0, 1440, 1080}},
                      // 16:9 in 720x576 (4:3): 432 lines; 72 lines above, an even offset keeps the fields.
                      FitCase{"hd_letterboxed_in_pal", 16, 9, 720, 576, 4, 3, {0, 72, 720, 432}},
                      // 480 lines: 360 picture lines, 60 above (even).
                      FitCase{"hd_letterboxed_in_ntsc", 16, 9, 720, 480, 4, 3, {0, 60, 720, 360}},
                      // 2.39:1 in 1080: 804 lines (rounded to even), 138 above.
                      FitCase{"scope_letterboxed", 239, 100, 1920, 1080, 16, 9, {0, 138, 1920, 804}},
                      FitCase{"unknown_aspect_fills", 0, 0, 720, 576, 4, 3, {0, 0, 720, 576}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramOutput, A4x3ClipIsPillarboxedOnAnHdChannel)
{
    ClipRecipe recipe = CardClip(5);
    recipe.width = 48;  // 48 x 36 square pixels: 4:3
    // Both sides get one colour, so a pixel from the middle of the picture does not depend on
    // where the two would meet.
    recipe.left = recipe.right = 0xFF20C040;
    {
        // The area must be set before the first tick, since the callback reads the mark while the
        // frame is delivered. The picture takes columns 240 to 1679 of the 1920.
        std::lock_guard lock(rec.mutex);
        rec.keepPixels = true;
        rec.x0 = 240;
        rec.w = 1440;
    }
    Open(Write(recipe));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(3);
    // Held to the end of the test because pixel reads rec directly. Helpers such as Marks take the
    // same mutex, which is not recursive, so none may be called from here on.
    std::lock_guard lock(rec.mutex);
    ASSERT_EQ(rec.frames.size(), 3u);
    EXPECT_EQ(rec.frames[2].mark, 2);
    const auto pixel = [&](int x, int y) {
        uint32_t v = 0;
        // memcpy reads the four bytes as one word without requiring the byte buffer to be aligned
        // for it.
        std::memcpy(&v, rec.frames[2].pixels.data() + (static_cast<size_t>(y) * 1920 + x) * 4, 4);
        return v;
    };
    // Rows clear of the mark band at the top and of the scaler's blur around it.
    for (int y : {500, 800, 1060}) {
        EXPECT_EQ(pixel(0, y), 0xFF000000u);
        // Columns 239 and 1680 are the bar pixels right next to the picture, so a picture one
        // column too wide or out of place shows here.
        EXPECT_EQ(pixel(239, y), 0xFF000000u);
        EXPECT_EQ(pixel(1680, y), 0xFF000000u);
        EXPECT_EQ(pixel(1919, y), 0xFF000000u);
        const uint32_t inside = pixel(960, y);
        // The colour has been through encoding, decoding and scaling, so it is compared within 6
        // steps and not exactly.
        EXPECT_NEAR(static_cast<int>(inside >> 8 & 0xFF), 0xC0, 6) << "green at row " << y;
        EXPECT_NEAR(static_cast<int>(inside & 0xFF), 0x40, 6) << "blue at row " << y;
    }
}

// ---- composition ---------------------------------------------------------------------------------------

class Composition : public ProgramOutput {
protected:
    // A mode-sized background with a pattern every pixel of which differs from its neighbours.
    std::vector<uint32_t> Pattern()
    {
        // One step right changes red by 7 and green by 13, one step down changes red by 3 and blue
        // by 11. None of these is a multiple of 256, so neighbours stay different after the wrap
        // to a byte.
        std::vector<uint32_t> p(1920u * 1080);
        for (uint32_t y = 0; y < 1080; ++y)
            for (uint32_t x = 0; x < 1920; ++x)
                p[y * 1920 + x] = 0xFF000000u | ((x * 7 + y * 3) & 0xFF) << 16 | ((x * 13) & 0xFF) << 8 | ((y * 11) & 0xFF);
        return p;
    }
    // Gives the pixels of the latest tick. At least one tick must have been advanced, as back() is
    // undefined on an empty list.
    std::vector<uint8_t> Frame()
    {
        std::lock_guard lock(rec.mutex);
        return rec.frames.back().pixels;
    }
    // The base class opens the channel and attaches the sinks; keeping pixels is switched on
    // before the test's first tick, so no frame is stored without them.
    void SetUp() override
    {
        ProgramOutput::SetUp();
        std::lock_guard lock(rec.mutex);
        rec.keepPixels = true;
    }
};

TEST_F(Composition, MosaicPixelatesItsAreaAndNothingElse)
{
    auto background = Pattern();
    // No clip is opened in this test, so the background is the picture the mosaic works on and
    // every output pixel can be worked out from it.
    ASSERT_EQ(Norvale_PLAY_SetBackgroundPicture(background.data(), ch), NV_OK);
    MOSAIC_RECTANGLE area{100, 60, 64, 40, 16};  // 4 x 3 blocks, the last row of blocks 8 lines high
    ASSERT_EQ(Norvale_PLAY_SetMosaicRectangles(&area, 1, 0, ch, 0), NV_OK);
    Advance(1);
    const auto out = Frame();
    // Checked first because at() indexes the frame without a bounds check.
    ASSERT_EQ(out.size(), background.size() * 4);
    const auto at = [&](int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, out.data() + (static_cast<size_t>(y) * 1920 + x) * 4, 4);
        return v;
    };
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            // The area is half open: x from 100 to 163, y from 60 to 99. Everything outside must
            // match the background bit for bit, and the first difference ends the test.
            const bool inside = x >= 100 && x < 164 && y >= 60 && y < 100;
            if (!inside && at(x, y) != background[static_cast<size_t>(y) * 1920 + x])
                FAIL() << "changed outside the area at " << x << "," << y;
        }
    // Each block is one colour: the mean of the block's own pixels.
    for (int by = 60; by < 100; by += 16)
        for (int bx = 100; bx < 164; bx += 16) {
            uint64_t sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = by; y < std::min(by + 16, 100); ++y)
                for (int x = bx; x < bx + 16; ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += background[static_cast<size_t>(y) * 1920 + x] >> (8 * c) & 0xFF;
            // Adding n / 2 before dividing rounds to the nearest value: a sum of 1000 over 256
            // pixels is 3.9 and gives (1000 + 128) / 256 = 4.
            const uint32_t mean = 0xFF000000u | static_cast<uint32_t>((sum[2] + n / 2) / n) << 16 |
                                  static_cast<uint32_t>((sum[1] + n / 2) / n) << 8 | static_cast<uint32_t>((sum[0] + n / 2) / n);
            for (int y = by; y < std::min(by + 16, 100); ++y)
                for (int x = bx; x < bx + 16; ++x)
                    ASSERT_EQ(at(x, y), mean) << "block " << bx << "," << by;
        }
}

struct BlendCase {
    uint8_t alpha;
    uint32_t caption;     // BGRA as a little-endian word, alpha ignored
    uint32_t under;
    // Written out by hand beside the inputs, so the formula in the test is itself checked against
    // fixed values.
    uint32_t expected;
};

TEST_F(Composition, CaptionWithKnownAlphaComposesToTheExpectedPixels)
{
    // (caption * a + under * (255 - a)) / 255 rounded, per colour.
    const BlendCase cases[] = {
        {0, 0x00FFFFFF, 0xFF102030, 0xFF102030},     // clear: the picture
        {255, 0x00FF0000, 0xFF102030, 0xFFFF0000},   // solid: the caption
        {128, 0x00FFFFFF, 0xFF000000, 0xFF808080},   // 255 * 128 / 255 = 128
        {64, 0x00C86432, 0xFF204060, 0xFF4A4954},
        {1, 0x00FFFFFF, 0xFF000000, 0xFF010101},
        {254, 0x00000000, 0xFFFFFFFF, 0xFF010101},
    };
    // Only the bands of 8 lines at the top are filled by the loop below, one per case; the rest of
    // both pictures is not looked at.
    std::vector<uint32_t> background(1920u * 1080);
    void* buffer = nullptr;
    ASSERT_EQ(Norvale_PLAY_CgGetBufferAddress(&buffer, ch), NV_OK);
    auto* cg = static_cast<uint32_t*>(buffer);
    // One case per row band of 8 lines, in 4 columns: the odd widths make the scalar tail run too.
    for (size_t i = 0; i < std::size(cases); ++i)
        for (uint32_t y = static_cast<uint32_t>(i) * 8; y < static_cast<uint32_t>(i) * 8 + 8; ++y)
            for (uint32_t x = 0; x < 1920; ++x) {
                background[y * 1920 + x] = cases[i].under;
                // Alpha goes in the top byte, which is the fourth byte of a BGRA pixel in memory.
                // The caption's own top byte is masked off first so it cannot mix with it.
                cg[y * 1920 + x] = (cases[i].caption & 0xFFFFFF) | uint32_t{cases[i].alpha} << 24;
            }
    ASSERT_EQ(Norvale_PLAY_SetBackgroundPicture(background.data(), ch), NV_OK);
    // The caption buffer is written in place and taken over by this call, so the one tick below
    // already shows every case.
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrame(buffer, ch), NV_OK);
    Advance(1);
    const auto out = Frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint32_t expected = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const unsigned p = cases[i].caption >> (8 * c) & 0xFF;
            const unsigned q = cases[i].under >> (8 * c) & 0xFF;
            // Adding 127 before dividing by 255 rounds to the nearest value. Red of the case with
            // alpha 64: 200 * 64 + 32 * 191 = 18912, and (18912 + 127) / 255 = 74, which is 0x4A.
            expected |= ((p * cases[i].alpha + q * (255u - cases[i].alpha) + 127) / 255) << (8 * c);
        }
        EXPECT_EQ(expected, cases[i].expected) << "case " << i;  // the table agrees with the formula
        // Columns at both ends of the first line of each band, so the start of a row and its last
        // pixels are both covered.
        for (int x : {0, 3, 1917, 1919}) {
            uint32_t v = 0;
            std::memcpy(&v, out.data() + (static_cast<size_t>(i) * 8 * 1920 + x) * 4, 4);
            EXPECT_EQ(v, expected) << "case " << i << " x " << x;
        }
    }
}

TEST(CaptionBlend, VectorPathMatchesTheFormulaOnEveryWidth)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // The widths lie below, at and above four pixels. After groups of four, 3 leaves three pixels
    // over while 1, 5, 17 and 1921 leave one, so the end of a row is tried with and without a
    // remainder.
    for (int width : {1, 3, 4, 5, 17, 64, 1921}) {
        vexmira::BgraImage caption, picture;
        caption.Resize(width, 3);
        picture.Resize(width, 3);
        for (auto& b : caption.pixels)
            b = static_cast<uint8_t>(random());
        // Every fourth byte is the picture's alpha and is set to 255: the caption is laid over an
        // opaque picture.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
        // Whole runs of clear and solid pixels take the short cuts.
        for (int x = 0; x < std::min(width, 8); ++x)
            caption.pixels[static_cast<size_t>(x) * 4 + 3] = 0;
        for (int x = 8; x < std::min(width, 16); ++x)
            caption.pixels[static_cast<size_t>(x) * 4 + 3] = 255;
        // Copied before the blend, because BlendCaption overwrites the picture with its result.
        auto expected = picture.pixels;
        for (size_t i = 0; i < expected.size(); i += 4) {
            const unsigned a = caption.pixels[i + 3];
            for (int c = 0; c < 3; ++c)
                expected[i + c] = static_cast<uint8_t>((caption.pixels[i + c] * a + expected[i + c] * (255 - a) + 127) / 255);
            // The output stays opaque whatever the caption's alpha was, and the byte comparison
            // below includes it.
            expected[i + 3] = 255;
        }
        vexmira::BlendCaption(caption, picture);
        EXPECT_EQ(picture.pixels, expected) << "width " << width;
    }
}

struct SettingsCase {
    const char* name;
    // 128 is the neutral value of all four settings: the case that has it everywhere returns the
    // pixel unchanged.
    uint32_t contrast, brightness, hue, saturation;
    uint32_t in, expected;
    int tolerance = 0;  // per colour
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PictureAdjust : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PictureAdjust, ChangeThePixelAsSet)
{
    const auto& c = GetParam();
    vexmira::BgraImage img;
    // Five identical pixels in one row; the test looks at the third, at byte offset 8.
    img.Resize(5, 1);
    for (int x = 0; x < 5; ++x)
        std::memcpy(img.pixels.data() + x * 4, &c.in, 4);
    vexmira::ApplyPictureSettings({c.contrast, c.brightness, c.hue, c.saturation}, img);
    uint32_t out = 0;
    std::memcpy(&out, img.pixels.data() + 8, 4);
    // All four bytes are compared, so a setting that disturbed the alpha byte would fail too.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(static_cast<int>(out >> (8 * k) & 0xFF), static_cast<int>(c.expected >> (8 * k) & 0xFF), c.tolerance)
            << "byte " << k;
}

// Brightness 148 adds 148 - 128 = 20 to each colour, so 0x20 becomes 0x34. Contrast 255 stretches
// the distance from 128: 32 * 255 / 128 is 63 with the fraction dropped, so 0x60 goes to 65 (0x41)
// and 0xA0 to 191 (0xBF), while 0xC0 reaches 255. Red's luma is 0.299 * 255 = 76 (0x4C), the grey
// left without saturation. Half a turn of hue mirrors each colour about it: 2 * 76 = 152 (0x98)
// for green and blue, and red falls below zero and is clamped.
INSTANTIATE_TEST_SUITE_P(
    Values, PictureAdjust,
    ::testing::Values(SettingsCase{"neutral", 128, 128, 128, 128, 0xFF204060, 0xFF204060},
                      SettingsCase{"brighter", 128, 148, 128, 128, 0xFF204060, 0xFF345474},
                      SettingsCase{"darker_clamps", 128, 0, 128, 128, 0xFF204060, 0xFF000000},
                      SettingsCase{"no_contrast_is_mid_grey", 0, 128, 128, 128, 0xFF204060, 0xFF808080},
                      SettingsCase{"double_contrast", 255, 128, 128, 128, 0xFF60A0C0, 0xFF41BFFF},
                      SettingsCase{"no_saturation_is_grey", 128, 128, 128, 0, 0xFFFF0000, 0xFF4C4C4C, 1},
                      SettingsCase{"grey_keeps_its_hue", 128, 128, 200, 200, 0xFF808080, 0xFF808080},
                      // Half a turn: red's colour difference points the other way, to cyan of red's luma.
                      SettingsCase{"hue_half_turn", 128, 128, 0, 128, 0xFFFF0000, 0xFF009898, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sound ---------------------------------------------------------------------------------------------

class Sound : public ProgramOutput {
protected:
    // Copies the blocks under the lock, so a result taken earlier does not grow with later ticks
    // and must be fetched again after each Advance.
    std::vector<std::vector<int16_t>> Blocks()
    {
        std::lock_guard lock(rec.mutex);
        return rec.sound;
    }
};

struct ChannelCase {
    uint32_t channel;
    // The clip's left sound is positive and its right negative, so the sign alone tells which side
    // was played.
    int left, right;  // expected at picture 4, volume full
};

TEST_F(Sound, SoundIsInStepWithThePictureAndChannelsAndVolumeApply)
{
    ClipRecipe recipe = CardClip(40);
    recipe.sound = true;  // left 1000 + 100 i, right -1000 - 100 i while picture i lasts
    Open(Write(recipe));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(10);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 10u);
    // Tick t shows picture t and carries its 1920 samples, every one of them.
    for (size_t t = 1; t < blocks.size(); ++t) {
        // 48000 samples a second over 25 ticks are 1920 pairs a tick, two values each.
        ASSERT_EQ(blocks[t].size(), 1920u * 2);
        // The step of 97 tries 20 places spread over the block. Levels of neighbouring pictures
        // lie 100 apart, so sound that is a picture off cannot pass.
        for (size_t k = 0; k < 1920; k += 97) {
            EXPECT_EQ(blocks[t][k * 2], 1000 + 100 * static_cast<int>(t)) << "tick " << t << " sample " << k;
            EXPECT_EQ(blocks[t][k * 2 + 1], -1000 - 100 * static_cast<int>(t)) << "tick " << t << " sample " << k;
        }
    }

    // Picture 11: left 2100, right -2100. 1 plays the left on both sides, 2 the right, the rest both.
    const ChannelCase cases[] = {{1, 2100, 2100}, {2, -2100, -2100}, {3, 2100, -2100}, {0, 2100, -2100}, {7, 2100, -2100}};
    for (const auto& c : cases) {
        // Each case goes back to frame 10, so that all of them are measured on picture 11, where
        // the level is 1000 + 100 * 11 = 2100.
        ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 0, 10), 0, ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_SetAudioChannel(c.channel, ch), NV_OK);
        Advance(2);  // the second tick after the seek plays picture 11
        blocks = Blocks();
        const auto& last = blocks.back();
        // Values 100 and 101 are the left and right of sample pair 50.
        EXPECT_EQ(last[100], c.left) << "channel " << c.channel;
        EXPECT_EQ(last[101], c.right) << "channel " << c.channel;
    }
    // Back to both sides, so the volume check below reads the left sound on the left.
    ASSERT_EQ(Norvale_PLAY_SetAudioChannel(3, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetAudioVolumn(51, ch), NV_OK);  // a fifth
    Advance(1);  // picture 12
    // Picture 12 has the level 1000 + 1200 = 2200, and 51 of 255 leaves 440 of it.
    EXPECT_EQ(Blocks().back()[100], 2200 / 5);
    ASSERT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);
    Advance(1);
    const auto paused = Blocks().back();
    EXPECT_EQ(std::count(paused.begin(), paused.end(), 0), static_cast<long>(paused.size()));  // paused: silence
    // Taken only after the last call of Blocks, which locks the same mutex and would otherwise
    // wait for itself.
    std::lock_guard lock(rec.mutex);
    // Covers the seeks and the pause as well: the numbers count samples sent out, not places in
    // the clip, so they run on through both.
    EXPECT_TRUE(rec.soundContiguous);
}

TEST_F(Sound, ABlockOfSoundPerTickAddsUpToRealTimeAt2997)
{
    // Drops the PAL-rate channel the fixture opened and replaces it with one at 29.97. The reset
    // also means the sound sink has to be attached again; nothing has ticked yet, so nextSample is
    // still 0.
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_1080I5994), &ch), NV_OK);
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, nullptr, &soundSink), NV_OK);
    Advance(30);
    std::lock_guard lock(rec.mutex);
    ASSERT_EQ(rec.sound.size(), 30u);
    // A tick lasts 1001 / 30000 s, which is 1601.6 samples and not a whole number. The sum over 30
    // ticks must still be exact, so the fractions have to be carried from block to block. The
    // product, 1441440000, fits in an int.
    EXPECT_EQ(rec.nextSample, 30 * 48000 * 1001 / 30000);  // 48048: 1601 or 1602 a tick
    EXPECT_TRUE(rec.soundContiguous);
}

// ---- damaged clips ---------------------------------------------------------------------------------------

TEST_F(ProgramOutput, ADamagedClipFailsItsOpenOrEndsEarlyWithoutStallingTheClock)
{
    // A clip cut to 40% of its bytes: its header still promises 100 frames.
    ClipRecipe recipe = CardClip(100);
    const auto whole = temp / "whole.avi";
    WriteClip(whole, recipe);
    const auto cut = temp / "cut.avi";
    auto bytes = airvane_test::ReadFileBytes(whole);
    // Multiplies before dividing, so the cut falls at two fifths of the size rounded down.
    airvane_test::WriteFileBytes(cut, bytes.substr(0, bytes.size() * 2 / 5));

    uint32_t id = 0;
    const int rc = Norvale_PLAY_MediaNextOpenEx(Wide(cut).c_str(), ch, &id);
    // Refusing the cut file is a valid outcome as long as it is reported as a failed open; the
    // rest of the test is for a file that did open.
    if (rc != NV_OK) {
        EXPECT_EQ(rc, NV_ERR_OPEN_FAILED);
        return;
    }
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    const auto started = std::chrono::steady_clock::now();
    // As many ticks as the header promises, so the pictures are bound to run out within the run.
    // The wall-clock limit below catches a tick that waits for a frame that never comes.
    Advance(100);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    // The early end is reported like a normal one, once and with the clip's own id.
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{id});
    const auto log = OutputLog();
    // Counts the ticks logged as playing: fewer than the promised 100, but more than 10, so a clip
    // that ended at once does not pass.
    int shown = 0;
    for (const auto& e : log)
        shown += e.nStatus == NV_STATUS_PLAYING ? 1 : 0;
    EXPECT_LT(shown, 100);  // ended where its pictures ran out
    EXPECT_GT(shown, 10);
    ExpectPicturesFollowTheLog(/*heldTail=*/true);
}

}  // namespace

// ---- program output to a file or a stream --------------------------------------------------------------

#include "Showpipe/CMediaDecoder.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A card whose program output is configured by the inventory, in PAL (small pictures: quick under
// the sanitizers).
class ConfiguredOutput : public ::testing::Test {
protected:
    // The text is put into the file as it stands after ProgramOutput=, so a caller can add further
    // keys for the same card with a line break in it.
    void Open(const std::string& output)
    {
        const auto ini = temp / "Vexmira.ini";
        std::ofstream(ini) << "[Card1]\nType=0x6000\nVideoMode=1\nChannel1=in video 0 0\nChannel2=out video 3 0\n"
                              "Channel3=out audio 2 0\nProgramOutput="
                           << output << "\n";
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_LoadInventory(ini.c_str()), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_PAL), &ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    }
    void TearDown() override { EXPECT_EQ(VexmiraTest_Reset(), NV_OK); }

    // The buffer has room for 4096 ticks, far more than the tests advance; count says how many
    // entries were filled and the rest is cut off.
    std::vector<NV_OUTPUT_ENTRY> Log()
    {
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        uint32_t count = 0;
        EXPECT_EQ(VexmiraTest_GetOutputLog(ch, log.data(), static_cast<uint32_t>(log.size()), &count), NV_OK);
        log.resize(count);
        return log;
    }

    airvane_test::TempDir temp;
    void* ch = nullptr;
};

TEST_F(ConfiguredOutput, ARecordedRunDecodesBackToTheSameFrameNumbers)
{
    const auto recording = temp / "program.ts";
    Open("file " + recording.string());
    ClipRecipe recipe = CardClip(30);
    recipe.sound = true;
    WriteClip(temp / "clip.mkv", recipe);
    uint32_t id = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextOpenEx(Wide(temp / "clip.mkv").c_str(), ch, &id), NV_OK);
    // In at frame 3: twelve ticks play 3 to 14, then three paused ticks repeat 14. The recording
    // must hold all 15 pictures, repeats included.
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 3), 0, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 12), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 3), NV_OK);
    // Read now because the reset below closes the channel, and the log is fetched through its
    // handle.
    const auto log = Log();
    ASSERT_EQ(log.size(), 15u);
    EXPECT_FALSE(std::filesystem::exists(recording));  // still being written, under another name
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);             // closes the channel: the file is finished
    ASSERT_TRUE(std::filesystem::exists(recording));
    EXPECT_FALSE(std::filesystem::exists(recording.string() + ".part"));

    // 16:9 pictures letterboxed in 720 x 576: 432 lines from line 72.
    std::mutex mutex;
    std::vector<int> marks;
    int audioBlocks = 0;
    // Fulfilled by the callback for the end of the file, which lets the test wait for the end with
    // a time limit. A promise can be set only once.
    std::promise<void> ended;
    // Declared after the mutex, the marks and the promise its callbacks use, so it is destroyed
    // before them, also when an assertion leaves the test early.
    showpipe::CMediaDecoder decoder;
    showpipe::DecoderSettings settings;
    settings.pictureFormat = PictureFormat::Bgra;
    settings.paced = false;
    ASSERT_TRUE(decoder.Open(
        recording, settings,
        [&](const showpipe::VideoSample& s) {
            std::lock_guard lock(mutex);
            marks.push_back(showpipe_test::MarkedBits(s.picture.Data(), s.picture.Width(), s.picture.Height(),
                                                      s.picture.Stride(), 0, 72, 720, 432));
        },
        [&](const showpipe::AudioSample&) {
            std::lock_guard lock(mutex);
            ++audioBlocks;
        },
        [&] { ended.set_value(); }));
    decoder.Play();
    ASSERT_EQ(ended.get_future().wait_for(30s), std::future_status::ready);
    decoder.Close();
    std::vector<int> expected;
    for (const auto& e : log)
        expected.push_back(static_cast<int>(e.nFrame));
    // Compares count and order too, so a dropped or doubled frame fails. The clip has 30 frames,
    // so marks and frame numbers agree without a wrap at 256.
    EXPECT_EQ(marks, expected);
    EXPECT_GT(audioBlocks, 0);
}

TEST_F(ConfiguredOutput, AStreamGoesOutAsTransportPacketsOverUdp)
{
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    // The port is left at 0, so the system picks a free one; getsockname below reads it back for
    // the output's address.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Makes recv give up after 5 s and return -1, so a stream that sends nothing fails the test
    // and does not hang it.
    timeval timeout{5, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The socket is already bound at this point, so datagrams sent during the run wait in its
    // queue until recv is called after the reset.
    Open("stream udp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 10), NV_OK);
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);  // flushes what is left
    unsigned char datagram[2048];
    // One call returns one datagram. The buffer exceeds the 1500 bytes of an Ethernet frame's
    // payload, so a datagram of ordinary size is not cut short.
    const ssize_t n = recv(sock, datagram, sizeof datagram, 0);
    close(sock);
    ASSERT_GT(n, 0);
    // Transport stream packets are 188 bytes long and start with the sync byte 0x47, so a datagram
    // must hold whole packets: seven of them would be 1316 bytes.
    EXPECT_EQ(n % 188, 0);
    for (ssize_t i = 0; i < n; i += 188)
        EXPECT_EQ(datagram[i], 0x47) << "packet at " << i;
}

TEST(OutputTarget, ConfigurationIsReadOrRefusedWithAReason)
{
    using vexmira::OutputKind;
    struct Case {
        const char* text;
        bool ok;
        OutputKind kind;
        const char* target;
    };
    const Case cases[] = {
        {"off", true, OutputKind::Off, ""},
        {"Window", true, OutputKind::Window, ""},
        {"file /var/rec/program.ts", true, OutputKind::File, "/var/rec/program.ts"},
        {"stream udp://239.1.1.1:1234?ttl=4", true, OutputKind::Stream, "udp://239.1.1.1:1234?ttl=4"},
        {"stream rtmp://example/live", false, OutputKind::Invalid, ""},  // only UDP
        {"stream file:/etc/passwd", false, OutputKind::Invalid, ""},
        {"stream udp://a b", false, OutputKind::Invalid, ""},
        {"file", false, OutputKind::Invalid, ""},
        {"off now", false, OutputKind::Invalid, ""},
        {"", false, OutputKind::Invalid, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = vexmira::ParseOutputTarget(c.text);
        // The result holds either a target or the reason for refusal. This must be an assertion
        // that ends the test, since std::get throws on the wrong alternative.
        ASSERT_EQ(std::holds_alternative<vexmira::OutputTarget>(parsed), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::get<vexmira::OutputTarget>(parsed).kind, c.kind) << c.text;
            EXPECT_EQ(std::get<vexmira::OutputTarget>(parsed).target, c.target) << c.text;
        }
    }
    // The bad value stands on the third line of the text, and the message must name that line, so
    // that the reason can be traced back to the file.
    const auto refused = vexmira::ParseInventory("[Card1]\nType=0x6000\nProgramOutput=stream tcp://x\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("line 3"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ConfiguredOutput, ACaptureInputShowsItsFileLoopedOnItsPreviewAndOnAir)
{
    WriteClip(temp / "camera.mkv", CardClip(4));
    // The line break ends the ProgramOutput value and adds a CaptureFile0 key to the same card
    // section, which feeds capture input 0 from the clip.
    Open("off\nCaptureFile0=" + (temp / "camera.mkv").string());
    struct Marks {
        std::mutex mutex;
        std::vector<int> marks;
        static void Sink(const NV_VIDEO_FRAME* f, void* user)
        {
            auto* self = static_cast<Marks*>(user);
            // 16:9 pictures in a 4:3 PAL preview: letterboxed, the middle three quarters of the lines.
            const int h = static_cast<int>(f->nHeight);
            // For 576 lines this is 576 / 8 = 72 lines of border above and 576 * 3 / 4 = 432 lines
            // of picture.
            const int mark = showpipe_test::MarkedBits(f->pData, static_cast<int>(f->nWidth), h, static_cast<int>(f->nStride),
                                                       0, h / 8, static_cast<int>(f->nWidth), h * 3 / 4);
            std::lock_guard lock(self->mutex);
            self->marks.push_back(mark);
        }
    } input, program;
    NV_FRAME_SINK inputSink{&Marks::Sink, &input};
    NV_FRAME_SINK programSink{&Marks::Sink, &program};
    _PREVIDW_PARAM param{};
    // On this card the window handle field carries a pointer to the frame sink, and a null one
    // ends the preview.
    param.hWnd = &inputSink;
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 0, param), NV_OK);
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, &programSink, nullptr), NV_OK);
    // Puts capture input 0 on the program output, so the same pictures reach both sinks.
    ASSERT_EQ(Norvale_PLAY_SetVideoOverlayMode(NV_OVERLAY_CAPTURE0, ch), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 10), NV_OK);
    // Both sinks point to locals of this test, so they are detached before the body ends; TearDown
    // would come too late.
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, nullptr, nullptr), NV_OK);
    param.hWnd = nullptr;
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 0, param), NV_OK);
    // The file has 4 frames, so tick t shows frame t % 4. The input and the program must be at the
    // same frame on every tick.
    const std::vector<int> looped{0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    EXPECT_EQ(input.marks, looped);
    EXPECT_EQ(program.marks, looped);
}

}  // namespace

namespace {

TEST_F(Sound, ACuedInPointHasItsSoundFromItsFirstFrame)
{
    // A codec that holds pictures back while decoding (H.264 on several threads): the sound read
    // while the seek decodes up to the in point belongs to the in point and after.
    if (!showpipe_test::CanEncode(showpipe_test::ClipCodec::H264))
        GTEST_SKIP() << "no H.264 encoder";
    ClipRecipe recipe = CardClip(60);
    recipe.codec = showpipe_test::ClipCodec::H264;
    recipe.sound = true;
    Open(Write(recipe));
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 1, 5), 0, ch), NV_OK);  // frame 30
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(4);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t t = 0; t < blocks.size(); ++t) {
        // Tick 0 already plays picture 30, whose level is 1000 + 3000 = 4000.
        const int picture = 30 + static_cast<int>(t);
        EXPECT_EQ(blocks[t][0], 1000 + 100 * picture) << "tick " << t << " first sample";
        // Index 1919 * 2 is the left value of the last of the block's 1920 pairs. With the first
        // sample checked too, sound shifted by a single sample would show at one end the level of
        // a neighbouring picture, 100 away.
        EXPECT_EQ(blocks[t][1919 * 2], 1000 + 100 * picture) << "tick " << t << " last sample";
    }
    ExpectPicturesFollowTheLog();
}

}  // namespace

// The preview player against a scripted graph and drawing (time codes, hold, close, grabs, bounds),
// and once for real: a generated clip played, paused and scrubbed with the slider and time text.
#include "Reelwick/CMediaFilePlay.h"
#include "Reelwick/CMediaProcess.h"
#include "Reelwick/CPaintwell.h"
#include "Reelwick/CPreviewRenderer.h"

#include "AirvaneTest/TempDir.h"
#include "ClipWriter.h"
#include "Scrubline/CMyMediaSlider.h"
#include "Scrubline/CStaticText.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// ---- scripted drawing and graph ------------------------------------------------------------------------

struct FakePaintwell final : IPaintwell {
    // Held by shared_ptr because the player or renderer owns the fake itself, while the test goes
    // on reading the counters. The mutex is needed since draws also come from the renderer's
    // redraw thread.
    struct Log {
        std::mutex mutex;
        int opens = 0;
        int closes = 0;
        PaintwellOpenParam last;
        int videos = 0;
        int audios = 0;
        int silentAudios = 0;
        bool failOpen = false;
    };
    explicit FakePaintwell(std::shared_ptr<Log> log) : log(std::move(log)) {}
    bool Open(const PaintwellOpenParam& p) override
    {
        std::lock_guard lock(log->mutex);
        ++log->opens;
        // Keeps the whole parameter set, so tests can check which size, aspect and colours reached
        // the drawing.
        log->last = p;
        return !log->failOpen;
    }
    void DrawVideo(const std::uint8_t*, std::uint32_t) override
    {
        std::lock_guard lock(log->mutex);
        ++log->videos;
    }
    void DrawAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t, std::uint32_t) override
    {
        std::lock_guard lock(log->mutex);
        ++log->audios;
        // Silent means that every byte is zero; one other byte makes the buffer count as sound. An
        // empty buffer counts as silent as well.
        bool silent = true;
        for (std::uint32_t i = 0; i < length; ++i)
            silent = silent && data[i] == 0;
        log->silentAudios += silent ? 1 : 0;
    }
    void Close() override
    {
        std::lock_guard lock(log->mutex);
        ++log->closes;
    }
    std::shared_ptr<Log> log;
};

// A graph without decoding: answers come from a Script and calls are noted in it. The Script is
// shared, so a test can change answers while the player owns the graph, and a second FakeGraph
// over the same Script reaches the same callback.
struct FakeGraph final : IPreviewGraph {
    struct Script {
        tagMEDIAFILEINFO info{};
        bool openOk = true;
        bool initialOk = true;
        int renderingVideo = 0;   // what the rendering flags report
        // Set to false to play a file from which no picture ever comes.
        bool deliverOnSeek = true;
        // 64x36 is exactly 16:9, matching the aspect below, so a grab that keeps the aspect scales
        // without distortion.
        int pictureWidth = 64;
        int pictureHeight = 36;
        int aspectX = 16;
        int aspectY = 9;
        std::int64_t positionHns = 0;
        // Start and stop of each seek, in call order, as the graph received them after any
        // unpacking by the player.
        std::vector<std::pair<MediaTimeCode, MediaTimeCode>> seeks;
        void* videoUser = nullptr;
        MediaSampleCallBack video = nullptr;
        std::vector<std::string> calls;
        // Follows the last OpenFile. CloseFile only notes its name and leaves this as it is, and a
        // test may clear it by hand to make the position unreadable.
        bool open = false;
    };
    explicit FakeGraph(std::shared_ptr<Script> s) : s(std::move(s)) {}

    bool Initial() override { return s->initialOk; }
    bool Uninitial() override { s->calls.push_back("Uninitial"); return true; }
    void SetGraphWorkMode(unsigned) override {}
    void SetIfTransformFrameRate(int) override {}
    bool OpenFile(const QString&) override { s->open = s->openOk; return s->openOk; }
    bool CloseFile() override { s->calls.push_back("CloseFile"); return true; }
    bool GetFileInformation(tagMEDIAFILEINFO* info) override
    {
        // Fails without touching the caller's structure, so nothing can be read before an open
        // succeeds.
        if (!s->open)
            return false;
        *info = s->info;
        return true;
    }
    bool Run() override { s->calls.push_back("Run"); return true; }
    bool Pause() override { s->calls.push_back("Pause"); return true; }
    bool Stop() override { s->calls.push_back("Stop"); return true; }
    bool Seek(const MediaTimeCode* start, const MediaTimeCode* stop) override
    {
        s->seeks.emplace_back(*start, *stop);
        // The picture is delivered inside the seek, on the calling thread. A grab requested before
        // the seek is therefore served by the time Seek returns, with no waiting in the test.
        if (s->deliverOnSeek && s->video)
            DeliverPicture();
        return true;
    }
    bool SeekForward(const MediaTimeCode*) override { return true; }
    bool Peek(MediaTimeCode* a, MediaTimeCode* b) override
    {
        *a = MediaTimeCode{0, 0, 1, 2};
        *b = MediaTimeCode{kTimeCodeToEnd, 0, 0, 0};
        return true;
    }
    bool GetOpenStatus() override { return s->open; }
    bool GetState(unsigned& state) override { state = kGraphPaused; return true; }
    bool SetPlaybackRate(double) override { return true; }
    bool GetPlayTimePosition(std::int64_t& hns) override
    {
        // The position is written even when the answer is false, so a caller that reports 0 on
        // failure must set that itself.
        hns = s->positionHns;
        return s->open;
    }
    bool SetAudioVolumn(unsigned) override { return true; }
    void SetVideoCallBack(void* user, MediaSampleCallBack cb, unsigned) override
    {
        // Removing the callback stores null here, which is how the close test sees that it is
        // gone.
        s->videoUser = user;
        s->video = cb;
    }
    // Ignored, so this graph never delivers sound and the audio draws the tests count come from
    // the redraw thread.
    void SetAudioCallBack(void*, MediaSampleCallBack, unsigned) override {}
    void SetIfStopRenderSample(int) override { s->calls.push_back("StopRender"); }
    void GetIfRenderingVideoSample(int& r) override { r = s->renderingVideo; }
    void GetIfRenderingAudioSample(int& r) override { r = 0; }

    // A picture whose left half is white and right half black (YCbCr 4:2:2).
    void DeliverPicture()
    {
        const int w = s->pictureWidth, h = s->pictureHeight;
        // Two bytes per pixel: 64 * 36 * 2 = 4608, which must agree with the size given below or
        // OnSample refuses the sample.
        std::vector<std::uint8_t> yuv(static_cast<std::size_t>(w) * h * 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                // 235 and 16 are white and black in video range. At width 64 the pairs starting at
                // 0 to 30 are white and those from 32 on black.
                const std::uint8_t luma = x < w / 2 ? 235 : 16;
                // Pixel index times two bytes: row 1, pixel 2 at width 64 is (64 + 2) * 2 = 132.
                std::uint8_t* p = yuv.data() + (static_cast<std::size_t>(y) * w + x) * 2;
                p[0] = luma;
                // 128 in both colour bytes means no colour, so blue alone is enough to tell white
                // from black later.
                p[1] = 128;
                p[2] = luma;
                p[3] = 128;
            }
        MediaSampleInfo info;
        info.data = yuv.data();
        info.length = static_cast<std::uint32_t>(yuv.size());
        info.kind = kSampleVideo;
        info.width = static_cast<std::uint32_t>(w);
        info.height = static_cast<std::uint32_t>(h);
        info.aspectX = static_cast<std::uint32_t>(s->aspectX);
        info.aspectY = static_cast<std::uint32_t>(s->aspectY);
        // The pixels live only for this call, so a receiver that needs them longer must copy them.
        // Calling this without a registered callback would call through null; Seek tests for that,
        // direct callers must open a file first.
        s->video(s->videoUser, &info, 0);
    }

    std::shared_ptr<Script> s;
};

// A player over the scripted graph and drawing. Changes to script take effect at the next call
// that reads them, so a test can alter the file between two opens.
class ScriptedPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        script->info.width = 64;
        script->info.height = 36;
        script->info.aspectX = 16;
        script->info.aspectY = 9;
        // 400,000 units of 100 ns are 40 ms, or 25 frames a second; the packed positions expected
        // below depend on it.
        script->info.frameDuration = 400000;
        // Each call of the factory makes a new graph over the same script, so what a test has set
        // outlives any single graph.
        player = std::make_unique<CMediaFilePlay>([this] { return std::make_unique<FakeGraph>(script); },
                                                  std::make_unique<FakePaintwell>(drawing));
        window.resize(320, 180);
        // Short, so that tests in which nothing ever arrives end quickly; they then allow 2 s to
        // leave room for a slow machine.
        player->SetWaitLimit(150ms);
    }

    // Members are destroyed in reverse order, so player goes first while the window, log and
    // script it uses still exist. Keep player last.
    std::shared_ptr<FakeGraph::Script> script = std::make_shared<FakeGraph::Script>();
    std::shared_ptr<FakePaintwell::Log> drawing = std::make_shared<FakePaintwell::Log>();
    QWidget window;
    std::unique_ptr<CMediaFilePlay> player;
};

// ---- time codes ---------------------------------------------------------------------------------------

struct PositionCase {
    std::int64_t hns;
    std::int64_t frameDuration;
    // One byte each for hours, minutes, seconds and frames from the top: 0x0102030C is 1 h, 2 min,
    // 3 s, frame 12.
    PackedTimeCode expected;
    const char* why;
};

// The part below a second is divided by the frame duration and cut, not rounded: 5,000,000 /
// 400,000 = 12.5 gives frame 12, and 5,000,000 / 333,667 = 14.98 gives 14. 260 hours are 0x104, of
// which the byte 04 remains.
TEST(PreviewTimeCodes, PositionsPackAtTheFilesFrameDuration)
{
    const PositionCase cases[] = {
        {(3600 + 2 * 60 + 3) * 10'000'000LL + 5'000'000, 400000, 0x0102030C, "1 h 2 min 3.5 s at 25 frames/s"},
        {(3600 + 2 * 60 + 3) * 10'000'000LL + 5'000'000, 0, 0x0102030C, "no frame duration: 25 frames/s"},
        {15'000'000, 333667, 0x0000010E, "29.97: half a second is frame 14"},
        {5'999'900'000, 400000, 0x00093B18, "9 min 59.99 s: frame 24 of second 59"},
        {9'360'000'000'000, 400000, 0x04000000, "260 h: hours are not reduced, only the low byte is packed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackPosition(c.hns, c.frameDuration), c.expected) << c.why;
}

TEST_F(ScriptedPlayer, PackedSeekUnpacksAndPackedPositionReadsTheGraph)
{
    ASSERT_TRUE(player->InitPlay(&window, nullptr, nullptr, kGraphWorkModePreview));
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/clip.mpg")));
    // 0x01 in the second byte is one minute, and 0xFF in the hour byte is the mark for playing to
    // the end.
    ASSERT_TRUE(player->MediaSeek(0x00010000u, 0xFF000000u));
    ASSERT_EQ(script->seeks.size(), 1u);
    EXPECT_EQ(script->seeks[0].first.minutes, 1u);  // one minute
    EXPECT_EQ(script->seeks[0].first.hours, 0u);
    EXPECT_EQ(script->seeks[0].first.frames, 0u);
    EXPECT_EQ(script->seeks[0].second.hours, 0xFFu);
    // 1 h 2 min 3.5 s; with 40 ms frames the half second is frame 12, the 0x0C at the end of the
    // expected value.
    script->positionHns = (3600 + 2 * 60 + 3) * 10'000'000LL + 5'000'000;
    std::uint32_t packed = 0;
    ASSERT_TRUE(player->GetTimePosition(packed));
    EXPECT_EQ(packed, 0x0102030Cu);
    std::uint32_t a = 0, b = 0;
    ASSERT_TRUE(player->MediaPeek(a, b));
    // The fake's start of 1 s and 2 frames, packed into the two low bytes.
    EXPECT_EQ(a, 0x00000102u);
    script->open = false;  // the position cannot be read: 0 and false
    ASSERT_FALSE(player->GetTimePosition(packed));
    EXPECT_EQ(packed, 0u);
}

// The factory yields no graph here. The test fixes which calls then count as done and which fail,
// since callers may depend on either answer.
TEST(PreviewPlayer, WithoutAGraphOnlyTheQueriesAnswerTrue)
{
    CMediaFilePlay player([] { return std::unique_ptr<IPreviewGraph>(); }, std::make_unique<FakePaintwell>(std::make_shared<FakePaintwell::Log>()));
    // The outputs start at 7 rather than 0 so that they are valid, recognisable arguments; only
    // the return values are checked here.
    std::int64_t hns = 7;
    std::uint32_t packed = 7;
    unsigned state = 7;
    tagMEDIAFILEINFO info{};
    MediaTimeCode tc;
    RgbaFrame frame;
    EXPECT_TRUE(player.UnInit());
    EXPECT_TRUE(player.MediaFilePlay());
    EXPECT_TRUE(player.GetTimePosition(hns));
    EXPECT_TRUE(player.GetTimePosition(packed));
    EXPECT_TRUE(player.GetState(state));
    EXPECT_TRUE(player.SetVolumn(50));
    EXPECT_FALSE(player.MediaFileOpen(QStringLiteral("/a.mpg")));
    EXPECT_FALSE(player.MediaFileClose());
    EXPECT_FALSE(player.MediaFilePause());
    EXPECT_FALSE(player.MediaFileStop());
    EXPECT_FALSE(player.MediaGetFileInfo(&info));
    EXPECT_FALSE(player.MediaSeek(&tc, &tc));
    EXPECT_FALSE(player.MediaPeek(&tc, &tc));
    EXPECT_FALSE(player.MediaSetRate(1.0));
    EXPECT_FALSE(player.GetFrame(&tc, &frame));
    EXPECT_FALSE(player.InitPlay(nullptr, nullptr, nullptr, 17));  // no such work mode
    EXPECT_FALSE(player.SetVideoBackColor(nullptr));
}

// ---- aspect and grab geometry -------------------------------------------------------------------------

struct GrabCase {
    const char* name;
    int w, h, ax, ay, mode;
    // In the order x, y, width, height. A wrong x or y shows bars of unequal size, a wrong width
    // or height a distorted picture.
    GrabRect expected;
};

// Covers both bar directions and both ways to get none. For 16:9 in 720x576 the fitting width
// would be 1024, too wide, so the height becomes 720 * 9 / 16 = 405 and y is (576 - 405) / 2 = 85,
// cut from 85.5.
TEST(PreviewGrab, PlacementKeepsTheAspectWithBarsInMode2)
{
    const GrabCase cases[] = {
        {"16:9 into 720x576: bars top and bottom", 720, 576, 16, 9, 2, {0, 85, 720, 405}},
        {"4:3 into 1920x1080: bars at the sides", 1920, 1080, 4, 3, 2, {240, 0, 1440, 1080}},
        // The grab counts square pixels: 4:3 of 720 wide is 540 lines.
        {"4:3 into 720x576 by its pixels", 720, 576, 4, 3, 2, {0, 18, 720, 540}},
        {"other modes stretch", 720, 576, 16, 9, 1, {0, 0, 720, 576}},
        {"unknown aspect stretches", 720, 576, 0, 0, 2, {0, 0, 720, 576}},
    };
    for (const auto& c : cases) {
        const GrabRect r = GrabPlacement(c.w, c.h, c.ax, c.ay, c.mode);
        EXPECT_EQ(r.x, c.expected.x) << c.name;
        EXPECT_EQ(r.y, c.expected.y) << c.name;
        EXPECT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_EQ(r.height, c.expected.height) << c.name;
    }
}

// For 720x576 the player reports 4:3 although the header says 16:9, and the drawing must be opened
// with the same aspect. At 1920x1080 the header's aspect is kept.
TEST_F(ScriptedPlayer, APalFileIsShown4x3WhateverItsHeaderSays)
{
    ASSERT_TRUE(player->InitPlay(&window, nullptr, nullptr, kGraphWorkModeDefault));
    script->info.width = 720;
    script->info.height = 576;
    script->info.aspectX = 16;
    script->info.aspectY = 9;
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/pal.mpg")));
    EXPECT_EQ(player->AspectX(), 4);
    EXPECT_EQ(player->AspectY(), 3);
    {
        std::lock_guard lock(drawing->mutex);
        // The drawing is opened with the size of the file, not with that of the 320x180 window.
        EXPECT_EQ(drawing->last.width, 720u);
        EXPECT_EQ(drawing->last.aspectX, 4u);
        EXPECT_EQ(drawing->last.audioBackColor, 0x404040u);
    }
    script->info.width = 1920;
    script->info.height = 1080;
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/hd.mxf")));
    EXPECT_EQ(player->AspectX(), 16);
    // A file without a picture size is refused, still open in the graph until the next open or close.
    script->info.width = 0;
    EXPECT_FALSE(player->MediaFileOpen(QStringLiteral("/sound.wav")));
    EXPECT_TRUE(player->IsOpened());
}

// A grab goes through the whole path: request, seek, delivery, conversion and copy. The cases are
// a grab with bars, one beyond the initial buffers, one that gets no picture, and two refused
// requests.
TEST_F(ScriptedPlayer, GetFrameGrabsWithBarsOrGivesUpWithinTheBound)
{
    ASSERT_TRUE(player->InitPlay(&window, nullptr, nullptr, kGraphWorkModeDefault));
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/hd.mxf")));
    // Filled with 0xAB so that pixels the grab failed to write could not pass for black or white.
    std::vector<std::uint8_t> pixels(720u * 576 * 4, 0xAB);
    RgbaFrame frame{pixels.data(), 720, 576, kGrabKeepAspect};
    const MediaTimeCode at{0, 0, 2, 0};
    ASSERT_TRUE(player->GetFrame(&at, &frame));
    ASSERT_EQ(script->seeks.back().second.hours, kTimeCodeToEnd);  // from the position to the end
    const auto px = [&](int x, int y) {
        std::uint32_t v = 0;
        // The four bytes B, G, R, A read as one little-endian number, so the low byte is blue and
        // the high byte alpha.
        std::memcpy(&v, pixels.data() + (static_cast<std::size_t>(y) * 720 + x) * 4, 4);
        return v;
    };
    EXPECT_EQ(px(360, 40), 0xFF000000u);   // bar above: 85 lines
    EXPECT_EQ(px(360, 540), 0xFF000000u);  // bar below
    EXPECT_GT(px(100, 288) & 0xFF, 200u);  // the picture's white half
    EXPECT_LT(px(600, 288) & 0xFF, 40u);   // its black half

    // Larger than the buffers made at the start (UHD): a buffer of its own, not an overflow.
    std::vector<std::uint8_t> uhd(3840u * 2160 * 4);
    // Mode 1 stretches without bars, so the very first pixel already belongs to the white half.
    RgbaFrame big{uhd.data(), 3840, 2160, 1};
    ASSERT_TRUE(player->GetFrame(&at, &big));
    std::uint32_t corner = 0;
    std::memcpy(&corner, uhd.data(), 4);
    EXPECT_GT(corner & 0xFF, 200u);

    // No picture comes (a file without video): false within the bound, not a hang.
    script->deliverOnSeek = false;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(player->GetFrame(&at, &frame));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // A request left pending would be served by some later picture, long after the caller gave up.
    EXPECT_FALSE(player->Renderer().IsGrabPending());
    // Refused requests: odd width with bars, no size.
    script->deliverOnSeek = true;
    // The buffer is big enough for 719 pixels, so only the odd width can cause the refusal.
    RgbaFrame odd{pixels.data(), 719, 576, kGrabKeepAspect};
    EXPECT_FALSE(player->GetFrame(&at, &odd));
    RgbaFrame none{nullptr, 720, 576, 1};
    EXPECT_FALSE(player->GetFrame(&at, &none));
}

// ---- hold and close -----------------------------------------------------------------------------------

TEST_F(ScriptedPlayer, APausedPictureIsRedrawnWithSilentSound)
{
    ASSERT_TRUE(player->InitPlay(&window, nullptr, nullptr, kGraphWorkModeDefault));
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/hd.mxf")));
    // Paused before any picture: waits 10 ms once and returns; nothing held, nothing redrawn.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(player->MediaFilePause());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 10ms);
    EXPECT_FALSE(player->Renderer().HasHeldPicture());
    // More than two redraw periods of 40 ms, long enough for a wrong redraw to show up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(player->Renderer().Redraws(), 0u);
    // The first picture is held and from then on redrawn every 40 ms.
    FakeGraph(script).DeliverPicture();
    EXPECT_TRUE(player->Renderer().HasHeldPicture());
    const auto until = std::chrono::steady_clock::now() + 3s;
    // Polls up to a deadline instead of sleeping a fixed time. Three redraws need about a tenth of
    // a second, and the 3 s only matter on a busy machine.
    while (player->Renderer().Redraws() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(player->Renderer().Redraws(), 3u);
    {
        std::lock_guard lock(drawing->mutex);
        // No sound was ever delivered, so the buffer is still the zeros that RenderLoop wrote at
        // its start.
        EXPECT_GE(drawing->silentAudios, 3);
    }
    // Playing again lets go of the held picture.
    EXPECT_TRUE(player->MediaFilePlay());
    EXPECT_FALSE(player->Renderer().HasHeldPicture());
    EXPECT_FALSE(player->Renderer().IsHolding());
}

// Two closes: one where the graph claims to be inside the callback for ever, which must give up,
// and one where it is idle, which must succeed. Both have to remove the file.
TEST_F(ScriptedPlayer, CloseWaitsForASampleInDrawingOnlyAsLongAsTheBound)
{
    ASSERT_TRUE(player->InitPlay(&window, nullptr, nullptr, kGraphWorkModeDefault));
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/hd.mxf")));
    // Makes sure a callback was registered at all, otherwise the null test after closing would
    // prove nothing.
    EXPECT_NE(script->video, nullptr);
    // The graph still reports a sample in the callback (a file it cannot finish): false, bounded.
    script->renderingVideo = 1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(player->MediaFileClose());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(script->video, nullptr);  // the callbacks are gone all the same
    EXPECT_FALSE(player->IsOpened());
    // A graph that finishes its samples closes cleanly.
    script->renderingVideo = 0;
    ASSERT_TRUE(player->MediaFileOpen(QStringLiteral("/hd.mxf")));
    EXPECT_TRUE(player->MediaFileClose());
    // The graph must also have been told to stop rendering samples, not merely been closed.
    EXPECT_NE(std::find(script->calls.begin(), script->calls.end(), "StopRender"), script->calls.end());
}

// Uses the renderer without a player, so OnSample's own checks are tested directly. The return
// value tells the cases apart: 1 for a sample taken, 0 for one refused.
TEST(PreviewRenderer, RefusesSamplesThatLieAboutTheirSizeAndHoldsUhdPictures)
{
    auto log = std::make_shared<FakePaintwell::Log>();
    CPreviewRenderer renderer(std::make_unique<FakePaintwell>(log));
    QWidget w;
    ASSERT_TRUE(renderer.Open(&w, nullptr, nullptr, 1, 1, 3840, 2160, 0, 0x404040, 16, 9));
    // Refused before the open preview is touched. The next call then opens over a running one,
    // which closes it first and starts a new thread.
    EXPECT_FALSE(renderer.Open(&w, nullptr, nullptr, 4, 1, 0, 0, 0, 0, 4, 3));  // count above 3
    ASSERT_TRUE(renderer.Open(&w, nullptr, nullptr, 1, 1, 3840, 2160, 0, 0x404040, 16, 9));
    // Without the hold OnSample would draw the picture but not copy it, and HasHeldPicture would
    // stay false.
    ASSERT_TRUE(renderer.HoldOn());
    std::vector<std::uint8_t> uhd(3840u * 2160 * 2, 0x80);
    MediaSampleInfo s;
    s.data = uhd.data();
    s.length = static_cast<std::uint32_t>(uhd.size());
    s.kind = kSampleVideo;
    s.width = 3840;
    s.height = 2160;
    EXPECT_EQ(renderer.OnSample(s), 1);  // 16.6 MB: held in a buffer of its own size
    EXPECT_TRUE(renderer.HasHeldPicture());
    // The size still claims 16,588,800 bytes; copying that many from a sample of 100 would read
    // past its end.
    s.length = 100;  // shorter than it says
    EXPECT_EQ(renderer.OnSample(s), 0);
    // The kind is tested before anything else, so the short length left over from the case above
    // plays no part.
    s.kind = 3;
    EXPECT_EQ(renderer.OnSample(s), 0);
    std::vector<std::int16_t> loud(8000, 1000);  // longer than the sound buffer: cut, not overrun
    MediaSampleInfo a;
    a.data = reinterpret_cast<const std::uint8_t*>(loud.data());
    // 8000 values of two bytes are 16,000 bytes. The sample is still accepted, with only its
    // beginning used.
    a.length = static_cast<std::uint32_t>(loud.size() * 2);
    a.kind = kSampleAudio;
    a.audioFormat1 = 48000;
    a.audioFormat2 = 2;
    EXPECT_EQ(renderer.OnSample(a), 1);
    EXPECT_TRUE(renderer.Close());
    EXPECT_EQ(renderer.OnSample(a), 0);  // closed: refused
}

// ---- for real: a generated clip, played and scrubbed ---------------------------------------------------

TEST(PreviewOnScreen, PlaysPausesAndScrubsAGeneratedClip)
{
    airvane_test::TempDir temp;
    showpipe_test::ClipRecipe recipe;
    recipe.codec = showpipe_test::ClipCodec::Mpeg2;
    recipe.width = 720;
    recipe.height = 576;
    // Three seconds at 25 frames a second: enough to play for one second and still have frame 50
    // ahead.
    recipe.frames = 75;
    // Writes a readable mark into the pictures, from which the end of the test tells which frame
    // is really on screen.
    recipe.markBits = true;
    recipe.sound = false;
    const auto path = temp / "clip.mpg";
    showpipe_test::WriteClip(path, recipe);

    QWidget panel;
    panel.resize(720, 480);
    QWidget video(&panel);
    video.setGeometry(0, 0, 480, 360);
    QWidget levels(&panel);
    levels.setGeometry(490, 0, 40, 360);
    CMyMediaSlider slider;
    ASSERT_TRUE(slider.CreateWnd(&panel, QRect(0, 370, 600, 30), 1));
    CStaticText text(&panel);
    text.setGeometry(0, 410, 200, 24);
    panel.show();

    auto paintwell = std::make_unique<CPaintwell>();
    // The player takes ownership of the drawing, so this plain pointer is valid only as long as
    // player lives.
    CPaintwell* drawn = paintwell.get();
    CMediaFilePlay player(MakeDecoderGraph, std::move(paintwell));
    ASSERT_TRUE(player.InitPlay(&video, &levels, nullptr, kGraphWorkModePreview));
    ASSERT_TRUE(player.MediaFileOpen(QString::fromStdString(path.string())));
    tagMEDIAFILEINFO info{};
    ASSERT_TRUE(player.MediaGetFileInfo(&info));
    EXPECT_EQ(player.AspectX(), 4);
    // 600 pixels stand for the 75 frames of the clip, 8 pixels a frame; the drag further down
    // relies on this.
    slider.SetRealRange(600);
    slider.SetLogicRange(static_cast<unsigned>(info.totalFrames));
    slider.SetZoom(info.frameDuration);
    // Does what a panel's timer would do: it reads the position once packed for the text and once
    // in 100 ns units for the slider.
    const auto showPosition = [&] {
        std::uint32_t packed = 0;
        if (player.GetTimePosition(packed)) {
            text.SetText(QString::asprintf("%02u:%02u:%02u:%02u", packed >> 24, packed >> 16 & 0xFF, packed >> 8 & 0xFF,
                                           packed & 0xFF));
        }
        std::int64_t hns = 0;
        player.GetTimePosition(hns);
        // Time to frame number: 20,000,000 / 400,000 = 50.
        slider.SetPlayPos(static_cast<unsigned>(hns / info.frameDuration));
    };
    // The panel seeks while the play handle is dragged, as the preview panels do.
    QObject::connect(&slider, &CMyMediaSlider::scrubSeek, [&](int handle) {
        if (handle == CMyMediaSlider::kPlayHandle)
            player.MediaSeek(PackedTimeCode{slider.GetPlayPos() / 25 << 8 | slider.GetPlayPos() % 25}, PackedTimeCode{0xFF000000u});
    });

    ASSERT_TRUE(player.MediaFilePlay());
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::int64_t hns = 0;
    while (std::chrono::steady_clock::now() < until && hns < 10'000'000) {
        // Waits with the event loop running; a plain sleep would keep the widgets from painting,
        // and PaintedFrames would not rise.
        QTest::qWait(20);
        showPosition();
        player.GetTimePosition(hns);
    }
    EXPECT_GE(hns, 10'000'000) << "a second of playing";
    EXPECT_GT(drawn->PaintedFrames(), 5u);
    ASSERT_TRUE(player.MediaFilePause());
    // Lets a picture already on its way arrive before the position is read, so that the two
    // readings compare a settled state.
    QTest::qWait(100);
    std::int64_t paused = 0, later = 0;
    player.GetTimePosition(paused);
    QTest::qWait(200);
    player.GetTimePosition(later);
    EXPECT_EQ(paused, later);

    // Drag the play handle to pixel 400 of 600: two thirds of 75 frames, frame 50 (00:00:02:00).
    const int from = slider.PixelOf(slider.GetPlayPos());
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(from, 10));
    ASSERT_EQ(slider.DraggedHandle(), CMyMediaSlider::kPlayHandle);
    QTest::mouseMove(&slider, QPoint(400, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, 10));
    // 400 * 75 / 600 = 50, already set when the drag ends; the graph reaches the frame later,
    // hence the wait below.
    EXPECT_EQ(slider.GetPlayPos(), 50u);
    const auto seekUntil = std::chrono::steady_clock::now() + 5s;
    std::uint32_t packed = 0;
    // 0x00000200 is second 2, frame 0. If the seek never gets there the loop ends after 5 s and
    // the text comparison fails.
    while (std::chrono::steady_clock::now() < seekUntil && packed != 0x00000200u) {
        QTest::qWait(20);
        player.GetTimePosition(packed);
    }
    showPosition();
    EXPECT_EQ(text.GetText(), QStringLiteral("00:00:02:00"));
    QTest::qWait(100);  // the held picture is repainted
    // The picture shown is frame 50: read its mark from the video window (4:3 in 480 x 360 fills it).
    const QImage shown = video.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The position alone could be right while an old picture is shown, so the mark is read from
    // the pixels of the window itself.
    EXPECT_EQ(showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(), static_cast<int>(shown.bytesPerLine()),
                                        0, 0, shown.width(), shown.height()),
              50);
    EXPECT_TRUE(player.MediaFileClose());
    EXPECT_TRUE(player.UnInit());
}

// The real graph pays its decoder's start at open (a seek two seconds in and back): the file is still
// at its first picture afterwards, and none of the pictures decoded meanwhile was drawn.
TEST(PreviewOnScreen, OpeningLeavesTheFileAtItsFirstPictureAndDrawsNothingOfTheWarmUp)
{
    airvane_test::TempDir temp;
    showpipe_test::ClipRecipe recipe;
    recipe.codec = showpipe_test::ClipCodec::Mpeg2;
    recipe.width = 320;
    recipe.height = 240;
    recipe.frames = 75;
    recipe.markBits = true;
    recipe.sound = false;
    const auto path = temp / "clip.mpg";
    showpipe_test::WriteClip(path, recipe);

    QWidget video;
    video.resize(320, 240);
    auto log = std::make_shared<FakePaintwell::Log>();
    CMediaFilePlay player(MakeDecoderGraph, std::make_unique<FakePaintwell>(log));
    ASSERT_TRUE(player.InitPlay(&video, nullptr, nullptr, kGraphWorkModePreview));
    // The second round opens the file over the one still open, without a close between, and must
    // start just as cleanly.
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(player.MediaFileOpen(QString::fromStdString(path.string())));
        // Starts at -1, so the 0 expected below must have been written by the player.
        std::int64_t hns = -1;
        ASSERT_TRUE(player.GetTimePosition(hns));
        EXPECT_EQ(hns, 0) << "open " << open;
        {
            std::lock_guard lock(log->mutex);
            EXPECT_EQ(log->videos, 0) << "open " << open;
        }
        // The caller's own seek is served as before. The position moves before the picture reaches the
        // drawing, on another thread: wait for both, or the picture of this seek is counted at the next open.
        ASSERT_TRUE(player.MediaSeek(PackedTimeCode{0x0000000Au}, PackedTimeCode{0xFF000000u}));
        // Takes the lock only for the look at the counter, so the drawing thread is not kept out
        // while this one waits.
        const auto drawn = [&] {
            std::lock_guard lock(log->mutex);
            return log->videos >= 1;
        };
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until && (hns != 4'000'000 || !drawn()))
        {
            QTest::qWait(10);
            player.GetTimePosition(hns);
        }
        EXPECT_EQ(hns, 4'000'000) << "frame 10";
        std::lock_guard lock(log->mutex);
        EXPECT_GE(log->videos, 1);
        // Reset under the lock, so the check for no draws in the next round counts only pictures
        // drawn during that open.
        log->videos = 0;
    }
    EXPECT_TRUE(player.MediaFileClose());
    EXPECT_TRUE(player.UnInit());
}

// The drawing paints the picture where its aspect puts it and the background colour only in the bars
// around it; the window paints nothing else (opaque), so a bar left unpainted would show.
TEST(PreviewDrawing, APictureFillsItsPlaceAndTheBarsTakeTheBackground)
{
    QWidget video;
    video.setAttribute(Qt::WA_OpaquePaintEvent);
    video.resize(320, 180);
    video.show();
    CPaintwell drawing;
    PaintwellOpenParam param;
    param.videoWindow = &video;
    // 64x48 is 4:3 already, so bars can come only from the wider window.
    param.width = 64;
    param.height = 48;
    param.aspectX = 4;
    param.aspectY = 3;
    param.videoBackColor = 0x0000FF;  // COLORREF red
    ASSERT_TRUE(drawing.Open(param));
    // White in 4:2:2 (Y0 Cb Y1 Cr).
    std::vector<std::uint8_t> white(64 * 48 * 2);
    // Steps by four bytes, one pair of pixels: two lumas of 235 and neutral colour between them.
    for (std::size_t i = 0; i < white.size(); i += 4) {
        white[i] = 235;
        white[i + 1] = 128;
        white[i + 2] = 235;
        white[i + 3] = 128;
    }
    // Drawing and painting are separate steps, so the event loop runs after each picture; one
    // painted frame out of the three is enough.
    for (int i = 0; i < 3; ++i) {
        drawing.DrawVideo(white.data(), static_cast<std::uint32_t>(white.size()));
        QTest::qWait(20);
    }
    ASSERT_GE(drawing.PaintedFrames(), 1u);
    const QImage shown = video.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // 4:3 in 320 x 180: 240 x 180 at x 40, bars of 40 on both sides.
    for (const QPoint bar : {QPoint(2, 90), QPoint(37, 5), QPoint(282, 170), QPoint(317, 90)})
        EXPECT_EQ(shown.pixelColor(bar), QColor(255, 0, 0)) << bar.x() << "," << bar.y();
    // Two pixels inside the edges at x 40 and 280, while the bar points at 37 and 282 lie just
    // outside. A picture placed a few pixels off would fail one group or the other.
    for (const QPoint inside : {QPoint(42, 2), QPoint(160, 90), QPoint(277, 177)}) {
        const QColor c = shown.pixelColor(inside);
        // Not exactly 255, because scaling and colour conversion may lose a little.
        EXPECT_GT(c.red(), 240) << inside.x() << "," << inside.y();
        EXPECT_GT(c.green(), 240) << inside.x() << "," << inside.y();
        EXPECT_GT(c.blue(), 240) << inside.x() << "," << inside.y();
    }
    drawing.Close();
}

}  // namespace

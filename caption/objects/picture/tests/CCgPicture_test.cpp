#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CaptionScheduling.h"

#include "SchedulingProbe.h"

#include <AirvaneTest/TempDir.h>
#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// A TGA file as the test lays it out: pixels given top row first as 0xAARRGGBB, written in the
// file's row order (bottom-up unless topDown) and depth, raw or as run-length packets of one pixel.
std::string Tga(int width, int height, const std::vector<std::uint32_t>& topRowFirst, int depth, bool topDown,
                bool rle)
{
    std::string out(18, '\0');
    out[2] = char(rle ? 10 : 2);
    out[12] = char(width & 0xFF), out[13] = char(width >> 8);
    out[14] = char(height & 0xFF), out[15] = char(height >> 8);
    out[16] = char(depth);
    out[17] = char(topDown ? 0x20 : 0);
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = topRowFirst[std::size_t(y * width + x)];
            if (rle)
                out += char(0x00);  // a literal packet of one pixel
            out += char(p & 0xFF), out += char((p >> 8) & 0xFF), out += char((p >> 16) & 0xFF);
            if (depth == 32)
                out += char(p >> 24);
        }
    }
    return out;
}

void WritePng(const fs::path& path, int width, int height, std::uint32_t argb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(argb);
    ASSERT_TRUE(image.save(Q(path), "PNG"));
}

std::vector<std::uint32_t> Pixels(const std::uint32_t* data, int count)
{
    return data ? std::vector<std::uint32_t>(data, data + count) : std::vector<std::uint32_t>{};
}

struct TgaCase {
    int depth;
    bool topDown;
    bool rle;
};

class TgaOrientation : public ::testing::TestWithParam<TgaCase> {};

// A picture of the object's own size reaches the pixel array exactly, top row first, whatever the
// file's row order, depth and packing.
TEST_P(TgaOrientation, IsExactAtOneToOne)
{
    const TgaCase c = GetParam();
    airvane_test::TempDir dir;
    std::vector<std::uint32_t> pixels{0x80112233, 0xFF445566, 0x40778899, 0xFFAABBCC, 0x01DDEEFF, 0xFF010203};
    if (c.depth == 24)
        for (auto& p : pixels)
            p |= 0xFF000000u;
    airvane_test::WriteFileBytes(dir / "p.tga", Tga(3, 2, pixels, c.depth, c.topDown, c.rle));
    CCgImage image;
    CgDrawContext dc;
    ASSERT_EQ(image.Init(&dc, 10, 20, Q(dir / "p.tga")), 1);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    ASSERT_EQ(image.LoadFile(Q(dir / "p.tga")), 1);
    ASSERT_EQ(image.CreateDibMap(), 1);
    EXPECT_EQ(Pixels(image.GetDibMapData(), 6), pixels);
}

INSTANTIATE_TEST_SUITE_P(CCgImage, TgaOrientation,
                         ::testing::Values(TgaCase{32, false, false}, TgaCase{32, true, false}, TgaCase{24, false, false},
                                           TgaCase{24, true, true}, TgaCase{32, false, true}));

TEST(CCgImage, BrokenAndOversizedPicturesStayBlank)
{
    airvane_test::TempDir dir;
    // 24-bit data cut short by two bytes: the last pixel is incomplete, so nothing is shown. The
    // header claims more pixels than the file holds, so the picture is refused from it.
    std::string cut = Tga(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}, 24, false, false);
    cut.resize(cut.size() - 2);
    airvane_test::WriteFileBytes(dir / "cut.tga", cut);
    CCgImage image;
    CgDrawContext dc;
    EXPECT_EQ(image.Init(&dc, 0, 0, Q(dir / "cut.tga")), 0);
    image.SetWidth(2);
    image.SetHeight(2);
    EXPECT_EQ(image.LoadFile(Q(dir / "cut.tga")), 0);
    ASSERT_EQ(image.CreateDibMap(), 1);
    EXPECT_EQ(Pixels(image.GetDibMapData(), 4), std::vector<std::uint32_t>(4, 0u));
    EXPECT_EQ(image.LoadFile(Q(dir / "cut.tga")), 0);  // not decoded again

    // A header claiming 65535 x 65535 (past 32 bits at four bytes a pixel) is refused before any
    // buffer is made for it.
    std::string huge = Tga(1, 1, {0xFFFFFFFF}, 32, false, false);
    huge[12] = huge[13] = huge[14] = huge[15] = char(0xFF);
    airvane_test::WriteFileBytes(dir / "huge.tga", huge);
    CCgImage big;
    EXPECT_EQ(big.Init(&dc, 0, 0, Q(dir / "huge.tga")), 0);
    EXPECT_EQ(big.LoadFile(Q(dir / "huge.tga")), 0);

    EXPECT_EQ(big.Init(&dc, 0, 0, Q(dir / "missing.png")), 0);
    EXPECT_EQ(big.LoadFile("card:video"), 0);
}

TEST(CCgImage, LargePictureIsLimitedToThePageAndScaled)
{
    airvane_test::TempDir dir;
    // 2000 x 1200 of one colour as run-length packets of 128 pixels.
    std::string tga = Tga(1, 1, {0xFF336699}, 32, true, false).substr(0, 18);
    tga[2] = 10;
    tga[12] = char(2000 & 0xFF), tga[13] = char(2000 >> 8), tga[14] = char(1200 & 0xFF), tga[15] = char(1200 >> 8);
    for (int i = 0; i < 2000 * 1200 / 128; ++i)
        tga += std::string{char(0xFF), char(0x99), char(0x66), char(0x33), char(0xFF)};
    airvane_test::WriteFileBytes(dir / "big.tga", tga);
    CCgImage image;
    CgDrawContext dc;
    ASSERT_EQ(image.Init(&dc, 0, 0, Q(dir / "big.tga")), 1);
    EXPECT_EQ(image.GetWidth(), 1920);
    EXPECT_EQ(image.GetHeight(), 1080);
    ASSERT_EQ(image.LoadFile(Q(dir / "big.tga")), 1);
    EXPECT_EQ(image.GetPicture().size(), QSize(1920, 1080));
    EXPECT_EQ(image.GetPicture().pixel(960, 540), 0xFF336699u);
}

// Items of live time 5, 0 and 3 seconds: the first shows five seconds, the second never, the
// third three seconds, then the list is done.
TEST(CCgImage, ItemsWithoutLiveTimeAreSkipped)
{
    airvane_test::TempDir dir;
    const char* names[] = {"a.png", "b.png", "c.png"};
    for (const char* name : names)
        WritePng(dir / name, 2, 2, 0xFF000000u);
    CCgImage image;
    CgDrawContext dc;
    platform::ManualSteadyClock tick(1000ms);
    platform::ManualWallClock wall(platform::LocalFileTime{(1'700'000'000 + platform::kFileTimeSecondsTo1970) * 10'000'000});
    image.SetClocks(tick, wall);
    ASSERT_EQ(image.Init(&dc, 0, 0, Q(dir / "a.png")), 1);
    image.m_TimeControl.Clear();
    const int live[] = {5, 0, 3};
    for (int i = 0; i < 3; ++i)
        image.m_TimeControl.AddItem({1, 0, live[i], 1, 0, Q(dir / names[i])});
    std::string shown;
    for (int second = 0; second < 12; ++second) {
        if (image.Doit())
            shown += char('a' + (image.GetImageFile().endsWith("a.png") ? 0 : image.GetImageFile().endsWith("b.png") ? 1 : 2));
        else
            shown += '-';
        tick.Advance(1000ms);
    }
    // An item's seconds count from the field after it was taken up, and one field between items
    // is empty while the next one is taken up.
    EXPECT_EQ(shown, "aaaaaa-ccc--");
}

// A timer the test fires by hand.
class ManualTimer final : public figmora::ICgAnimationTimer {
public:
    void Start(std::chrono::milliseconds, std::function<void()> onTick) override
    {
        m_tick = std::move(onTick);
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool IsActive() const override { return m_active; }
    void Fire()
    {
        if (m_active && m_tick)
            m_tick();
    }

private:
    std::function<void()> m_tick;
    bool m_active = false;
};

figmora::AnimationTimerFactory FactoryInto(ManualTimer*& slot)
{
    return [&slot] {
        auto timer = std::make_unique<ManualTimer>();
        slot = timer.get();
        return timer;
    };
}

// Stands for a page renderer: makes the next frame of whichever of its animations ticked.
class Renderer final : public AnimationTimerDelegate {
public:
    void OnAnimationTimer(unsigned int timerId) override
    {
        ticks.push_back(timerId);
        for (CCgAnimation* animation : animations)
            if (animation->GetTimerID() == timerId) {
                // As a tick 40 ms after the last: the frame asked for is decoded before the tick,
                // and the one this tick asks for before the test looks.
                animation->WaitForReadAhead();
                animation->MakeNextAnimationPic();
                animation->WaitForReadAhead();
            }
    }
    std::vector<CCgAnimation*> animations;
    std::vector<unsigned int> ticks;
};

// Frames run0001..run0003 of one colour each (blue, green, red) in a 2 x 2 picture.
const std::uint32_t kFrameColour[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};

void WriteFrames(const fs::path& dir, const std::string& stem)
{
    for (int i = 0; i < 3; ++i)
        WritePng(dir / (stem + "000" + std::to_string(i + 1) + ".png"), 2, 2, kFrameColour[i]);
}

std::uint32_t FirstPixel(CCgAnimation& animation)
{
    const std::uint32_t* pixels = animation.GetDibMapData();
    return pixels ? pixels[0] : 0;
}

TEST(CCgAnimation, FrameNamesWrapAndSinglePictures)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    airvane_test::WriteFileBytes(dir / "run.tga", Tga(1, 1, {0xFFFFFFFF}, 32, false, false));
    CCgAnimation animation;
    ASSERT_EQ(animation.SetFirstFileName(Q(dir / "run0001.png")), 1);
    EXPECT_EQ(animation.GetAnimaSize(), 4);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        QString name;
        ASSERT_EQ(animation.GetNextFileName(name), 1);
        names.push_back(fs::path(name.toStdString()).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"run0002.png", "run0003.png", "run0001.png", "run0002.png"}));
    EXPECT_EQ(animation.SetFirstFileName(Q(dir / "run.tga")), 0);

    // An item without a frame number plays as a single picture, tick after tick.
    WritePng(dir / "intro.png", 2, 2, 0xFF123456);
    CCgAnimation intro;
    ManualTimer* timer = nullptr;
    intro.SetTimerFactory(FactoryInto(timer));
    Renderer renderer;
    renderer.animations.push_back(&intro);
    CgDrawContext dc;
    ASSERT_EQ(intro.Init(&dc, 0, 0, Q(dir / "intro.png"), &renderer), 1);
    for (int i = 0; i < 3; ++i) {
        timer->Fire();
        EXPECT_EQ(FirstPixel(intro), 0xFF123456u) << i;
    }
}

TEST(CCgAnimation, EachTickPublishesTheFramePreparedAtTheTickBefore)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    CCgAnimation animation;
    ManualTimer* timer = nullptr;
    animation.SetTimerFactory(FactoryInto(timer));
    Renderer renderer;
    renderer.animations.push_back(&animation);
    CgDrawContext dc;
    ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(animation.GetDibMapData(), nullptr);  // nothing published before the first tick
    std::vector<std::uint32_t> shown;
    for (int i = 0; i < 5; ++i) {
        timer->Fire();
        shown.push_back(FirstPixel(animation));
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{kFrameColour[0], kFrameColour[1], kFrameColour[2], kFrameColour[0],
                                                 kFrameColour[1]}));

    animation.Uninit();  // stops the timer
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(animation.MakeNextAnimationPic(), 0);
}

TEST(CCgAnimation, TicksGoToTheRendererThatStartedThem)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "a");
    WriteFrames(dir.Path(), "b");
    CgDrawContext dc;
    CCgAnimation first, second;
    ManualTimer *firstTimer = nullptr, *secondTimer = nullptr;
    first.SetTimerFactory(FactoryInto(firstTimer));
    second.SetTimerFactory(FactoryInto(secondTimer));
    Renderer channel1, channel2;
    channel1.animations.push_back(&first);
    channel2.animations.push_back(&second);
    ASSERT_EQ(first.Init(&dc, 0, 0, Q(dir / "a0001.png"), &channel1), 1);
    ASSERT_EQ(second.Init(&dc, 0, 0, Q(dir / "b0001.png"), &channel2), 1);
    for (int i = 0; i < 2; ++i) {
        firstTimer->Fire();
        secondTimer->Fire();
    }
    // Starting the second channel's animation took nothing from the first.
    EXPECT_EQ(channel1.ticks, (std::vector<unsigned int>(2, first.GetTimerID())));
    EXPECT_EQ(channel2.ticks, (std::vector<unsigned int>(2, second.GetTimerID())));
    EXPECT_EQ(FirstPixel(first), kFrameColour[1]);
    EXPECT_EQ(FirstPixel(second), kFrameColour[1]);

    // A renderer deleted while its animation's timer is due gets no tick (the sanitizer would
    // report the call), and the orphaned timer stops.
    CCgAnimation orphan;
    ManualTimer* orphanTimer = nullptr;
    orphan.SetTimerFactory(FactoryInto(orphanTimer));
    auto doomed = std::make_unique<Renderer>();
    doomed->animations.push_back(&orphan);
    ASSERT_EQ(orphan.Init(&dc, 0, 0, Q(dir / "a0001.png"), doomed.get()), 1);
    doomed.reset();
    orphanTimer->Fire();
    EXPECT_FALSE(orphanTimer->IsActive());
}

// Without a test timer the ticks come from a QTimer on the event loop of the thread that started it.
TEST(CCgAnimation, TicksComeFromTheStartingThreadsEventLoop)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    CCgAnimation animation;
    Renderer renderer;
    renderer.animations.push_back(&animation);
    CgDrawContext dc;
    ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(renderer.ticks.size(), 2u);
    EXPECT_EQ(FirstPixel(animation) != 0, true);
    animation.Uninit();
    const std::size_t ticks = renderer.ticks.size();
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(renderer.ticks.size(), ticks);  // Uninit stopped the timer
}

// The generation thread takes frames while the next one is decoded: it must never wait for the
// decode.
TEST(CCgAnimation, FramesCanBeTakenWhileTheNextOneDecodes)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    CCgAnimation animation;
    ManualTimer* timer = nullptr;
    animation.SetTimerFactory(FactoryInto(timer));
    std::promise<void> decoding, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    animation.SetFrameDecoder([&](const QString&, int width, int height, QString&) {
        QImage frame(width, height, QImage::Format_ARGB32);
        frame.fill(0xFF000000u + std::uint32_t(calls.load()));
        if (++calls == 2) {  // the first tick's decode blocks
            decoding.set_value();
            released.wait();
        }
        return frame;
    });
    Renderer renderer;
    renderer.animations.push_back(&animation);
    CgDrawContext dc;
    ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
    std::thread ticker([&] { timer->Fire(); });
    decoding.get_future().wait();
    auto taken = std::async(std::launch::async, [&] { return FirstPixel(animation); });
    const bool returned = taken.wait_for(2s) == std::future_status::ready;
    release.set_value();
    ticker.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(taken.get(), 0xFF000000u);  // the frame Init prepared
}

TEST(CCgAnimation, ABrokenFrameIsDecodedAndLoggedOnce)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    airvane_test::WriteFileBytes(dir / "run0002.png", "not a png");
    CCgAnimation animation;
    ManualTimer* timer = nullptr;
    animation.SetTimerFactory(FactoryInto(timer));
    Renderer renderer;
    renderer.animations.push_back(&animation);
    CgDrawContext dc;
    ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
    std::vector<std::uint32_t> shown;
    for (int i = 0; i < 9; ++i) {
        timer->Fire();
        shown.push_back(FirstPixel(animation));
    }
    EXPECT_EQ(animation.GetFailedFrameCount(), 1);
    // The frame before stays on air in place of the broken one.
    EXPECT_EQ(shown[1], kFrameColour[0]);
    EXPECT_EQ(shown[2], kFrameColour[2]);
    // An animation whose first frame does not decode does not report a start.
    CCgAnimation broken;
    ManualTimer* brokenTimer = nullptr;
    broken.SetTimerFactory(FactoryInto(brokenTimer));
    airvane_test::WriteFileBytes(dir / "bad0001.png", "not a png");
    EXPECT_EQ(broken.Init(&dc, 0, 0, Q(dir / "bad0001.png"), &renderer), 0);
    EXPECT_EQ(brokenTimer, nullptr);  // no timer was started for it
}

// A decoder the test holds: each frame it is asked for waits until the test lets it go, and tells
// which frame was asked for and on which thread, at which scheduling.
class HeldDecoder {
public:
    QImage Decode(int width, int height)
    {
        std::unique_lock lock(m_mutex);
        const int call = ++m_calls;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &m_policy, &param);
        m_priority = param.sched_priority;
        m_thread = std::this_thread::get_id();
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released >= call; });
        QImage frame(width, height, QImage::Format_ARGB32);
        frame.fill(0xFF000000u + std::uint32_t(call));
        return frame;
    }
    // Lets every frame asked for so far (and the next n - asked) decode.
    void ReleaseUpTo(int call)
    {
        std::lock_guard lock(m_mutex);
        m_released = call;
        m_changed.notify_all();
    }
    // Waits (without a time limit the test judges) until `call` frames were asked for.
    bool WaitAsked(int call)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_calls >= call; });
    }
    int Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::thread::id Thread()
    {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }
    int Policy()
    {
        std::lock_guard lock(m_mutex);
        return m_policy;
    }
    int Priority()
    {
        std::lock_guard lock(m_mutex);
        return m_priority;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    int m_released = 0;
    int m_policy = -1;
    int m_priority = -1;
    std::thread::id m_thread;
};

// The tick only swaps frames: the next frame is decoded by the animation's own worker, at the
// real-time priority below the moving text's threads where the process may, while the ticking
// thread (the render service's command thread) goes on. A tick whose frame is still decoding
// keeps the frame on air and never waits; the late frame airs at the next tick, none is skipped,
// and nothing is decoded further ahead than kReadAhead frames after the one published.
TEST(CCgAnimation, TheNextFrameIsDecodedOnTheAnimationsWorkerAndALateOneIsHeldNotAwaited)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    HeldDecoder decoder;
    decoder.ReleaseUpTo(1);  // Init's frame, on the calling thread
    CCgAnimation animation;
    ManualTimer* timer = nullptr;
    animation.SetTimerFactory(FactoryInto(timer));
    animation.SetFrameDecoder([&](const QString&, int width, int height, QString&) { return decoder.Decode(width, height); });
    // Ticks straight into the animation, without the test renderer's waits.
    struct Direct final : AnimationTimerDelegate {
        CCgAnimation* animation = nullptr;
        void OnAnimationTimer(unsigned int) override { animation->MakeNextAnimationPic(); }
    } renderer;
    renderer.animation = &animation;
    CgDrawContext dc;
    ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
    ASSERT_EQ(decoder.Thread(), std::this_thread::get_id());

    // Each tick on a thread of its own: a tick that waits for the held decoder does not return
    // (the decoder is then let go, so that the test ends and fails).
    std::vector<std::thread::id> tickThreads;
    const auto tick = [&] {
        auto done = std::async(std::launch::async, [&] {
            timer->Fire();
            return std::this_thread::get_id();
        });
        if (done.wait_for(60s) == std::future_status::ready) {
            tickThreads.push_back(done.get());
            return true;
        }
        decoder.ReleaseUpTo(1000);
        done.wait();
        return false;
    };
    ASSERT_TRUE(tick());  // publishes Init's frame, asks for frame 2
    EXPECT_EQ(FirstPixel(animation), 0xFF000001u);
    ASSERT_TRUE(decoder.WaitAsked(2));
    EXPECT_NE(decoder.Thread(), tickThreads.back());
    EXPECT_NE(decoder.Thread(), std::this_thread::get_id());
    if (figmora_test::MayUseRealTime()) {
        EXPECT_EQ(decoder.Policy(), SCHED_FIFO);
        EXPECT_EQ(decoder.Priority(), figmora::kAnimationDecodePriority);
        EXPECT_LT(figmora::kAnimationDecodePriority, figmora::kMovingTextSegmentPriority);
    }

    // Frame 2 is still decoding at the next two ticks: the frame on air stays.
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());
    EXPECT_EQ(FirstPixel(animation), 0xFF000001u);
    EXPECT_EQ(animation.GetHeldTickCount(), 2);
    // Let go, the worker decodes the frames after the one on air, two and no more.
    decoder.ReleaseUpTo(3);
    ASSERT_TRUE(animation.WaitForReadAhead());
    EXPECT_EQ(decoder.Calls(), 1 + CCgAnimation::kReadAhead);

    // The late frame airs at the next tick, none is skipped, and each tick asks for one more.
    ASSERT_TRUE(tick());
    EXPECT_EQ(FirstPixel(animation), 0xFF000002u);
    ASSERT_TRUE(decoder.WaitAsked(4));
    decoder.ReleaseUpTo(4);
    ASSERT_TRUE(animation.WaitForReadAhead());
    ASSERT_TRUE(tick());
    EXPECT_EQ(FirstPixel(animation), 0xFF000003u);
    EXPECT_EQ(animation.GetHeldTickCount(), 2);

    // Uninit does not wait for a decode in hand (an update calls it under the page lock): what
    // the worker decodes meanwhile is dropped, and the destructor ends the worker.
    ASSERT_TRUE(decoder.WaitAsked(5));
    animation.Uninit();
    decoder.ReleaseUpTo(5);
    ASSERT_TRUE(animation.WaitForReadAhead());
    EXPECT_EQ(decoder.Calls(), 5);
    EXPECT_EQ(animation.MakeNextAnimationPic(), 0);
}

// The generation thread reads the decoded frame itself (no copy of 8 MB per frame), and a frame it
// was handed is never decoded into while it may still read it: only once it has taken a newer one.
TEST(CCgAnimation, TheFrameHandedOutIsTheDecodedOneAndStaysUntilANewerOneIsTaken)
{
    airvane_test::TempDir dir;
    WriteFrames(dir.Path(), "run");
    CgDrawContext dc;
    Renderer renderer;

    // Through the decoder seam: the pixels handed out are those of a frame the decoder made.
    {
        CCgAnimation animation;
        ManualTimer* timer = nullptr;
        animation.SetTimerFactory(FactoryInto(timer));
        std::mutex mutex;
        std::vector<const uchar*> made;
        animation.SetFrameDecoder([&](const QString&, int width, int height, QString&) {
            QImage frame(width, height, QImage::Format_ARGB32);
            frame.fill(0xFF102030u);
            std::lock_guard lock(mutex);
            made.push_back(frame.constBits());
            return frame;
        });
        renderer.animations = {&animation};
        ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
        for (int tick = 0; tick < 3; ++tick) {
            timer->Fire();
            const auto* pixels = reinterpret_cast<const uchar*>(animation.GetDibMapData());
            std::lock_guard lock(mutex);
            EXPECT_NE(std::find(made.begin(), made.end(), pixels), made.end()) << "tick " << tick;
        }
        animation.Uninit();
    }

    // Through the real decoder, which decodes into frames taken off air: the frame handed out
    // keeps its pixels over ticks that publish and decode others, until a newer one is taken.
    CCgAnimation animation;
    ManualTimer* timer = nullptr;
    animation.SetTimerFactory(FactoryInto(timer));
    renderer.animations = {&animation};
    ASSERT_EQ(animation.Init(&dc, 0, 0, Q(dir / "run0001.png"), &renderer), 1);
    timer->Fire();
    const std::uint32_t* held = animation.GetDibMapData();
    ASSERT_NE(held, nullptr);
    const std::vector<std::uint32_t> first(held, held + 4);
    EXPECT_EQ(first, std::vector<std::uint32_t>(4, kFrameColour[0]));
    for (int tick = 1; tick <= 7; ++tick)
        timer->Fire();
    EXPECT_EQ(std::vector<std::uint32_t>(held, held + 4), first);
    // Frames 2, 3, 1, 2, 3, 1, 2 were published meanwhile: the last one is taken now.
    const std::uint32_t* now = animation.GetDibMapData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now[0], kFrameColour[1]);
    for (int tick = 0; tick < 6; ++tick) {
        timer->Fire();
        const std::uint32_t* pixels = animation.GetDibMapData();
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(pixels, pixels + 4), std::vector<std::uint32_t>(4, kFrameColour[(2 + tick) % 3]))
            << "tick " << tick;
    }
    animation.Uninit();
}

}  // namespace

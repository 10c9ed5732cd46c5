// The generation side of the page renderer: the blend rule, clipping and field parity, the
// rendered-page block with its sequence numbers, the observer, and the paced thread on a clock the
// test steps.
#include "Eventually.h"
#include "Typeplan/FakeTextLayer.h"
#include "Figmora/CCGPageSever.h"
#include "Figmora/NewPageEvent.h"
#include "Figmora/wr_share_memory.h"
#include "SchedulingProbe.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

using figmora_test::Eventually;
using figmora_test::kGiveUp;

struct Measurer : typeplan::FakeTextLayer {};

std::string BlockName()
{
    static std::atomic<int> counter{0};
    return "RenderOutTest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Exposes the protected steps of one frame.
class TestPage : public CCGPageSever {
public:
    using CCGPageSever::DisableGenerate;
    using CCGPageSever::EnableGenerate;
    using CCGPageSever::EndThreads;
    using CCGPageSever::Overlay;
    using CCGPageSever::StartThreads;
    int OverlayAtField(const figmora::CRect& rect, const std::uint32_t* pixels, int mode, int field)
    {
        m_nVideoField = field;
        return Overlay(rect, pixels, mode);
    }
    std::uint32_t* Frame() { return GetDibMapData(); }
    std::vector<std::int64_t> Handed()
    {
        std::lock_guard lock(m_handedMutex);
        return m_handed;
    }
    // With the full redraw, the frame cannot be had (as when its pixels cannot be allocated).
    std::atomic<bool> failCompose{false};

protected:
    int GetVideoField() override { return failCompose ? 0 : CCGPageSever::GetVideoField(); }
    void HandField(CCgObject& object, std::int64_t field) override
    {
        {
            std::lock_guard lock(m_handedMutex);
            m_handed.push_back(field);
        }
        CCGPageSever::HandField(object, field);
    }

private:
    std::mutex m_handedMutex;
    std::vector<std::int64_t> m_handed;  // every field number handed to an object
};

// An object whose pixels are ready: value 0xFF000000 | row << 8 | column.
std::unique_ptr<CCgObject> PixelObject(int x, int y, int width, int height, std::uint32_t alpha = 0xFF)
{
    auto object = std::make_unique<CCgObject>();
    object->SetPosition({x, y});
    object->SetWidth(width);
    object->SetHeight(height);
    object->m_bNeedContent = 0;
    EXPECT_EQ(object->AllocateDibMapData(), 1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            object->m_pDibMap[std::size_t(r * width + c)] = (alpha << 24) | std::uint32_t(r << 8) | std::uint32_t(c);
    object->m_bDibMapReady = 1;
    return object;
}

// ---- the blend rule ----

struct BlendCase {
    const char* name;
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t expected;
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blend, FollowsTheIntegerSteps)
{
    EXPECT_EQ(BlendCaptionPixel(GetParam().destination, GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Blend,
    ::testing::Values(BlendCase{"TransparentKeepsItselfUnderAllZero", 0x00112233u, 0x00000000u, 0x00112233u},
                      BlendCase{"TransparentTakesTheSource", 0x00112233u, 0x10445566u, 0x10445566u},
                      BlendCase{"OpaqueSourceReplaces", 0x80112233u, 0xFF445566u, 0xFF445566u},
                      BlendCase{"NearOpaqueSourceReplaces", 0x80112233u, 0xFD445566u, 0xFD445566u},
                      BlendCase{"HalfOverOpaqueMixesKeepsAlpha", 0xFF000000u, 0x80FFFFFFu, 0xFF7F7F7Fu},
                      // 255 over 255 at partial alpha: (255 * 155 + 255 * 100) >> 8 is 254.
                      BlendCase{"WhiteOverWhiteLosesOne", 0xFFFFFFFFu, 0x64FFFFFFu, 0xFFFEFEFEu},
                      BlendCase{"HalfOverHalfGives191", 0x80000000u, 0x80FF0000u, 0xBFAA0000u},
                      BlendCase{"AlphaLimitedTo256", 0xFC000000u, 0xFC0000FFu, 0xFF0000FBu},
                      BlendCase{"ClearSourceOverFaintKeepsColour", 0x01102030u, 0x00FFFFFFu, 0x00102030u}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- clipping and field parity ----

struct OverlayCase {
    const char* name;
    figmora::CRect rect;
    int field;
    int mode;
    int result;
    std::vector<int> rows;  // frame rows composed
};

class OverlayRows : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayRows, ComposesTheClippedRowsOfTheField)
{
    const OverlayCase& c = GetParam();
    constexpr int kWidth = 32;
    constexpr int kHeight = 8;
    TestPage page;
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), kWidth, kHeight, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
    page.SetMaxPageSize(kWidth, kHeight);
    ASSERT_EQ(page.Doit(), 1);
    auto source = PixelObject(c.rect.left, c.rect.top, c.rect.Width(), c.rect.Height());
    EXPECT_EQ(page.OverlayAtField(c.rect, source->GetDibMapData(), c.mode, c.field), c.result);
    const std::uint32_t* frame = page.Frame();
    for (int y = 0; y < kHeight; ++y) {
        const bool composed = std::find(c.rows.begin(), c.rows.end(), y) != c.rows.end();
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t pixel = frame[y * kWidth + x];
            const bool inside = x >= c.rect.left && x < c.rect.right;
            if (composed && inside) {
                const std::uint32_t expected =
                    0xFF000000u | std::uint32_t((y - c.rect.top) << 8) | std::uint32_t(x - c.rect.left);
                ASSERT_EQ(pixel, expected) << "row " << y << " column " << x;
            } else {
                ASSERT_EQ(pixel, 0u) << "row " << y << " column " << x;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayRows,
    ::testing::Values(OverlayCase{"OddTopField0", {4, 3, 12, 8}, 0, 2, 1, {4, 6}},
                      OverlayCase{"OddTopField1", {4, 3, 12, 8}, 1, 2, 1, {3, 5, 7}},
                      OverlayCase{"EvenTopField0", {4, 2, 12, 5}, 0, 2, 1, {2, 4}},
                      OverlayCase{"LeftOfTheFrame", {-10, 0, 20, 2}, 0, 2, 1, {0}},
                      OverlayCase{"AboveTheFrame", {0, -3, 5, 2}, 1, 2, 1, {1}},
                      OverlayCase{"BelowTheFrame", {0, 6, 5, 11}, 0, 2, 1, {6}},
                      OverlayCase{"RightOfTheFrame", {28, 0, 40, 2}, 1, 1, 1, {0, 1}},
                      OverlayCase{"PreviewTakesEveryRow", {1, 1, 3, 4}, 0, 1, 1, {1, 2, 3}},
                      OverlayCase{"WhollyOutside", {40, 0, 50, 2}, 0, 2, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The caption plug-in's side of the rendered-page block, and the render service's observer, which
// takes the page lock to show that none is held when it is called.
class Consumer final : public NewPageEvent {
public:
    explicit Consumer(CCGPageSever& page) : m_page(page) {}
    void OnNewPage(unsigned channel) override
    {
        std::unique_lock pageLock(m_page.GetPageLock(), std::try_to_lock);
        std::lock_guard lock(m_mutex);
        lockFree = lockFree && pageLock.owns_lock();
        channels.push_back(channel);
        if (readInObserver)
            TakeLocked();
        m_cv.notify_all();
    }
    // Takes the filled block: its sequence number and pixels.
    bool Take()
    {
        std::lock_guard lock(m_mutex);
        return TakeLocked();
    }
    bool WaitFor(std::size_t calls, std::chrono::milliseconds timeout = kGiveUp)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return channels.size() >= calls; });
    }
    std::vector<int> Seqs()
    {
        std::lock_guard lock(m_mutex);
        return seqs;
    }

    wr_share_memory block;
    bool readInObserver = false;
    bool lockFree = true;
    std::vector<unsigned> channels;
    std::vector<int> seqs;
    std::vector<std::uint32_t> lastFrame;
    std::array<std::uint8_t, 12> lastReserved{};

private:
    bool TakeLocked()
    {
        void* view = block.BeginRead();
        if (!view)
            return false;
        const auto* bytes = static_cast<const std::uint8_t*>(view);
        std::int32_t seq = 0;
        std::memcpy(&seq, bytes, 4);
        seqs.push_back(seq);
        std::copy_n(bytes + 4, 12, lastReserved.begin());
        lastFrame.assign(reinterpret_cast<const std::uint32_t*>(bytes + 16),
                         reinterpret_cast<const std::uint32_t*>(bytes + 16) + m_page.GetFrameBytes() / 4);
        block.EndRead(view);
        return true;
    }
    CCGPageSever& m_page;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class FrameBlockFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 4;
    void SetUp() override
    {
        ASSERT_EQ(m_page.Init(std::make_shared<Measurer>(), kWidth, kHeight, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
        m_page.SetMaxPageSize(kWidth, kHeight);
        const std::string name = BlockName();
        m_page.SetSharebufferName(QString::fromStdString(name));
        ASSERT_EQ(m_page.CreateSharebuffer(), 1);
        ASSERT_TRUE(m_consumer.block.Open(name, 1, CCGPageSever::kFrameBlockBytes));
        m_page.SetNewPageObsver(&m_consumer, 3);
        m_page.SetFrameWriteRetries(2, 1ms);
    }
    void TearDown() override { m_page.EndThreads(); }

    // Through the logo list as the service builds it: a filled rectangle of 4 x 2 at (2, 1).
    unsigned AddRectangleLogo()
    {
        FontAtrribute attr;
        attr.SetDefault();
        attr.edgeColor = 4;
        attr.edgeAlpha = 2;
        attr.bkColor = 0xFF0000FFu;
        return m_page.UpdateCGLogo(1, 10, 1, 1, {2, 1}, 0, QString(), attr, nullptr);
    }

    TestPage m_page;
    Consumer m_consumer{m_page};
};

TEST_F(FrameBlockFixture, FramesCarryRisingSequenceNumbersWithAGapForADroppedOne)
{
    m_page.EnableGenerate();
    EXPECT_EQ(m_page.GeneratePage(), 1);
    ASSERT_TRUE(m_consumer.Take());
    EXPECT_EQ(m_consumer.lastFrame, std::vector<std::uint32_t>(kWidth * kHeight, 0u)) << "empty lists: a clear frame";
    EXPECT_EQ(m_consumer.lastReserved, (std::array<std::uint8_t, 12>{})) << "bytes 4 to 15 are not written";

    EXPECT_EQ(m_page.GeneratePage(), 1);  // 2: written, not taken
    EXPECT_EQ(m_page.GeneratePage(), 1);  // 3: no free block within the retries
    EXPECT_EQ(m_consumer.channels.size(), 2u) << "the observer hears only of written frames";
    EXPECT_EQ(m_page.GetDroppedFrames(), 1);
    ASSERT_TRUE(m_consumer.Take());
    EXPECT_EQ(m_page.GeneratePage(), 1);  // 4
    ASSERT_TRUE(m_consumer.Take());
    EXPECT_EQ(m_consumer.Seqs(), (std::vector<int>{1, 2, 4}));

    m_page.StopCgScreen();
    EXPECT_EQ(m_page.GeneratePage(), 1);
    ASSERT_TRUE(m_consumer.Take());
    EXPECT_EQ(m_consumer.Seqs().back(), 1) << "numbering starts again after StopCgScreen";
    EXPECT_TRUE(m_consumer.lockFree) << "the observer was called with the page lock held";
    EXPECT_EQ(m_consumer.channels.front(), 3u);
}

TEST_F(FrameBlockFixture, BothFieldsOfAnObjectReachTheBlock)
{
    m_page.EnableGenerate();
    ASSERT_EQ(AddRectangleLogo(), 0u);
    m_page.EndThreads();  // the test makes the frames itself
    m_page.EnableGenerate();
    EXPECT_EQ(m_page.GeneratePage(), 1);
    ASSERT_TRUE(m_consumer.Take());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            EXPECT_EQ(m_consumer.lastFrame[std::size_t(y * kWidth + x)] != 0, inside) << x << "," << y;
        }
}

TEST_F(FrameBlockFixture, AFrameThatCannotBeComposedGoesOutBlankAndTheNextOneWhole)
{
    m_page.EnableGenerate();
    ASSERT_EQ(AddRectangleLogo(), 0u);  // starts the thread: on a loaded machine it may get a frame out
    m_page.EndThreads();
    m_consumer.Take();  // such a frame leaves the block, so the test's own frames follow each other
    const std::size_t taken = m_consumer.Seqs().size();
    const std::size_t woken = m_consumer.channels.size();
    m_page.EnableGenerate();
    const auto logoPixels = [this] {
        int count = 0;
        for (const std::uint32_t pixel : m_consumer.lastFrame)
            count += pixel != 0 ? 1 : 0;
        return count;
    };

    EXPECT_EQ(m_page.GeneratePage(), 1);
    ASSERT_TRUE(m_consumer.Take());
    EXPECT_EQ(logoPixels(), 8);

    m_page.SetChangedRegionComposition(false);
    m_page.failCompose = true;
    EXPECT_EQ(m_page.GeneratePage(), 0);
    ASSERT_TRUE(m_consumer.Take()) << "the blank frame reaches the block";
    EXPECT_EQ(m_consumer.lastFrame, std::vector<std::uint32_t>(kWidth * kHeight, 0u)) << "the whole page is clear";
    const std::vector<int> seqs = m_consumer.Seqs();
    ASSERT_EQ(seqs.size(), taken + 2);
    EXPECT_EQ(seqs[taken + 1], seqs[taken] + 1) << "the blank frame has the next number";
    EXPECT_EQ(m_consumer.channels.size(), woken + 1) << "a blank frame wakes no client";

    // Back to the changed-region composition, where nothing changed since the first frame: the
    // block lost the logo to the blank frame, so it must be written whole again.
    m_page.failCompose = false;
    m_page.SetChangedRegionComposition(true);
    EXPECT_EQ(m_page.GeneratePage(), 1);
    ASSERT_TRUE(m_consumer.Take());
    EXPECT_EQ(logoPixels(), 8);
    EXPECT_EQ(m_consumer.Seqs().back(), seqs[taken] + 2);
}

// A filled-rectangle logo shows the object's checkerboard over its fill: translucent grey in every
// other 20-pixel cell, from the top-left one, the fill between them.
TEST(FillRectLogo, ShowsItsCheckerboardOverTheFill)
{
    TestPage page;
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 720, 576, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
    page.SetMaxPageSize(720, 576);
    FontAtrribute attr;
    attr.SetDefault();
    attr.edgeColor = 50;  // the width, for this type
    attr.edgeAlpha = 30;  // the height
    attr.bkColor = 0xFF0000FFu;  // opaque red, 0xAABBGGRR
    ASSERT_EQ(page.UpdateCGLogo(1, 10, 1, 1, {0, 0}, 0, QString(), attr, nullptr), 0u);
    page.EndThreads();
    ASSERT_EQ(page.LogoList().size(), 1u);
    CCgObject& logo = *page.LogoList()[0];
    ASSERT_EQ(logo.Doit(), 1);
    const std::uint32_t* pixels = logo.GetDibMapData();
    constexpr std::uint32_t kRed = 0xFFFF0000u;  // straight BGRA in a little-endian word
    EXPECT_EQ(pixels[5 * 50 + 25], kRed) << "the fill between the cells of the first row";
    EXPECT_NE(pixels[5 * 50 + 5], kRed) << "the first cell";
    EXPECT_NE(pixels[25 * 50 + 25], kRed) << "the second row starts one cell in";
    EXPECT_EQ(pixels[25 * 50 + 5], kRed);
}

// A clock that moves only when the test advances it.
class StepClock final : public ICgFrameClock {
public:
    std::chrono::nanoseconds Now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    bool WaitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) override
    {
        std::unique_lock lock(m_mutex);
        ++m_waiters;
        m_cv.notify_all();
        const bool reached = m_cv.wait(lock, stop, [&] { return m_now >= deadline; });
        --m_waiters;
        m_cv.notify_all();
        return reached;
    }
    void Advance(std::chrono::nanoseconds by)
    {
        {
            std::lock_guard lock(m_mutex);
            m_now += by;
        }
        m_cv.notify_all();
    }
    // Waits until the thread waits for its next deadline.
    bool WaitForWaiter(std::chrono::milliseconds timeout = kGiveUp)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_waiters > 0; });
    }
    // Waits until the thread has left its wait for a deadline.
    bool WaitForNoWaiter(std::chrono::milliseconds timeout = kGiveUp)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_waiters == 0; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_cv;
    std::chrono::nanoseconds m_now{0};
    int m_waiters = 0;
};

TEST_F(FrameBlockFixture, ThreadPacesFromTheFrameIndexAndCountsSkippedFrames)
{
    auto clock = std::make_shared<StepClock>();
    m_page.SetFrameClock(clock);
    m_page.SetFrameRate(25, 1);
    m_consumer.readInObserver = true;
    m_page.EnableGenerate();
    m_page.StartThreads();
    ASSERT_TRUE(m_consumer.WaitFor(1));  // frame 0 goes out at once
    ASSERT_TRUE(clock->WaitForWaiter());
    EXPECT_EQ(m_consumer.channels.size(), 1u) << "no second frame before its deadline";
    clock->Advance(40ms);
    ASSERT_TRUE(m_consumer.WaitFor(2));
    ASSERT_TRUE(clock->WaitForWaiter());
    clock->Advance(39ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_consumer.channels.size(), 2u) << "1 ms before the deadline";
    EXPECT_EQ(m_page.GetLateFrames(), 0);

    // Five periods pass at once: the frame due at 80 ms comes out, the next three are skipped and
    // counted, and the thread waits for the first deadline still ahead (240 ms).
    clock->Advance(201ms - 79ms);
    ASSERT_TRUE(m_consumer.WaitFor(3));
    ASSERT_TRUE(clock->WaitForWaiter());
    EXPECT_EQ(m_page.GetLateFrames(), 3);
    clock->Advance(38ms);  // 239 ms
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_consumer.channels.size(), 3u);
    clock->Advance(1ms);
    ASSERT_TRUE(m_consumer.WaitFor(4));
    EXPECT_EQ(m_consumer.Seqs(), (std::vector<int>{1, 2, 3, 4}));
}

using figmora_test::EffectivePriority;

TEST_F(FrameBlockFixture, AHolderOfThePageLockRunsAtTheWaitingGenerationThreadsPriority)
{
    // The generation thread asks for real-time scheduling; where this process may not have it
    // there is no priority to lend.
    if (!figmora_test::MayUseRealTime())
        GTEST_SKIP() << "this process may not use real-time scheduling";
    const pid_t self = static_cast<pid_t>(::gettid());
    ASSERT_GE(EffectivePriority(self), 0) << "the test thread starts at normal priority";
    std::unique_lock held(m_page.GetPageLock());  // as the command thread holds it across a swap
    m_page.EnableGenerate();
    m_page.StartThreads();  // its first frame waits for the lock
    int priority = 0;
    for (int i = 0; i < 10'000 && (priority = EffectivePriority(self)) >= 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_LT(priority, 0) << "the holder kept its normal priority while the real-time thread waited";
    held.unlock();
    ASSERT_TRUE(m_consumer.WaitFor(1)) << "the frame goes out once the lock is let go";
    EXPECT_GE(EffectivePriority(self), 0) << "the lent priority ends with the lock";
}

// Moving text is handed the field numbers of the frame index: two a frame, rising over skipped
// frames by the fields they would have had, and going on after a pause.
TEST_F(FrameBlockFixture, ObjectsAreHandedTheFieldsOfTheDeadlinesAcrossSkipsAndPauses)
{
    auto clock = std::make_shared<StepClock>();
    m_page.SetFrameClock(clock);
    m_page.SetFrameRate(25, 1);
    m_consumer.readInObserver = true;
    ASSERT_EQ(AddRectangleLogo(), 0u);  // starts the thread
    ASSERT_TRUE(m_consumer.WaitFor(1));
    ASSERT_TRUE(clock->WaitForWaiter());
    clock->Advance(40ms);
    ASSERT_TRUE(m_consumer.WaitFor(2));
    ASSERT_TRUE(clock->WaitForWaiter());
    clock->Advance(161ms);  // 201 ms: frame 2 comes out late, frames 3 to 5 are skipped
    ASSERT_TRUE(m_consumer.WaitFor(3));
    ASSERT_TRUE(clock->WaitForWaiter());
    clock->Advance(39ms);  // 240 ms: frame 6
    ASSERT_TRUE(m_consumer.WaitFor(4));
    ASSERT_TRUE(clock->WaitForWaiter());
    EXPECT_EQ(m_page.Handed(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 12, 13}));

    m_page.DisableGenerate();
    clock->Advance(40ms);  // the thread now waits on the run event
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_consumer.channels.size(), 4u);
    m_page.EnableGenerate();  // resumes with the next frame number, not from 0
    ASSERT_TRUE(m_consumer.WaitFor(5));
    ASSERT_TRUE(clock->WaitForWaiter());
    clock->Advance(40ms);
    ASSERT_TRUE(m_consumer.WaitFor(6));
    m_page.EndThreads();
    const std::vector<std::int64_t> handed = m_page.Handed();
    ASSERT_EQ(handed.size(), 12u);
    EXPECT_EQ(std::vector<std::int64_t>(handed.begin() + 8, handed.end()), (std::vector<std::int64_t>{14, 15, 16, 17}));
    EXPECT_EQ(m_page.GetFrameIndex(), 9);
}

TEST(GeneratePageFields, CountTwoAFrameInServiceAndOneInPreview)
{
    for (const PAGERUNMODE mode : {PAGERUNMODE_SHAREMEMORY, PAGERUNMODE_PREVIEW}) {
        TestPage page;
        ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 16, 4, mode, {0, 0}, nullptr, 1.0f), 1);
        page.SetMaxPageSize(16, 4);
        FontAtrribute attr;
        attr.SetDefault();
        attr.edgeColor = 4;
        attr.edgeAlpha = 2;
        ASSERT_EQ(page.UpdateCGLogo(1, 10, 1, 1, {0, 0}, 0, QString(), attr, nullptr), 0u);
        page.EndThreads();
        const std::vector<std::int64_t> before = page.Handed();
        const std::int64_t first = page.GetFrameIndex();
        for (int i = 0; i < 3; ++i)
            page.GeneratePage();
        std::vector<std::int64_t> handed = page.Handed();
        handed.erase(handed.begin(), handed.begin() + std::ptrdiff_t(before.size()));
        std::vector<std::int64_t> expected;
        for (std::int64_t frame = first; frame < first + 3; ++frame) {
            if (mode == PAGERUNMODE_PREVIEW) {
                expected.push_back(frame);
            } else {
                expected.push_back(2 * frame);
                expected.push_back(2 * frame + 1);
            }
        }
        EXPECT_EQ(handed, expected) << "run mode " << mode;
    }
}

struct StopCase {
    const char* name;
    bool disable;        // waiting on the run event
    bool consumerReads;  // else waiting for a free block
};

class EndThreadsPrompt : public FrameBlockFixture, public ::testing::WithParamInterface<StopCase> {};

// EndThreads runs on the command thread: it must end the generation thread's wait, whatever that
// waits on, rather than sit it out. Each wait here would last hours (a block nobody frees within a
// million retries, a run event nobody sets, a clock nobody steps), so a stop that sat out any of
// them would not be back within the give-up; the test then ends the wait itself and fails.
TEST_P(EndThreadsPrompt, ReturnsWhileTheThreadWaits)
{
    const StopCase& c = GetParam();
    auto clock = std::make_shared<StepClock>();
    m_page.SetFrameClock(clock);
    m_page.SetFrameWriteRetries(1'000'000, 10ms);
    m_consumer.readInObserver = c.consumerReads;
    m_page.EnableGenerate();
    m_page.StartThreads();
    ASSERT_TRUE(m_consumer.WaitFor(1));
    ASSERT_TRUE(clock->WaitForWaiter());  // for the second frame's deadline
    if (c.disable)
        m_page.DisableGenerate();
    clock->Advance(40ms);  // the second frame: composed, then it waits where the case says
    if (!c.disable && c.consumerReads) {
        ASSERT_TRUE(m_consumer.WaitFor(2));
        ASSERT_TRUE(clock->WaitForWaiter()) << "the thread waits for the third frame's deadline";
    } else if (!c.disable) {
        // Composed: the frame index moved on, and the thread now only writes, into a full block.
        ASSERT_TRUE(Eventually([&] { return m_page.GetFrameIndex() == 2; }));
    } else {
        // The thread leaves the deadline wait for the run event; nothing shows it has got there, so
        // it is given a moment. A thread not yet there sees the stop first and the case judges
        // nothing that run; it never fails for it.
        ASSERT_TRUE(clock->WaitForNoWaiter());
        std::this_thread::sleep_for(50ms);
    }
    std::future<void> ended = std::async(std::launch::async, [&] { m_page.EndThreads(); });
    const bool returned = ended.wait_for(kGiveUp) == std::future_status::ready;
    // Otherwise every wait is ended from outside, as often as the thread comes to one, so that
    // the failing test ends too.
    while (ended.wait_for(10ms) != std::future_status::ready) {
        m_consumer.Take();
        clock->Advance(std::chrono::hours(1));
        m_page.EnableGenerate();
    }
    ended.get();
    EXPECT_TRUE(returned) << "EndThreads sat out the thread's wait";
}

INSTANTIATE_TEST_SUITE_P(Waits, EndThreadsPrompt,
                         ::testing::Values(StopCase{"OnTheRunEvent", true, true},
                                           StopCase{"OnAFullBlock", false, false},
                                           StopCase{"OnTheNextDeadline", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(GetPageViewDivisor, FollowsTheScreenAndThePage)
{
    struct Case {
        int screen;
        int width;
        int height;
        int divisor;
    };
    const Case cases[] = {{1920, 1920, 1080, 3}, {1920, 720, 576, 1}, {2560, 1920, 1080, 3}, {1919, 1920, 1080, 3},
                          {1600, 720, 576, 2},   {1599, 1920, 1080, 4}, {1280, 720, 480, 2},  {1920, 1920, 1079, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetPageViewDivisor(c.width, c.height, c.screen), c.divisor)
            << c.screen << ": " << c.width << " x " << c.height;
}

struct RecordingSink final : ICgPreviewSink {
    void Present(const std::uint32_t* frame, int frameWidth, int frameHeight, int px, int py, int w, int h) override
    {
        pixels.assign(frame, frame + frameWidth * frameHeight);
        x = px;
        y = py;
        width = w;
        height = h;
    }
    void SetPageFrame(int fx, int fy, int w, int h) override { frames.push_back({fx, fy, fx + w, fy + h}); }
    std::vector<std::uint32_t> pixels;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<figmora::CRect> frames;
};

TEST(DealPixData, HandsFramesToTheSinkReducedByTheDivisor)
{
    EXPECT_EQ(CCGPageSever::DealPixData(nullptr, 0, 0, 1, 1, nullptr), 0);
    CCGPageSever page;
    page.SetScreenWidth(1280);  // a small screen halves a small page
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 8, 4, PAGERUNMODE_PREVIEW, {3, 4}, &CCGPageSever::DealPixData, 1.0f), 1);
    page.SetMaxPageSize(8, 4);
    EXPECT_EQ(page.GeneratePage(), 1) << "no sink: the frame is dropped";
    RecordingSink sink;
    page.SetPreviewSink(&sink);
    EXPECT_EQ(page.GeneratePage(), 1);
    EXPECT_EQ(sink.pixels, std::vector<std::uint32_t>(32, 0xFF000000u)) << "run mode 1 starts opaque black";
    EXPECT_EQ(sink.x, 3);
    EXPECT_EQ(sink.y, 4);
    EXPECT_EQ(sink.width, 3) << "one pixel short of the page's frame, as the preview has always been";
    EXPECT_EQ(sink.height, 1);
    ASSERT_EQ(sink.frames.size(), 1u) << "the frame is known as soon as the sink is";
    EXPECT_EQ(sink.frames[0], (figmora::CRect{3, 4, 7, 6}));
}

// The editor's canvas changes size: the preview on show stops, the page takes the new size and
// divisor, and the window is told the new frame before any picture of it.
TEST(OnScreenViewSizeChanged, ResizesThePageAndTellsTheWindowItsNewFrame)
{
    CCGPageSever page;
    page.SetScreenWidth(1920);
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 720, 576, PAGERUNMODE_PREVIEW, {10, 20}, &CCGPageSever::DealPixData,
                        1.0f),
              1);
    page.SetMaxPageSize(720, 576);
    RecordingSink sink;
    page.SetPreviewSink(&sink);
    FontAtrribute attr;
    attr.SetDefault();
    attr.edgeColor = 4;
    attr.edgeAlpha = 2;
    ASSERT_EQ(page.UpdateCGLogo(1, 10, 1, 1, {0, 0}, 0, QString(), attr, nullptr), 0u);
    ASSERT_EQ(page.IsPreviewing(), 1);

    page.OnScreenViewSizeChanged(1920, 1080);
    EXPECT_EQ(page.IsPreviewing(), 0) << "the preview on show was stopped";
    EXPECT_TRUE(page.LogoList().empty());
    EXPECT_EQ(page.GetWidth(), 1920);
    EXPECT_EQ(page.GetHeight(), 1080);
    EXPECT_EQ(page.GetViewDivisor(), 3);
    EXPECT_EQ(page.GetFrameBytes(), 1920 * 1080 * 4);
    ASSERT_FALSE(sink.frames.empty());
    EXPECT_EQ(sink.frames.back(), (figmora::CRect{10, 20, 10 + 640, 20 + 360}));

    const std::size_t told = sink.frames.size();
    page.OnScreenViewSizeChanged(4000, 1080);
    EXPECT_EQ(page.GetWidth(), 1920) << "a size beyond the canvas is refused";
    EXPECT_EQ(sink.frames.size(), told);
    page.Uninit();
}

TEST(GeneratePageByUs, HandsThePageDividedByTheScale)
{
    CCGPageSever page;
    page.SetScreenWidth(1280);  // view divisor 2 for a small page
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), 9, 6, PAGERUNMODE_PREVIEW, {1, 2}, &CCGPageSever::DealPixData, 1.5f),
              1);
    page.SetMaxPageSize(9, 6);
    RecordingSink sink;
    page.SetPreviewSink(&sink);
    EXPECT_EQ(page.GeneratePage(), 1);
    EXPECT_EQ(sink.width, 3);  // 9 / 2, one pixel short
    EXPECT_EQ(sink.height, 2);
    EXPECT_EQ(page.GeneratePageByUs(), 1);
    EXPECT_EQ(sink.width, 5);  // 9 / 1.5, one pixel short
    EXPECT_EQ(sink.height, 3);
    EXPECT_EQ(sink.x, 1);
    EXPECT_EQ(sink.pixels, std::vector<std::uint32_t>(54, 0xFF000000u));
}

}  // namespace

#include <sys/wait.h>

namespace {

// The caption plug-in reads the block from its own process: frames arrive there in order, with
// sequence numbers rising by one and the composed pixels.
TEST(CCGPageSeverAcrossProcesses, AReaderInAnotherProcessGetsRisingSequenceNumbersAndThePixels)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 16;
    constexpr int kFrames = 12;
    TestPage page;
    ASSERT_EQ(page.Init(std::make_shared<Measurer>(), kWidth, kHeight, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f), 1);
    page.SetMaxPageSize(kWidth, kHeight);
    const std::string name = BlockName();
    page.SetSharebufferName(QString::fromStdString(name));
    ASSERT_EQ(page.CreateSharebuffer(), 1);
    FontAtrribute attr;
    attr.SetDefault();
    attr.edgeColor = 8;  // an opaque 8 x 4 rectangle at (5, 6)
    attr.edgeAlpha = 4;
    attr.bkColor = 0xFF00FF00u;

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Reader: only mapping, waiting and comparing here.
        wr_share_memory block;
        int status = 10;
        if (block.Open(name, 1, CCGPageSever::kFrameBlockBytes)) {
            status = 0;
            int expected = 0;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            for (int got = 0; got < kFrames && status == 0;) {
                void* view = block.BeginRead();
                if (!view) {
                    if (std::chrono::steady_clock::now() > deadline)
                        status = 11;
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                const auto* bytes = static_cast<const std::uint8_t*>(view);
                std::int32_t seq = 0;
                std::memcpy(&seq, bytes, 4);
                if (expected != 0 && seq != expected + 1)
                    status = 12;
                expected = seq;
                const auto* pixels = reinterpret_cast<const std::uint32_t*>(bytes + 16);
                for (int y = 0; y < kHeight && status == 0; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const bool inside = x >= 5 && x < 13 && y >= 6 && y < 10;
                        if ((pixels[y * kWidth + x] != 0) != inside)
                            status = 13;
                    }
                block.EndRead(view);
                ++got;
            }
        }
        ::_exit(status);
    }
    page.SetFrameRate(200, 1);  // quick frames; the writer waits for the reader's free block
    // As the service does: the first logo starts the thread.
    ASSERT_EQ(page.UpdateCGLogo(1, 10, 1, 1, {5, 6}, 0, QString(), attr, nullptr), 0u);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    page.EndThreads();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no block, 11 no frames, 12 a sequence gap, 13 wrong pixels";
}

}  // namespace

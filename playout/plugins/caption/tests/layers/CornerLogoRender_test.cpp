// A corner logo's list as the plug-in writes it, put on a page renderer in this process: the page
// must step through the pictures by their durations. The renderer's pictures read a tick clock the
// test steps, and their frame timer is fired by hand, so the run is the same at any machine load.
#include "Capsway/layers/CornerLogoBuilder.h"
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgAnimation.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"
#include "Figmora/wr_share_memory.h"
#include "PlatformOs/Clock.h"
#include "PlatformOs/FileTime.h"
#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>

using namespace std::chrono_literals;

namespace corner_logo_render_test {

class HandTimer final : public figmora::ICgAnimationTimer {
public:
    void Start(std::chrono::milliseconds, std::function<void()> onTick) override
    {
        m_tick = std::move(onTick);
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool IsActive() const override { return m_active; }
    // Steps like a tick 40 ms after the last: the frame the animation asked for is decoded first,
    // and the one this tick asks for before the test looks.
    explicit HandTimer(CCgAnimation* owner = nullptr) : m_owner(owner) {}
    void Fire()
    {
        if (m_owner)
            m_owner->WaitForReadAhead();
        if (m_active && m_tick)
            m_tick();
        if (m_owner)
            m_owner->WaitForReadAhead();
    }

private:
    std::function<void()> m_tick;
    bool m_active = false;
    CCgAnimation* m_owner;
};

platform::ManualSteadyClock* g_tick = nullptr;
platform::ManualWallClock* g_wall = nullptr;
HandTimer* g_timer = nullptr;

// The library's animation on the test's clocks and hand timer; the renderer makes it by this name.
class SteppedAnimation : public CCgAnimation {
    FIGMORA_DECLARE_DYNCREATE(SteppedAnimation)
public:
    SteppedAnimation()
    {
        SetClocks(*g_tick, *g_wall);
        SetTimerFactory([this] {
            auto timer = std::make_unique<HandTimer>(this);
            g_timer = timer.get();
            return timer;
        });
    }
};

FIGMORA_IMPLEMENT_DYNCREATE(SteppedAnimation, CCgAnimation)

}  // namespace corner_logo_render_test

namespace {

namespace fs = std::filesystem;
using namespace corner_logo_render_test;

// Frames made by hand: no generation thread.
class TestPage : public CCGPageSever {
public:
    using CCGPageSever::EnableGenerate;
    using CCGPageSever::EndThreads;
    void StartThreads() override {}
    const std::uint32_t* Frame()
    {
        EnableGenerate();
        return GeneratePage() ? GetDibMapData() : nullptr;
    }
};

constexpr int kPageWidth = 32;
constexpr int kPageHeight = 16;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;

QString Q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

std::string BlockName()
{
    static std::atomic<int> counter{0};
    return "CapswayCornerLogo_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

TEST(CornerLogoOnAPage, TwoPicturesTakeTurnsByTheirDurations)
{
    platform::ManualSteadyClock tick(1000ms);
    platform::ManualWallClock wall(
        platform::LocalFileTime{(1'700'000'000 + platform::kFileTimeSecondsTo1970) * 10'000'000});
    g_tick = &tick;
    g_wall = &wall;
    g_timer = nullptr;

    airvane_test::TempDir dir;
    const fs::path first = dir / "first.png";
    const fs::path second = dir / "second.png";
    for (const auto& [path, colour] : {std::pair{first, kRed}, std::pair{second, kGreen}}) {
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(Q(path), "PNG"));
    }

    TestPage page;
    CgLogoClassNames names;
    names.animation = "SteppedAnimation";
    page.SetLogoClassNames(names);
    ASSERT_EQ(page.Init(std::make_shared<typeplan::FakeTextLayer>(), kPageWidth, kPageHeight, PAGERUNMODE_SHAREMEMORY,
                        {0, 0}, nullptr, 1.0f),
              1);
    page.SetMaxPageSize(kPageWidth, kPageHeight);
    const std::string blockName = BlockName();
    page.SetTimeCtrShareMemName(QString::fromStdString(blockName));
    ASSERT_EQ(page.CreateTimeCtrShareBuffer(), 1);
    page.SetListReadRetries(3, 1ms);

    // The plug-in's side: the rows of the grid, the list written into the block, the update sent.
    const std::vector<capsway::PictureListRow> rows{
        {QStringLiteral("first.png"), Q(first), 1},
        {QStringLiteral("second.png"), Q(second), 2},
    };
    capsway::CornerLogoValues values;
    values.x = 5;
    values.y = 3;
    const auto kept = capsway::KeptPictureRows(rows);
    wr_share_memory client;
    ASSERT_TRUE(client.Open(blockName, 1, CCGPageSever::kListBlockBytes));
    void* view = client.BeginWrite();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(figmora::WriteContentListBlock(capsway::BuildPictureContentList(kept, 0),
                                               std::span(static_cast<std::uint8_t*>(view), std::size_t(client.GetSize())))
                    .Ok());
    client.EndWrite(view);
    const Logo_Update_Param d = capsway::BuildCornerLogoDescriptor(capsway::kCornerLogo1, values, kept, 1);
    ASSERT_EQ(page.UpdateCGLogo(unsigned(d.id), d.type, unsigned(d.operation), d.visible, {d.x, d.y}, d.flyRange,
                                d.Text(), d.Attributes(), nullptr),
              0u);
    ASSERT_EQ(page.LogoList().size(), 1u);
    ASSERT_NE(g_timer, nullptr) << "the corner logo started no timer";

    // Each step: 100 ms on the clock, one timer tick, one frame. Which picture shows at (5, 3)?
    std::string shown;
    for (int step = 0; step < 60; ++step) {
        g_timer->Fire();
        const std::uint32_t* frame = page.Frame();
        const std::uint32_t pixel = frame ? frame[3 * kPageWidth + 5] : 0u;
        shown += pixel == kRed ? 'a' : pixel == kGreen ? 'b' : '-';
        tick.Advance(100ms);
    }
    page.EndThreads();
    // Runs of one picture: the first, then the second (twice as long), then the first again.
    std::string runs;
    std::vector<int> lengths;
    for (char c : shown) {
        if (c == '-') continue;
        if (runs.empty() || runs.back() != c) {
            runs += c;
            lengths.push_back(0);
        }
        ++lengths.back();
    }
    ASSERT_GE(runs.size(), 3u) << shown;
    EXPECT_EQ(runs.substr(0, 3), "aba") << shown;
    if (lengths.size() >= 3) {
        EXPECT_NEAR(lengths[1], 2 * lengths[0], 3) << shown;
        EXPECT_GE(lengths[0], 8) << shown;
        EXPECT_LE(lengths[0], 12) << shown;
    }
    EXPECT_EQ(shown.find("a-b"), std::string::npos) << "no blank frame between pictures: " << shown;
    g_tick = nullptr;
    g_wall = nullptr;
}

}  // namespace

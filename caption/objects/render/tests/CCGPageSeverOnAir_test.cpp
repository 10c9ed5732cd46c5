// An animation and a countdown on air together, with the generation thread composing them while
// the command thread (the test) delivers the animation's ticks and commands: the situation the
// ThreadSanitizer build (`tsan` preset) checks. Each piece of state has one owner or one lock: the
// animation's stepping state the page lock, its frames its own lock, the countdown's visible flag
// the threads the page lock keeps apart (its counting thread only asks for the hide).
#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgTimeCountingObject.h"

#include "Typeplan/FakeTextLayer.h"

#include <AirvaneTest/TempDir.h>

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace on_air_test {

// A timer the test fires by hand on its own thread, the one that changes the lists.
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

HandTimer* g_timer = nullptr;

class OnAirAnimation : public CCgAnimation {
    FIGMORA_DECLARE_DYNCREATE(OnAirAnimation)
public:
    OnAirAnimation()
    {
        SetTimerFactory([this] {
            auto timer = std::make_unique<HandTimer>(this);
            g_timer = timer.get();
            return timer;
        });
    }
};

FIGMORA_IMPLEMENT_DYNCREATE(OnAirAnimation, CCgAnimation)

}  // namespace on_air_test

namespace {

using namespace std::chrono_literals;

TEST(CCGPageSeverOnAir, AnAnimationAndACountdownComposedWhileTicksAndCommandsArrive)
{
    airvane_test::TempDir dir;
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 3; ++i) {
        QImage frame(8, 4, QImage::Format_ARGB32);
        frame.fill(colours[i]);
        ASSERT_TRUE(frame.save(QString::fromStdString((dir / ("run000" + std::to_string(i + 1) + ".png")).string())));
    }

    CCGPageSever page;
    CgLogoClassNames names;
    names.animation = "OnAirAnimation";
    page.SetLogoClassNames(names);
    ASSERT_EQ(page.Init(std::make_shared<typeplan::FakeTextLayer>(), 64, 32, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr,
                        1.0f),
              1);
    page.SetMaxPageSize(64, 32);
    page.SetFrameWriteRetries(0, 0ms);  // no client reads: every frame is composed and let go
    on_air_test::g_timer = nullptr;

    FontAtrribute attr;
    attr.SetDefault();
    attr.font.lfHeight = -10;
    attr.speed = 0;  // the countdown in seconds
    const QString first = QString::fromStdString((dir / "run0001.png").string());
    ASSERT_EQ(page.UpdateCGLogo(1, 5, 1, 1, {0, 0}, 0, first, attr, nullptr), 0u);
    ASSERT_NE(on_air_test::g_timer, nullptr);
    // A total of one second: it shows "01", then its thread ends the count and asks for the hide.
    ASSERT_EQ(page.UpdateCGLogo(2, 13, 1, 1, {20, 0}, 1, QStringLiteral("*"), attr, nullptr), 0u);
    ASSERT_TRUE(page.IsThreadRunning());
    CCgObject* counter = page.LogoList().back().get();

    const auto visible = [&](CCgObject* object) {
        std::lock_guard lock(page.GetPageLock());
        return object->IsVisible() != 0;
    };
    const auto until = std::chrono::steady_clock::now() + 5s;
    int ticks = 0;
    while (visible(counter) && std::chrono::steady_clock::now() < until) {
        on_air_test::g_timer->Fire();  // the renderer steps the animation on this thread
        if (++ticks % 10 == 0) {
            EXPECT_EQ(page.ShowLogo(1, 1), 0u);
        }
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(visible(counter)) << "the countdown hides at the field after its last second";
    EXPECT_TRUE(visible(page.LogoList().front().get())) << "the animation plays on";
    EXPECT_GT(page.GetFrameIndex(), 2);
    page.Uninit();
}

}  // namespace

/*
 * Checks that elapsed ticks survive the 32-bit wrap, that the manual clock moves only through
 * Advance, and that successive system readings never decrease.
 */
#include "PlatformOs/Clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Tick, ElapsedIsCorrectAcrossTheWrap)
{
    EXPECT_EQ(platform::TickElapsed(10u, 5u), 5u);
    // From 0xFFFFFFFE two steps reach 0 and three more reach 3, hence 5.
    EXPECT_EQ(platform::TickElapsed(3u, 0xFFFFFFFEu), 5u);
    EXPECT_EQ(platform::TickElapsed(0u, 0u), 0u);
}

TEST(ManualClock, MovesOnlyWhenAdvanced)
{
    platform::ManualSteadyClock clock(0xFFFFFFF0ms);
    const std::uint32_t before = clock.Tick();
    EXPECT_EQ(clock.Now(), clock.Now());
    clock.Advance(0x20ms);
    EXPECT_EQ(platform::TickElapsed(clock.Tick(), before), 0x20u);
    EXPECT_EQ(clock.Now().count(), 0x100000010LL);
}

TEST(SystemClock, NeverGoesBackwards)
{
    auto& clock = platform::SystemSteadyClock::Instance();
    auto last = clock.Now();
    for (int i = 0; i < 1000; ++i) {
        const auto now = clock.Now();
        ASSERT_GE(now, last);
        last = now;
    }
}

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using platform::Event;
using platform::ResetMode;

TEST(Event, AutoResetIsConsumedByOneWait)
{
    Event e(ResetMode::Auto);
    EXPECT_FALSE(e.Wait(0ms));
    e.Set();
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_FALSE(e.Wait(0ms));
}

TEST(Event, ManualResetStaysUntilReset)
{
    Event e(ResetMode::Manual, true);
    EXPECT_TRUE(e.Wait(0ms));
    EXPECT_TRUE(e.Wait(0ms));
    e.Reset();
    EXPECT_FALSE(e.Wait(0ms));
}

TEST(Event, WaitAnyReturnsLowestSignalledAndConsumesOnlyIt)
{
    Event a(ResetMode::Auto), b(ResetMode::Auto), c(ResetMode::Manual);
    std::array<Event*, 3> all{&a, &b, &c};
    EXPECT_FALSE(Event::WaitAny(all, 0ms).has_value());
    b.Set();
    c.Set();
    EXPECT_EQ(Event::WaitAny(all, 0ms), 1u);
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(c.IsSet());
    EXPECT_EQ(Event::WaitAny(all, 0ms), 2u);
    EXPECT_TRUE(c.IsSet());  // manual reset: still signalled
}

TEST(Event, SetFromAnotherThreadWakesAWaiter)
{
    Event ready(ResetMode::Auto);
    Event done(ResetMode::Manual);
    std::jthread worker([&] {
        ASSERT_TRUE(ready.Wait(10s));
        done.Set();
    });
    ready.Set();
    EXPECT_TRUE(done.Wait(10s));
}

TEST(Event, AutoResetWakesExactlyOneOfManyWaiters)
{
    Event e(ResetMode::Auto);
    std::atomic<int> woken{0};
    {
        std::vector<std::jthread> waiters;
        for (int i = 0; i < 4; ++i)
            waiters.emplace_back([&] {
                if (e.Wait(300ms))
                    ++woken;
            });
        e.Set();
    }
    EXPECT_EQ(woken.load(), 1);
}

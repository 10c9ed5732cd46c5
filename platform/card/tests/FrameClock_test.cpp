#include "clock/FrameClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using vexmira::CFrameClock;
using vexmira::FrameRate;

namespace {

TEST(FrameClock, SteppedTicksRunOnTheClockThreadInOrder)
{
    std::vector<std::int64_t> ticks;
    std::vector<std::thread::id> threads;
    CFrameClock clock(FrameRate{25, 1}, CFrameClock::Mode::Stepped, [&](std::int64_t tick) {
        ticks.push_back(tick);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_FALSE(clock.Step());  // not started
    clock.Start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(clock.Step());
    // Step returns only once the tick has run: the vector is complete without any wait.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[2]);
    EXPECT_EQ(clock.GetStats().ticks, 3);
    EXPECT_TRUE(clock.LatenessSamples().empty());
    clock.Stop();
    EXPECT_FALSE(clock.Step());
    clock.Stop();  // twice is harmless
}

TEST(FrameClock, StepFromTheClockThreadIsRefused)
{
    CFrameClock* self = nullptr;
    std::atomic<int> nested{-1};
    CFrameClock clock(FrameRate{25, 1}, CFrameClock::Mode::Stepped, [&](std::int64_t) { nested = self->Step() ? 1 : 0; });
    self = &clock;
    clock.Start();
    ASSERT_TRUE(clock.Step());
    EXPECT_EQ(nested.load(), 0);
}

TEST(FrameClock, RealTimeClockRefusesStepsAndStopsPromptly)
{
    std::atomic<std::int64_t> last{0};
    // One frame a minute: Stop must not wait for the next deadline.
    CFrameClock clock(FrameRate{1, 60}, CFrameClock::Mode::RealTime, [&](std::int64_t tick) { last = tick; });
    clock.Start();
    EXPECT_FALSE(clock.Step());
    const auto before = std::chrono::steady_clock::now();
    clock.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    EXPECT_EQ(last.load(), 0);
}

// The time real-time ticks count from is the clock's own, read on the steady clock as its thread
// starts: a measurement beside the clock waits for the same deadlines. A stepped clock has none.
TEST(FrameClock, RealTimeStatsTellWhenTheTicksCountFrom)
{
    const auto ns = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    };
    CFrameClock stepped(FrameRate{25, 1}, CFrameClock::Mode::Stepped, [](std::int64_t) {});
    stepped.Start();
    ASSERT_TRUE(stepped.Step());
    EXPECT_EQ(stepped.GetStats().startNs, 0);

    CFrameClock clock(FrameRate{1, 60}, CFrameClock::Mode::RealTime, [](std::int64_t) {});
    const std::int64_t before = ns(std::chrono::steady_clock::now());
    clock.Start();
    std::int64_t start = 0;
    for (int i = 0; i < 10'000 && start == 0; ++i) {  // the thread sets it first thing
        start = clock.GetStats().startNs;
        if (start == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::int64_t after = ns(std::chrono::steady_clock::now());
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    clock.Stop();
}

}  // namespace

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>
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

// A Set must wake only the threads blocked on that event: a real-time thread waiting on its own
// event must not be woken (and rescheduled) by every other event in the process.
TEST(Event, SetOnOneEventWakesNoWaiterOfAnother)
{
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "WaitAny" : "Wait");
        Event mine(ResetMode::Auto), spare(ResetMode::Auto), other(ResetMode::Auto);
        std::atomic<std::uint64_t> wakeups{0};
        std::atomic<bool> released{false};
        std::jthread waiter([&] {
            const auto before = Event::WakeupsOnThisThread();
            std::array<Event*, 2> set{&spare, &mine};
            released = multi ? Event::WaitAny(set, 30s) == 1u : mine.Wait(30s);
            wakeups = Event::WakeupsOnThisThread() - before;
        });
        for (int i = 0; i < 200; ++i) {
            other.Set();
            EXPECT_TRUE(other.Wait(0ms));
            std::this_thread::sleep_for(1ms);
        }
        mine.Set();
        waiter.join();
        EXPECT_TRUE(released.load());
        EXPECT_LE(wakeups.load(), 2u);  // the one wake-up that released it (and room for one spurious)
    }
}

TEST(Event, ManualResetSetReleasesEveryWaiter)
{
    Event gate(ResetMode::Manual), unused(ResetMode::Auto);
    std::atomic<int> released{0};
    {
        std::vector<std::jthread> waiters;
        for (int i = 0; i < 6; ++i)
            waiters.emplace_back([&, i] {
                std::array<Event*, 2> set{&unused, &gate};
                const bool ok = i % 2 ? gate.Wait(30s) : Event::WaitAny(set, 30s) == 1u;
                if (ok)
                    ++released;
            });
        gate.Set();
    }
    EXPECT_EQ(released.load(), 6);
    EXPECT_TRUE(gate.IsSet());
    EXPECT_FALSE(unused.IsSet());
}

// Each Set of an auto-reset event releases exactly one of the blocked threads, whether they wait
// on it alone or among others; none is released twice and no signal is left over or lost.
TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    constexpr int kWaiters = 8;
    Event e(ResetMode::Auto), never(ResetMode::Auto), confirm(ResetMode::Auto);
    std::atomic<int> released{0};
    std::vector<std::jthread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&, i] {
            std::array<Event*, 2> set{&never, &e};
            const bool ok = i % 2 ? e.Wait(30s) : Event::WaitAny(set, 30s) == 1u;
            if (ok) {
                ++released;
                confirm.Set();
            }
        });
    std::this_thread::sleep_for(20ms);  // most are blocked by now; the count holds either way
    for (int k = 1; k <= kWaiters; ++k) {
        e.Set();
        ASSERT_TRUE(confirm.Wait(30s)) << "Set " << k << " released nobody";
        EXPECT_LE(released.load(), k);
    }
    waiters.clear();
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_FALSE(e.IsSet());  // every signal went to exactly one waiter
    EXPECT_FALSE(never.IsSet());
}

// Many setters, several consumers waiting on all events at once: every signal is taken exactly
// once and none is lost (a lost one shows as a consumer or setter timing out).
TEST(Event, WaitAnyStressLosesNoSignal)
{
    constexpr std::size_t kSetters = 6;
    constexpr int kRounds = 2000;
    std::array<std::unique_ptr<Event>, kSetters> work, ack;
    for (std::size_t i = 0; i < kSetters; ++i) {
        work[i] = std::make_unique<Event>(ResetMode::Auto);
        ack[i] = std::make_unique<Event>(ResetMode::Auto);
    }
    Event quit(ResetMode::Manual);
    std::array<Event*, kSetters + 1> all{};
    for (std::size_t i = 0; i < kSetters; ++i)
        all[i] = work[i].get();
    all[kSetters] = &quit;

    std::array<std::atomic<int>, kSetters> taken{};
    std::atomic<int> failures{0};
    {
        std::vector<std::jthread> consumers;
        for (int c = 0; c < 3; ++c)
            consumers.emplace_back([&] {
                for (;;) {
                    const auto which = Event::WaitAny(all, 30s);
                    if (!which) {
                        ++failures;
                        return;
                    }
                    if (*which == kSetters)
                        return;
                    ++taken[*which];
                    ack[*which]->Set();
                }
            });
        {
            std::vector<std::jthread> setters;
            for (std::size_t s = 0; s < kSetters; ++s)
                setters.emplace_back([&, s] {
                    for (int r = 0; r < kRounds; ++r) {
                        work[s]->Set();
                        if (!ack[s]->Wait(30s)) {
                            ++failures;
                            return;
                        }
                    }
                });
        }
        quit.Set();
    }
    EXPECT_EQ(failures.load(), 0);
    for (std::size_t i = 0; i < kSetters; ++i) {
        EXPECT_EQ(taken[i].load(), kRounds) << "event " << i;
        EXPECT_FALSE(work[i]->IsSet());
    }
}

TEST(Event, TimedWaitsTimeOutWithoutConsuming)
{
    Event a(ResetMode::Auto), b(ResetMode::Manual);
    std::array<Event*, 2> both{&a, &b};
    EXPECT_FALSE(a.Wait(5ms));
    EXPECT_FALSE(Event::WaitAny(both, 5ms).has_value());
    a.Set();
    EXPECT_EQ(Event::WaitAny(both, 5ms), 0u);
    EXPECT_FALSE(a.IsSet());
}

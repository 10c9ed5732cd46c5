// The moving text's lock-free wake-up: auto reset, and no wake-up lost between two threads that
// hand a turn back and forth (a lost one would leave both asleep).
#include "Figmora/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(WakeSignal, ASignalIsConsumedByOneWaitAndSetsDoNotAddUp)
{
    figmora::WakeSignal initially(true);
    EXPECT_TRUE(initially.IsSet());
    initially.Wait();  // returns at once
    EXPECT_FALSE(initially.IsSet());

    figmora::WakeSignal twice;
    EXPECT_FALSE(twice.IsSet());
    twice.Set();
    twice.Set();
    twice.Wait();
    EXPECT_FALSE(twice.IsSet()) << "two Sets before a Wait are one signal";
}

TEST(WakeSignal, EveryTurnHandedBetweenTwoThreadsWakesTheOther)
{
    constexpr int kTurns = 10000;
    figmora::WakeSignal ping;
    figmora::WakeSignal pong;
    std::atomic<int> served{0};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (int i = 0; i < kTurns && !stop.load(); ++i) {
            ping.Wait();
            served.fetch_add(1);
            pong.Set();
        }
    });
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        // Not a time limit on the code: only frees both threads should a wake-up be lost, so the
        // test fails instead of hanging.
        for (int i = 0; i < 600 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) {
            stop.store(true);
            ping.Set();
            pong.Set();
        }
    });
    int turns = 0;
    for (; turns < kTurns && !stop.load(); ++turns) {
        ping.Set();
        pong.Wait();
    }
    done.store(true);
    other.join();
    watchdog.join();
    EXPECT_FALSE(stop.load()) << "a wake-up was lost after " << served.load() << " turns";
    EXPECT_EQ(served.load(), kTurns);
}

}  // namespace

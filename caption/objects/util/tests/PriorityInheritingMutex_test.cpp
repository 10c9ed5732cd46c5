// The locks the real-time generation thread shares with threads of normal priority: a holder runs
// at the waiter's priority until it lets the lock go, and the recursive kind counts its locks.
#include "Figmora/PriorityInheritingMutex.h"
#include "SchedulingProbe.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using figmora_test::EffectivePriority;
using figmora_test::MayUseRealTime;

// The calling thread takes the lock depth times, starts a SCHED_FIFO waiter on it and polls its
// own effective priority until that turns negative. Depth must be at least 1, as the last unlock
// is unconditional, and MayUseRealTime must hold, or the waiter has no priority to lend.
template <class Mutex>
void ExpectTheHolderInheritsTheWaitersPriority(int depth)
{
    Mutex mutex;
    const pid_t self = static_cast<pid_t>(::gettid());
    // A start below 0 would end the polling loop on its first read and prove nothing about the
    // lock.
    ASSERT_GE(EffectivePriority(self), 0) << "the test thread starts at normal priority";
    for (int i = 0; i < depth; ++i)
        mutex.lock();
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        sched_param param{};
        param.sched_priority = 8;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        mutex.lock();
        got = true;
        mutex.unlock();
    });
    int priority = 0;
    // Up to 10,000 sleeps of 1 ms, so at least ten seconds for the waiter to start and block; the
    // first negative reading ends the loop.
    for (int i = 0; i < 10'000 && (priority = EffectivePriority(self)) >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(priority, 0) << "the holder kept its normal priority while a real-time thread waited";
    // Leaves exactly one hold: depth 2 unlocks once here, depth 1 not at all.
    for (int i = 0; i < depth - 1; ++i)
        mutex.unlock();
    EXPECT_FALSE(got) << "still held once";
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_GE(EffectivePriority(self), 0) << "the lent priority ends with the lock";
}

TEST(PriorityInheritingMutex, AHolderRunsAtItsRealTimeWaitersPriority)
{
    if (!MayUseRealTime())
        GTEST_SKIP() << "this process may not use real-time scheduling";
    {
        SCOPED_TRACE("plain");
        ExpectTheHolderInheritsTheWaitersPriority<figmora::PriorityInheritingMutex>(1);
    }
    {
        SCOPED_TRACE("recursive, held twice");
        ExpectTheHolderInheritsTheWaitersPriority<figmora::PriorityInheritingRecursiveMutex>(2);
    }
}

TEST(PriorityInheritingMutex, TheRecursiveKindIsFreeOnlyAfterAsManyUnlocks)
{
    figmora::PriorityInheritingRecursiveMutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock()) << "its holder takes it again";
    mutex.unlock();
    bool takenElsewhere = true;
    // Needs another thread, as the holder's own try_lock would succeed; joining at once lets a
    // plain bool carry the result.
    std::thread([&] { takenElsewhere = mutex.try_lock(); }).join();
    EXPECT_FALSE(takenElsewhere) << "held once more";
    mutex.unlock();
    std::thread([&] {
        takenElsewhere = mutex.try_lock();
        if (takenElsewhere)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(takenElsewhere);
}

}  // namespace

/*
 * Runs the loop thread and the wait event in-process, without a host or a server. The worker
 * counts its calls in an atomic that the test thread reads, and ends the loop by a nonzero answer
 * or keeps it going until Stop. One thread object serves both runs, so its second Start also
 * checks that a finished run gave it back. The event test takes one event through its states in
 * order, from before Create to after Close.
 */
#include "Dupliq/copy/CLoopThread.h"
#include "Dupliq/copy/CWaitEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Worker {
    std::atomic<int> calls{0};
    int stopAfter = -1;  // returns nonzero on that call
    CWaitEvent* event = nullptr;
    int Work(int parameter)
    {
        EXPECT_EQ(parameter, 7);
        const int n = ++calls;
        if (event != nullptr)
            event->Set();
        // n starts at 1, so the default of -1 does not match and such a loop needs Stop to end it.
        if (n == stopAfter)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
};

}  // namespace

TEST(CLoopThread, RunsUntilTheWorkEndsOrStop)
{
    Worker worker;
    worker.stopAfter = 3;
    CLoopThread<Worker> thread;
    EXPECT_EQ(thread.Start(nullptr, &Worker::Work, 7), -1);
    ASSERT_EQ(thread.Start(&worker, &Worker::Work, 7), 0);
    while (worker.calls < 3)
        std::this_thread::yield();
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(worker.calls, 3);  // ended by its own answer, never called again

    Worker endless;
    CWaitEvent called;
    called.Create();
    endless.event = &called;
    ASSERT_EQ(thread.Start(&endless, &Worker::Work, 7), 0);  // the slot is free again
    EXPECT_EQ(thread.Start(&endless, &Worker::Work, 7), -1); // still running
    // Waits without a limit for a first call, so that Stop meets a loop that is really working.
    EXPECT_EQ(called.WaitAndReset(-1), 0);
    thread.Stop();
    const int after = endless.calls;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(endless.calls, after);
}

TEST(CWaitEvent, ManualResetWithTimeOut)
{
    CWaitEvent event;
    EXPECT_EQ(event.Set(), -1);
    EXPECT_EQ(event.WaitAndReset(0), 2);
    EXPECT_EQ(event.Create(), 0);
    EXPECT_EQ(event.Create(), 2);
    EXPECT_EQ(event.WaitAndReset(0), 2);
    EXPECT_EQ(event.Set(), 0);
    // Two Sets before a wait leave one signal, not two: the first wait below gets 0, the second 2.
    EXPECT_EQ(event.Set(), 0);
    EXPECT_EQ(event.WaitAndReset(0), 0);
    EXPECT_EQ(event.WaitAndReset(0), 2);  // reset by the wait
    // Close wakes a waiter without a limit.
    std::jthread waiter([&] { EXPECT_EQ(event.WaitAndReset(-1), 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(event.Close(), 0);
    waiter.join();
    EXPECT_EQ(event.Close(), -1);
}

// The stepped pacer moves the engine's clocks and then runs the step's hooks (the card's frame): a
// worker that ran in between read the new time against the card's previous frame, and a timed clip
// armed in that pass went out a frame early. Whatever wakes a worker while a step is under way, its
// pass comes only once the step is whole.
#include "CuefolioTesting/SteppedEnginePacer.h"

#include "Cuefolio/engine/CEngineWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

enum class Wake {
    Invalid = 0,
    Kick,          // the worker's pause is kicked (a list change from another thread)
    Event,         // the worker's event is set (the card's end callback)
    OthersKick,    // another worker is kicked: the wake-up for all finds this one due by the new time
};

struct WakeCase {
    const char* name;
    Wake wake;
};

class PacerStepIsWhole : public ::testing::TestWithParam<WakeCase> {};

TEST_P(PacerStepIsWhole, AWorkerWokenDuringTheHooksRunsAfterThem)
{
    const WakeCase& c = GetParam();
    engine_test::SteppedEnginePacer pacer;
    std::atomic<int> hooksDone{0};   // steps whose hooks have all run
    std::atomic<int> passes{0};
    std::atomic<int> midStep{0};     // passes that saw a step's time before its hooks had run
    std::atomic<std::int64_t> lastSeenMs{-1};

    // The worker watched: due by time at every step (a 20 ms pause, 40 ms steps), or waiting for its
    // event. Its pass checks that the time it reads goes with the hooks of the step that set it.
    const bool onEvent = c.wake == Wake::Event;
    playout::CEngineWorker::Options options{QStringLiteral("watched"),
                                            onEvent ? platform::ResetMode::Auto : platform::ResetMode::Manual, !onEvent,
                                            onEvent ? 0ms : 20ms};
    options.kickable = c.wake == Wake::Kick;
    playout::CEngineWorker watched(std::move(options), [&](std::stop_token) {
        const std::int64_t now = pacer.Now().count();
        if (now != 40 * hooksDone.load())
            ++midStep;
        lastSeenMs = now;
        ++passes;
    });
    watched.SetPacer(&pacer);
    // Another kickable worker that sleeps long: kicking it wakes every sleeper.
    playout::CEngineWorker::Options otherOptions{QStringLiteral("other"), platform::ResetMode::Manual, true, 20ms};
    otherOptions.paceOf = [] { return 10'000ms; };
    otherOptions.kickable = true;
    playout::CEngineWorker other(std::move(otherOptions), [](std::stop_token) {});
    other.SetPacer(&pacer);
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(watched.Start());
    ASSERT_TRUE(pacer.WaitIdle());

    pacer.AddStepHook([&](std::chrono::milliseconds) {
        const int before = passes.load();
        switch (c.wake) {
        case Wake::Kick:
            watched.Kick();
            break;
        case Wake::Event:
            watched.Set();
            break;
        case Wake::OthersKick:
            other.Kick();
            break;
        default:
            break;
        }
        // The hook goes on after the wake-up (the card finishes its frame): long enough that a
        // worker let through runs meanwhile on any machine not far beyond its cores.
        for (int i = 0; i < 100 && passes.load() == before; ++i)
            std::this_thread::sleep_for(1ms);
        ++hooksDone;
    });
    for (int step = 1; step <= 3; ++step) {
        const int before = passes.load();
        ASSERT_TRUE(pacer.Advance(40ms, 40ms)) << "step " << step;
        EXPECT_GT(passes.load(), before) << "the wake-up was not lost: the pass came after the hooks, step " << step;
        EXPECT_EQ(lastSeenMs.load(), 40 * step);
    }
    EXPECT_EQ(midStep.load(), 0) << "passes that ran between the clocks' move and the card's frame";
    EXPECT_TRUE(watched.Stop());
    EXPECT_TRUE(other.Stop());
}

INSTANTIATE_TEST_SUITE_P(Wakes, PacerStepIsWhole,
                         ::testing::Values(WakeCase{"KickedPause", Wake::Kick}, WakeCase{"EventSet", Wake::Event},
                                           WakeCase{"AnotherWorkerKicked", Wake::OthersKick}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

}  // namespace

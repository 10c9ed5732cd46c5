// A switch armed for a frame to come, and the program output's delivery queue.
#include "CardFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vexmira_test {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// The stepped card with the test's own clock: tick n goes out at n * 40 ms.
class ArmedSwitch : public SteppedChannel {
protected:
    uint32_t Mode() const override { return NV_MODE_PAL; }

    // Moves the test's clock to `ms`, putting out every tick due by then at its own time.
    void RunTo(std::int64_t ms)
    {
        while ((ticks + 1) * 40 <= ms) {
            ++ticks;
            ASSERT_EQ(VexmiraTest_SetSteppedTime(ch, ticks * 40 * kMs), NV_OK);
            Advance(1);
        }
        ASSERT_EQ(VexmiraTest_SetSteppedTime(ch, ms * kMs), NV_OK);
    }

    // The media id each tick put out, by tick.
    std::map<int64_t, uint32_t> Aired()
    {
        std::map<int64_t, uint32_t> out;
        for (const auto& e : OutputLog())
            out[e.nTick] = e.nMediaId;
        return out;
    }

    int64_t ticks = 0;
};

// A start 1 ms or 39 ms before a tick's time, or on it, goes out on that tick; 1 ms after, on the next.
TEST_F(ArmedSwitch, GoesOutOnTheFirstFrameAtOrAfterItsTime)
{
    const auto clip = Clip(60);
    Open(clip);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    for (const int delta : {-1, -39, 0, 1}) {
        SCOPED_TRACE(testing::Message() << "start " << delta << " ms from a tick's time");
        RunTo(ticks * 40 + 7);  // the test's clock stands between two ticks
        const int64_t boundary = (ticks + 10) * 40;
        const int64_t start = boundary + delta;
        const int64_t due = delta <= 0 ? boundary / 40 : boundary / 40 + 1;
        const uint32_t next = Open(clip);
        // Armed 20 ms ahead, as late as an engine looking every 20 ms would.
        RunTo(start - 20);
        int64_t armed = 0;
        ASSERT_EQ(Norvale_PLAY_MediaSwitchAt(20, &armed, ch), NV_OK);
        EXPECT_EQ(armed, due);
        RunTo((due + 3) * 40);
        const auto aired = Aired();
        EXPECT_NE(aired.at(due - 1), next) << "not a frame early";
        EXPECT_EQ(aired.at(due), next) << "on its frame";
        NV_SWITCH_STATE state{};
        ASSERT_EQ(Norvale_PLAY_MediaGetSwitchState(&state, ch), NV_OK);
        EXPECT_EQ(state.bDone, 1);
        EXPECT_EQ(state.nTick, due);
        EXPECT_NE(state.nOutMediaId, 0u);
        // The caller's own switch afterwards completes it: nothing more changes.
        ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
        EXPECT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_ERR_NO_MEDIA) << "only once";
    }
}

TEST_F(ArmedSwitch, ReportsTheLastFrameOfTheClipItReplaced)
{
    const auto clip = Clip(60);
    const uint32_t first = Open(clip);
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 10), Tc(0, 0, 2, 0), ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    RunTo(200);  // ticks 1..5 show frames 10..14
    Open(clip);
    int64_t armed = 0;
    ASSERT_EQ(Norvale_PLAY_MediaSwitchAt(100, &armed, ch), NV_OK);  // due at 300 ms: tick 8
    EXPECT_EQ(armed, 8);
    RunTo(400);
    NV_SWITCH_STATE state{};
    ASSERT_EQ(Norvale_PLAY_MediaGetSwitchState(&state, ch), NV_OK);
    EXPECT_EQ(state.nOutMediaId, first);
    EXPECT_EQ(state.nOutTimeCode, Tc(0, 0, 0, 16)) << "ticks 6 and 7 showed 15 and 16";
}

TEST_F(ArmedSwitch, AnotherOpenACancelOrAStopDropsIt)
{
    const auto clip = Clip(60);
    const uint32_t onAir = Open(clip);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    RunTo(40);
    const std::vector<std::function<void()>> drops = {
        [&] { Open(clip); },  // another clip on the next deck: the arm was for the one it replaced
        [&] { ASSERT_EQ(Norvale_PLAY_MediaCancelSwitch(ch), NV_OK); },
    };
    for (std::size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "drop " << i);
        Open(clip);
        ASSERT_EQ(Norvale_PLAY_MediaSwitchAt(40, nullptr, ch), NV_OK);
        drops[i]();
        RunTo(ticks * 40 + 200);
        EXPECT_EQ(Aired().rbegin()->second, onAir) << "the clip on air stays";
        uint32_t status = 99;
        ASSERT_EQ(Norvale_PLAY_MediaNextGetStatus(&status, ch), NV_OK);
        EXPECT_EQ(status, static_cast<uint32_t>(NV_STATUS_READY)) << "the next clip waits";
        NV_SWITCH_STATE state{};
        ASSERT_EQ(Norvale_PLAY_MediaGetSwitchState(&state, ch), NV_OK);
        EXPECT_EQ(state.bArmed, 0);
        EXPECT_EQ(state.bDone, 0);
    }
    ASSERT_EQ(Norvale_PLAY_MediaSwitchAt(40, nullptr, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaStop(ch), NV_OK);
    RunTo(ticks * 40 + 200);
    NV_SWITCH_STATE state{};
    ASSERT_EQ(Norvale_PLAY_MediaGetSwitchState(&state, ch), NV_OK);
    EXPECT_EQ(state.bArmed + state.bDone, 0) << "a stop drops it";
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);  // the clip still waiting goes on air at once
    EXPECT_EQ(Norvale_PLAY_MediaSwitchAt(0, nullptr, ch), NV_ERR_NO_MEDIA) << "nothing on the next deck";
}

// The delivery thread held up by a slow sink while the real-time clock goes on: a stall of a few
// frames loses none (they wait in the queue); a longer one loses frames, each counted.
TEST(DeliveryQueue, AStallOfAFewFramesLosesNoneALongerOneCountsEachLost)
{
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);  // real-time clock
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_PAL), &ch), NV_OK);
    struct Sink {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<int64_t> ticks;
        int64_t holdAt = -1;  // the sink waits on this tick until released
        bool released = false;
    } sink;
    NV_FRAME_SINK video{[](const NV_VIDEO_FRAME* f, void* user) {
                            auto* s = static_cast<Sink*>(user);
                            std::unique_lock lock(s->mutex);
                            s->ticks.push_back(f->nFrameNumber);
                            s->cv.notify_all();
                            s->cv.wait(lock, [&] { return f->nFrameNumber != s->holdAt || s->released; });
                        },
                        &sink};
    const auto ticksRun = [&] {
        NV_CLOCK_STATS stats{};
        EXPECT_EQ(VexmiraTest_GetClockStats(ch, &stats), NV_OK);
        return stats.nTicks;
    };
    const auto stall = [&](int64_t frames) {
        int64_t at = 0;
        {
            std::unique_lock lock(sink.mutex);
            sink.released = false;
            sink.cv.wait(lock, [&] { return !sink.ticks.empty(); });
            at = sink.ticks.back() + 2;
            sink.holdAt = at;
            sink.cv.wait(lock, [&] { return sink.ticks.back() >= at; });
        }
        while (ticksRun() < at + frames)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard lock(sink.mutex);
            sink.released = true;
        }
        sink.cv.notify_all();
        while (ticksRun() < at + frames + 12)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return at;
    };
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, &video, nullptr), NV_OK);
    const int64_t shortAt = stall(4);
    NV_CLOCK_STATS stats{};
    ASSERT_EQ(VexmiraTest_GetClockStats(ch, &stats), NV_OK);
    {
        std::lock_guard lock(sink.mutex);
        for (int64_t t = shortAt; t <= shortAt + 10; ++t)
            EXPECT_NE(std::find(sink.ticks.begin(), sink.ticks.end(), t), sink.ticks.end()) << "tick " << t << " delivered";
    }
    EXPECT_EQ(stats.nDroppedPreviewFrames, 0);
    const int64_t longAt = stall(20);
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, nullptr, nullptr), NV_OK);
    ASSERT_EQ(VexmiraTest_GetClockStats(ch, &stats), NV_OK);
    std::lock_guard lock(sink.mutex);
    int64_t missing = 0;
    for (int64_t t = longAt; t <= longAt + 20; ++t)
        missing += std::find(sink.ticks.begin(), sink.ticks.end(), t) == sink.ticks.end() ? 1 : 0;
    EXPECT_GT(missing, 0);
    EXPECT_EQ(stats.nDroppedPreviewFrames, missing) << "every frame lost is counted";
    ASSERT_EQ(Norvale_PLAY_CloseProgramChannel(ch), NV_OK);
    EXPECT_EQ(VexmiraTest_Reset(), NV_OK);
}

}  // namespace
}  // namespace vexmira_test

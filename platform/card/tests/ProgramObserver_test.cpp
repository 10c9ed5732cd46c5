// The host's view of the program output: one call per output frame with the very picture a recording
// gets, whether ProgramOutput=window was asked for, and removal that holds while frames flow.
#include "CardFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

using namespace vexmira_test;
using namespace std::chrono_literals;

namespace {

// Holds its own copy of the pixels, taken during the call, so frames can still be compared after
// the callback has returned.
struct SeenFrame {
    int64_t tick = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> pixels;
};

struct FrameLog {
    std::mutex mutex;
    std::vector<SeenFrame> frames;
    // Raised after the frame is stored, so whoever reads 2 here finds at least two entries in
    // frames.
    std::atomic<int> calls{0};
    // True from the first statement of Take to its last, which lets a test ask whether a call is
    // still running.
    std::atomic<bool> inCall{false};

    // Serves both as observer and as sink callback; user carries the log to fill. The pixels are
    // copied before the lock is taken, so a reader of the log waits for no more than the push.
    static void Take(const NV_VIDEO_FRAME* f, void* user)
    {
        auto* self = static_cast<FrameLog*>(user);
        self->inCall = true;
        SeenFrame seen{f->nFrameNumber, f->nWidth, f->nHeight, f->nStride,
                       std::vector<uint8_t>(f->pData, f->pData + static_cast<size_t>(f->nStride) * f->nHeight)};
        {
            std::lock_guard lock(self->mutex);
            self->frames.push_back(std::move(seen));
        }
        ++self->calls;
        self->inCall = false;
    }
    std::vector<SeenFrame> Frames()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
};

// A PAL card (small pictures: quick under the sanitizers) with the given ProgramOutput.
class ProgramObserver : public ::testing::Test {
protected:
    // Resets first, so one test may call it several times, each with a new inventory and a new ch.
    // The inventory and the clock mode are set before the channel is opened on them.
    void Open(const std::string& output, int clock = NV_CLOCK_STEPPED)
    {
        const auto ini = temp / "Vexmira.ini";
        // The stream is a temporary: it is closed at the end of this statement, so the whole file
        // is on disk when the inventory is loaded below.
        std::ofstream(ini) << "[Card1]\nType=0x6000\nVideoMode=1\nChannel1=in video 0 0\nChannel2=out video 3 0\n"
                              "Channel3=out audio 2 0\nProgramOutput="
                           << output << "\n";
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_LoadInventory(ini.c_str()), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(clock), NV_OK);
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_PAL), &ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    }
    void TearDown() override { EXPECT_EQ(VexmiraTest_Reset(), NV_OK); }

    airvane_test::TempDir temp;
    void* ch = nullptr;
};

TEST_F(ProgramObserver, WindowConfigurationIsReportedPerCard)
{
    const std::pair<const char*, int> cases[] = {{"window", 1}, {"off", 0}, {"Window", 1}};
    for (const auto& [output, expected] : cases) {
        Open(output);
        // Starts at a value no case expects, so a call that returns NV_OK without writing its
        // answer fails the comparison.
        int32_t configured = -1;
        EXPECT_EQ(Vexmira_IsProgramWindowConfigured(ch, &configured), NV_OK) << output;
        EXPECT_EQ(configured, expected) << output;
        EXPECT_EQ(Vexmira_IsProgramWindowConfigured(ch, nullptr), NV_ERR_INVALID_PARAM);
    }
    int32_t configured = 0;
    // The address of a local variable is a non-null pointer that was never handed out as a
    // channel, so both calls must refuse it.
    int stranger = 0;
    EXPECT_EQ(Vexmira_IsProgramWindowConfigured(&stranger, &configured), NV_ERR_INVALID_HANDLE);
    EXPECT_EQ(Vexmira_SetProgramObserver(&stranger, &FrameLog::Take, nullptr), NV_ERR_INVALID_HANDLE);
}

TEST_F(ProgramObserver, SeesEveryFrameExactlyAsTheProgramSinkDoesUntilRemoved)
{
    Open("window");
    FrameLog observed;
    FrameLog sunk;
    // The sink uses the same callback as the observer with a second log, so any difference between
    // the logs comes from what was delivered, not from how it was recorded.
    NV_FRAME_SINK sink{&FrameLog::Take, &sunk};
    ASSERT_EQ(Vexmira_SetProgramObserver(ch, &FrameLog::Take, &observed), NV_OK);
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, &sink, nullptr), NV_OK);
    // Something that changes the picture from frame to frame: a caption latched half-way.
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 3), NV_OK);
    void* cg = nullptr;
    ASSERT_EQ(Norvale_PLAY_CgGetBufferAddress(&cg, ch), NV_OK);
    // Fills every byte, alpha included, which makes an opaque white caption over the whole 720 x
    // 576 picture. It goes on air with the update call below: frames 0 to 2 lack it, 3 to 5 have
    // it.
    std::memset(cg, 0xff, 720u * 576u * 4u);
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrame(cg, ch), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 3), NV_OK);

    const auto seen = observed.Frames();
    const auto expected = sunk.Frames();
    ASSERT_EQ(seen.size(), 6u);
    ASSERT_EQ(expected.size(), 6u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].tick, expected[i].tick);
        EXPECT_EQ(seen[i].width, 720u);
        EXPECT_EQ(seen[i].height, 576u);
        EXPECT_EQ(seen[i].stride, 720u * 4u);
        EXPECT_TRUE(seen[i].pixels == expected[i].pixels) << "frame " << i;
    }
    EXPECT_FALSE(seen.front().pixels == seen.back().pixels);  // the caption did go out

    // A null callback removes the observer. The sink stays attached, so the next 4 frames bring it
    // from 6 to 10 while the observer's log stays at 6.
    ASSERT_EQ(Vexmira_SetProgramObserver(ch, nullptr, nullptr), NV_OK);
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 4), NV_OK);
    EXPECT_EQ(observed.Frames().size(), 6u);
    EXPECT_EQ(sunk.Frames().size(), 10u);
    ASSERT_EQ(VexmiraTest_SetProgramSink(ch, nullptr, nullptr), NV_OK);
}

TEST_F(ProgramObserver, RemovalWhileFramesFlowReturnsOnlyAfterTheLastCall)
{
    Open("window", NV_CLOCK_REALTIME);
    for (int round = 0; round < 5; ++round) {
        // The log lives on the heap and is freed at the end of each round, so a call that came
        // after removal would write to freed memory, which a sanitizer reports.
        auto observed = std::make_unique<FrameLog>();
        ASSERT_EQ(Vexmira_SetProgramObserver(ch, &FrameLog::Take, observed.get()), NV_OK);
        // Two frames take about 80 ms at 25 frames a second; the 5 s limit ends the wait on a
        // stalled clock, and the assertion after the loop then fails.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (observed->calls.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GE(observed->calls.load(), 2) << "round " << round;
        ASSERT_EQ(Vexmira_SetProgramObserver(ch, nullptr, nullptr), NV_OK);
        // Removed: no call runs now and none starts, so the observer's data may go.
        EXPECT_FALSE(observed->inCall.load());
        const int calls = observed->calls.load();
        // 100 ms spans two full PAL frame periods of 40 ms, enough for a forgotten observer to be
        // called again.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(observed->calls.load(), calls) << "round " << round;
        observed.reset();
    }
    NV_CLOCK_STATS stats{};
    // Shows that the clock did tick, so the quiet after each removal was not due to a stopped
    // output.
    ASSERT_EQ(VexmiraTest_GetClockStats(ch, &stats), NV_OK);
    EXPECT_GT(stats.nTicks, 0);
}

}  // namespace

// A clip that stops moving on the stepped software card (VexmiraTest_FreezePosition) with the engine's
// workers running: after 8 s standing still it is sought 8 s on from where it stands, unless that
// lies at or past its out point; still stuck 8 s later, the next item goes on air.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

std::int32_t Frames(int frames)
{
    return static_cast<std::int32_t>(playout::PackTimeCode(frames / 90'000, frames / 1'500 % 60, frames / 25 % 60, frames % 25));
}

struct StuckCase {
    const char* name;
    int in;      // frames
    int out;     // frames
    int seekTo;  // frames; -1 when the jump would reach the out point
};

class EngineStuckClip : public ::testing::TestWithParam<StuckCase> {};

TEST_P(EngineStuckClip, SoughtOnceThenSwitchedAway)
{
    const StuckCase& c = GetParam();
    EngineParts parts(engine_test::LocalTime(2026, 3, 2, 10, 0, 0), false);
    const std::filesystem::path media = parts.UseMediaFolder();
    vexmira_test::WriteVideoClip(media / "long.mkv", 1'800, 25, 1);
    vexmira_test::WriteVideoClip(media / "next.mkv", 20, 25, 1);
    ASSERT_EQ(VexmiraTest_Reset(), 0);
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
    ASSERT_EQ(VexmiraTest_SetClipDecoding(0), 0);
    ASSERT_TRUE(parts.host->OpenProgramChannel());
    void* const channel = parts.host->m_card.GetProgramChannelHandle();
    playout::FrameStartupHooks hooks;
    hooks.sleep = [&parts](std::chrono::milliseconds d) { parts.pacer.Sleep(d, playout::CEngineWorker::CurrentStopToken()); };
    parts.host->SetStartupHooks(std::move(hooks));

    // A timed item at 10:00:01 that sticks, then a sequential one.
    ItemInfo stuck = MakeItem(1, PLAYMODE_TIMED, 1000, 10 * 3'600'000 + 1'000);
    stuck.mediapath = QStringLiteral("MediaMain\\long.mkv");
    stuck.totallen = Frames(1'800);
    stuck.inpoint = Frames(c.in);
    stuck.breakpoint = stuck.inpoint;
    stuck.outpoint = Frames(c.out);
    ItemInfo next = MakeItem(2, PLAYMODE_SEQUENCE);
    next.mediapath = QStringLiteral("MediaMain\\next.mkv");
    next.totallen = next.outpoint = Frames(20);
    parts.SetList({stuck, next});
    parts.store.SetBaseDateValue(platform::OleDate::FromLocalFileTime(parts.wall.NowLocal()).DateOnly());
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    parts.engine->DealListChange({playout::kListLoaded, 0, true, true, QString(), 2, false});
    parts.engine->m_forwardWorker->Set();
    ASSERT_TRUE(parts.pacer.WaitIdle());
    parts.pacer.AddStepHook([channel](std::chrono::milliseconds) { VexmiraTest_AdvanceFrames(channel, 1); });

    // On air at tick 25; frozen 50 frames in.
    for (int k = 0; k < 75; ++k)
        ASSERT_TRUE(parts.pacer.Advance(40ms, 40ms));
    ASSERT_EQ(VexmiraTest_FreezePosition(channel, 1), 0);
    ASSERT_EQ(VexmiraTest_ClearRecordedCalls(), 0);
    const auto onAir = [&] {
        NV_OUTPUT_ENTRY last{};
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        std::uint32_t count = 0;
        EXPECT_EQ(VexmiraTest_GetOutputLog(channel, log.data(), static_cast<std::uint32_t>(log.size()), &count), 0);
        if (count > 0)
            last = log[count - 1];
        return last;
    };
    const std::uint32_t stuckId = onAir().nMediaId;
    ASSERT_NE(stuckId, 0u);
    // Up to 40 s of standing still, in ticks: the watch compares positions 8 s apart, so being
    // stuck shows after 8 to 16 s, and a jump that moved the position restarts the count.
    int switchedAfter = -1;
    for (int k = 0; k < 40 * 25 && switchedAfter < 0; ++k) {
        ASSERT_TRUE(parts.pacer.Advance(40ms, 40ms));
        if (onAir().nMediaId != stuckId)
            switchedAfter = k;
    }
    ASSERT_EQ(VexmiraTest_FreezePosition(channel, 0), 0);

    std::vector<NV_RECORDED_CALL> calls(4096);
    std::uint32_t count = 0;
    ASSERT_EQ(VexmiraTest_GetRecordedCalls(calls.data(), static_cast<std::uint32_t>(calls.size()), &count), 0);
    std::vector<NV_RECORDED_CALL> seeks;
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::strcmp(calls[i].pszFunction, "Norvale_PLAY_MediaSeek") == 0)
            seeks.push_back(calls[i]);
    if (c.seekTo < 0) {
        EXPECT_TRUE(seeks.empty()) << "stuck within 8 s of the out point: no jump";
    } else {
        ASSERT_EQ(seeks.size(), 1u);
        ASSERT_GE(seeks[0].nArgCount, 2u);
        EXPECT_EQ(seeks[0].nArgs[0], Frames(c.seekTo)) << "8 s on from where it stands";
        EXPECT_EQ(seeks[0].nArgs[1], Frames(c.out)) << "to its own out point";
    }
    ASSERT_GE(switchedAfter, 0) << "still stuck: the next item must go on air";
    EXPECT_GT(switchedAfter, 16 * 25) << "after 8 s stuck and 8 s more";
    parts.engine->LogicUnload();
}

INSTANTIATE_TEST_SUITE_P(InPoints, EngineStuckClip,
                         ::testing::Values(StuckCase{"FromTheStart", 0, 1'500, 49 + 200},
                                           StuckCase{"FromOneMinute", 1'500, 1'690, -1},
                                           StuckCase{"FromOneMinuteLong", 1'500, 1'800, 1'549 + 200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

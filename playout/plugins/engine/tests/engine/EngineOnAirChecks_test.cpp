// More of the on-air road: the automatic begin/end test's jump, and a list-file item that waits for its
// time before the next list is loaded.
#include "OnAirTestSupport.h"

#include "Cuefolio/groups/GroupCodes.h"

using namespace onair_test;
using namespace std::chrono_literals;

namespace {

class EngineOnAirChecks : public EngineFixture {
protected:
    // Reads argument n of the first recorded PLAY_MediaSeek call, so a later seek would go unseen
    // here. With no such call it records a non-fatal failure and returns -1, and the test runs on
    // to its next checks.
    std::int64_t SeekArg(std::size_t n)
    {
        for (const auto& call : m_card->Calls())
            if (call.function == "PLAY_MediaSeek")
                return std::get<std::int64_t>(call.args.at(n));
        ADD_FAILURE() << "PLAY_MediaSeek was not called";
        return -1;
    }
};

// ---- the automatic begin/end test ------------------------------------------------------------------

struct JumpCase {
    std::uint32_t in;
    // Counted on the clip's own scale, not from the in point: with in at 10 s, a position of 15 s
    // means five seconds played.
    std::uint32_t position;
    std::uint32_t out;
    int fps;
    std::int64_t seekTo;  // -1: not yet 5 s played, no jump
    const char* why;
};

class EngineOnAirAutoTest : public EngineOnAirChecks, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(EngineOnAirAutoTest, FiveSecondsFromTheStartThenTheLastFive)
{
    const JumpCase& c = GetParam();
    ItemInfo onAir = Clip(0, c.in, c.out, c.out);
    onAir.mediafps = c.fps;
    onAir.breakpoint = static_cast<std::int32_t>(c.position);
    // Taken before the call because the planned time below is compared with it exactly, with no
    // tolerance.
    const std::int64_t clock = m_engine->GetPlayClockMs();
    m_engine->AutoTest_BeginEndSwitch(&onAir, 0);
    if (c.seekTo < 0) {
        EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 0u) << c.why;
        EXPECT_EQ(m_engine->m_bAutoSwitch.load(), 0);
        // Leaves before SeekArg, which would report the missing seek as a failure.
        return;
    }
    EXPECT_EQ(SeekArg(0), c.seekTo) << c.why;
    EXPECT_EQ(SeekArg(1), c.out) << "the out point stays";
    // Time codes are packed, so both are turned into frames before subtracting. For the whole clip
    // at 25 frames/s: 1500 - 1375 = 125 frames, times 1000 / 25 gives 5000 ms.
    const std::int64_t left = playout::TimeCodeFramesAt(c.out, c.fps) - playout::TimeCodeFramesAt(static_cast<std::uint32_t>(c.seekTo), c.fps);
    EXPECT_EQ(m_engine->GetWaitPlannedMs(), clock + left * 1000 / c.fps) << "the next item is due when the jump's rest ends";
    // Once per item: the second pass of the same item does not jump again.
    m_engine->AutoTest_BeginEndSwitch(&onAir, 0);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 1u);
}

// The first row stands at 124 frames, one short of the 125 that make five seconds at 25 frames/s.
// In the fourth, five seconds before the out point would be 3 s, behind the position, so the seek
// goes to 6 s, where the clip already stands.
INSTANTIATE_TEST_SUITE_P(
    Clips, EngineOnAirAutoTest,
    ::testing::Values(JumpCase{0, Tc(0, 0, 4, 24), Tc(0, 1, 0, 0), 25, -1, "not yet five seconds"},
                      JumpCase{0, Tc(0, 0, 5, 0), Tc(0, 1, 0, 0), 25, Tc(0, 0, 55, 0), "whole clip"},
                      JumpCase{Tc(0, 0, 10, 0), Tc(0, 0, 15, 0), Tc(0, 0, 40, 0), 25, Tc(0, 0, 35, 0),
                               "trimmed: five seconds counted from the in point"},
                      JumpCase{0, Tc(0, 0, 6, 0), Tc(0, 0, 8, 0), 25, Tc(0, 0, 6, 0),
                               "shorter than ten seconds: never back towards the start"},
                      JumpCase{0, Tc(0, 0, 5, 0), Tc(0, 0, 20, 0), 30, Tc(0, 0, 15, 0), "30 frames/s"}));

// ---- a list-file item --------------------------------------------------------------------------------------

TEST_F(EngineOnAirChecks, AListFileItemWaitsForItsTimeBeforeTheListIsLoaded)
{
    m_engine->m_nConsultState = 2;
    ItemInfo next = Clip(1, 0, 100, 100, PLAYMODE_TIMED);
    next.mediatype = playout::kMediaTypeListFile;
    next.mediapath = QStringLiteral("evening.xml");
    const std::int64_t clock = m_engine->GetPlayClockMs();
    {
        std::lock_guard lock(m_engine->m_csWaiting);
        m_engine->m_waiting = next;
        m_engine->m_nWaitIndex = 1;
        m_engine->m_nWaitPlannedMs = clock + 10'000;
    }
    m_engine->m_bWaitOpened = 0;
    // Row 1 is the same item as m_waiting, in line with m_nWaitIndex.
    m_engine->m_flatItems = {Clip(0, 0, 100, 100), next};

    // The result is 0 both before and after the item is due, so the store calls and log lines tell
    // the two cases apart.
    EXPECT_EQ(m_engine->PlayingPrgEndManage(), 0);
    EXPECT_EQ(static_cast<int>(m_host->m_nCuefolioPlayState), playout::kHostWaitingTimed) << "not yet due: the list waits";
    EXPECT_TRUE(m_store.CallsStartingWith("ClearItems").empty()) << "the list on air stays";
    EXPECT_TRUE(m_host->HasLine(QString::fromUtf8("定时播表时间未到")));
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSwitch"), 0u);

    // 10,000 ticks make a millisecond, so this moves the clock by the 10,000 ms set in
    // m_nWaitPlannedMs.
    m_store.m_clock.AdvanceTicks(10'000LL * 10'000);  // its time
    EXPECT_EQ(m_engine->PlayingPrgEndManage(), 0);
    EXPECT_FALSE(m_store.CallsStartingWith("ClearItems").empty()) << "due: the list on air is stopped for the next";
    EXPECT_TRUE(m_host->HasLine(QString::fromUtf8("加载待播播表")));
}

}  // namespace

// The transport gate, seek and mark arithmetic, the emergency switch, the backup's mirrored
// transport and the as-run break types.
#include "OnAirTestSupport.h"

#include "Cuefolio/groups/GroupCodes.h"

#include <atomic>
#include <thread>

using namespace onair_test;

namespace {

// Sends transport commands to the engine and checks the command state, the card calls and what is
// mirrored to the store. DealPeekairMsg carries the commands on the master, DealBaseFrameSeekMsg
// the mirrored ones on the backup. Both use the same codes: 1 play, 2 pause, 3 seek, 4 next, 5
// emergency. m_nCommandState is the shared gate, which a command must claim before it acts and
// give back afterwards. The seek and break type tables call free functions and need no engine.
class EngineCommands : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        std::lock_guard lock(m_engine->m_csOnAir);
        // Row 2 with an in point of 10 s. The backup tests below rely on both: marks are matched
        // against row 2, and positions can be told apart from the in point.
        m_engine->m_onAir = Clip(2, Tc(0, 0, 10, 0), Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
        m_engine->m_nOnAirIndex = 2;
    }
};

// ---- the gate -------------------------------------------------------------------------------------------

struct GateCase {
    // The command state before the call; code is the command sent, result is 1 for accepted and 0
    // for refused, and seeks counts the card's seek calls.
    int state;
    int code;
    int result;
    int stateAfter;
    std::size_t seeks;
    const char* why;
};

class EngineCommandsGate : public EngineCommands, public ::testing::WithParamInterface<GateCase> {};

TEST_P(EngineCommandsGate, OneCommandAtATime)
{
    const GateCase& c = GetParam();
    m_engine->m_nConsultState = 2;
    m_engine->m_nCommandState = c.state;
    EXPECT_EQ(m_engine->DealPeekairMsg(c.code, Tc(0, 0, 5, 0)), c.result) << c.why;
    EXPECT_EQ(m_engine->m_nCommandState, c.stateAfter) << c.why;
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), c.seeks) << c.why;
}

// The result tells acceptance, not effect. Seek in state 0 returns 1 but makes no card call, while
// seek in state 1 returns 0. A command that has finished leaves state 0, except pause, which
// leaves 2, and seek while paused, which must keep 2. A refused command must leave the state of
// the running one untouched, as with 4 and 5.
INSTANTIATE_TEST_SUITE_P(
    States, EngineCommandsGate,
    ::testing::Values(GateCase{0, 1, 1, 0, 0, "play while idle"},
                      GateCase{2, 1, 1, 0, 0, "play while paused resumes"},
                      GateCase{4, 1, 0, 4, 0, "play while next is under way is refused"},
                      GateCase{5, 2, 0, 5, 0, "pause during the emergency switch is refused"},
                      GateCase{0, 2, 1, 2, 0, "pause leaves the paused state"},
                      GateCase{0, 3, 1, 0, 0, "seek while playing does nothing"},
                      GateCase{2, 3, 1, 2, 1, "seek while paused moves the deck, stays paused"},
                      GateCase{1, 3, 0, 1, 0, "seek during play is refused"},
                      GateCase{2, 4, 1, 0, 0, "next while paused"},
                      GateCase{4, 4, 0, 4, 0, "a second next is refused"}));

// Two threads compete for the gate with different commands, and a counter inside the claimed
// section detects any moment in which both hold it.
TEST_F(EngineCommands, TwoThreadsNeverHoldTheGateTogether)
{
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> claims{0};
    auto hammer = [&](int state) {
        for (int i = 0; i < 20'000; ++i) {
            // A refused claim is skipped and not retried, so each thread makes 20,000 attempts and
            // the loop ends whatever the other thread does.
            if (!m_engine->ClaimCommand(state, false))
                continue;
            ++claims;
            // fetch_add returns the value before the addition; anything but 0 means the other
            // thread was still between its claim and its release.
            if (holders.fetch_add(1) != 0)
                ++overlaps;
            // Must come before the release. The other way round, the other thread could claim the
            // free gate while this one was still counted, and a false overlap would be reported.
            holders.fetch_sub(1);
            m_engine->ReleaseCommand(state, playout::kCommandIdle);
        }
    };
    std::thread play(hammer, playout::kCommandPlay);
    std::thread next(hammer, playout::kCommandNext);
    play.join();
    next.join();
    EXPECT_EQ(overlaps, 0);
    // Without a single successful claim the overlap check would pass without having tested
    // anything.
    EXPECT_GT(claims, 0);
    // Each successful claim was paired with a release, so the gate must be idle once both threads
    // have joined.
    EXPECT_EQ(m_engine->m_nCommandState, playout::kCommandIdle);
}

// ---- seek and mark arithmetic ----------------------------------------------------------------------------------

struct SeekCase {
    std::uint32_t in;
    std::uint32_t out;
    int fps;
    std::uint32_t value;
    std::uint32_t expected;
    const char* why;
};

class SeekStart : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekStart, AddsInFramesAndStopsAtTheOutPoint)
{
    const SeekCase& c = GetParam();
    ItemInfo item = Clip(0, c.in, c.out, c.out);
    // The frame rate decides when frames carry into seconds, so the same in point and value give
    // different results at 25 and 30.
    item.mediafps = c.fps;
    EXPECT_EQ(playout::SeekStartAt(item, c.value), c.expected) << c.why;
}

// 10 s 20 frames plus 10 frames makes 30 frames over 10 s: at 25 that is 11 s 5 frames, at 30
// exactly 11 s. In the third row 24 + 1 frames carry a second, 59 + 1 seconds a minute and 59 + 1
// minutes an hour, which lands on the out point without being cut. In the last row 10 s + 30 s
// would be 40 s and is held at 20 s.
INSTANTIATE_TEST_SUITE_P(
    Rates, SeekStart,
    ::testing::Values(
        SeekCase{Tc(0, 0, 10, 20), Tc(0, 1, 0, 0), 25, Tc(0, 0, 0, 10), Tc(0, 0, 11, 5), "frames carry into seconds at 25"},
        SeekCase{Tc(0, 0, 10, 20), Tc(0, 1, 0, 0), 30, Tc(0, 0, 0, 10), Tc(0, 0, 11, 0), "and at 30"},
        SeekCase{Tc(0, 0, 59, 24), Tc(1, 0, 0, 0), 25, Tc(0, 59, 0, 1), Tc(1, 0, 0, 0), "seconds into minutes, hours"},
        SeekCase{Tc(0, 0, 10, 0), Tc(0, 0, 20, 0), 25, Tc(0, 0, 30, 0), Tc(0, 0, 20, 0), "capped at the out point"}));

// ---- the emergency switch ------------------------------------------------------------------------------------------

TEST_F(EngineCommands, AFailedEmergencySwitchRecordsNothing)
{
    m_engine->m_nConsultState = 2;
    m_host->m_nCuefolioPlayState = playout::kHostPlaying;
    {
        std::lock_guard lock(m_host->m_csConfig);
        m_host->m_nEmergencySourceType = 0;
        m_host->m_nEmergencySourceIndex = -1;  // no emergency row
    }
    // The return value is 1 although the switch fails: the command was accepted. The failure shows
    // in what stays unchanged, namely the play state, the emergency flag and the store, and the
    // gate must be idle again.
    EXPECT_EQ(m_engine->DealPeekairMsg(5, 0), 1);
    EXPECT_EQ(m_engine->m_bEmergencyOnAir, 0);
    EXPECT_EQ(m_host->m_nCuefolioPlayState, playout::kHostPlaying);
    EXPECT_EQ(m_engine->m_nCommandState, playout::kCommandIdle);
    EXPECT_TRUE(m_store.CallsStartingWith("SyncEmergencySwitch").empty());
    EXPECT_TRUE(m_host->SentIds(QStringLiteral("Peekair.dll")).empty());
}

TEST_F(EngineCommands, TwoEmergencySwitchesMirrorTwiceAndRecordOnce)
{
    m_engine->m_nConsultState = 2;
    {
        std::lock_guard lock(m_host->m_csConfig);
        m_host->m_nEmergencySourceType = 0;
        m_host->m_nEmergencySourceIndex = 0;
        m_host->m_switcherRows[0] = SwitcherRow{1, QStringLiteral("Emergency"), 0, 0};
    }
    EXPECT_EQ(m_engine->DealPeekairMsg(5, 0), 1);
    const ItemInfo first = m_engine->m_emergencyItem;
    // Moves the clock on between the two switches, so an emergency item built anew with a start
    // time would differ from the saved one in the comparison below.
    m_store.m_clock.AdvanceTicks(10'000'000);
    EXPECT_EQ(m_engine->DealPeekairMsg(5, 0), 1);
    EXPECT_EQ(m_engine->m_bEmergencyOnAir, 1);
    EXPECT_EQ(m_engine->m_nCurSource, playout::kSourceSwitcher);
    EXPECT_EQ(m_host->m_nCuefolioPlayState, playout::kHostEmergency);
    EXPECT_EQ(m_store.CallsStartingWith("SyncEmergencySwitch").size(), 2u);
    EXPECT_EQ(m_engine->m_emergencyItem, first) << "the second switch opens no new entry";
}

// The backup differs from the master on failure. It still takes over the emergency state, because
// the master has switched, and reports its own failure through one notice and a log line.
TEST_F(EngineCommands, TheBackupMirrorsAFailedEmergencySwitchAndSaysSo)
{
    m_engine->m_nConsultState = 3;
    {
        std::lock_guard lock(m_host->m_csConfig);
        m_host->m_nEmergencySourceType = 1;
        m_host->m_nEmergencySourceIndex = -1;
    }
    EXPECT_EQ(m_engine->DealBaseFrameSeekMsg(5, nullptr), 1);
    EXPECT_EQ(m_engine->m_bEmergencyOnAir, 1) << "the two machines stay one list";
    EXPECT_EQ(m_host->m_nCuefolioPlayState, playout::kHostEmergency);
    EXPECT_EQ(m_host->Notices().size(), 1u);
    EXPECT_TRUE(m_host->HasLine(QString::fromUtf8("紧急切换失败")));
    EXPECT_TRUE(m_store.CallsStartingWith("SyncEmergencySwitch").empty());
}

TEST_F(EngineCommands, TheBackupRefusesPlayForAnotherRow)
{
    m_engine->m_nConsultState = 3;
    // Row 5 is not the row on air here, which is 2. A missing mark names no row and is refused as
    // well, and neither may start the deck.
    SyncPlayMark mark{5, 0};
    EXPECT_EQ(m_engine->DealBaseFrameSeekMsg(1, &mark), 0);
    EXPECT_EQ(m_engine->DealBaseFrameSeekMsg(1, nullptr), 0);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaPlay"), 0u);
}

TEST_F(EngineCommands, TheBackupsMarkMovesItsOwnDeckOnlyWhilePaused)
{
    m_engine->m_nConsultState = 3;
    SyncPlayMark mark{2, static_cast<std::int32_t>(Tc(0, 0, 3, 0))};
    // Returns 1 even though the deck stays put: outside the paused state the mark is accepted
    // without a seek.
    EXPECT_EQ(m_engine->DealBaseFrameSeekMsg(3, &mark), 1);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 0u) << "not paused";
    m_engine->m_nCommandState = playout::kCommandPaused;
    EXPECT_EQ(m_engine->DealBaseFrameSeekMsg(3, &mark), 1);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 1u);
    // The position is the mark's own 3 s, with the clip's 10 s in point not added to it.
    EXPECT_EQ(m_engine->m_nPlayPos, Tc(0, 0, 3, 0));
    EXPECT_TRUE(m_store.CallsStartingWith("SyncSeek").empty()) << "the backup sends nothing back";
}

// ---- as-run break types ----------------------------------------------------------------------------------------------

struct BreakCase {
    // The reason passed to AsRunBreakType. resumeItem makes the starting item the one to go back
    // to, and waited says that the engine was waiting for it.
    int reason;
    int startingMode;
    int startingIndex;
    bool resumeItem;
    bool waited;
    int expected;
    const char* why;
};

class AsRunBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(AsRunBreak, TheReasonOrTheStartingItemNamesTheBreak)
{
    const BreakCase& c = GetParam();
    ItemInfo starting = Clip(c.startingIndex, 0, 100, 100, c.startingMode);
    starting.index = c.startingIndex;
    // The resume item is identified by its soleid, with -1 for none.
    const int resume = c.resumeItem ? starting.soleid : -1;
    EXPECT_EQ(playout::AsRunBreakType(c.reason, starting, resume, c.waited), c.expected) << c.why;
}

// Only reason 0 looks at the starting item; timed items under reasons 3 and 4 still give 6 and 4.
// Within reason 0 the mode gives 1, 2 or 3, unless the item did not really cut in: a timed item
// that was waited for, an insert that is the resume item, or index -1 at the end of the list all
// give 9.
INSTANTIATE_TEST_SUITE_P(
    Reasons, AsRunBreak,
    ::testing::Values(BreakCase{0, PLAYMODE_TIMED, 3, false, false, 1, "a timed item cut in"},
                      BreakCase{0, PLAYMODE_TIMED, 3, false, true, 9, "the engine waited for the timed item"},
                      BreakCase{0, PLAYMODE_TIMED_INSERT, 3, false, false, 2, "a timed insert cut in"},
                      BreakCase{0, PLAYMODE_TIMED_INSERT, 3, true, false, 9, "back to the resume item"},
                      BreakCase{0, PLAYMODE_INSERT_POINT, 3, false, false, 3, "an insert point"},
                      BreakCase{0, PLAYMODE_SEQUENCE, 3, false, false, 9, "the next item in turn"},
                      BreakCase{0, PLAYMODE_TIMED, -1, false, false, 9, "the end of the list"},
                      BreakCase{1, PLAYMODE_SEQUENCE, 3, false, false, 8, "best position"},
                      BreakCase{2, PLAYMODE_SEQUENCE, 3, false, false, 5, "emergency switch"},
                      BreakCase{3, PLAYMODE_TIMED, 3, false, false, 6, "the operator's next"},
                      BreakCase{4, PLAYMODE_TIMED, 3, false, false, 4, "manual play"},
                      BreakCase{5, PLAYMODE_SEQUENCE, -1, false, false, 10, "pause"},
                      BreakCase{6, PLAYMODE_SEQUENCE, 3, false, false, 9, "play after a pause"},
                      BreakCase{7, PLAYMODE_SEQUENCE, -1, false, false, 11, "unload"}));

}  // namespace

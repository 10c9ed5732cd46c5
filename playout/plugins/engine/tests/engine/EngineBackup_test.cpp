// Machine roles, the take-over and the master's states sent again.
#include "OnAirTestSupport.h"

#include "Cuefolio/groups/GroupCodes.h"

#include <QFile>

#include <algorithm>

using namespace onair_test;

namespace {

// Puts the engine into consult states and checks what it sends, logs, loads and triggers. State 2
// is the master, 3 the backup, 1 consulting and 0 no link. Tests either walk through
// SetMachineState, which brings the effects of a role change, or write m_nConsultState directly to
// start in a role without them. Results are read from the recording host, store, card and owner,
// and from the worker events. Those recordings add up within a test, so the order of steps and of
// any reset matters.
class EngineBackup : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The engine reports to its owner through this pointer; m_owner records the reports, which
        // the tests read as m_loads and Codes().
        m_engine->m_pFaceObj = &m_owner;
    }
    // wParam of every 1018 sent so far: 1 not the backup, 0 the backup.
    std::vector<long> MachineStates() { return m_host->SentParams(CUEFOLIO_MACHINE_STATE); }
    RecordingOwner m_owner;
};

// One walk through consult states, with the totals expected after the last step rather than after
// each one.
struct RoleCase {
    std::vector<int> steps;
    std::vector<long> messages;  // 1018's wParam, in order
    int loads;              // first list loads queued
    bool tookOver;
    const char* why;
};

class EngineBackupRoles : public EngineBackup, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(EngineBackupRoles, EachRoleChangeHasItsEffects)
{
    const RoleCase& c = GetParam();
    // A list and an item on air are needed for the take-over rows: with neither of them a
    // take-over only changes flags and logs no line.
    m_engine->m_flatItems = {Clip(0, 0, 100, 100)};
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        m_engine->m_onAir = Clip(0, 0, 100, 100);
        m_engine->m_nOnAirIndex = 0;
    }
    // All steps run on one engine, since the outcome of a step depends on the roles before it and
    // not just on the new state.
    for (int step : c.steps)
        m_engine->SetMachineState(step);
    EXPECT_EQ(MachineStates(), c.messages) << c.why;
    EXPECT_EQ(m_owner.m_loads, c.loads) << c.why;
    EXPECT_EQ(m_host->HasLine(QString::fromUtf8("本机播出")), c.tookOver) << c.why;
    EXPECT_EQ(m_engine->m_nConsultState, c.steps.back());
}

// The rows {2, 1, 0} and {3, 1, 0} end with the same two steps but differ in effect. The first
// sends 1 for state 2, nothing for 1, and 1 again for 0, with no take-over. The second sends 0 for
// state 3, nothing for 1, then 1 for 0 and takes over. So the engine has to remember through state
// 1 whether it was the backup.
INSTANTIATE_TEST_SUITE_P(
    Steps, EngineBackupRoles,
    ::testing::Values(RoleCase{{2}, {1}, 1, false, "consulting to master: the first load, once"},
                      RoleCase{{2, 2}, {1}, 1, false, "the same state again does nothing"},
                      RoleCase{{2, 1, 0}, {1, 1}, 1, false, "1 sends nothing; a master never takes over"},
                      RoleCase{{3}, {0}, 0, false, "a backup never loads its own list"},
                      RoleCase{{3, 2}, {0, 1}, 0, true, "the backup becomes the master"},
                      RoleCase{{3, 1, 2}, {0, 1}, 0, true, "through a short link loss: still the take-over"},
                      RoleCase{{3, 1, 0}, {0, 1}, 0, true, "through 1 to no link: still the take-over"}));

TEST_F(EngineBackup, BecomingTheBackupWithARelayOnAirLeavesItPending)
{
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        m_engine->m_onAir = Clip(0, 0, 0, 0);
        // The media type is what sets this case apart from the clip in the next test, where
        // m_bRelayPending stays 0.
        m_engine->m_onAir.mediatype = playout::kMediaTypeSwitcher;
    }
    m_engine->SetMachineState(3);
    EXPECT_EQ(m_engine->m_bRelayPending, 1);
    EXPECT_TRUE(m_engine->m_timeCodeWorker->Event().IsSet()) << "the backup follows the master's position";
}

TEST_F(EngineBackup, BecomingTheBackupWithAClipOnAirLeavesNothingPending)
{
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        m_engine->m_onAir = Clip(0, 0, 100, 100);
    }
    m_engine->SetMachineState(3);
    EXPECT_EQ(m_engine->m_bRelayPending, 0);
}

// An end event that came in while this machine was the backup must not be lost: the take-over has
// to act on it by waking the next worker. The walk goes through state 1, so the pending flag must
// also survive the link loss.
TEST_F(EngineBackup, ATakeOverWithAPendingEndSwitchesAtOnce)
{
    m_engine->m_flatItems = {Clip(0, 0, 100, 100), Clip(1, 0, 100, 100)};
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        m_engine->m_onAir = Clip(0, 0, 100, 100);
        m_engine->m_nOnAirIndex = 0;
    }
    m_engine->SetMachineState(3);
    m_engine->m_bEndEventPending = 1;
    // Clears anything the step to backup may have set, so that a set event at the end can only
    // come from the steps below.
    m_engine->m_nextWorker->Reset();
    m_engine->SetMachineState(1);
    m_engine->SetMachineState(2);
    EXPECT_TRUE(m_engine->m_nextWorker->Event().IsSet());
    const QStringList lines = m_host->Lines();
    // Gives the index of the first log line that contains the text, or -1 if there is none.
    const auto at = [&](const char* text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(QString::fromUtf8(text)))
                return i;
        return -1;
    };
    const int first = at("已经接受到结束事件，重新触发");
    const int second = at("重新触发第");
    const int third = at("触发播放事件");
    // Only the first index is checked against -1. The two comparisons cover the others, because a
    // missing line gives -1 and could not be greater than an index of 0 or more. They also demand
    // three separate lines, as equal indexes fail.
    ASSERT_GE(first, 0);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(EngineBackup, ATakeOverOfAnItemMissingHereMovesOn)
{
    m_engine->m_flatItems = {Clip(0, 0, 100, 100), Clip(1, 0, 100, 100)};
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        m_engine->m_onAir = Clip(0, 0, 100, 100);
        m_engine->m_nOnAirIndex = 0;
    }
    m_engine->SetMachineState(3);
    // Cleared after the step to backup and before the take-over, so the engine becomes master
    // while its item on air has no source here. It must then mark row 0 as played, wake the next
    // worker and set the flag back to 1 for the item that follows.
    m_engine->m_bSourceAvailable = 0;
    m_engine->SetMachineState(2);
    EXPECT_TRUE(m_engine->m_nextWorker->Event().IsSet());
    EXPECT_EQ(m_engine->m_flatItems[0].playstate, PLAYSTATE_PLAYED);
    EXPECT_EQ(m_engine->m_bSourceAvailable, 1);
}

TEST_F(EngineBackup, ATakeOverOfAnEmptyListOnlyChangesTheFlags)
{
    m_engine->SetMachineState(3);
    // Set by hand, to show that the take-over clears the flag even when there is nothing to play.
    // The role messages 0 and 1 are still sent.
    m_engine->m_bRelayPending = 1;
    m_engine->SetMachineState(2);
    EXPECT_FALSE(m_engine->m_nextWorker->Event().IsSet());
    EXPECT_FALSE(m_host->HasLine(QString::fromUtf8("本机播出")));
    EXPECT_EQ(m_engine->m_bRelayPending, 0);
    EXPECT_EQ(MachineStates(), (std::vector<long>{0, 1}));
}

TEST_F(EngineBackup, PlayStatesGoToTheStoreInListOrder)
{
    std::vector<ItemInfo> none;
    // An empty list must cause no store call at all, not a call with zero rows.
    m_engine->UpdateXmlPlayState(none);
    EXPECT_TRUE(m_store.CallsStartingWith("SyncPlayStatus").empty());
    std::vector<ItemInfo> items{Clip(0, 0, 1, 1), Clip(1, 0, 1, 1), Clip(2, 0, 1, 1)};
    items[0].playstate = 2;
    items[1].playstate = 0;
    items[2].playstate = 3;
    m_engine->UpdateXmlPlayState(items);
    // The pairs are row and play state: 0,2 then 1,0 then 2,3. Row 1 is listed although its state
    // is 0, so rows are not filtered by state.
    EXPECT_EQ(m_store.CallsStartingWith("SyncPlayStatus"),
              std::vector<std::string>{"SyncPlayStatus 20 3 0,2 1,0 2,3"});
}

TEST_F(EngineBackup, ThePausedMasterSendsPlayWaitingAndPauseInOrder)
{
    // The role and indexes are written directly, so the store holds no calls from a role change
    // and the whole call list can be compared. Row 4 at position 77 appears twice, first as the
    // row in play and last as the pause; the waiting row 5 goes between them.
    m_engine->m_nConsultState = 2;
    m_engine->m_nOnAirIndex = 4;
    m_engine->m_nPlayPos = 77;
    m_engine->m_nWaitIndex = 5;
    m_host->m_nCuefolioPlayState = playout::kHostPaused;
    m_engine->SetPlayProgramMsg();
    EXPECT_EQ(m_store.Calls(), (std::vector<std::string>{"SetInPlay 4,77", "SetWaitPlay 5", "SyncPause 4,77"}));
}

// The role of this machine, the role the sender claims, and whether the message may have an
// effect.
struct PeerCase {
    int state;
    int sender;
    bool acts;
    const char* why;
};

class EngineBackupPeer : public EngineBackup, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(EngineBackupPeer, OnlyTheMastersExitAndShutdownMoveTheBackup)
{
    const PeerCase& c = GetParam();
    m_engine->m_nConsultState = c.state;
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        // A take-over with nothing loaded logs no line, so an item on air is needed for the log
        // check to tell the cases apart.
        m_engine->m_onAir = Clip(0, 0, 100, 100);
    }
    EXPECT_EQ(m_engine->OnPeerExit(c.sender), c.acts ? 1 : 0) << c.why;
    EXPECT_EQ(m_host->HasLine(QString::fromUtf8("本机播出")), c.acts) << c.why;
    // Runs on the same engine as the exit above, so in the accepted case the shutdown must still
    // be honoured after the exit has already been acted on.
    EXPECT_EQ(m_engine->OnPeerAutoShutDown(c.sender), c.acts ? 1 : 0) << c.why;
    EXPECT_EQ(m_host->m_shutDowns, c.acts ? 1 : 0) << c.why;
}

// Only state 3 with sender 2 acts. The other rows change one of the two values, so a check of just
// the role or just the sender would fail here.
INSTANTIATE_TEST_SUITE_P(Senders, EngineBackupPeer,
                         ::testing::Values(PeerCase{3, 2, true, "the master left"},
                                           PeerCase{3, 3, false, "a forged message: the sender was no master"},
                                           PeerCase{3, 0, false, "a sender without a link"},
                                           PeerCase{2, 2, false, "this machine is the master"},
                                           PeerCase{1, 2, false, "still consulting"}));

TEST(ConsultStateText, NamesEveryState)
{
    EXPECT_EQ(CQXLogicControl::GetConsultStateText(0), QString::fromUtf8("协商状态:无连接"));
    EXPECT_EQ(CQXLogicControl::GetConsultStateText(3), QString::fromUtf8("协商状态:备播"));
    // 9 is no known state and must give the fallback text.
    EXPECT_EQ(CQXLogicControl::GetConsultStateText(9), QString::fromUtf8("协商状态:未知"));
}

}  // namespace

namespace {

// Starts as the backup with row 0 of two clips on air, which is the position from which a master's
// record moves it on. The role is assigned directly, so no role change effects mix with what the
// tests count.
class EngineBackupOnAir : public EngineBackup {
protected:
    void SetUp() override
    {
        EngineBackup::SetUp();
        for (int i = 0; i < 2; ++i) {
            QFile file(m_dir.path() + QStringLiteral("/clip%1.mxf").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        m_engine->m_nConsultState = 3;
        m_engine->m_flatItems = {Clip(0, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0)), Clip(1, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0))};
        {
            std::lock_guard lock(m_engine->m_csOnAir);
            m_engine->m_onAir = m_engine->m_flatItems[0];
            m_engine->m_nOnAirIndex = 0;
        }
        m_engine->m_flatItems[0].playstate = PLAYSTATE_ON_AIR;
        // Drops card calls made during setup; the tests that expect no card call at all depend on
        // it.
        m_card->ClearCalls();
    }
};

TEST_F(EngineBackupOnAir, TheMastersOnAirRecordOpensTheClipAtItsPosition)
{
    // Row 1 at 12 s and 3 frames. The position is not the start of the clip, so the test can ask
    // for a seek on the next clip before looking for the switch.
    SyncPlayMark mark{1, static_cast<std::int32_t>(Tc(0, 0, 12, 3))};
    m_engine->SetPlayProgram(&mark);
    const auto calls = CardCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PLAY_MediaNextSeek"), calls.end()) << "opened at the master's position";
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PLAY_MediaSwitch"), calls.end());
    EXPECT_EQ(m_engine->m_onAir.index, 1);
    EXPECT_EQ(m_engine->m_nOnAirIndex, 1);
    EXPECT_EQ(m_engine->m_flatItems[0].playstate, PLAYSTATE_PLAYED);
    EXPECT_TRUE(m_store.CallsStartingWith("SetInPlay").empty()) << "the backup does not report the row";
    EXPECT_TRUE(m_engine->m_forwardWorker->Event().IsSet());
    EXPECT_EQ(m_owner.Codes(), std::vector<int>{playout::kListChanged});
}

TEST_F(EngineBackupOnAir, AnUnknownRowPlaysNothingButStillRefreshes)
{
    // Row 9 lies outside the two-row list. The record must leave the card and the on-air index
    // alone, yet the forward worker and the owner are still notified.
    SyncPlayMark mark{9, 0};
    m_engine->SetPlayProgram(&mark);
    EXPECT_TRUE(CardCalls().empty());
    EXPECT_EQ(m_engine->m_nOnAirIndex, 0);
    EXPECT_TRUE(m_engine->m_forwardWorker->Event().IsSet());
    EXPECT_EQ(m_owner.Codes(), std::vector<int>{playout::kListChanged});
}

TEST_F(EngineBackupOnAir, OnlyABackupFollowsTheMastersRecord)
{
    // With the same valid row 1 as above, the master's role alone must stop the record, including
    // the list refresh.
    m_engine->m_nConsultState = 2;
    SyncPlayMark mark{1, 0};
    m_engine->SetPlayProgram(&mark);
    EXPECT_TRUE(CardCalls().empty());
    EXPECT_EQ(m_engine->m_nOnAirIndex, 0);
    EXPECT_TRUE(m_owner.Codes().empty());
}

}  // namespace

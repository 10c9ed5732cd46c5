// The engine's set-up and worker passes: the time-code pass and the backup's following of the
// master, the auto-save and break point, timed items in their last half second and the pause
// before it, the stuck-clip watch's pause, the end of the list, the consult pass, the save hook and
// the workers' pauses, kicks and stops.
#include "CuefolioTesting/EngineFixture.h"
#include "CuefolioTesting/SteppedEnginePacer.h"
#include "TestClips.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "Vexmira/VexmiraTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

std::uint32_t Tc(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f)
{
    return h << 24 | m << 16 | s << 8 | f;
}

// A clip of `frames` at 25 frames/s switched to air on the card; returns its media id.
unsigned PutClipOnAir(EngineParts& parts, int frames)
{
    const std::filesystem::path path = std::filesystem::path(parts.folder.toStdString()) / "onair.mkv";
    if (!std::filesystem::exists(path))
        vexmira_test::WriteVideoClip(path, frames, 25, 1);
    unsigned id = 0;
    EXPECT_EQ(parts.host->m_card.MediaNextOpenEx(vexmira_test::Wide(path).c_str(), id), 0);
    EXPECT_EQ(parts.host->m_card.MediaSwitch(), 0);
    return id;
}

// The engine's on-air item: row 0 of a one-item list, counted from the play clock's now.
void SetOnAir(EngineParts& parts, const ItemInfo& item)
{
    CQXLogicControl& e = *parts.engine;
    std::lock_guard lock(e.m_csOnAir);
    e.m_onAir = item;
    e.m_onAir.index = 0;
    e.m_nOnAirIndex = 0;
    e.m_nOnAirNumber = 1;
    e.m_onAirInfo = e.BuildProgramInfo(item);
    e.m_onAirInfo.number = 1;
    e.m_nOnAirStartMs = e.GetPlayClockMs();
}

// ---- the time-code pass ----------------------------------------------------------------------------------

enum class Deck { Playing, OtherStatus, StatusFails };

struct TimeCodeCase {
    const char* name;
    Deck deck;
    int framesPlayed;
    int reports;       // 1003 and 1001 pairs sent
    bool failureLine;  // "获取时码失败:iStatus"
};

class TimeCodePass : public ::testing::TestWithParam<TimeCodeCase> {};

TEST_P(TimeCodePass, ReportsOnlyAPlayingDecksNewPosition)
{
    const TimeCodeCase& c = GetParam();
    EngineParts parts;
    parts.engine->m_nConsultState = 2;
    PutClipOnAir(parts, 100);
    SetOnAir(parts, MakeItem(7, PLAYMODE_SEQUENCE, 4'000));
    parts.AdvanceCard(static_cast<std::uint32_t>(c.framesPlayed));
    std::uint32_t deckPosition = 0;
    parts.host->m_card.MediaGetTimeCode(deckPosition);
    void* ch = parts.host->m_card.GetProgramChannelHandle();
    if (c.deck == Deck::OtherStatus)
        VexmiraTest_ForceStatus(ch, 1);
    if (c.deck == Deck::StatusFails)
        VexmiraTest_FailStatus(ch, 5);

    parts.engine->TimeCodePass();
    parts.engine->TimeCodePass();  // the same position again reports nothing more

    const QStringList positions = parts.host->MessagesTo(QStringLiteral("Peekair.dll"), CUEFOLIO_PLAY_TIMECODE);
    EXPECT_EQ(positions.size(), c.reports);
    EXPECT_EQ(parts.host->MessagesTo(QStringLiteral("Clockrun.dll"), CUEFOLIO_ONAIR_INFO).size(), c.reports);
    EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SetTimeStamp")).size(), c.reports);
    EXPECT_EQ(!parts.host->LogsContaining(QString::fromUtf8("获取时码失败:iStatus")).isEmpty(), c.failureLine);
    if (c.reports == 1) {
        const std::uint32_t played = deckPosition;
        EXPECT_GT(played, 0u);
        const std::uint32_t remaining = SubtractTimeCode(Tc(0, 0, 4, 0), played, 25);
        EXPECT_EQ(positions.front(), QStringLiteral("played=%1 remaining=%2")
                                         .arg(played, 8, 16, QLatin1Char('0'))
                                         .arg(remaining, 8, 16, QLatin1Char('0')));
    }
}

TEST(TimeCodePassFailures, AnUnreadableDeckIsLoggedOnceAndItsRecoveryWithTheCount)
{
    EngineParts parts;
    parts.engine->m_nConsultState = 2;
    PutClipOnAir(parts, 100);
    SetOnAir(parts, MakeItem(7, PLAYMODE_SEQUENCE, 4'000));
    parts.AdvanceCard(5);
    void* ch = parts.host->m_card.GetProgramChannelHandle();
    VexmiraTest_FailStatus(ch, 5);
    for (int pass = 0; pass < 50; ++pass)
        parts.engine->TimeCodePass();
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("获取时码失败:iStatus")).size(), 1);
    EXPECT_TRUE(parts.host->LogsContaining(QString::fromUtf8("获取时码恢复")).isEmpty());

    VexmiraTest_FailStatus(ch, 0);
    parts.AdvanceCard(1);
    parts.engine->TimeCodePass();
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("此前连续失败50次")).size(), 1);
    EXPECT_EQ(parts.host->MessagesTo(QStringLiteral("Peekair.dll"), CUEFOLIO_PLAY_TIMECODE).size(), 1);

    // A new streak is logged again.
    VexmiraTest_FailStatus(ch, 5);
    parts.engine->TimeCodePass();
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("获取时码失败:iStatus")).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engine, TimeCodePass,
                         ::testing::Values(TimeCodeCase{"playing", Deck::Playing, 5, 1, false},
                                           TimeCodeCase{"other_status", Deck::OtherStatus, 5, 0, false},
                                           TimeCodeCase{"status_fails", Deck::StatusFails, 5, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RelayCase {
    const char* name;
    std::uint32_t totallen;       // packed
    int returnedByCounter;
    std::uint32_t advanceMs;
    int endSignals;               // next-item triggers after several passes
    std::uint32_t expectedPlayed; // packed, the last report
};

class RelayCounting : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayCounting, CountsAt25AndSignalsTheEndOnce)
{
    const RelayCase& c = GetParam();
    EngineParts parts;
    parts.engine->m_nConsultState = 2;
    parts.engine->m_bReturnedByCounter = c.returnedByCounter;
    ItemInfo relay = MakeItem(3, PLAYMODE_SEQUENCE, 600'000);
    relay.mediatype = playout::kMediaTypeSwitcher;
    relay.mediapath = QStringLiteral("1");
    relay.totallen = static_cast<std::int32_t>(c.totallen);
    SetOnAir(parts, relay);

    int endSignals = 0;
    for (int pass = 0; pass < 4; ++pass) {
        parts.wall.AdvanceTicks(static_cast<std::int64_t>(c.advanceMs) * 10'000 / 4);
        parts.engine->TimeCodePass();
        if (parts.engine->m_nextWorker->Event().Wait(0ms))
            ++endSignals;
    }
    EXPECT_EQ(endSignals, c.endSignals);
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("转播结束事件")).size(), c.endSignals);
    if (c.endSignals == 0) {
        const QStringList positions = parts.host->MessagesTo(QStringLiteral("Peekair.dll"), CUEFOLIO_PLAY_TIMECODE);
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_TRUE(positions.back().startsWith(QStringLiteral("played=%1").arg(c.expectedPlayed, 8, 16, QLatin1Char('0'))))
            << positions.back().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RelayCounting,
    ::testing::Values(RelayCase{"counts_at_25", Tc(0, 1, 0, 0), 1, 2'000, 0, Tc(0, 0, 2, 0)},
                      RelayCase{"counter_off_never_ends", Tc(0, 0, 1, 0), 0, 4'000, 0, Tc(0, 0, 4, 0)},
                      RelayCase{"ends_once", Tc(0, 0, 1, 0), 1, 4'000, 1, 0},
                      // A relay without a length ends once too, not on every pass until the switch.
                      RelayCase{"zero_length_ends_once", 0, 1, 4'000, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineTimeBase, RelayCountingHolds30DaysAfterTheBaseDate)
{
    // 30 days after the base date the play clock passes 2^31 ms: an int count would wrap.
    EngineParts parts(engine_test::LocalTime(2026, 4, 1, 10, 0, 0));
    parts.SetBaseDate(platform::OleDate(2026, 3, 2));
    parts.engine->m_nConsultState = 2;
    ItemInfo relay = MakeItem(3, PLAYMODE_SEQUENCE, 600'000);
    relay.mediatype = playout::kMediaTypeCapture;
    relay.mediapath = QStringLiteral("0");
    SetOnAir(parts, relay);
    EXPECT_GT(parts.engine->m_nOnAirStartMs.load(), std::int64_t{INT32_MAX});
    parts.wall.AdvanceTicks(3'000 * 10'000);
    parts.engine->TimeCodePass();
    const QStringList positions = parts.host->MessagesTo(QStringLiteral("Peekair.dll"), CUEFOLIO_PLAY_TIMECODE);
    ASSERT_EQ(positions.size(), 1);
    EXPECT_TRUE(positions.front().startsWith(QStringLiteral("played=%1").arg(Tc(0, 0, 3, 0), 8, 16, QLatin1Char('0'))));
}

// ---- the backup follows the master's position ---------------------------------------------------------------

TEST(EngineSyncClockrun, ReseeksOnlyForLargeGapsAndNotTwiceWithinTwoSeconds)
{
    EngineParts parts;
    parts.engine->m_nConsultState = 3;
    PutClipOnAir(parts, 2'000);
    SetOnAir(parts, MakeItem(7, PLAYMODE_SEQUENCE, 60'000));
    CQXLogicControl& e = *parts.engine;
    auto sync = [&](int row, std::uint32_t master, std::uint32_t own) {
        parts.store.SetTimeStamp(row, static_cast<int>(master));
        std::uint32_t position = own;
        std::lock_guard lock(e.m_csOnAir);
        e.SyncClockrun(&position, 1);
        return position;
    };
    auto seeks = [&] { return parts.host->LogsContaining(QString::fromUtf8("MediaSeek成功")).size(); };

    // Another row's stamp is not ours.
    EXPECT_EQ(sync(5, Tc(0, 0, 20, 0), Tc(0, 0, 1, 0)), Tc(0, 0, 1, 0));
    // 4960 ms (the largest gap below 5 s at 25 frames/s) is left alone.
    EXPECT_EQ(sync(0, Tc(0, 0, 5, 24), Tc(0, 0, 1, 0)), Tc(0, 0, 1, 0));
    EXPECT_EQ(seeks(), 0);
    // 5000 ms re-seeks the deck and takes the master's position.
    EXPECT_EQ(sync(0, Tc(0, 0, 6, 0), Tc(0, 0, 1, 0)), Tc(0, 0, 6, 0));
    EXPECT_EQ(seeks(), 1);
    // Within 2000 ms of that re-seek a new gap takes the position but does not seek again.
    parts.pacer.Advance(1'900ms);
    EXPECT_EQ(sync(0, Tc(0, 0, 20, 0), Tc(0, 0, 8, 0)), Tc(0, 0, 20, 0));
    EXPECT_EQ(seeks(), 1);
    parts.pacer.Advance(200ms);
    EXPECT_EQ(sync(0, Tc(0, 0, 40, 0), Tc(0, 0, 21, 0)), Tc(0, 0, 40, 0));
    EXPECT_EQ(seeks(), 2);
}

// ---- auto-save and the break point ---------------------------------------------------------------------------

TEST(EngineAutoSave, FirstPassAfterASecondWritesOnChangeAndTheBreakPointEverySecond)
{
    EngineParts parts;
    parts.store.SetItems({MakeItem(1, PLAYMODE_SEQUENCE), MakeItem(2, PLAYMODE_SEQUENCE)});
    CQXLogicControl& e = *parts.engine;
    auto saves = [&] { return parts.store.JournalOf(QStringLiteral("SaveFile")).size(); };
    auto breakPoint = [&] {
        unsigned id = 0, tc = 0;
        e.LoadBreakPoint(QString(), &id, &tc);
        return std::make_pair(id, tc);
    };

    EXPECT_EQ(e.AutoSaveList(), 0);  // starts the count
    parts.pacer.Advance(999ms);
    EXPECT_EQ(e.AutoSaveList(), 0);
    EXPECT_EQ(saves(), 0);
    parts.pacer.Advance(1ms);
    {
        std::lock_guard lock(e.m_csOnAir);
        e.m_onAir.soleid = 2;
        e.m_nPlayPos = Tc(0, 0, 3, 0);
    }
    EXPECT_EQ(e.AutoSaveList(), 1);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SaveFile")).front(),
              QStringLiteral("SaveFile(%1/TempList.ply)").arg(parts.folder));
    EXPECT_EQ(breakPoint(), std::make_pair(2u, Tc(0, 0, 3, 0)));

    // Nothing changed: no save, but the break point follows the position.
    {
        std::lock_guard lock(e.m_csOnAir);
        e.m_nPlayPos = Tc(0, 0, 4, 0);
    }
    parts.pacer.Advance(1'000ms);
    EXPECT_EQ(e.AutoSaveList(), 1);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(breakPoint(), std::make_pair(2u, Tc(0, 0, 4, 0)));

    // Nothing moved at all (paused): the pass writes no file, not even the break point; it is
    // written again once the position moves.
    const QString breakPointFile = parts.folder + QStringLiteral("/BreakPoint.ini");
    ASSERT_TRUE(QFile::remove(breakPointFile));
    parts.pacer.Advance(1'000ms);
    EXPECT_EQ(e.AutoSaveList(), 1);
    EXPECT_FALSE(QFile::exists(breakPointFile));
    {
        std::lock_guard lock(e.m_csOnAir);
        e.m_nPlayPos = Tc(0, 0, 5, 0);
    }
    parts.pacer.Advance(1'000ms);
    EXPECT_EQ(e.AutoSaveList(), 1);
    EXPECT_EQ(breakPoint(), std::make_pair(2u, Tc(0, 0, 5, 0)));
    EXPECT_EQ(saves(), 1);

    // A new on-air row is saved.
    e.m_nOnAirIndex = 1;
    parts.pacer.Advance(1'000ms);
    e.AutoSaveList();
    EXPECT_EQ(saves(), 2);
}

TEST(EngineBreakPoint, AMissingSectionReadsZeroAndNoItemRoundTrips)
{
    EngineParts parts;
    CQXLogicControl& e = *parts.engine;
    QFile file(parts.folder + QStringLiteral("/BreakPoint.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Other]\nBreakID=5\n");
    file.close();
    unsigned id = 9, tc = 9;
    EXPECT_EQ(e.LoadBreakPoint(QString(), &id, &tc), 1);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(tc, 0u);

    // "No item" is soleid -1, written unsigned and read back as -1.
    e.SaveBreakPoint(QString(), static_cast<unsigned>(-1), Tc(1, 2, 3, 4));
    e.LoadBreakPoint(QString(), &id, &tc);
    EXPECT_EQ(static_cast<int>(id), -1);
    EXPECT_EQ(tc, Tc(1, 2, 3, 4));
}

TEST(EngineWorkPaths, AProgramFolderThatCannotBeWrittenKeepsTheFilesInTheUsersDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);  // the user's data folder of a test run
    EngineParts parts;
    // A folder nobody can create files in, whoever runs the test: it does not exist.
    const QString unusable = parts.folder + QStringLiteral("/missing/bin");
    parts.engine->SetWorkPaths(unusable, parts.folder);
    EXPECT_FALSE(parts.engine->m_strTempListPath.startsWith(unusable));
    EXPECT_TRUE(parts.engine->m_strTempListPath.endsWith(QStringLiteral("/TempList.ply")));
    EXPECT_EQ(parts.engine->m_strBatPath, unusable + QStringLiteral("/savecuefolio.sh"));  // the hook stays beside the program
    EXPECT_FALSE(parts.host->LogsContaining(QString::fromUtf8("程序目录不可写")).isEmpty());
    EXPECT_EQ(parts.engine->SaveBreakPoint(QString(), 4, 5), 1);
    unsigned id = 0, tc = 0;
    parts.engine->LoadBreakPoint(QString(), &id, &tc);
    EXPECT_EQ(id, 4u);
    QStandardPaths::setTestModeEnabled(false);
}

// ---- timed items -----------------------------------------------------------------------------------------------

TEST(EngineTimedItems, ATimedItemIsDueOnlyInItsLastHalfSecond)
{
    // Base date = the clock's day (10:00:00): a timed item at 10:00:02.
    EngineParts parts;
    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 60'000, 36'000'000), MakeItem(2, PLAYMODE_TIMED, 10'000, 36'002'000)});
    auto dueLines = [&] { return parts.host->LogsContaining(QString::fromUtf8("定时节目时间到")).size(); };
    parts.wall.AdvanceTicks(1'400 * 10'000);  // 10:00:01.4: 0.6 s before
    parts.engine->TimingProgramControl();
    EXPECT_EQ(dueLines(), 0);
    parts.wall.AdvanceTicks(200 * 10'000);  // 10:00:01.6: 0.4 s before
    parts.engine->TimingProgramControl();
    EXPECT_EQ(dueLines(), 1);
}

// Between starts the timed-item pass sleeps until 450 ms before the next timed start (then every
// 200 ms), at most a second.
TEST(EngineTimedItems, ThePassSleepsUntilJustBeforeTheNextTimedStartAtMostASecond)
{
    constexpr std::int32_t k10h = 36'000'000;  // the play clock's now
    struct Case {
        const char* name;
        std::vector<std::int32_t> timedStarts;
        std::chrono::milliseconds pace;
    };
    const Case cases[] = {
        {"nothing timed", {}, 1'000ms},
        {"a minute ahead", {k10h + 60'000}, 1'000ms},
        {"1.2 s ahead", {k10h + 1'200}, 750ms},
        {"0.6 s ahead", {k10h + 600}, 200ms},
        {"due now", {k10h}, 200ms},
        {"started a second ago", {k10h - 1'000}, 1'000ms},
        {"the first of two", {k10h + 900, k10h + 30'000}, 450ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineParts parts;
        std::vector<ItemInfo> items = {MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h - 5'000)};
        for (const std::int32_t start : c.timedStarts)
            items.push_back(MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_TIMED, 10'000, start));
        parts.SetList(items);
        EXPECT_EQ(parts.engine->TimingPace(), c.pace);
    }
}

// ---- the stuck-clip watch -----------------------------------------------------------------------------------------

// Holding a position, the watch has nothing to find before it is 8 s old: it sleeps until then.
// Holding none (nothing plays) it looks every 500 ms.
TEST(EngineStuckWatch, TheWatchSleepsUntilItsPositionCanBeCompared)
{
    EngineParts parts;
    CQXLogicControl& e = *parts.engine;
    e.m_nConsultState = 2;
    PutClipOnAir(parts, 100);
    SetOnAir(parts, MakeItem(7, PLAYMODE_SEQUENCE, 4'000));
    EXPECT_EQ(e.StuckPace(), 500ms) << "no pass yet";
    parts.host->m_nCuefolioPlayState = playout::kHostPlaying;
    e.m_nStuckState = 1;  // a switch starts the watch
    e.StuckClipPass();
    EXPECT_EQ(e.StuckPace(), 8'001ms) << "the position just taken";
    ASSERT_TRUE(parts.pacer.Advance(3'000ms));
    e.StuckClipPass();
    EXPECT_EQ(e.StuckPace(), 5'001ms) << "the same position, 3 s old";
    parts.host->m_nCuefolioPlayState = playout::kHostStopped;
    e.StuckClipPass();
    EXPECT_EQ(e.StuckPace(), 500ms) << "nothing plays";
}

// ---- the end of the list ------------------------------------------------------------------------------------------

TEST(EnginePlayNext, TheEndOfTheListTellsThePeerBeforeTheHostShutsDown)
{
    for (const int state : {2, 3}) {
        SCOPED_TRACE(state);
        EngineParts parts;
        parts.engine->m_nConsultState = state;
        {
            std::lock_guard lock(parts.host->m_csConfig);
            parts.host->m_bShutDown = true;
        }
        parts.host->m_nCuefolioPlayState = playout::kHostPlaying;
        ItemInfo last = MakeItem(4, PLAYMODE_SEQUENCE, 8'000);
        SetOnAir(parts, last);
        parts.engine->m_nWaitIndex = -1;
        int peerNoticesAtShutDown = -1;
        parts.host->SetShutDownHook(
            [&] { peerNoticesAtShutDown = static_cast<int>(parts.store.JournalOf(QStringLiteral("SendCommand(24")).size()); });

        EXPECT_EQ(parts.engine->PlayNextProgram(), 0);

        EXPECT_EQ(parts.host->ShutDownCount(), 1);
        EXPECT_EQ(peerNoticesAtShutDown, state == 2 ? 1 : 0);  // the backup asks without notifying
        EXPECT_EQ(parts.engine->m_nOnAirIndex.load(), -1);
        EXPECT_EQ(parts.host->m_nCuefolioPlayState, playout::kHostStopped);
        EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SetInPlay")), state == 2 ? QStringList{QStringLiteral("SetInPlay(-1,0)")} : QStringList{});
        EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SaveFile")).size(), 1);
        // The panels get a real position record: nothing played, the whole length to go.
        const QStringList positions = parts.host->MessagesTo(QStringLiteral("Peekair.dll"), CUEFOLIO_PLAY_TIMECODE);
        ASSERT_EQ(positions.size(), 1);
        const std::uint32_t length = SubtractTimeCode(static_cast<std::uint32_t>(last.outpoint), 0, 25);
        EXPECT_EQ(positions.front(), QStringLiteral("played=00000000 remaining=%1").arg(length, 8, 16, QLatin1Char('0')));
    }
}

// ---- the consult pass ---------------------------------------------------------------------------------------------

// The pass sleeps a second between looks, and a role the store publishes meanwhile is taken at once:
// the store's hook kicks it, with no time passing.
TEST(EngineConsult, APublishedRoleIsTakenAtOnceNotAtTheNextLook)
{
    EngineParts parts;
    {
        std::lock_guard lock(parts.host->m_csConfig);
        parts.host->m_nRunMode = 1;
    }
    parts.store.SetConsultResult(2);
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.Advance(5'100ms));
    ASSERT_EQ(parts.engine->m_nConsultState.load(), 2);

    parts.store.SetConsultResult(3);
    for (int i = 0; i < 5'000 && parts.engine->m_nConsultState.load() != 3; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(parts.engine->m_nConsultState.load(), 3);
    EXPECT_EQ(parts.pacer.Now(), 5'100ms);
    parts.engine->LogicUnload();
    parts.store.SetConsultResult(2);  // the unload cleared the hook: nothing calls into the engine
    EXPECT_EQ(parts.engine->m_nConsultState.load(), 3);
}

TEST(EngineConsult, FirstPassAfterFiveSecondsThenTheNewBackupTellsThePeerOnce)
{
    EngineParts parts;
    {
        std::lock_guard lock(parts.host->m_csConfig);
        parts.host->m_nRunMode = 1;
    }
    parts.store.SetConsultResult(3);
    parts.engine->InitHandle(nullptr);
    ASSERT_TRUE(parts.pacer.Advance(4'980ms));
    EXPECT_EQ(parts.engine->m_nConsultState.load(), 1);
    ASSERT_TRUE(parts.pacer.Advance(40ms));
    EXPECT_EQ(parts.engine->m_nConsultState.load(), 3);
    ASSERT_TRUE(parts.pacer.Advance(1'000ms));
    EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SendCommand(21")), QStringList{QStringLiteral("SendCommand(21,3)")});

    // Master again, and the peer announces that it became the backup: one full resend.
    parts.store.SetConsultResult(2);
    ASSERT_TRUE(parts.pacer.Advance(300ms));
    EXPECT_EQ(parts.engine->m_nConsultState.load(), 2);
    parts.engine->m_nPeerBackup = 1;
    parts.engine->WakeConsultPass();  // as the plug-in does when the peer's notice arrives
    ASSERT_TRUE(parts.pacer.Advance(300ms));
    EXPECT_EQ(parts.store.JournalOf(QStringLiteral("ResetCuefolio")).size(), 1);
    EXPECT_EQ(parts.engine->m_nPeerBackup.load(), 2);
    ASSERT_TRUE(parts.pacer.Advance(900ms));
    EXPECT_EQ(parts.store.JournalOf(QStringLiteral("ResetCuefolio")).size(), 1);
    parts.engine->LogicUnload();
}

// ---- the save hook ------------------------------------------------------------------------------------------------

TEST(EngineSaveHook, TheListPathArrivesAsOneArgumentAndAWritableHookNeverRuns)
{
    EngineParts parts;
    const QString hook = parts.folder + QStringLiteral("/savecuefolio.sh");
    const QString out = parts.folder + QStringLiteral("/arg.txt");
    {
        QFile file(hook);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out).toUtf8());
    }
    ::chmod(hook.toUtf8().constData(), 0775);  // group-writable: anyone in the group could change it
    const QString listPath = parts.folder + QStringLiteral("/it's a \"list\" $(touch pwned).ply");
    parts.engine->SetWorkPaths(parts.folder, listPath);
    parts.engine->batFileThread();
    EXPECT_FALSE(parts.host->LogsContaining(QString::fromUtf8("失败")).isEmpty());

    ::chmod(hook.toUtf8().constData(), 0755);
    parts.host->ClearRecords();
    parts.engine->batFileThread();
    EXPECT_FALSE(parts.host->LogsContaining(QString::fromUtf8("成功")).isEmpty());
    // The hook is another process: wait for its file, bounded.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!QFileInfo::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), listPath);
    EXPECT_FALSE(QFileInfo::exists(parts.folder + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
}

// ---- workers ---------------------------------------------------------------------------------------------------

TEST(EngineWorker, AStopOnTheGuiThreadLetsAWorkerWaitingForTheGuiFinish)
{
    ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    std::atomic<bool> entered{false};
    std::atomic<bool> answered{false};
    playout::CEngineWorker worker({QStringLiteral("asks"), platform::ResetMode::Manual, true, 20ms},
                                  [&](std::stop_token) {
                                      if (answered.load())
                                          return;
                                      entered = true;
                                      // A question to the operator: answered on the GUI thread.
                                      QMetaObject::invokeMethod(
                                          QCoreApplication::instance(), [&] { answered = true; },
                                          Qt::BlockingQueuedConnection);
                                  });
    ASSERT_TRUE(worker.Start());
    while (!entered.load())
        std::this_thread::yield();
    EXPECT_TRUE(worker.Stop());
    EXPECT_TRUE(answered.load());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.Stop());  // stopping again (or a worker never started) is at once true
}

// A kickable worker's long pause ends at a kick, with no time passing; a kick that comes while its
// pass runs ends the pause after that pass, so no change given during a pass waits a whole pause.
TEST(EngineWorker, AKickEndsTheLongPauseAndAKickDuringAPassEndsTheNextOne)
{
    engine_test::SteppedEnginePacer pacer;
    std::atomic<int> passes{0};
    playout::CEngineWorker* self = nullptr;
    playout::CEngineWorker::Options options{QStringLiteral("kicked"), platform::ResetMode::Manual, true, 20ms};
    options.paceOf = [] { return 1'000ms; };
    options.kickable = true;
    playout::CEngineWorker worker(std::move(options), [&](std::stop_token) {
        if (++passes == 3)
            self->Kick();  // given during the pass
    });
    self = &worker;
    worker.SetPacer(&pacer);
    const auto passesReach = [&](int n) {
        for (int i = 0; i < 5'000 && passes.load() < n; ++i)
            std::this_thread::sleep_for(1ms);
        return passes.load() >= n;
    };
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(pacer.WaitIdle());
    EXPECT_EQ(passes.load(), 1);
    ASSERT_TRUE(pacer.Advance(980ms));
    EXPECT_EQ(passes.load(), 1) << "a pause of the whole second";

    worker.Kick();
    ASSERT_TRUE(passesReach(2));
    // The third pass kicks: the fourth follows at once, and then the worker pauses again.
    worker.Kick();
    ASSERT_TRUE(passesReach(4));
    ASSERT_TRUE(pacer.WaitIdle());
    EXPECT_EQ(passes.load(), 4);
    EXPECT_EQ(pacer.Now(), 980ms) << "no time passed for the kicked passes";
    ASSERT_TRUE(pacer.Advance(1'000ms, 100ms));
    EXPECT_EQ(passes.load(), 5);
    EXPECT_TRUE(worker.Stop());
}

// Setting a kickable worker's event ends its long pause: the event means work (a switch sets the
// stuck watch's to start a new watch, which must not wait for the old watch's pause).
TEST(EngineWorker, SettingAKickableWorkersEventEndsItsLongPause)
{
    engine_test::SteppedEnginePacer pacer;
    std::atomic<int> passes{0};
    playout::CEngineWorker::Options options{QStringLiteral("set"), platform::ResetMode::Manual, false, 20ms};
    options.paceOf = [] { return 1'000ms; };
    options.kickable = true;
    playout::CEngineWorker worker(std::move(options), [&](std::stop_token) { ++passes; });
    worker.SetPacer(&pacer);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(pacer.WaitIdle());
    EXPECT_EQ(passes.load(), 0) << "waits for its event";
    worker.Set();
    ASSERT_TRUE(pacer.WaitIdle());
    EXPECT_EQ(passes.load(), 1);
    ASSERT_TRUE(pacer.Advance(500ms));
    EXPECT_EQ(passes.load(), 1) << "in its pause";

    worker.Set();
    for (int i = 0; i < 5'000 && passes.load() < 2; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(pacer.WaitIdle());
    EXPECT_EQ(passes.load(), 2) << "the pause ended at the set";
    EXPECT_EQ(pacer.Now(), 500ms);
    EXPECT_TRUE(worker.Stop());
}

// The forward pass comes every 20 ms while it watches a start, and pauses up to a second while it
// has nothing to do (nothing waiting, or an opened item that follows the one on air).
TEST(EngineForwardPace, TwentyMillisecondsWhileAStartIsWatchedElseUpToASecond)
{
    EngineParts parts;
    CQXLogicControl& e = *parts.engine;
    e.m_nWaitIndex = -1;
    e.OpenForwardWaitFile();
    e.AutoSaveList();
    EXPECT_EQ(e.ForwardPace(), 1'000ms) << "nothing waits";

    ItemInfo timed = MakeItem(1, PLAYMODE_TIMED);
    {
        std::lock_guard lock(e.m_csWaiting);
        e.m_waiting = timed;
        e.m_nWaitPlannedMs = e.GetPlayClockMs() + 10'000;
    }
    e.m_nWaitIndex = 0;
    e.m_bWaitOpened = 1;
    e.m_bTrackWaitTime = 0;
    e.OpenForwardWaitFile();
    EXPECT_EQ(e.ForwardPace(), 20ms) << "a planned start is watched";

    e.m_bTrackWaitTime = 1;
    e.OpenForwardWaitFile();
    EXPECT_EQ(e.ForwardPace(), 1'000ms) << "opened, following the item on air";

    parts.pacer.Advance(600ms);
    e.AutoSaveList();
    EXPECT_EQ(e.ForwardPace(), 400ms) << "the next auto-save is due sooner";
}

TEST(EngineWorker, StoppingTheForwardWorkerLeavesNothingToOpenAhead)
{
    EngineParts parts;
    parts.engine->m_bWaitOpened = 0;
    EXPECT_EQ(parts.engine->StopForwardThread(), 1);  // never started: true at once
    EXPECT_EQ(parts.engine->m_bWaitOpened.load(), 1);
    ASSERT_EQ(parts.engine->StartForwardThread(), 1);
    ASSERT_TRUE(parts.pacer.WaitIdle());
    EXPECT_EQ(parts.pacer.Workers(), 1);
    EXPECT_EQ(parts.engine->StopForwardThread(), 1);
    EXPECT_EQ(parts.pacer.Workers(), 0);
}

}  // namespace

// ---- files are opened with no list or waiting-item lock held ---------------------------------------------

// A pass that opens the next deck (the host's configuration held by the test keeps it inside the
// open) leaves the list and the waiting item free: a switch, an edit or another worker never waits
// for a file to open.
TEST(EngineOpenAhead, OpeningAFileHoldsNeitherTheListNorTheWaitingItem)
{
    struct Case {
        const char* pass;
        const char* logged;  // the pass's line right before its open
    };
    for (const Case& c : {Case{"timed items", "定时节目时间到"}, Case{"forward open", "提前打开"}}) {
        SCOPED_TRACE(c.pass);
        EngineParts parts;
        parts.SetList({MakeItem(1, PLAYMODE_TIMED, 60'000, 36'001'000), MakeItem(2, PLAYMODE_TIMED, 10'000, 36'002'000)});
        CQXLogicControl& e = *parts.engine;
        parts.wall.AdvanceTicks(1'600 * 10'000);  // 10:00:01.6
        if (std::string(c.pass) == "forward open") {
            // As a list load leaves it: the first timed item waits, not yet open.
            e.DealListChange({playout::kListLoaded, 0, true, true, QString(), 2, false});
            std::lock_guard lock(e.m_csWaiting);
            ASSERT_GE(e.m_nWaitIndex.load(), 0);
            e.m_bWaitOpened = 0;
        }
        std::unique_lock config(parts.host->m_csConfig);
        std::thread pass([&] {
            if (std::string(c.pass) == "forward open")
                e.OpenForwardWaitFile();
            else
                e.TimingProgramControl();
        });
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (parts.host->LogsContaining(QString::fromUtf8(c.logged)).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        ASSERT_FALSE(parts.host->LogsContaining(QString::fromUtf8(c.logged)).empty()) << "the pass reached its open";
        // The pass lets its locks go before it opens; it cannot get further while the test holds the
        // configuration.
        bool listFree = false;
        bool waitingFree = false;
        const auto bound = std::chrono::steady_clock::now() + 2s;
        while (!(listFree && waitingFree) && std::chrono::steady_clock::now() < bound) {
            std::unique_lock list(e.m_csList, std::try_to_lock);
            std::unique_lock waiting(e.m_csWaiting, std::try_to_lock);
            listFree = list.owns_lock();
            waitingFree = waiting.owns_lock();
            if (!(listFree && waitingFree))
                std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(listFree) << "the list lock is free while a file opens";
        EXPECT_TRUE(waitingFree) << "the waiting item's lock is free while a file opens";
        config.unlock();
        pass.join();
    }
}

// The on-air road: end events, opening the next deck, switching, the switch delay, stuck clips and
// the operator's question before a timed item.
#include "OnAirTestSupport.h"

#include "Cuefolio/groups/GroupCodes.h"
#include "Vexmira/Vexmira.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace onair_test;
using namespace std::chrono_literals;
using playout::fakes::CardArg;

namespace {

// Shared by all the tests here: they write the engine's state directly, call one step of the
// on-air road, then read what the card, the host and the pacer recorded.
class EngineOnAir : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The tests look at calls and state, not at pictures, so one byte is enough for a clip
        // file. The assertion ends the set-up at the first file that can't be created.
        for (int i = 0; i < 6; ++i) {
            QFile file(m_dir.path() + QStringLiteral("/clip%1.mxf").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    // Takes the first recorded call of that name. A test that opens or seeks twice has to clear
    // the calls in between, or it reads the older arguments. A wrong index or an argument of
    // another type throws instead of returning a value.
    std::int64_t Arg(const std::string& function, std::size_t n)
    {
        for (const auto& call : m_card->Calls())
            if (call.function == function)
                return std::get<std::int64_t>(call.args.at(n));
        // A fatal assertion can't be used in a function that returns a value, so this records the
        // failure and returns a number for the caller's comparison to go on with.
        ADD_FAILURE() << function << " was not called";
        return -1;
    }
};

// ---- end events ---------------------------------------------------------------------------------------

struct EndCase {
    // The media id noted at the last switch, or kSwitchByTime in its place while a timed switch
    // runs. It is compared with the index the card reports as ended.
    int switched;
    unsigned ended;
    bool switches;
    const char* why;
};

class EngineOnAirEnd : public EngineOnAir, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EngineOnAirEnd, OnlyTheSwitchedClipsEndSwitches)
{
    const EndCase& c = GetParam();
    m_engine->m_nConsultState = 2;
    m_engine->m_nSwitchedMediaId = c.switched;
    _MEDIA_SINGAL_INFO info{};
    info.nEndIndex = c.ended;
    m_engine->media_file_end_dealer(&info);
    // The event and the log line exclude each other. With 7 switched and 7 ended the event is set
    // and no line is written; with 7 switched and 6 ended the line is written and the event stays
    // clear, so a late end can't skip the clip now on air.
    EXPECT_EQ(m_engine->m_nextWorker->Event().IsSet(), c.switches) << c.why;
    EXPECT_EQ(m_host->HasLine(QString::fromUtf8("结束索引与打开播放节目索引不一致")), !c.switches) << c.why;
    EXPECT_TRUE(CardCalls().empty()) << "the end callback runs on the card's thread and calls no card function";
}

INSTANTIATE_TEST_SUITE_P(
    Ids, EngineOnAirEnd,
    ::testing::Values(EndCase{7, 7, true, "the clip on air ended"},
                      EndCase{7, 6, false, "the previous clip's end after a manual switch"},
                      EndCase{playout::kSwitchByTime, 7, false, "a switch by time is under way"}));

// ---- opening the next deck ------------------------------------------------------------------------------

TEST_F(EngineOnAir, OpenTrimsOnlyWhatNeedsTrimmingAndRecordsTheMediaId)
{
    // The number the card hands back from the open. It has to turn up as m_nOpenedMediaId, which
    // is later matched against end events.
    m_card->SetOutValue(42);
    // In point 0 and an out point equal to the full length leave nothing to trim, so the open must
    // do without a seek.
    ItemInfo whole = Clip(0, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ASSERT_EQ(m_engine->OpenProgram(whole), 1);
    EXPECT_EQ(CardCalls(), std::vector<std::string>{"PLAY_MediaNextOpenEx"});
    EXPECT_EQ(m_engine->m_nOpenedSoleId, whole.soleid);
    EXPECT_EQ(m_engine->m_nOpenedMediaId, 42);

    m_card->ClearCalls();
    // The out point at 50 s lies before the end of the one-minute clip, which makes a seek
    // necessary. Its start is the breakpoint at 10 s, not the in point 0, so a partly played item
    // goes on where it stopped.
    ItemInfo trimmed = Clip(1, 0, Tc(0, 0, 50, 0), Tc(0, 1, 0, 0));
    trimmed.breakpoint = static_cast<std::int32_t>(Tc(0, 0, 10, 0));
    ASSERT_EQ(m_engine->OpenProgram(trimmed), 1);
    EXPECT_EQ(CardCalls(), (std::vector<std::string>{"PLAY_MediaNextOpenEx", "PLAY_MediaNextSeek"}));
    EXPECT_EQ(Arg("PLAY_MediaNextSeek", 0), Tc(0, 0, 10, 0));
    EXPECT_EQ(Arg("PLAY_MediaNextSeek", 1), Tc(0, 0, 50, 0));

    // A failed open records nothing: the deck still holds the trimmed clip.
    m_card->SetResult("PLAY_MediaNextOpenEx", 5);
    EXPECT_EQ(m_engine->OpenProgram(Clip(2, 0, 100, 100)), 0);
    EXPECT_EQ(m_engine->m_nOpenedSoleId, trimmed.soleid);

    // Live sources have no clip to open. The engine succeeds without a card call and notes -1 for
    // the switcher and -2 for capture, so the id of the clip opened earlier doesn't stay behind.
    ItemInfo switcher = Clip(3, 0, 0, 0);
    switcher.mediatype = playout::kMediaTypeSwitcher;
    m_card->ClearCalls();
    EXPECT_EQ(m_engine->OpenProgram(switcher), 1);
    EXPECT_EQ(m_engine->m_nOpenedMediaId, -1);
    switcher.mediatype = playout::kMediaTypeCapture;
    EXPECT_EQ(m_engine->OpenProgram(switcher), 1);
    EXPECT_EQ(m_engine->m_nOpenedMediaId, -2);
    EXPECT_TRUE(CardCalls().empty());
}

// ---- switching ---------------------------------------------------------------------------------------------

TEST_F(EngineOnAir, ASwitchNeverAirsAnotherItemsClip)
{
    m_engine->m_nConsultState = 2;
    // The two opens get different ids, 9 for the timed item and 11 for the waiting one. The id
    // noted at the switch then tells which of the two clips went on air.
    m_card->SetOutValue(9);
    ItemInfo timed = Clip(4, 0, 100, 100, 0);
    ASSERT_EQ(m_engine->OpenProgram(timed), 1);  // a timed item was opened over the waiting one
    // Without this the search below would find the timed item's open and pass even if the waiting
    // item had never been opened again.
    m_card->ClearCalls();
    m_card->SetOutValue(11);
    ItemInfo waiting = Clip(1, 0, 100, 100);
    ASSERT_EQ(m_engine->PlayingProgram(waiting), 1);
    const auto calls = CardCalls();
    const auto open = std::find(calls.begin(), calls.end(), "PLAY_MediaNextOpenEx");
    const auto sw = std::find(calls.begin(), calls.end(), "PLAY_MediaSwitch");
    ASSERT_NE(open, calls.end()) << "the waiting item is opened again";
    ASSERT_NE(sw, calls.end());
    // Both iterators point into the same vector and neither is its end, so comparing them compares
    // the order of the calls.
    EXPECT_LT(open, sw);
    EXPECT_EQ(m_engine->m_nSwitchedSoleId, waiting.soleid);
    EXPECT_EQ(m_engine->m_nSwitchedMediaId, 11);
}

TEST_F(EngineOnAir, AFailedSwitchKeepsTheOldEndAndLeavesTheRouterAlone)
{
    m_engine->m_nConsultState = 2;
    m_engine->m_nCurSource = playout::kSourceSwitcher;
    // Stands for an earlier switch. Media id 3 must survive the failure, because the end event of
    // what is still on air is matched against it.
    m_engine->m_nSwitchedSoleId = 5;
    m_engine->m_nSwitchedMediaId = 3;
    ItemInfo item = Clip(1, 0, 100, 100);
    ASSERT_EQ(m_engine->OpenProgram(item), 1);
    // The result belongs to one card function, so only the switch fails.
    m_card->SetResult("PLAY_MediaSwitch", 1);
    EXPECT_EQ(m_engine->PlayingProgram(item), 0);
    // Called although the switch failed: a failed switch must leave no local play pending, or this
    // call would wait and route the output away from the live source.
    m_engine->RunPendingLocalPlay();
    EXPECT_EQ(m_engine->m_nSwitchedMediaId, 3);
    EXPECT_EQ(m_engine->m_nCurSource, playout::kSourceSwitcher) << "the live source stays on air";
    EXPECT_FALSE(m_host->HasLine(QString::fromUtf8("本机播出")));
    EXPECT_TRUE(m_pacer.Sleeps().empty());
}

struct DelayCase {
    int before;
    // 2 is the master, 3 the backup and 0 a machine without a link. Only the source and this state
    // decide whether the route is taken back.
    int consult;
    int configured;
    // The waits in milliseconds, compared as a whole list: an empty one means no wait at all, and
    // a second wait would fail as well.
    std::vector<std::chrono::milliseconds> sleeps;
    bool routedBack;
    const char* why;
};

class EngineOnAirDelay : public EngineOnAir, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(EngineOnAirDelay, TheSwitchDelayIsCappedAndRunsOutsideTheLocks)
{
    const DelayCase& c = GetParam();
    m_engine->m_nConsultState = c.consult;
    m_engine->m_nCurSource = c.before;
    {
        // The lock is held for this write only and is free again when the engine is called.
        std::lock_guard lock(m_host->m_csConfig);
        m_host->m_nSwitchDelayTime = c.configured;
    }
    ItemInfo item = Clip(1, 0, 100, 100);
    ASSERT_EQ(m_engine->OpenProgram(item), 1);
    ASSERT_EQ(m_engine->PlayingProgram(item), 1);
    // When no wait is expected, the comparison after RunPendingLocalPlay already catches one made
    // too early, since the pacer keeps its records.
    if (!c.sleeps.empty()) {
        EXPECT_TRUE(m_pacer.Sleeps().empty()) << "PlayingProgram leaves the wait to its caller";
    }
    m_engine->RunPendingLocalPlay();
    EXPECT_EQ(m_pacer.Sleeps(), c.sleeps) << c.why;
    EXPECT_EQ(m_host->HasLine(QString::fromUtf8("本机播出")), c.routedBack) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EngineOnAirDelay,
    ::testing::Values(
        DelayCase{playout::kSourceSwitcher, 2, 5000, {5000ms}, true, "from the switcher on the master"},
        DelayCase{playout::kSourceSwitcher, 2, 999'999, {180'000ms}, true, "an operator value is capped at 180 s"},
        DelayCase{playout::kSourceCapture, 2, 5000, {}, true, "after a capture item: no wait"},
        DelayCase{playout::kSourceSwitcher, 3, 5000, {}, false, "the backup never routes the switcher"},
        DelayCase{playout::kSourceMedia, 0, 5000, {}, false, "no link, media before: the route is ours already"}));

// ---- stuck clips -----------------------------------------------------------------------------------------------

struct StuckCase {
    // Positions are packed time codes, not frame counts. The seek target is a wider signed type,
    // so that -1 can't be mistaken for a position.
    std::uint32_t in;
    std::uint32_t position;
    std::uint32_t out;
    int fps;
    std::int64_t seekTo;  // -1: no seek (stuck near the end)
    const char* why;
};

class EngineOnAirStuck : public EngineOnAir, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(EngineOnAirStuck, AStuckClipJumpsEightSecondsFromWhereItStandsThenSwitches)
{
    const StuckCase& c = GetParam();
    m_engine->m_nConsultState = 2;
    m_host->m_nCuefolioPlayState = playout::kHostPlaying;
    // The state starts at 1, goes to 3 after the first 8 s standstill and back to 0 once the
    // engine has switched away. The test checks the last two.
    m_engine->m_nStuckState = 1;
    ItemInfo onAir = Clip(2, c.in, c.out, c.out);
    onAir.mediafps = c.fps;
    onAir.breakpoint = static_cast<std::int32_t>(c.position);
    // Three calls with the same position, at 0, 8000 and 8100 ms. The first gives the standstill
    // its starting point, the second lies exactly on the limit and must do nothing, the third is
    // past it.
    m_engine->MediaFileTimeCodeException(&onAir);
    m_steady.Advance(8000ms);
    m_engine->MediaFileTimeCodeException(&onAir);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 0u) << "8 s standing still is not yet stuck";
    m_steady.Advance(100ms);
    m_engine->MediaFileTimeCodeException(&onAir);
    if (c.seekTo < 0) {
        EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 0u) << c.why;
    } else {
        EXPECT_EQ(Arg("PLAY_MediaSeek", 0), c.seekTo) << c.why;
        EXPECT_EQ(Arg("PLAY_MediaSeek", 1), c.out);
    }
    // The state moves on even when no seek was possible near the end, so both kinds of case share
    // the second stage below.
    EXPECT_EQ(m_engine->m_nStuckState, 3);
    EXPECT_FALSE(m_engine->m_nextWorker->Event().IsSet());
    // The breakpoint is left unchanged, as if the jump hadn't helped. After another 8.1 s the
    // engine gives the clip up and sets the event.
    m_steady.Advance(8100ms);
    m_engine->MediaFileTimeCodeException(&onAir);
    EXPECT_TRUE(m_engine->m_nextWorker->Event().IsSet()) << "still stuck: switched away";
    EXPECT_EQ(m_engine->m_nStuckState, 0);
}

// Eight whole seconds are added and the frame digit is kept: 10 s and 15 frames becomes 18 s and
// 15 frames. In the last case 4:55 plus 8 s would be 5:03, beyond the out point at 5:00, so there
// is no seek.
INSTANTIATE_TEST_SUITE_P(
    Positions, EngineOnAirStuck,
    ::testing::Values(
        StuckCase{0, Tc(0, 10, 0, 0), Tc(0, 20, 0, 0), 25, Tc(0, 10, 8, 0), "whole clip"},
        StuckCase{Tc(0, 1, 0, 0), Tc(0, 1, 30, 0), Tc(0, 5, 0, 0), 25, Tc(0, 1, 38, 0),
                  "trimmed: forward from where it stands, never back towards the start"},
        StuckCase{0, Tc(0, 0, 10, 15), Tc(0, 1, 0, 0), 30, Tc(0, 0, 18, 15), "30 frames/s"},
        StuckCase{Tc(0, 1, 0, 0), Tc(0, 4, 55, 0), Tc(0, 5, 0, 0), 25, -1, "within 8 s of the out point"}));

TEST_F(EngineOnAir, AMovingClipIsNeverSought)
{
    m_engine->m_nConsultState = 2;
    m_host->m_nCuefolioPlayState = playout::kHostPlaying;
    m_engine->m_nStuckState = 1;
    ItemInfo onAir = Clip(2, 0, Tc(0, 20, 0, 0), Tc(0, 20, 0, 0));
    // Thirty seconds is well beyond the 8 s limit, but the position changes before each call, so
    // no standstill ever adds up.
    for (int second = 0; second < 30; ++second) {
        onAir.breakpoint = static_cast<std::int32_t>(Tc(0, 0, second, 0));
        m_engine->MediaFileTimeCodeException(&onAir);
        m_steady.Advance(1000ms);
    }
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSeek"), 0u);
    EXPECT_FALSE(m_engine->m_nextWorker->Event().IsSet());
}

// ---- the operator's question before a timed item ----------------------------------------------------------------

TEST_F(EngineOnAir, TheTimedItemQuestionIsAskedWithTheListLockFree)
{
    m_engine->m_nConsultState = 2;
    ItemInfo timed = Clip(1, 0, 100, 100, 0);
    m_engine->m_flatItems = {Clip(0, 0, 100, 100), timed};
    m_engine->m_waiting = timed;
    m_engine->m_nWaitIndex = 1;
    m_engine->m_bWaitOpened = 1;
    m_engine->m_bManualNext = 1;
    std::atomic<bool> otherGotTheLock{false};
    // The answer is given while PlayingPrgEndManage waits for it. The lock is tried from a second
    // thread, because trying it on a thread that already holds it would prove nothing.
    m_host->SetAnswer([&] {
        // The GUI thread presses "next" again while the box is up: it needs the list lock.
        std::thread gui([&] {
            // The deadline turns a held lock into a failed check. Waiting without one would hang:
            // the engine would wait for the answer, the answer for this thread, and this thread
            // for the engine.
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (m_engine->m_csList.try_lock()) {
                    otherGotTheLock = true;
                    m_engine->m_csList.unlock();
                    return;
                }
                std::this_thread::sleep_for(1ms);
            }
        });
        gui.join();
        return 7L;  // no
    });
    EXPECT_EQ(m_engine->PlayingPrgEndManage(), 0);
    EXPECT_TRUE(otherGotTheLock);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSwitch"), 0u) << "no: nothing goes on air";
    EXPECT_EQ(m_engine->m_nWaitIndex, 1);
}

TEST_F(EngineOnAir, AYesCountsOnlyForTheItemItWasAskedAbout)
{
    m_engine->m_nConsultState = 2;
    ItemInfo timed = Clip(1, 0, 100, 100, 0);
    m_engine->m_flatItems = {Clip(0, 0, 100, 100), timed, Clip(2, 0, 100, 100)};
    m_engine->m_waiting = timed;
    m_engine->m_nWaitIndex = 1;
    m_engine->m_bWaitOpened = 1;
    m_engine->m_bManualNext = 1;
    // The waiting item is replaced before the yes is returned. The engine therefore has to compare
    // the item again after the question; trusting the yes alone would air an item nobody was asked
    // about.
    m_host->SetAnswer([&] {
        std::lock_guard lock(m_engine->m_csWaiting);  // an edit changed the waiting item meanwhile
        m_engine->m_waiting = Clip(2, 0, 100, 100);
        m_engine->m_nWaitIndex = 2;
        return 6L;  // yes
    });
    EXPECT_EQ(m_engine->PlayingPrgEndManage(), 0);
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSwitch"), 0u);
}

}  // namespace

namespace {

// A timed insert cuts into the item on air: that item is interrupted and resumes on the frame after
// the last one it aired (read from its deck at the switch); the operator's "next" to the same
// insert leaves it played.
struct CutCase {
    bool manualNext;
    int playstate;
    bool resumes;
    const char* why;
};

class EngineOnAirCut : public EngineOnAir, public ::testing::WithParamInterface<CutCase> {};

TEST_P(EngineOnAirCut, ATimedInsertInterruptsANextDoesNot)
{
    const CutCase& c = GetParam();
    m_engine->m_nConsultState = 2;
    // The answer is yes in case the question comes up, so a refusal can't be what keeps the insert
    // off the air.
    m_host->SetAnswer([] { return 6L; });
    // The clip starts at its 10 s mark. The positions below count from the start of the file, not
    // from this in point.
    const ItemInfo main = Clip(0, Tc(0, 0, 10, 0), Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    const ItemInfo insert = Clip(1, 0, Tc(0, 0, 30, 0), Tc(0, 0, 30, 0), PLAYMODE_TIMED_INSERT);
    m_engine->m_flatItems = {main, insert};
    {
        std::lock_guard lock(m_engine->m_csOnAir);
        m_engine->m_onAir = main;
        m_engine->m_nOnAirIndex = 0;
        m_engine->m_nPlayPos = Tc(0, 0, 20, 3);  // the last 20 ms pass; the deck has moved on since
    }
    m_engine->m_nCurSource = playout::kSourceMedia;
    ASSERT_EQ(m_engine->OpenProgram(insert), 1);
    {
        std::lock_guard lock(m_engine->m_csWaiting);
        m_engine->m_waiting = insert;
        m_engine->m_nWaitIndex = 1;
        m_engine->m_nWaitPlannedMs = 0;
    }
    m_engine->m_bWaitOpened = 1;
    m_engine->m_bManualNext = c.manualNext ? 1 : 0;
    // Set only after the open, which takes the card's out value as a media id. From here on it is
    // the deck's position.
    m_card->SetOutValue(Tc(0, 0, 20, 4));  // where the deck stands at the switch
    ASSERT_EQ(m_engine->PlayingPrgEndManage(), 1);
    EXPECT_EQ(m_engine->m_onAir.soleid, insert.soleid);
    EXPECT_EQ(m_engine->m_flatItems[0].playstate, c.playstate) << c.why;
    if (c.resumes) {
        EXPECT_EQ(m_engine->m_nResumeSoleId, main.soleid) << c.why;
        // The deck stood at 20 s and 4 frames, so the item resumes at frame 5. Counting from the
        // older m_nPlayPos, frame 3, would give frame 4 and air that one twice.
        EXPECT_EQ(m_engine->m_nResumePoint, Tc(0, 0, 20, 5)) << "the frame after the last one aired";
    } else {
        EXPECT_EQ(m_engine->m_nResumeSoleId, -1) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, EngineOnAirCut,
                         ::testing::Values(CutCase{false, PLAYSTATE_NOT_PLAYED, true, "the insert cut in at its time"},
                                           CutCase{true, PLAYSTATE_PLAYED, false, "the operator went on to it"}));

}  // namespace

// The time base, the waiting item, the base date's correction, gap marks and the count-downs, over
// the real group classes, a recording host and a store on a driven clock (no card).
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine_test::EngineParts;
using engine_test::LocalTime;
using engine_test::MakeItem;

namespace {

// A 64-bit type on purpose: thirty of these make 2,592,000,000, which no longer fits a signed
// 32-bit number.
constexpr std::int64_t kDay = 86'400'000;
// Ten o'clock as milliseconds since midnight, the unit of start times in the list. Many tests
// below also set the clock to that hour.
constexpr std::int32_t k10h = 36'000'000;

// One byte for each part, so 20 s is 20 shifted by 8, or 5120. Packed values sort in time order
// but can't be added or subtracted as they are, and no part is checked for its range.
std::uint32_t Tc(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f)
{
    return h << 24 | m << 16 | s << 8 | f;
}

// An invalid date has no parts worth printing, so it becomes a word that the case table can name
// as its expected result.
QString Text(const platform::OleDate& d)
{
    if (!d.IsValid())
        return QStringLiteral("invalid");
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(),
                             d.GetMinute(), d.GetSecond());
}

// ---- time base ----------------------------------------------------------------------------------------------

struct StartCase {
    double baseDays;  // OleDate value; NaN for an invalid base
    std::int64_t ms;
    const char* expected;
};

TEST(EngineTimeBase, StartTimesBecomeDatesOnTheBaseDate)
{
    const double invalid = std::numeric_limits<double>::quiet_NaN();
    const double ordinary = platform::OleDate(2026, 3, 2).GetDays();
    // OLE dates count days from 1899-12-30, and before that day the fraction still runs forward
    // while the whole number is negative. Adding 25 h to -1.0 as a plain number would give about
    // 0.04, the right hour here, but adding 1 h would give about -0.96, which reads as 23:02 on
    // 1899-12-30. The rows on both sides of midnight guard this and the step to the next day.
    const StartCase cases[] = {
        {-1.0, 0, "1899-12-29 00:00:00"},        {-1.0, 86'399'999, "1899-12-29 23:59:59"},
        {-1.0, 86'400'000, "1899-12-30 00:00:00"}, {-1.0, 90'000'000, "1899-12-30 01:00:00"},
        {0.0, 0, "1899-12-30 00:00:00"},         {0.0, 90'000'000, "1899-12-31 01:00:00"},
        {ordinary, 0, "2026-03-02 00:00:00"},    {ordinary, 86'399'999, "2026-03-02 23:59:59"},
        {ordinary, 86'400'000, "2026-03-03 00:00:00"}, {ordinary, 90'000'000, "2026-03-03 01:00:00"},
        {ordinary, 5 * kDay + 3'600'000, "2026-03-07 01:00:00"},
        {invalid, 90'000'000, "invalid"},
    };
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    for (const StartCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 + %2").arg(c.baseDays).arg(c.ms).toStdString());
        // NaN compares unequal even to itself, so it has to be recognised by isnan before it is
        // turned into an invalid date. The engine must then give back an invalid date, not one
        // counted from some default day.
        parts.SetBaseDate(std::isnan(c.baseDays) ? platform::OleDate::MakeInvalid() : platform::OleDate(c.baseDays));
        platform::OleDate out;
        parts.engine->StartTimeToDate(&out, c.ms);
        EXPECT_EQ(Text(out), QString::fromLatin1(c.expected));
    }
}

TEST(EngineTimeBase, SecondsBetweenRoundsHalfASecondAwayFromZero)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    const platform::OleDate a(2026, 3, 2, 10, 0, 0);
    const struct {
        double seconds;
        int expected;
    } cases[] = {{0.499, 0}, {0.5, 1}, {0.501, 1}, {2.4, 2}, {2.6, 3}};
    for (const auto& c : cases) {
        const platform::OleDate b = a + platform::OleDateSpan::FromSeconds(c.seconds);
        // Asked in both directions with the same expected number: the result is the size of the
        // distance and doesn't tell which date is earlier. A distance of 2.4 s gives 2 and one of
        // 2.6 s gives 3, either way round.
        EXPECT_EQ(parts.engine->SecondsBetween(a, b), c.expected) << c.seconds;
        EXPECT_EQ(parts.engine->SecondsBetween(b, a), c.expected) << -c.seconds;
    }
}

TEST(EngineTimeBase, PlayClockMillisecondsCountWholeDaysFromTheBaseDate)
{
    // The base date is 2 March, so 4 March at 00:00:01 is two full days and one second,
    // 172,801,000. Noon on 1 March would be negative and is held at 0. The last two rows come to
    // 2,628,000,000 and 5,220,000,000, which a 32-bit result would wrap.
    const struct {
        platform::LocalFileTime clock;
        std::int64_t expected;
    } cases[] = {
        {LocalTime(2026, 3, 2, 23, 59, 59, 500), 86'399'500},
        {LocalTime(2026, 3, 3, 0, 0, 0, 500), 86'400'500},    // across midnight
        {LocalTime(2026, 3, 4, 0, 0, 1), 172'801'000},        // days are not wrapped
        {LocalTime(2026, 3, 1, 12, 0, 0), 0},                 // before its day nothing is late
        {LocalTime(2026, 4, 1, 10, 0, 0), 30 * kDay + k10h},  // past the signed 32-bit range
        {LocalTime(2026, 5, 1, 10, 0, 0), 60 * kDay + k10h},  // past the unsigned one
    };
    for (const auto& c : cases) {
        // The clock is given when the parts are built, so each row needs a set of its own.
        EngineParts parts(c.clock, false);
        parts.SetBaseDate(platform::OleDate(2026, 3, 2));
        EXPECT_EQ(parts.engine->GetPlayClockMs(), c.expected);
    }
}

// ---- the waiting item ---------------------------------------------------------------------------------------

void PutOnAir(EngineParts& parts, int row, std::uint32_t breakpoint, std::int64_t startMs, std::uint32_t position)
{
    // Writes the on-air state by hand, without a card or a switch. The start time is the play
    // clock at the moment the breakpoint aired, and the position is where the item stands now;
    // planned starts are worked out from these.
    CQXLogicControl& e = *parts.engine;
    ItemInfo item;
    // A fatal assertion here leaves only this helper. The calling test goes on with nothing on
    // air, so later failures may stem from a wrong row.
    ASSERT_TRUE(e.GetItemByRow(row, &item));
    item.breakpoint = static_cast<std::int32_t>(breakpoint);
    std::lock_guard lock(e.m_csOnAir);
    e.m_onAir = item;
    e.m_nOnAirIndex = row;
    e.m_nPlayPos = position;
    e.m_nOnAirStartMs = startMs;
}

struct Waiting {
    int row;
    std::int64_t planned;
    std::int32_t breakpoint;
};

// Row, planned start and breakpoint are copied under one lock, so they belong to the same waiting
// item.
Waiting WaitingOf(EngineParts& parts)
{
    CQXLogicControl& e = *parts.engine;
    std::lock_guard lock(e.m_csWaiting);
    return {e.m_nWaitIndex.load(), e.m_nWaitPlannedMs, e.m_waiting.breakpoint};
}

TEST(EngineWaitingItem, SequentialItemsAloneHaveNoWaitingItem)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    parts.SetList({MakeItem(1, PLAYMODE_INSERTED), MakeItem(2, PLAYMODE_INSERTED)});
    parts.engine->UpdateWaitPrg(1, 0);
    // Inserted items need something to start them, so none of these can wait and the index becomes
    // -1. The clock display is told as well, with number 0, so that it doesn't go on showing an
    // earlier item.
    EXPECT_EQ(parts.engine->m_nWaitIndex.load(), -1);
    EXPECT_FALSE(parts.host->LogsContaining(QString::fromUtf8("获取待播信息失败")).isEmpty());
    const QStringList shown = parts.host->MessagesTo(QStringLiteral("Clockrun.dll"), CUEFOLIO_WAITING_INFO);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().startsWith(QStringLiteral("number=0 ")));
}

TEST(EngineWaitingItem, APassedTimedHeadIsSkippedForTheNextOne)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    // The clock stands at 10:00. The first item was due at 9:00 (32,400,000 ms) and is passed over
    // with a log line; the second is due at 11:00 (39,600,000 ms) and becomes the waiting one.
    parts.SetList({MakeItem(1, PLAYMODE_TIMED, 10'000, 32'400'000), MakeItem(2, PLAYMODE_TIMED, 10'000, 39'600'000)});
    parts.engine->UpdateWaitPrg(1, 0);
    const Waiting w = WaitingOf(parts);
    EXPECT_EQ(w.row, 1);
    EXPECT_EQ(w.planned, 39'600'000);
    EXPECT_EQ(parts.engine->m_bTimedWaitPending.load(), 1);
    EXPECT_EQ(parts.engine->m_bTrackWaitTime.load(), 0);  // starts at its time, not after the item before
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("节目0定时时间已过")).size(), 1);
    // The whole journal list is compared, so the passed item must not have been written to the
    // store on the way to the next one.
    EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SetWaitPlay")), QStringList{QStringLiteral("SetWaitPlay(1)")});
}

TEST(EngineWaitingItem, AMissingFirstSourceDoesNotStopTheList)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    const ItemInfo missing = MakeItem(1, PLAYMODE_SEQUENCE);
    // Sources are looked up by path. This one is declared missing before the list is set, so the
    // engine never sees it as available.
    parts.sources.SetMissing(missing.mediapath);
    parts.SetList({missing, MakeItem(2, PLAYMODE_SEQUENCE)});
    parts.engine->UpdateWaitPrg(1, 1);
    EXPECT_EQ(WaitingOf(parts).row, 1);
    EXPECT_EQ(parts.engine->m_waiting.soleid, 2);
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("素材不可用")).size(), 1);
}

struct ResumeCase {
    const char* name;
    bool resumeMissing;  // the interrupted item's source is gone
    // The id of the interrupted item. 99 belongs to no item in the list, as after a deletion while
    // the insert was on air.
    int resumeSoleId;
    int expectedRow;
};

class ResumeAfterTimedInsert : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeAfterTimedInsert, TheInterruptedItemResumesAtItsPoint)
{
    const ResumeCase& c = GetParam();
    // The clock, the insert's start and its position agree: it began at 10:00:20, stands at 5 s,
    // and now it is 10:00:25.
    EngineParts parts(LocalTime(2026, 3, 2, 10, 0, 25), false);
    const ItemInfo main = MakeItem(1, PLAYMODE_SEQUENCE, 60'000, k10h);
    if (c.resumeMissing)
        parts.sources.SetMissing(main.mediapath);
    parts.SetList({main, MakeItem(2, PLAYMODE_TIMED_INSERT, 10'000, k10h + 20'000)});
    PutOnAir(parts, 1, 0, k10h + 20'000, Tc(0, 0, 5, 0));
    parts.engine->m_nResumeSoleId = c.resumeSoleId;
    parts.engine->m_nResumePoint = Tc(0, 0, 20, 0);
    parts.engine->UpdateWaitPrg(1, 0);
    const Waiting w = WaitingOf(parts);
    EXPECT_EQ(w.row, c.expectedRow);
    if (c.expectedRow == 0) {
        // The waiting copy starts at the resume point. With its own in point the main item would
        // be aired from the beginning again.
        EXPECT_EQ(w.breakpoint, static_cast<std::int32_t>(Tc(0, 0, 20, 0)));
        // The insert began 20 s after ten and takes its 10 s plus one frame of 40 ms, so the main
        // item is planned for 36,030,040. An item's length alone would plan the next start a frame
        // early.
        EXPECT_EQ(w.planned, k10h + 20'000 + 10'040);  // when the insert's 10 s (and its frame) end
    }
}

// In the two failing cases the engine ends up with no waiting item: the only other row is the
// insert, which is already on air. The case names become part of the test names, so they hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(Engine, ResumeAfterTimedInsert,
                         ::testing::Values(ResumeCase{"resumes", false, 1, 0},
                                           ResumeCase{"source_gone", true, 1, -1},
                                           ResumeCase{"item_gone", false, 99, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineWaitingItem, ARelayWithoutItsOwnEndGivesWayToTheNextTimedItem)
{
    for (const int counter : {0, 1}) {
        SCOPED_TRACE(counter);
        EngineParts parts(LocalTime(2026, 3, 2, 10), false);
        ItemInfo relay = MakeItem(1, PLAYMODE_SEQUENCE, 600'000, k10h);
        // A switcher item names an input in its path instead of a file.
        relay.mediatype = playout::kMediaTypeSwitcher;
        relay.mediapath = QStringLiteral("1");
        parts.SetList({relay, MakeItem(2, PLAYMODE_SEQUENCE, 10'000), MakeItem(3, PLAYMODE_TIMED, 10'000, 39'600'000)});
        parts.engine->m_bReturnedByCounter = counter;
        PutOnAir(parts, 0, 0, k10h, 0);
        parts.engine->UpdateWaitPrg(1, 0);
        // With the flag at 0 the relay runs until the item timed for 11:00, so row 2 waits and the
        // sequential row 1 is passed over. With the flag at 1 the list goes on in order and row 1
        // waits.
        EXPECT_EQ(WaitingOf(parts).row, counter ? 1 : 2);
    }
}

TEST(EngineWaitingItem, LoopPlayWrapsToTheFirstItem)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h), MakeItem(2, PLAYMODE_SEQUENCE, 10'000)});
    // Row 0 has been played and row 1 is on air, so nothing lies ahead. Only the wrap can find an
    // item, and it has to accept one already marked as played.
    parts.engine->SetItemPlayState(0, PLAYSTATE_PLAYED, -1);
    PutOnAir(parts, 1, 0, k10h + 10'040, 0);
    parts.engine->m_bLoop = 1;
    parts.engine->UpdateWaitPrg(0, 0);
    const Waiting w = WaitingOf(parts);
    EXPECT_EQ(w.row, 0);
    // The item on air began 10,040 ms after ten and lasts another 10,040 ms with its extra frame,
    // so the new round begins at 36,020,080.
    EXPECT_EQ(w.planned, k10h + 10'040 + 10'040);
    EXPECT_EQ(parts.engine->m_bLoopWrapped.load(), 1);
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("待播为循环播第一条有效节目")).size(), 1);

    // Without loop play the same list has nothing to wait for.
    parts.engine->m_bLoop = 0;
    // The same engine still holds the waiting item found by the wrap. The second update has to
    // drop it, not merely leave it alone.
    parts.engine->UpdateWaitPrg(0, 0);
    EXPECT_EQ(parts.engine->m_nWaitIndex.load(), -1);
}

TEST(EngineWaitingItem, ARelativeInsertStartsAtItsOffsetIntoTheMainItemFrameExact)
{
    const struct {
        const char* name;
        std::uint32_t breakpoint;  // where the main item started
        std::int64_t startMs;      // play clock when it started
        std::int64_t planned;
    } cases[] = {
        {"fresh", 0, k10h, k10h + 20'000},
        // Resumed at 10 s: it reaches 20 s of the clip 10 s after it started, not 40 ms earlier.
        {"resumed", Tc(0, 0, 10, 0), k10h + 100'000, k10h + 100'000 + 10'000},
    };
    // The insert's 20,000 ms is a place in the main clip, not a time of day. Started fresh at ten,
    // the clip gets there at 10:00:20. Resumed from its 10 s mark at 10:01:40, it has only 10 s
    // left to that place, which gives 10:01:50.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineParts parts(LocalTime(2026, 3, 2, 10), false);
        ItemInfo point = MakeItem(2, PLAYMODE_INSERT_POINT, 5'000, 20'000);
        parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 60'000, k10h), point, MakeItem(3, PLAYMODE_INSERTED, 5'000)});
        PutOnAir(parts, 0, c.breakpoint, c.startMs, c.breakpoint);
        parts.engine->UpdateWaitPrg(1, 0);
        const Waiting w = WaitingOf(parts);
        EXPECT_EQ(w.row, 1);
        EXPECT_EQ(w.planned, c.planned);
        EXPECT_EQ(parts.engine->m_bTrackWaitTime.load(), 0);
    }
}

// ---- base date ----------------------------------------------------------------------------------------------

TEST(EngineBaseDate, AFirstItemOnTheNextDayMovesTheBaseDate)
{
    // 2 is the master and 3 the backup. Both must correct their own list alike; they differ only
    // in what they write to the store.
    for (const int state : {2, 3}) {
        SCOPED_TRACE(state);
        EngineParts parts(LocalTime(2026, 3, 2, 10), false);
        parts.engine->m_nConsultState = state;
        // 90,000,000 ms is 25 h, one o'clock on the following day. The base date moves on by one
        // day and each start time loses 86,400,000 ms, so the moments themselves stay the same:
        // 95,000,000 becomes 8,600,000.
        parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 10'000, 90'000'000), MakeItem(2, PLAYMODE_SEQUENCE),
                       MakeItem(3, PLAYMODE_TIMED, 10'000, 95'000'000)});
        // Setting the list may write to the store too, so the counts below begin here.
        parts.store.ClearJournal();
        parts.engine->RectifyStartDate(0);
        platform::OleDate base;
        parts.engine->GetStartDate(&base);
        EXPECT_EQ(Text(base), QStringLiteral("2026-03-03 00:00:00"));
        std::vector<ItemInfo> rows;
        parts.engine->GetListData(rows);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].starttime, 3'600'000);
        EXPECT_EQ(rows[2].starttime, 95'000'000 - 86'400'000);
        // The master mirrors the shifted items and the date; the backup takes them from the master.
        EXPECT_EQ(parts.store.JournalOf(QStringLiteral("UpdateItem")).size(), state == 2 ? 2 : 0);
        EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SetBaseDate")).size(), state == 2 ? 1 : 0);
        EXPECT_EQ(parts.store.JournalOf(QStringLiteral("SaveFile")).size(), 1);
    }
}

// ---- gaps before timed blocks ---------------------------------------------------------------------------------

TEST(EngineGaps, ATimedBlockAfterAnIdleGapIsMarkedAndItsGapShown)
{
    EngineParts parts(LocalTime(2026, 3, 2, 9), false);
    // The first item ends at 10,040 ms after ten and the second is timed for 300,000, which leaves
    // a gap of 289,960. The second ends at 310,040, exactly when the third starts, so the third
    // has no gap.
    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h), MakeItem(2, PLAYMODE_TIMED, 10'000, k10h + 300'000),
                   MakeItem(3, PLAYMODE_TIMED, 10'000, k10h + 310'040)});
    std::vector<ItemInfo> rows;
    parts.engine->GetListData(rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].timeerror, 2);  // 289.96 s of nothing before it
    EXPECT_EQ(rows[2].timeerror, 0);  // follows on the frame
    QString gap;
    parts.engine->GetTimingGapText(gap, 1);
    EXPECT_EQ(gap, FormatDuration(1, 300'000 - 10'040));
    EXPECT_TRUE(parts.host->m_strProgramText[1].endsWith(gap));
    // The string still holds the gap of row 1. It must come back empty, so the engine has to clear
    // it for a row without a gap.
    parts.engine->GetTimingGapText(gap, 2);
    EXPECT_TRUE(gap.isEmpty());
}

// ---- count-downs --------------------------------------------------------------------------------------------

TEST(EngineCountDown, RangesAndSingleMarksDecideWhatCountsDown)
{
    EngineParts parts(LocalTime(2026, 3, 2, 9), false);
    std::vector<ItemInfo> items;
    // 1 opens a range, 2 closes it and 3 marks a single item. Row 2 has no state of its own but
    // lies between rows 1 and 3, so it counts down too; the ends of the range are included.
    const int states[] = {0, 1, 0, 2, 0, 3, 0};
    for (int i = 0; i < 7; ++i) {
        ItemInfo item = MakeItem(i + 1, PLAYMODE_SEQUENCE, 10'000);
        item.CountDownState = states[i];
        item.IsCountDown = i == 6 ? 1 : 0;  // a stale mark
        items.push_back(item);
    }
    parts.SetList(items);
    parts.engine->CheckCountDownState();
    std::vector<ItemInfo> rows;
    parts.engine->GetListData(rows);
    std::vector<int> marks;
    for (const ItemInfo& r : rows)
        marks.push_back(r.IsCountDown);
    // The last row loses the mark it came with: the marks are worked out afresh from the states,
    // not added to the old ones.
    EXPECT_EQ(marks, (std::vector<int>{0, 1, 1, 1, 0, 1, 0}));

    // On air at the start of the range: its remaining time and the rest of the range.
    {
        std::lock_guard lock(parts.engine->m_csOnAir);
        parts.engine->m_nOnAirIndex = 1;
        // The time code here is the time left of the item on air, not its position.
        parts.engine->m_onAirInfo.timeCode = Tc(0, 0, 4, 0);
    }
    // The rest of row 1 and all of rows 2 and 3 make 24.08 s, sent as 24 whole seconds. Row 5 is a
    // count-down of its own after the unmarked row 4 and isn't added.
    EXPECT_EQ(parts.engine->CheckCountDown(0, 1), 24);  // 4 + 10.04 + 10.04 s
    EXPECT_EQ(parts.host->MessagesTo(QStringLiteral("Capsway.dll"), CUEFOLIO_COUNTDOWN_START),
              QStringList{QStringLiteral("seconds=24")});
}

TEST(EngineCountDown, ZeroStartsOnlyWhenNoneRuns)
{
    EngineParts parts(LocalTime(2026, 3, 2, 9), false);
    // Reads the host's records afresh at each call. They aren't cleared in this test, so the sizes
    // are running totals: 1, still 1, 2 and at last 3.
    auto starts = [&] { return parts.host->MessagesTo(QStringLiteral("Capsway.dll"), CUEFOLIO_COUNTDOWN_START); };
    parts.engine->StartCountDown(0);
    EXPECT_EQ(starts(), QStringList{QStringLiteral("seconds=0")});
    parts.engine->StartCountDown(0);
    EXPECT_EQ(starts().size(), 1);
    // A count-down with a length is sent even while another runs, unlike a zero.
    parts.engine->StartCountDown(5);
    EXPECT_EQ(starts().size(), 2);
    parts.engine->EndCountDown();
    EXPECT_EQ(parts.host->MessagesTo(QStringLiteral("Capsway.dll"), CUEFOLIO_COUNTDOWN_END).size(), 1);
    // Ending the count-down lets a zero through again. If the running state outlived the end, this
    // call would be swallowed.
    parts.engine->StartCountDown(0);
    EXPECT_EQ(starts().size(), 3);
}

TEST(EngineCountDown, TheTimedItemCountDownIsSentAlsoWithNothingAhead)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10), false);
    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h)});
    parts.engine->CalTimingProgramCountDown();
    QStringList sent = parts.host->MessagesTo(QStringLiteral("Clockrun.dll"), CUEFOLIO_TIMED_ITEM_INFO);
    ASSERT_EQ(sent.size(), 1);
    // With no timed item ahead the message still goes out with a zero length, so the display
    // doesn't keep an old count-down.
    EXPECT_TRUE(sent.front().contains(QStringLiteral("length=00000000"))) << sent.front().toStdString();

    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h), MakeItem(2, PLAYMODE_TIMED, 10'000, k10h + 90'000)});
    // Drops the first message, so that exactly one is expected from the second call.
    parts.host->ClearRecords();
    parts.engine->CalTimingProgramCountDown();
    sent = parts.host->MessagesTo(QStringLiteral("Clockrun.dll"), CUEFOLIO_TIMED_ITEM_INFO);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.front().startsWith(QStringLiteral("number=2 ")));
    // The length is sent as eight hexadecimal digits padded with zeros: 90 s appears as 0000005a.
    EXPECT_TRUE(sent.front().contains(QStringLiteral("length=%1").arg(90, 8, 16, QLatin1Char('0'))));
}

}  // namespace

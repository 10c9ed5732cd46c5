// The schedule and playout queries of the groups: start times, play states, the next item from the
// one on air, and the item on air at a clock time.
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include "groups/GroupTestSupport.h"

#include <gtest/gtest.h>

using groups_test::FakeSources;
using groups_test::MakeItem;

namespace {

constexpr int kFirst = 10;
constexpr std::uint32_t kTen = 36'000'000;  // 10:00:00

// 10 head (300 s), 11 insert point at `offset1`, 12 inserted (10 s), 13 insert point at 120 s,
// 14 inserted (10 s). Lengths count the list's extra 40 ms each.
std::unique_ptr<CSequenceGroup> MakeSequence(std::int32_t offset1 = 60'000, int headFps = 25)
{
    auto group = std::make_unique<CSequenceGroup>(MakeItem(1, PLAYMODE_SEQUENCE, 300'000, 0, 0, headFps));
    group->m_items.push_back(MakeItem(2, PLAYMODE_INSERT_POINT, 0, offset1));
    group->m_items.push_back(MakeItem(3, PLAYMODE_INSERTED, 10'000));
    group->m_items.push_back(MakeItem(4, PLAYMODE_INSERT_POINT, 0, 120'000));
    group->m_items.push_back(MakeItem(5, PLAYMODE_INSERTED, 10'000));
    EXPECT_EQ(group->Rebuild(kFirst), GROUP_OK);
    return group;
}

// 10 and 11 fillers (20 s), 12 timed head at 10:00 (60 s).
std::unique_ptr<CTimingGroup> MakeTiming()
{
    const ItemInfo head = MakeItem(3, PLAYMODE_TIMED, 60'000, static_cast<std::int32_t>(kTen));
    auto group = std::make_unique<CTimingGroup>(head);
    group->m_items = {MakeItem(1, PLAYMODE_FILLER, 20'000), MakeItem(2, PLAYMODE_FILLER, 20'000), head};
    EXPECT_EQ(group->Rebuild(kFirst), GROUP_OK);
    return group;
}

// 10 timed insert at `start` (30 s), 11 and 12 inserted (10 s each).
std::unique_ptr<CTimingInsertGroup> MakeTimedInsert(std::uint32_t start = kTen + 100'000)
{
    auto group = std::make_unique<CTimingInsertGroup>(
        MakeItem(1, PLAYMODE_TIMED_INSERT, 30'000, static_cast<std::int32_t>(start)));
    group->m_items.push_back(MakeItem(2, PLAYMODE_INSERTED, 10'000));
    group->m_items.push_back(MakeItem(3, PLAYMODE_INSERTED, 10'000));
    EXPECT_EQ(group->Rebuild(kFirst), GROUP_OK);
    return group;
}

TEST(GroupSchedule, SequenceMovesInsertedItemsAndKeepsInsertOffsets)
{
    FakeSources sources;
    auto group = MakeSequence();
    std::uint32_t clock = kTen;
    int count = 0;
    group->CalcStartTimes(&count, &clock, group->m_items);
    const auto& items = group->m_items;
    EXPECT_EQ(items[0].starttime, static_cast<std::int32_t>(kTen));
    EXPECT_EQ(items[1].starttime, 60'000);                      // the insert point keeps its offset
    EXPECT_EQ(items[2].starttime, static_cast<std::int32_t>(kTen + 60'040));
    EXPECT_EQ(items[3].starttime, 120'000);
    // The second insert point comes 120 s of head clip later, after the first insert's 10,080 ms.
    EXPECT_EQ(items[4].starttime, static_cast<std::int32_t>(kTen + 10'080 + 120'040));
    EXPECT_EQ(clock, kTen + 300'040 + 10'080 + 10'080);
    EXPECT_EQ(clock, group->GetEndTime(0));
}

TEST(GroupSchedule, TimingGroupKeepsItsTimeAndFillsBefore)
{
    FakeSources sources;
    auto group = MakeTiming();
    std::uint32_t clock = kTen - 50'000;
    int count = 0;
    group->CalcStartTimes(&count, &clock, group->m_items);
    EXPECT_EQ(group->m_items[0].starttime, static_cast<std::int32_t>(kTen - 50'000));
    EXPECT_EQ(group->m_items[1].starttime, static_cast<std::int32_t>(kTen - 50'000 + 20'040));
    EXPECT_EQ(group->m_items[2].starttime, static_cast<std::int32_t>(kTen));
    EXPECT_EQ(clock, kTen + 60'040);
}

struct TimedInsertCase {
    const char* name;
    std::uint32_t clockBefore;  // end of the content before the insert
    std::int32_t stateBefore;
    std::uint32_t clockAfter;
    std::int32_t stateAfter;
};

class TimedInsertSchedule : public ::testing::TestWithParam<TimedInsertCase> {};

TEST_P(TimedInsertSchedule, PushesTheClockOnlyWhenTheContentRunsIntoIt)
{
    const TimedInsertCase& c = GetParam();
    FakeSources sources;
    const std::uint32_t start = kTen + 100'000;
    auto group = MakeTimedInsert(start);
    group->m_timedState = c.stateBefore;
    std::uint32_t clock = c.clockBefore;
    int count = 0;
    group->CalcStartTimes(&count, &clock, group->m_items);
    EXPECT_EQ(clock, c.clockAfter);
    EXPECT_EQ(group->m_timedState, c.stateAfter);
    EXPECT_EQ(group->m_items[0].starttime, static_cast<std::int32_t>(start));  // a timed insert never moves
    EXPECT_EQ(group->m_items[1].starttime, static_cast<std::int32_t>(start + 30'040));
    EXPECT_EQ(group->m_items[2].starttime, static_cast<std::int32_t>(start + 30'040 + 10'040));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TimedInsertSchedule,
    ::testing::Values(
        // Whole length: head plus both inserted items.
        TimedInsertCase{"InsideContentBefore", kTen + 320'200, 1, kTen + 320'200 + 50'120, 0},
        TimedInsertCase{"ExactlyAtItsStart", kTen + 100'000, 1, kTen + 100'000 + 50'120, 0},
        TimedInsertCase{"AfterContentBefore", kTen + 50'000, 1, kTen + 50'000, 1},
        // The engine already pushed the clock for it while scheduling an earlier group.
        TimedInsertCase{"AlreadyCounted", kTen + 320'200, 2, kTen + 320'200, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroupSchedule, InsertInsideSequencePushesLaterSequentialItems)
{
    FakeSources sources;
    auto first = MakeSequence();
    auto insert = MakeTimedInsert(kTen + 100'000);
    CSequenceGroup next(MakeItem(9, PLAYMODE_SEQUENCE, 20'000));
    ASSERT_EQ(next.Rebuild(15), GROUP_OK);
    std::uint32_t clock = kTen;
    int count = 0;
    first->CalcStartTimes(&count, &clock, first->m_items);
    insert->CalcStartTimes(&count, &clock, insert->m_items);
    next.CalcStartTimes(&count, &clock, next.m_items);
    EXPECT_EQ(next.m_items[0].starttime, static_cast<std::int32_t>(kTen + 320'200 + 50'120));
}

// ---- GetNextPlayable ----

struct NextCase {
    const char* name;
    char kind;           // 'S' sequence, 'T' timing, 'I' timed insert
    int index;           // item on air
    std::uint32_t position;
    std::uint32_t now;
    std::vector<int> played;   // soleids whose element is marked played
    std::vector<int> missing;  // soleids whose source is missing
    int answer;
    int soleid;              // of out when NEXT_FOUND
    std::uint32_t breakpoint = 0;  // checked when nonzero
    int headFps = 25;
    std::int32_t offset1 = 60'000;
};

class GroupNextPlayable : public ::testing::TestWithParam<NextCase> {};

void MarkPlayedBySoleid(CProgramObj& obj, int soleid)
{
    if (obj.m_head.soleid == soleid)
        obj.m_head.playstate = PLAYSTATE_PLAYED;
    if (auto* timing = dynamic_cast<CTimingGroup*>(&obj))
        for (auto& f : timing->m_fillers)
            MarkPlayedBySoleid(*f, soleid);
    if (auto* seq = dynamic_cast<CSequenceGroup*>(&obj))
        for (auto& ins : seq->m_inserts)
            MarkPlayedBySoleid(*ins, soleid);
    if (auto* ins = dynamic_cast<CInsertGroup*>(&obj))
        for (auto& sub : ins->m_subGroups)
            MarkPlayedBySoleid(*sub, soleid);
}

TEST_P(GroupNextPlayable, Walks)
{
    const NextCase& c = GetParam();
    FakeSources sources;
    std::unique_ptr<CProgramObj> group;
    if (c.kind == 'S')
        group = MakeSequence(c.offset1, c.headFps);
    else if (c.kind == 'T')
        group = MakeTiming();
    else
        group = MakeTimedInsert();
    for (int id : c.played)
        MarkPlayedBySoleid(*group, id);
    for (const ItemInfo& item : group->m_items)
        for (int id : c.missing)
            if (item.soleid == id)
                sources.SetMissing(item);
    ItemInfo out;
    out.soleid = 0;
    EXPECT_EQ(group->GetNextPlayable(c.index, c.position, &out, group->m_items, c.now), c.answer);
    if (c.answer == NEXT_FOUND) {
        EXPECT_EQ(out.soleid, c.soleid);
        if (c.breakpoint != 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(out.breakpoint), c.breakpoint);
        }
    }
    // A skipped missing source is marked so the grid shows it (a due timed item is taken without
    // asking its fillers).
    for (const ItemInfo& item : group->m_items) {
        for (int id : c.missing) {
            if (item.soleid == id && !(c.kind == 'T' && c.answer == NEXT_END)) {
                EXPECT_EQ(item.fileexist, 0) << "the grid must see the missing source";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GroupNextPlayable,
    ::testing::Values(
        NextCase{"HeadBeforeFirstInsert", 'S', 10, 30'000, 0, {}, {}, NEXT_FOUND, 2},
        NextCase{"HeadBetweenInserts", 'S', 10, 90'000, 0, {}, {}, NEXT_FOUND, 4},
        NextCase{"HeadAfterLastInsert", 'S', 10, 150'000, 0, {}, {}, NEXT_END, 0},
        NextCase{"HeadPlayedInsertSkipped", 'S', 10, 30'000, 0, {2}, {}, NEXT_FOUND, 4},
        NextCase{"HeadMissingInsertSkipped", 'S', 10, 30'000, 0, {}, {2}, NEXT_FOUND, 4},
        NextCase{"InsertPointToItsItem", 'S', 11, 0, 0, {}, {}, NEXT_FOUND, 3},
        // The last inserted item ends: the head resumes at the insert point's offset.
        NextCase{"ResumeHeadAt25", 'S', 12, 0, 0, {}, {}, NEXT_FOUND, 1, MsToTimeCode(60'500, 25), 25, 60'500},
        // At the head's own rate: 500 ms is frame 25 at 50 frames per second, not frame 12.
        NextCase{"ResumeHeadAt50", 'S', 12, 0, 0, {}, {}, NEXT_FOUND, 1, MsToTimeCode(60'500, 50), 50, 60'500},
        // A played inserted item is not repeated; the head resumes at this insert point, not the next.
        NextCase{"PlayedInsertedSkipped", 'S', 11, 0, 0, {3}, {}, NEXT_FOUND, 1, MsToTimeCode(60'000, 25)},
        NextCase{"MissingInsertedSkipped", 'S', 11, 0, 0, {}, {3}, NEXT_FOUND, 1, MsToTimeCode(60'000, 25)},
        NextCase{"ResumeWithHeadMissing", 'S', 12, 0, 0, {}, {1}, NEXT_END, 0},
        NextCase{"HeadPlayed", 'S', 10, 0, 0, {1}, {}, NEXT_END, 0},
        NextCase{"NotInGroup", 'S', 30, 0, 0, {}, {}, NEXT_NOT_HERE, 0},
        NextCase{"FillerToNextFiller", 'T', 10, 0, kTen - 60'000, {}, {}, NEXT_FOUND, 2},
        NextCase{"LastFillerLoopsBeforeTime", 'T', 11, 0, kTen - 60'000, {}, {}, NEXT_FOUND, 1},
        NextCase{"LastFillerAfterTime", 'T', 11, 0, kTen + 1, {}, {}, NEXT_END, 0},
        NextCase{"FillerBehindStillRunsAfterTime", 'T', 10, 0, kTen + 1, {}, {}, NEXT_FOUND, 2},
        // Played fillers repeat: they fill until the timed item is due.
        NextCase{"PlayedFillersRepeat", 'T', 11, 0, kTen - 60'000, {1, 2}, {}, NEXT_FOUND, 1},
        NextCase{"MissingFirstFillerSkipped", 'T', 11, 0, kTen - 60'000, {}, {1}, NEXT_FOUND, 2},
        // Every filler missing: the first is still given; its open fails and the timed item starts.
        NextCase{"AllFillersMissing", 'T', 11, 0, kTen - 60'000, {}, {1, 2}, NEXT_FOUND, 1},
        NextCase{"AllFillersMissingAfterTime", 'T', 11, 0, kTen + 1, {}, {1, 2}, NEXT_END, 0},
        NextCase{"TimedHeadWithoutInserts", 'T', 12, 0, kTen + 1, {}, {}, NEXT_END, 0},
        NextCase{"TimedInsertFirstItem", 'I', 10, 0, 0, {}, {}, NEXT_FOUND, 2},
        NextCase{"TimedInsertSecondItem", 'I', 11, 0, 0, {}, {}, NEXT_FOUND, 3},
        NextCase{"TimedInsertEnds", 'I', 12, 0, 0, {}, {}, NEXT_END, 0},
        NextCase{"TimedInsertPlayedSkipped", 'I', 10, 0, 0, {2}, {}, NEXT_FOUND, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- FindAtTime ----

struct FindCase {
    const char* name;
    char kind;
    std::uint32_t t;
    int answer;
    int soleid;
    std::uint32_t offsetMs;  // break point as an offset into the clip; ~0u: not set
};

class GroupFindAtTime : public ::testing::TestWithParam<FindCase> {};

TEST_P(GroupFindAtTime, GivesTheItemOnAirAndItsOffset)
{
    const FindCase& c = GetParam();
    FakeSources sources;
    std::unique_ptr<CProgramObj> group;
    std::uint32_t start = 0;
    if (c.kind == 'S') {
        group = MakeSequence();
        start = kTen;
    } else if (c.kind == 'T') {
        group = MakeTiming();
        start = kTen - 50'000;
    } else {
        group = MakeTimedInsert();
        start = kTen + 100'000;
    }
    std::uint32_t clock = start;
    int count = 0;
    group->CalcStartTimes(&count, &clock, group->m_items);
    ItemInfo out;
    out.soleid = 0;
    out.breakpoint = -7;
    ItemInfo interrupted;
    interrupted.soleid = -3;
    const std::uint32_t from = c.kind == 'T' ? kTen : start;
    EXPECT_EQ(group->FindAtTime(c.t, &out, &interrupted, from, 0, 0), c.answer);
    EXPECT_EQ(interrupted.soleid, -3);  // no interruption window: left untouched
    if (c.answer == 1) {
        EXPECT_EQ(out.soleid, c.soleid);
        const std::int32_t expected =
            c.offsetMs == ~0u ? 0 : static_cast<std::int32_t>(MsToTimeCode(c.offsetMs, 25));
        EXPECT_EQ(out.breakpoint, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GroupFindAtTime,
    ::testing::Values(
        FindCase{"HeadBeforeFirstInsert", 'S', kTen + 30'000, 1, 1, 30'000},
        FindCase{"InsideInsertedItem", 'S', kTen + 60'040 + 5'000, 1, 3, 5'000},
        // Between the inserts: the head, its offset reduced by the first insert's 10,080 ms.
        FindCase{"BetweenInserts", 'S', kTen + 100'000, 1, 1, 100'000 - 10'080},
        FindCase{"AfterLastInsert", 'S', kTen + 320'000, 1, 1, 320'000 - 20'160},
        FindCase{"BeforeGroup", 'S', kTen - 1, 0, 0, 0},
        FindCase{"AfterGroup", 'S', kTen + 320'200, 0, 0, 0},
        // In the fillers' period the first filler is given, without a break point.
        FindCase{"FillerPeriod", 'T', kTen - 10'000, 1, 1, ~0u},
        FindCase{"TimedHead", 'T', kTen + 2'000, 1, 3, 2'000},
        FindCase{"TimedInsertHead", 'I', kTen + 100'000 + 1'000, 1, 1, 1'000},
        FindCase{"TimedInsertSecondItem", 'I', kTen + 100'000 + 30'040 + 10'040 + 40, 1, 3, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MarkPlayed ----

struct MarkCase {
    const char* name;
    char kind;
    int onAir;
    int finished;
    int answer;
    std::vector<int> states;  // playstate of m_items after the call
};

class GroupMarkPlayed : public ::testing::TestWithParam<MarkCase> {};

TEST_P(GroupMarkPlayed, MarksBeforeTheItemOnAir)
{
    const MarkCase& c = GetParam();
    FakeSources sources;
    std::unique_ptr<CProgramObj> group;
    if (c.kind == 'S')
        group = MakeSequence();
    else if (c.kind == 'T')
        group = MakeTiming();
    else
        group = MakeTimedInsert();
    int running = kFirst;
    EXPECT_EQ(group->MarkPlayed(c.onAir, c.finished, &running, group->m_items), c.answer);
    EXPECT_EQ(running, kFirst + static_cast<int>(group->m_items.size()));
    ASSERT_EQ(group->m_items.size(), c.states.size());
    for (std::size_t i = 0; i < c.states.size(); ++i)
        EXPECT_EQ(group->m_items[i].playstate, c.states[i]) << "item " << i;
}

constexpr int P = PLAYSTATE_PLAYED, N = PLAYSTATE_NOT_PLAYED;

INSTANTIATE_TEST_SUITE_P(
    Tables, GroupMarkPlayed,
    ::testing::Values(
        MarkCase{"SequenceHeadOnAir", 'S', 10, -1, GROUP_OK, {N, N, N, N, N}},
        MarkCase{"SequenceInsertedOnAir", 'S', 12, -1, GROUP_BEFORE, {N, P, N, N, N}},
        MarkCase{"SequenceSecondInsertOnAir", 'S', 14, 12, GROUP_BEFORE, {N, P, P, P, N}},
        MarkCase{"SequenceBehind", 'S', 40, -1, GROUP_AFTER, {P, P, P, P, P}},
        MarkCase{"SequenceBefore", 'S', 3, -1, GROUP_AFTER, {N, N, N, N, N}},
        MarkCase{"TimingHeadOnAirFillersPlayed", 'T', 12, -1, GROUP_BEFORE, {P, P, N}},
        // Fillers loop: one on air leaves the others to play again.
        MarkCase{"TimingFillerOnAir", 'T', 11, -1, GROUP_BEFORE, {N, N, N}},
        MarkCase{"TimedInsertItemOnAir", 'I', 12, -1, GROUP_BEFORE, {N, P, N}},
        MarkCase{"TimedInsertHeadOnAir", 'I', 10, -1, GROUP_OK, {N, N, N}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroupPlayState, ResetClearsStatesAndTimes)
{
    FakeSources sources;
    auto group = MakeTiming();
    int running = kFirst;
    group->MarkPlayed(12, -1, &running, group->m_items);
    for (ItemInfo& item : group->m_items)
        item.playtime = 1'234;
    group->SetPlayState(PLAYSTATE_NOT_PLAYED, group->m_items, 1);
    for (const ItemInfo& item : group->m_items) {
        EXPECT_EQ(item.playstate, PLAYSTATE_NOT_PLAYED);
        EXPECT_EQ(item.playtime, -1);
    }
    EXPECT_EQ(group->m_fillers[0]->m_head.playstate, PLAYSTATE_NOT_PLAYED);
}

}  // namespace

// The undo history: its bound, the order in which steps and copies come back, and the states the
// copies return with.
#include "Cuefolio/edit/CUndoHistory.h"

#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"
#include "PlatformOs/FileTime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

ItemInfo Row(int soleid, int index, int playstate = PLAYSTATE_NOT_PLAYED)
{
    ItemInfo item;
    item.soleid = soleid;
    item.index = index;
    item.playstate = playstate;
    return item;
}

// A wall clock fixed at 2026-03-01 08:30:00 for the test's lifetime.
class FixedClock {
public:
    FixedClock()
        : m_clock(*platform::LocalFileTimeFromCalendar(platform::LocalCalendarTime{2026, 3, 0, 1, 8, 30, 0, 0}))
    {
        playout::SetWallClock(&m_clock);
    }
    ~FixedClock() { playout::SetWallClock(nullptr); }

private:
    platform::ManualWallClock m_clock;
};

TEST(CUndoHistory, ElevenEditsLeaveTenAndTheOldestIsGone)
{
    CUndoHistory history;
    for (int edit = 0; edit < 11; ++edit) {
        history.BeginStep(UNDO_UPDATE);
        history.AddSnapshot(UNDO_UPDATE, Row(edit, edit));
    }
    EXPECT_EQ(history.GetCount(), 10);
    std::vector<int> takenBack;
    for (int command = 0; command < 11; ++command) {
        std::optional<UndoStep> step = history.TakeNewest();
        if (!step) {
            takenBack.push_back(-1);  // the eleventh command finds nothing and does nothing
            continue;
        }
        ItemInfo copy;
        while (step->PopItem(copy))
            takenBack.push_back(copy.soleid);
    }
    EXPECT_EQ(takenBack, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, -1}));
    EXPECT_EQ(history.GetCount(), 0);
    history.DropNewest();  // harmless on an empty history
    history.DropOldest();
}

TEST(CUndoHistory, SnapshotOnlyIntoANewestStepOfTheSameKind)
{
    CUndoHistory history;
    history.AddSnapshot(UNDO_DELETE, Row(1, 0));  // empty history: nothing to add to
    EXPECT_FALSE(history.PeekNewest());
    history.BeginStep(UNDO_DELETE);
    history.AddSnapshot(UNDO_INSERT, Row(2, 0));  // a copy of another kind of edit
    history.AddSnapshot(UNDO_DELETE, Row(3, 4));
    std::optional<UndoStep> step = history.PeekNewest();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->m_kind, UNDO_DELETE);
    ASSERT_EQ(step->m_items.size(), 1u);
    EXPECT_EQ(step->m_items.front().soleid, 3);
}

TEST(CUndoHistory, DeletedRowsComeBackNewestFirstAtTheirIndexes)
{
    // The list A B C D E (ids 1 to 5); the controller deletes E, C and B, from the bottom up, and
    // records each before it goes.
    CUndoHistory history;
    history.BeginStep(UNDO_DELETE);
    for (int index : {4, 2, 1})
        history.AddSnapshot(UNDO_DELETE, Row(index + 1, index));
    std::vector<int> list{1, 4};  // A D
    std::optional<UndoStep> step = history.TakeNewest();
    ASSERT_TRUE(step);
    std::vector<int> order;
    ItemInfo copy;
    while (step->PopItem(copy)) {
        order.push_back(copy.soleid);
        ASSERT_LE(static_cast<std::size_t>(copy.index), list.size());
        list.insert(list.begin() + copy.index, copy.soleid);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(history.GetCount(), 0);
}

struct PopCase {
    int storedState;
    int restoredState;
};

class UndoStepPop : public ::testing::TestWithParam<PopCase> {};

TEST_P(UndoStepPop, NeverBringsBackOnAirOrWaiting)
{
    UndoStep step;
    step.m_items.push_back(Row(1, 0, GetParam().storedState));
    ItemInfo out;
    ASSERT_EQ(step.PopItem(out), 1);
    EXPECT_EQ(out.playstate, GetParam().restoredState);
    EXPECT_EQ(step.PopItem(out), 0);
}

INSTANTIATE_TEST_SUITE_P(States, UndoStepPop,
                         ::testing::Values(PopCase{PLAYSTATE_ON_AIR, PLAYSTATE_NOT_PLAYED},
                                           PopCase{PLAYSTATE_WAITING, PLAYSTATE_NOT_PLAYED},
                                           PopCase{PLAYSTATE_PLAYED, PLAYSTATE_PLAYED},
                                           PopCase{PLAYSTATE_NOT_PLAYED, PLAYSTATE_NOT_PLAYED}));

TEST(CUndoHistory, BaseDateStepHoldsOnlyItsTime)
{
    FixedClock clock;
    CUndoHistory history;
    history.BeginStep(UNDO_BASE_DATE);
    std::optional<UndoStep> step = history.PeekNewest();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->m_time, platform::OleDate(2026, 3, 1, 8, 30, 0));  // made now, by the wall clock
    const platform::OleDate oldBase(2026, 2, 28);
    history.SetNewestTime(UNDO_UPDATE, platform::OleDate(2020, 1, 1));  // another kind: untouched
    history.SetNewestTime(UNDO_BASE_DATE, oldBase);  // the controller stores the old base date
    step = history.TakeNewest();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->m_time, oldBase);
    ItemInfo out;
    EXPECT_EQ(step->PopItem(out), 0);
    EXPECT_EQ(history.GetCount(), 0);
}

TEST(CUndoHistory, ClearEmptiesForAReplacedList)
{
    CUndoHistory history;
    history.BeginStep(UNDO_INSERT);
    history.AddSnapshot(UNDO_INSERT, Row(1, 0));
    history.BeginStep(UNDO_MOVE_UP);
    history.Clear();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.PeekNewest());
    EXPECT_FALSE(history.TakeNewest());
}

TEST(CUndoHistory, ConcurrentRecordingKeepsTheBound)
{
    CUndoHistory history;
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&history] {
            for (int i = 0; i < 500; ++i) {
                history.BeginStep(UNDO_UPDATE);
                history.AddSnapshot(UNDO_UPDATE, Row(i, i));
                EXPECT_LE(history.GetCount(), 10);
            }
        });
    writers.clear();
    EXPECT_EQ(history.GetCount(), 10);
}

}  // namespace

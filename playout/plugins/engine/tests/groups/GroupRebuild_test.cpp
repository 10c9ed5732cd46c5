// Rebuild of each group kind, as tables of item rows: the answer tells the engine whether the group
// still holds, and every item must come out numbered and marked the way the grid shows it.
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include "groups/GroupTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using groups_test::MakeItem;

namespace {

enum class Kind { Sequence, Timing, TimedInsert };

// The defaults let a table row name the play mode alone. A start time is given only where it
// matters: as a time of day for timed rows and as an offset into the head clip for insert points.
struct Row {
    int playmode;
    std::int32_t starttime = 0;
    int enablestate = 0;
};

// The two marks are separate. An insert point at an unusable time gets 1 and 1, while an inserted
// item that has no insert point to join gets 1 and 0.
struct Expect {
    int enablestate;
    int timeerror;
};

// One item list with the answer and marks expected from it. When items is filled it needs one
// entry per row, because the test reads it by row position.
struct RebuildCase {
    const char* name;
    Kind kind;
    std::vector<Row> rows;
    int answer;
    std::vector<Expect> items;  // empty: not checked (the group is dissolved anyway)
    std::size_t children;      // insert points (sequence, timing) or inserted items (timed insert)
    std::size_t fillers;
    int headIndex;              // checked with answer GROUP_OK
    std::int32_t headTimeAtCreation = -1;  // timing groups: the head copy's time before the rebuild
};

constexpr std::uint32_t kHeadMs = 300'000;  // head clip: insert points must lie inside it
constexpr int kFirst = 10;                  // list index of the group's first item

// Turns the rows into items with ids counting from 1 and picks the head record the constructor
// needs. The rows must not be empty, since the first one is the fallback head.
std::unique_ptr<CProgramObj> MakeGroup(const RebuildCase& c)
{
    std::vector<ItemInfo> items;
    int id = 1;
    for (const Row& r : c.rows) {
        // Only head modes get the 300 s clip; other rows get 5 s. An insert point at 60 s or 120 s
        // thus lies inside the head.
        const bool head = r.playmode == PLAYMODE_SEQUENCE || r.playmode == PLAYMODE_TIMED ||
                          r.playmode == PLAYMODE_TIMED_INSERT;
        items.push_back(MakeItem(id++, r.playmode, head ? kHeadMs : 5'000, r.starttime, r.enablestate));
    }
    // The first timed row is the head even when fillers stand before it. Without a timed row the
    // first row is used, as in the table row with fillers only.
    ItemInfo head = items.front();
    for (const ItemInfo& item : items)
        if (item.playmode == PLAYMODE_TIMED) {
            head = item;
            break;
        }
    // Makes the head copy older than its row, as after an edit of the time. Any value from 0 up
    // counts as given; the default of -1 keeps the row's own time.
    if (c.headTimeAtCreation >= 0)
        head.starttime = c.headTimeAtCreation;
    std::unique_ptr<CProgramObj> group;
    switch (c.kind) {
    case Kind::Sequence: group = std::make_unique<CSequenceGroup>(head); break;
    case Kind::Timing: group = std::make_unique<CTimingGroup>(head); break;
    case Kind::TimedInsert: group = std::make_unique<CTimingInsertGroup>(head); break;
    }
    // Replaces whatever the constructor stored, so Rebuild sees exactly the rows of the table,
    // including lists that start with a wrong item.
    group->m_items = items;
    return group;
}

// Counts insert points where the group has them and inserted items otherwise. Any other kind of
// group makes the reference cast throw.
std::size_t ChildCount(const CProgramObj& group)
{
    if (auto* seq = dynamic_cast<const CSequenceGroup*>(&group))
        return seq->m_inserts.size();
    return dynamic_cast<const CInsertGroup&>(group).m_subGroups.size();
}

std::size_t FillerCount(const CProgramObj& group)
{
    auto* timing = dynamic_cast<const CTimingGroup*>(&group);
    return timing != nullptr ? timing->m_fillers.size() : 0;
}

class GroupRebuild : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(GroupRebuild, AnswersAndMarksEveryItem)
{
    const RebuildCase& c = GetParam();
    groups_test::FakeSources sources;
    auto group = MakeGroup(c);
    // An ASSERT, because marks and counts mean little once the answer itself is wrong.
    ASSERT_EQ(group->Rebuild(kFirst), c.answer);
    // An empty expectation list switches off the whole loop, while the child and filler counts
    // below are still checked for a dissolved group.
    for (std::size_t i = 0; i < group->m_items.size() && !c.items.empty(); ++i) {
        // Adds the row number to a failure message, which would otherwise not say which item was
        // marked wrongly.
        SCOPED_TRACE(i);
        EXPECT_EQ(group->m_items[i].index, kFirst + static_cast<int>(i));
        EXPECT_EQ(group->m_items[i].enablestate, c.items[i].enablestate);
        EXPECT_EQ(group->m_items[i].timeerror, c.items[i].timeerror);
    }
    EXPECT_EQ(ChildCount(*group), c.children);
    EXPECT_EQ(FillerCount(*group), c.fillers);
    // A group that no longer holds is to be dissolved, so the index of its head is of interest
    // only with GROUP_OK.
    if (c.answer == GROUP_OK) {
        EXPECT_EQ(group->m_head.index, c.headIndex);
    }
}

constexpr int S = PLAYMODE_SEQUENCE, T = PLAYMODE_TIMED, TI = PLAYMODE_TIMED_INSERT, IN = PLAYMODE_INSERTED,
              F = PLAYMODE_FILLER, IP = PLAYMODE_INSERT_POINT;

// Rows that end in a regroup still state child counts, which show what was built before the
// offending row: a filler followed by a sequence head leaves one filler, and an inserted item
// followed by one leaves one child. For an insert point at 90 s followed by one at 60 s, only the
// first becomes a child, and the inserted item behind both joins it.
INSTANTIATE_TEST_SUITE_P(
    Tables, GroupRebuild,
    ::testing::Values(
        RebuildCase{"SequenceHeadOnly", Kind::Sequence, {{S}}, GROUP_OK, {{0, 0}}, 0, 0, kFirst},
        RebuildCase{"SequenceTwoInsertPoints", Kind::Sequence,
                    {{S}, {IP, 60'000}, {IN}, {IP, 120'000}, {IN}, {IN}}, GROUP_OK,
                    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 2, 0, kFirst},
        // An insert point at 0 cuts nothing; its inserted item has no insert point to join.
        RebuildCase{"SequenceInsertPointAtZero", Kind::Sequence, {{S}, {IP, 0}, {IN}}, GROUP_OK,
                    {{0, 0}, {1, 1}, {1, 0}}, 0, 0, kFirst},
        // At the head's whole length there is no clip left to cut.
        RebuildCase{"SequenceInsertPointAtHeadEnd", Kind::Sequence, {{S}, {IP, 300'000}}, GROUP_OK,
                    {{0, 0}, {1, 1}}, 0, 0, kFirst},
        // Not later than the one before: refused, and its item joins the earlier valid insert point.
        RebuildCase{"SequenceInsertPointOutOfOrder", Kind::Sequence,
                    {{S}, {IP, 90'000}, {IP, 60'000}, {IN}}, GROUP_OK, {{0, 0}, {0, 0}, {1, 1}, {0, 0}}, 1, 0,
                    kFirst},
        RebuildCase{"SequenceInsertPointSameTime", Kind::Sequence, {{S}, {IP, 60'000}, {IP, 60'000}},
                    GROUP_OK, {{0, 0}, {0, 0}, {1, 1}}, 1, 0, kFirst},
        RebuildCase{"SequenceInsertedWithoutInsertPoint", Kind::Sequence, {{S}, {IN}}, GROUP_OK,
                    {{0, 0}, {1, 0}}, 0, 0, kFirst},
        // A user-disabled row keeps its place and index but never becomes an insert point.
        RebuildCase{"SequenceUserDisabledInsertPoint", Kind::Sequence, {{S}, {IP, 60'000, 2}, {IN}},
                    GROUP_OK, {{0, 0}, {2, 0}, {1, 0}}, 0, 0, kFirst},
        RebuildCase{"SequenceTrailingFiller", Kind::Sequence, {{S}, {F}}, GROUP_REBUILD, {}, 0, 0, 0},
        RebuildCase{"SequenceTimedItemInside", Kind::Sequence, {{S}, {T, 36'000'000}}, GROUP_REBUILD_REST, {},
                    0, 0, 0},
        RebuildCase{"SequenceSecondHead", Kind::Sequence, {{S}, {S}}, GROUP_REBUILD, {}, 0, 0, 0},
        RebuildCase{"SequenceFirstNotAHead", Kind::Sequence, {{IN}}, GROUP_REBUILD, {}, 0, 0, 0},
        RebuildCase{"SequenceFirstTimed", Kind::Sequence, {{T, 36'000'000}}, GROUP_REBUILD_REST, {}, 0, 0, 0},
        RebuildCase{"SequenceHeadUserDisabled", Kind::Sequence, {{S, 0, 2}}, GROUP_REBUILD, {}, 0, 0, 0},
        RebuildCase{"TimingFillersThenHead", Kind::Timing, {{F}, {F}, {T, 36'000'000}}, GROUP_OK,
                    {{0, 0}, {0, 0}, {0, 0}}, 0, 2, kFirst + 2},
        RebuildCase{"TimingHeadWithInsertPoint", Kind::Timing, {{T, 36'000'000}, {IP, 60'000}, {IN}}, GROUP_OK,
                    {{0, 0}, {0, 0}, {0, 0}}, 1, 0, kFirst},
        RebuildCase{"TimingUserDisabledFiller", Kind::Timing, {{F, 0, 2}, {T, 36'000'000}}, GROUP_OK,
                    {{2, 0}, {0, 0}}, 0, 0, kFirst + 1},
        // The operator changed the timed item's time: every group behind must be regrouped.
        RebuildCase{"TimingHeadTimeChanged", Kind::Timing, {{T, 37'000'000}}, GROUP_REBUILD_REST, {}, 0, 0, 0,
                    36'000'000},
        RebuildCase{"TimingSequentialBeforeHead", Kind::Timing, {{F}, {S}, {T, 36'000'000}},
                    GROUP_REBUILD_REST, {}, 0, 1, 0},
        RebuildCase{"TimingOnlyFillers", Kind::Timing, {{F}, {F}}, GROUP_REBUILD, {}, 0, 2, 0, 36'000'000},
        RebuildCase{"TimingTrailingFiller", Kind::Timing, {{T, 36'000'000}, {F}}, GROUP_REBUILD, {}, 0, 0, 0},
        RebuildCase{"TimedInsertWithItems", Kind::TimedInsert, {{TI, 36'000'000}, {IN}, {IN}}, GROUP_OK,
                    {{0, 0}, {0, 0}, {0, 0}}, 2, 0, kFirst},
        RebuildCase{"TimedInsertInsertPointMisplaced", Kind::TimedInsert, {{TI, 36'000'000}, {IP, 5'000}, {IN}},
                    GROUP_OK, {{0, 0}, {1, 0}, {0, 0}}, 1, 0, kFirst},
        RebuildCase{"TimedInsertSequentialBehind", Kind::TimedInsert, {{TI, 36'000'000}, {IN}, {S}},
                    GROUP_REBUILD, {}, 1, 0, 0},
        RebuildCase{"TimedInsertTimedBehind", Kind::TimedInsert, {{TI, 36'000'000}, {T, 37'000'000}},
                    GROUP_REBUILD_REST, {}, 0, 0, 0},
        RebuildCase{"TimedInsertHeadDisabled", Kind::TimedInsert, {{TI, 36'000'000, 2}}, GROUP_REBUILD_REST, {},
                    0, 0, 0},
        RebuildCase{"TimedInsertTrailingFiller", Kind::TimedInsert, {{TI, 36'000'000}, {IN}, {F}},
                    GROUP_REBUILD, {}, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A single element and a bare insert point always answer GROUP_REBUILD here, since they are
// children that a surrounding group builds.
TEST(GroupRebuildLone, ElementsDoNotRebuildThemselves)
{
    CProgramObj element(MakeItem(1, PLAYMODE_INSERTED));
    CInsertGroup insertPoint(MakeItem(2, PLAYMODE_INSERT_POINT));
    EXPECT_EQ(element.Rebuild(0), GROUP_REBUILD);
    EXPECT_EQ(insertPoint.Rebuild(0), GROUP_REBUILD);
    CSequenceGroup empty(MakeItem(3, PLAYMODE_SEQUENCE));
    // The constructor put the head into the list, so it has to be cleared to get a group without
    // rows. Rebuild must answer this without reading a first item.
    empty.m_items.clear();
    EXPECT_EQ(empty.Rebuild(0), GROUP_REBUILD);
}

}  // namespace

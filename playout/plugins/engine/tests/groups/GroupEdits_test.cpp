// The index-addressed operations and the list edits the engine hands to its groups, and the
// answers that tell it where to look next or what to regroup.
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include "groups/GroupTestSupport.h"

#include <gtest/gtest.h>

using groups_test::FakeSources;
using groups_test::MakeItem;

namespace {

// Deliberately not zero, so a list index and a position in m_items can never be mixed up
// unnoticed: position is index minus kFirst, and index 13 is m_items[3].
constexpr int kFirst = 10;

// 10 head, 11 insert point at 60 s, 12 and 13 inserted, 14 insert point at 120 s, 15 inserted.
std::unique_ptr<CSequenceGroup> MakeSequence()
{
    // The constructor already stores the head as the first row, so the pushes below start at
    // position 1 and the group ends up with six rows, 10 to 15.
    auto group = std::make_unique<CSequenceGroup>(MakeItem(1, PLAYMODE_SEQUENCE, 300'000));
    group->m_items.push_back(MakeItem(2, PLAYMODE_INSERT_POINT, 0, 60'000));
    group->m_items.push_back(MakeItem(3, PLAYMODE_INSERTED));
    group->m_items.push_back(MakeItem(4, PLAYMODE_INSERTED));
    group->m_items.push_back(MakeItem(5, PLAYMODE_INSERT_POINT, 0, 120'000));
    group->m_items.push_back(MakeItem(6, PLAYMODE_INSERTED));
    // Pushing into m_items creates no children. Rebuild numbers the rows from kFirst and builds
    // m_inserts from them, so every index used by the tests depends on this call. The check is an
    // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(group->Rebuild(kFirst), GROUP_OK);
    return group;
}

// 10 and 11 fillers, 12 timed head at 10:00, 13 insert point at 60 s, 14 inserted.
std::unique_ptr<CTimingGroup> MakeTiming()
{
    // The same record goes to the constructor and into the list. The two start times must agree,
    // because Rebuild answers GROUP_REBUILD_REST when the timed row differs from the head copy.
    const ItemInfo head = MakeItem(3, PLAYMODE_TIMED, 300'000, 36'000'000);
    auto group = std::make_unique<CTimingGroup>(head);
    // Assigning the whole vector replaces the row the constructor stored, which lets the fillers
    // stand in front of the head. The head therefore sits at position 2, index 12, and not at
    // kFirst.
    group->m_items = {MakeItem(1, PLAYMODE_FILLER), MakeItem(2, PLAYMODE_FILLER), head,
                      MakeItem(4, PLAYMODE_INSERT_POINT, 0, 60'000), MakeItem(5, PLAYMODE_INSERTED)};
    EXPECT_EQ(group->Rebuild(kFirst), GROUP_OK);
    return group;
}

// 10 timed insert at 10:00, 11 and 12 inserted.
std::unique_ptr<CTimingInsertGroup> MakeTimedInsert()
{
    // This group has no insert points of its own: the inserted items hang directly in m_subGroups,
    // one level higher than in a sequence.
    auto group = std::make_unique<CTimingInsertGroup>(MakeItem(1, PLAYMODE_TIMED_INSERT, 30'000, 36'000'000));
    group->m_items.push_back(MakeItem(2, PLAYMODE_INSERTED));
    group->m_items.push_back(MakeItem(3, PLAYMODE_INSERTED));
    EXPECT_EQ(group->Rebuild(kFirst), GROUP_OK);
    return group;
}

// Any letter other than 'S' or 'T' gives the timed insert group, so a mistyped kind in a table row
// does not fail here.
std::unique_ptr<CProgramObj> MakeByKind(char kind)
{
    switch (kind) {
    case 'S': return MakeSequence();
    case 'T': return MakeTiming();
    default: return MakeTimedInsert();
    }
}

// Both SetPlay values go through SetPlayInfo. They differ only in which of its last two arguments
// is nonzero.
enum class Op { GetHead, SetPlayState, SetPlayTime };

// One search in a freshly built group. The index is a list index, so it must be read against the
// row layouts given above the Make functions.
struct IndexCase {
    const char* name;
    char kind;  // 'S' sequence, 'T' timing, 'I' timed insert
    Op op;
    int index;
    int answer;
    int runningAfter;  // -1: not checked
    int soleid;        // the element found (GetHead) or changed (SetPlay*); 0: none
};

// The fixture holds no state. Each table row builds its own group, so a play state set by one row
// cannot leak into the next.
class GroupIndexSearch : public ::testing::TestWithParam<IndexCase> {};

// The child (or the head) whose head copy carries `soleid`.
const ItemInfo* FindHeadCopy(const CProgramObj& group, int soleid)
{
    // The lookup goes by soleid and not by index, so it does not lean on the index search that is
    // being tested. The ids within each built group are unique, which makes the first match the
    // only one.
    if (group.m_head.soleid == soleid)
        return &group.m_head;
    // The return type is spelled out because the returns mix a pointer and nullptr, which type
    // deduction would reject.
    auto scan = [&](const auto& children) -> const ItemInfo* {
        for (const auto& child : children) {
            if (child->m_head.soleid == soleid)
                return &child->m_head;
            // Inserted items sit one level below their insert point. For item 6 of the sequence
            // the scan passes the insert point with id 5 first and then finds the item among its
            // sub groups.
            if (auto* ins = dynamic_cast<const CInsertGroup*>(child.get()))
                for (const auto& sub : ins->m_subGroups)
                    if (sub->m_head.soleid == soleid)
                        return &sub->m_head;
        }
        return nullptr;
    };
    // Only a timing group has fillers. When none of them matches, control falls through to the
    // insert points, which a timing group shares with a sequence.
    if (auto* timing = dynamic_cast<const CTimingGroup*>(&group))
        if (const ItemInfo* found = scan(timing->m_fillers))
            return found;
    if (auto* seq = dynamic_cast<const CSequenceGroup*>(&group))
        return scan(seq->m_inserts);
    // The cast to a reference throws std::bad_cast for a group of another kind, so a wrong type
    // fails the test loudly instead of looking like an element that was not found.
    return scan(dynamic_cast<const CInsertGroup&>(group).m_subGroups);
}

TEST_P(GroupIndexSearch, AnswersAndRunningIndex)
{
    const IndexCase& c = GetParam();
    // Declared before the group, so it is destroyed after it and stays in place for every call the
    // group makes.
    FakeSources sources;
    auto group = MakeByKind(c.kind);
    // The caller passes the index of the group's first row. A group that does not hold the wanted
    // index moves the value on to the first index behind itself, ready for the next group.
    int running = kFirst;
    ItemInfo out;
    // No test row carries soleid 0, so a search that leaves the output untouched cannot pass the
    // id check by chance.
    out.soleid = 0;
    int answer = 0;
    switch (c.op) {
    case Op::GetHead: answer = group->GetHeadByIndex(c.index, &running, &out); break;
    case Op::SetPlayState: answer = group->SetPlayInfo(c.index, &running, PLAYSTATE_PLAYED, 0); break;
    case Op::SetPlayTime: answer = group->SetPlayInfo(c.index, &running, 0, 4'321); break;
    }
    EXPECT_EQ(answer, c.answer);
    if (c.runningAfter >= 0) {
        EXPECT_EQ(running, c.runningAfter);
    }
    // Rows with soleid 0 expect GROUP_AFTER. There is no element to look at, and the position
    // computed below would lie outside m_items.
    if (c.soleid == 0)
        return;
    if (c.op == Op::GetHead) {
        EXPECT_EQ(out.soleid, c.soleid);
        return;
    }
    // Each item exists twice, as a row in m_items and as the head copy of its child or of the
    // group. A change must reach both, so both are compared.
    const ItemInfo* copy = FindHeadCopy(*group, c.soleid);
    ASSERT_NE(copy, nullptr);
    // The list index becomes a position here: index 15 gives m_items[5], the item with id 6.
    const ItemInfo& item = group->m_items[static_cast<std::size_t>(c.index - kFirst)];
    if (c.op == Op::SetPlayState) {
        EXPECT_EQ(copy->playstate, PLAYSTATE_PLAYED);
        EXPECT_EQ(item.playstate, PLAYSTATE_PLAYED);
    } else {
        EXPECT_EQ(copy->playtime, 4'321);
        EXPECT_EQ(item.playtime, 4'321);
    }
}

// The sequence covers 10 to 15, the timing group 10 to 14 and the timed insert 10 to 12, so 16, 15
// and 13 are the first indexes behind them. Asking the sequence for 40 still leaves the running
// index at 16: it moves by the rows passed, not to the index wanted.
INSTANTIATE_TEST_SUITE_P(
    Tables, GroupIndexSearch,
    ::testing::Values(
        IndexCase{"SequenceHead", 'S', Op::GetHead, 10, GROUP_OK, -1, 1},
        IndexCase{"SequenceInsertPoint", 'S', Op::GetHead, 14, GROUP_OK, -1, 5},
        IndexCase{"SequenceInsertedItem", 'S', Op::GetHead, 13, GROUP_OK, -1, 4},
        IndexCase{"SequenceBehind", 'S', Op::GetHead, 16, GROUP_AFTER, 16, 0},
        IndexCase{"SequencePlayStateInserted", 'S', Op::SetPlayState, 15, GROUP_OK, -1, 6},
        IndexCase{"SequencePlayTimeHead", 'S', Op::SetPlayTime, 10, GROUP_OK, -1, 1},
        IndexCase{"SequencePlayInfoBehind", 'S', Op::SetPlayState, 40, GROUP_AFTER, 16, 0},
        IndexCase{"TimingFiller", 'T', Op::GetHead, 11, GROUP_OK, -1, 2},
        IndexCase{"TimingHead", 'T', Op::GetHead, 12, GROUP_OK, -1, 3},
        IndexCase{"TimingInserted", 'T', Op::GetHead, 14, GROUP_OK, -1, 5},
        IndexCase{"TimingBehind", 'T', Op::GetHead, 15, GROUP_AFTER, 15, 0},
        IndexCase{"TimingPlayStateFiller", 'T', Op::SetPlayState, 10, GROUP_OK, -1, 1},
        IndexCase{"TimedInsertItem", 'I', Op::GetHead, 12, GROUP_OK, -1, 3},
        IndexCase{"TimedInsertBehind", 'I', Op::GetHead, 13, GROUP_AFTER, 13, 0},
        IndexCase{"TimedInsertPlayTime", 'I', Op::SetPlayTime, 11, GROUP_OK, -1, 2},
        IndexCase{"TimedInsertPlayInfoBehind", 'I', Op::SetPlayState, 13, GROUP_AFTER, 13, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A lone element compares the wanted index with its own head index, here 7. In the head search
// both 9 and 5 get GROUP_AFTER, while SetFileExist, which takes no running index, tells the lower
// index from the higher one.
TEST(GroupIndexSearchLone, ElementAnswersByHeadIndex)
{
    CProgramObj element(MakeItem(1, PLAYMODE_INSERTED));
    element.m_head.index = 7;
    int running = 7;
    ItemInfo out;
    EXPECT_EQ(element.GetHeadByIndex(9, &running, &out), GROUP_AFTER);
    EXPECT_EQ(running, 8);  // always one step on, whatever the answer
    EXPECT_EQ(element.GetHeadByIndex(5, &running, &out), GROUP_AFTER);
    EXPECT_EQ(element.SetFileExist(5, 0), GROUP_BEFORE);
    EXPECT_EQ(element.SetFileExist(9, 0), GROUP_AFTER);
    EXPECT_EQ(element.SetCountDown(7, 1), GROUP_OK);
    EXPECT_EQ(element.m_head.IsCountDown, 1);
    EXPECT_EQ(element.SetPlayInfo(6, &running, 2, 0), GROUP_BEFORE);
}

// Every block builds a new group, because a successful edit renumbers rows and changes the
// children that the next expectations count.
TEST(GroupEdits, InsertMoveDeleteAnswers)
{
    FakeSources sources;
    {
        auto group = MakeSequence();
        int running = kFirst;
        // Id 9 is not used by any row of the sequence, so the new item can be recognised after the
        // insertion.
        std::vector<ItemInfo> added{MakeItem(9, PLAYMODE_INSERTED)};
        // Index 16 is the place right behind the last row. The group does not append there but
        // passes the request on, so a row at that place belongs to whatever follows.
        EXPECT_EQ(group->InsertItems(16, &running, added), GROUP_AFTER);
        EXPECT_EQ(running, 16);
        // The refused call moved the running index to 16. It has to be put back to the first row,
        // or the next search would start behind the group.
        running = kFirst;
        EXPECT_EQ(group->InsertItems(13, &running, added), GROUP_OK);
        // Index 13 is position 3, so the new row goes in front of the item with id 4. It lies
        // behind the first insert point and before the second, so the first one grows from two
        // inserted items to three.
        ASSERT_EQ(group->m_items.size(), 7u);
        EXPECT_EQ(group->m_items[3].soleid, 9);
        EXPECT_EQ(group->m_inserts[0]->m_subGroups.size(), 3u);
    }
    {
        auto group = MakeSequence();
        int running = kFirst;
        // The first row has nothing above it inside the group, so the answer points to the group
        // before. Index 9 is no row of this group at all and gets GROUP_BAD_POSITION instead.
        EXPECT_EQ(group->MoveItem(10, &running), GROUP_BEFORE);
        EXPECT_EQ(group->MoveItem(9, &running), GROUP_BAD_POSITION);
        EXPECT_EQ(group->MoveItem(16, &running), GROUP_AFTER);
        running = kFirst;
        // The second insert point moves above the item before it: that item now follows it.
        EXPECT_EQ(group->MoveItem(14, &running), GROUP_OK);
        // The insert point moved from position 4 to 3 and the item with id 4 slid down to 4. The
        // first insert point keeps only id 3, the second now has ids 4 and 6.
        EXPECT_EQ(group->m_items[3].soleid, 5);
        EXPECT_EQ(group->m_inserts[0]->m_subGroups.size(), 1u);
        EXPECT_EQ(group->m_inserts[1]->m_subGroups.size(), 2u);
    }
    {
        auto group = MakeSequence();
        int running = kFirst;
        // An index before the group is another group's row: nothing may be removed here.
        EXPECT_EQ(group->DeleteItem(9, &running), GROUP_BEFORE);
        EXPECT_EQ(group->m_items.size(), 6u);
        EXPECT_EQ(group->DeleteItem(16, &running), GROUP_AFTER);
        running = kFirst;
        // Without the first insert point its inserted items have nowhere to play.
        EXPECT_EQ(group->DeleteItem(11, &running), GROUP_OK);
        // The former rows 12 and 13 now stand at positions 1 and 2, ahead of the remaining insert
        // point. They stay in the list but are marked, and only the point at 120 s is still a
        // child.
        ASSERT_EQ(group->m_items.size(), 5u);
        EXPECT_EQ(group->m_items[1].enablestate, ENABLE_MISPLACED);
        EXPECT_EQ(group->m_items[2].enablestate, ENABLE_MISPLACED);
        EXPECT_EQ(group->m_inserts.size(), 1u);
    }
    {
        auto group = MakeTiming();
        int running = kFirst;
        // Index 12 is the timed head itself. Its row leaves m_items, but the children still
        // reflect the old grouping, so the caller has to act on this answer before relying on
        // them.
        EXPECT_EQ(group->DeleteItem(12, &running), GROUP_REBUILD_REST);
        EXPECT_EQ(group->m_fillers.size(), 2u);  // no rebuild: the engine regroups
        EXPECT_EQ(group->m_items.size(), 4u);
    }
}

TEST(GroupEdits, UpdateItemAnswersAndKeptFields)
{
    FakeSources sources;
    auto group = MakeTiming();
    int running = kFirst;
    // The id and play mode differ on purpose from the timed row they are meant for, so the checks
    // below can show which fields came from the row and which from the record.
    ItemInfo record = MakeItem(77, PLAYMODE_SEQUENCE, 20'000);
    // An index in front of the group is answered with GROUP_NOT_FOUND here, where DeleteItem
    // answers GROUP_BEFORE. Callers cannot treat the two alike.
    EXPECT_EQ(group->UpdateItem(9, &running, &record, 0, 0, 1, 0), GROUP_NOT_FOUND);
    EXPECT_EQ(group->UpdateItem(15, &running, &record, 0, 0, 1, 0), GROUP_AFTER);
    EXPECT_EQ(running, 15);

    // Keeping the row's fields: a new clip for the timed row keeps its identity, mode and time.
    running = kFirst;
    record.cgpath = QStringLiteral("CGMain\\new.cg");
    record.playstate = PLAYSTATE_PLAYED;
    EXPECT_EQ(group->UpdateItem(12, &running, &record, 0, 0, 1, 0), GROUP_OK);
    // The record works in both directions: the fields kept from the row are written back into it.
    // Id 77 becomes 3 and the sequence mode becomes timed, and the path and play state set just
    // above are overwritten with the row's values.
    EXPECT_EQ(record.soleid, 3);
    EXPECT_EQ(record.playmode, PLAYMODE_TIMED);
    EXPECT_EQ(record.starttime, 36'000'000);
    EXPECT_EQ(record.cgpath, QString());
    EXPECT_EQ(record.playstate, PLAYSTATE_NOT_PLAYED);
    // The out point is taken from the record, and it must arrive in the row and in the group's
    // head copy alike.
    EXPECT_EQ(group->m_items[2].outpoint, record.outpoint);
    EXPECT_EQ(group->m_head.outpoint, record.outpoint);

    // A new time for the timed item regroups every group behind it.
    running = kFirst;
    // Starting from the current row leaves the start time as the only difference: 36,000,000 ms is
    // 10:00:00 and 37,000,000 ms is 10:16:40.
    ItemInfo moved = group->m_items[2];
    moved.starttime = 37'000'000;
    EXPECT_EQ(group->UpdateItem(12, &running, &moved, 1, 1, 0, 1), GROUP_REBUILD_REST);
}

TEST(GroupEdits, TakeTrailingFillersKeepsTheirOrder)
{
    auto group = MakeSequence();
    group->m_items.push_back(MakeItem(20, PLAYMODE_FILLER));
    group->m_items.push_back(MakeItem(21, PLAYMODE_FILLER));
    // The list is not empty at the start, which shows that the taken fillers go in front of what
    // is already there and keep their own order: 20, 21, then 30.
    std::vector<ItemInfo> out{MakeItem(30, PLAYMODE_TIMED)};
    group->TakeTrailingMode4Items(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].soleid, 20);
    EXPECT_EQ(out[1].soleid, 21);
    EXPECT_EQ(out[2].soleid, 30);
    EXPECT_EQ(group->m_items.size(), 6u);

    CTimingGroup onlyFillers(MakeItem(40, PLAYMODE_TIMED));
    // The assignment drops the head row from the constructor, leaving a group made of fillers
    // alone. All of them are taken and the list ends up empty.
    onlyFillers.m_items = {MakeItem(41, PLAYMODE_FILLER), MakeItem(42, PLAYMODE_FILLER)};
    std::vector<ItemInfo> taken;
    onlyFillers.TakeTrailingMode4Items(taken);
    EXPECT_TRUE(onlyFillers.m_items.empty());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].soleid, 41);
}

struct AddCase {
    const char* name;
    char kind;  // 'S' sequence (head only), 'Q' sequence with an insert point, 'I' timed insert, 'P' insert point
    int playmode;
    std::int32_t starttime;
    int enablestate;
    int force;
    // The answer and the appending are independent. A user-disabled row in a sequence answers 0
    // and is still stored, while an insert point answers 1 for an inserted item and adds no row of
    // its own.
    int answer;
    bool appended;
    int storedEnable;  // enablestate of the appended copy
    // What is counted depends on the kind: insert points for 'S', items of the first insert point
    // for 'Q', and the group's own sub groups for 'I' and 'P'.
    std::size_t children;
};

class GroupAddItem : public ::testing::TestWithParam<AddCase> {};

TEST_P(GroupAddItem, TakesOrRefuses)
{
    const AddCase& c = GetParam();
    FakeSources sources;
    std::unique_ptr<CProgramObj> group;
    if (c.kind == 'S' || c.kind == 'Q') {
        auto seq = std::make_unique<CSequenceGroup>(MakeItem(1, PLAYMODE_SEQUENCE, 300'000));
        EXPECT_EQ(seq->Rebuild(0), GROUP_OK);
        // The insert point at 60 s goes in through AddItem itself. It gives an inserted item
        // something to join, and the child count at the end calls front() on the insert points,
        // which needs at least one.
        if (c.kind == 'Q')
            seq->AddItem(MakeItem(2, PLAYMODE_INSERT_POINT, 0, 60'000), 0);
        group = std::move(seq);
    } else if (c.kind == 'I') {
        group = std::make_unique<CTimingInsertGroup>(MakeItem(1, PLAYMODE_TIMED_INSERT, 30'000, 36'000'000));
    } else {
        group = std::make_unique<CInsertGroup>(MakeItem(1, PLAYMODE_INSERT_POINT, 0, 60'000));
    }
    // Taken after the setup, because the kinds start with different numbers of rows: one for 'S',
    // two for 'Q'. Only the growth is compared.
    const std::size_t before = group->m_items.size();
    EXPECT_EQ(group->AddItem(MakeItem(9, c.playmode, 5'000, c.starttime, c.enablestate), c.force), c.answer);
    EXPECT_EQ(group->m_items.size(), before + (c.appended ? 1 : 0));
    if (c.appended) {
        EXPECT_EQ(group->m_items.back().enablestate, c.storedEnable);
    }
    std::size_t children = 0;
    if (auto* seq = dynamic_cast<CSequenceGroup*>(group.get())) {
        children = seq->m_inserts.size();
        if (c.kind == 'Q')
            children = seq->m_inserts.front()->m_subGroups.size();
    } else {
        children = dynamic_cast<CInsertGroup&>(*group).m_subGroups.size();
    }
    EXPECT_EQ(children, c.children);
}

// Force makes a sequence or timed insert store a row it would refuse, but with enablestate 1 and
// no child. An insert point refuses a filler even when forced. An insert point at 0 is stored and
// answered with 1, yet marked and not made a child.
INSTANTIATE_TEST_SUITE_P(
    Tables, GroupAddItem,
    ::testing::Values(
        AddCase{"SequenceUserDisabled", 'S', PLAYMODE_INSERTED, 0, 2, 0, 0, true, 2, 0},
        AddCase{"SequenceValidInsertPoint", 'S', PLAYMODE_INSERT_POINT, 60'000, 0, 0, 1, true, 0, 1},
        AddCase{"SequenceInsertPointAtZero", 'S', PLAYMODE_INSERT_POINT, 0, 0, 0, 1, true, 1, 0},
        AddCase{"SequenceInsertedWithoutPoint", 'S', PLAYMODE_INSERTED, 0, 0, 0, 0, true, 1, 0},
        AddCase{"SequenceInsertedJoinsPoint", 'Q', PLAYMODE_INSERTED, 0, 0, 0, 0, true, 0, 1},
        AddCase{"SequenceFillerRefused", 'S', PLAYMODE_FILLER, 0, 0, 0, 0, false, 0, 0},
        AddCase{"SequenceFillerForced", 'S', PLAYMODE_FILLER, 0, 0, 1, 1, true, 1, 0},
        AddCase{"TimedInsertInserted", 'I', PLAYMODE_INSERTED, 0, 0, 0, 1, true, 0, 1},
        AddCase{"TimedInsertInsertPoint", 'I', PLAYMODE_INSERT_POINT, 60'000, 0, 0, 1, true, 1, 0},
        AddCase{"TimedInsertSequentialRefused", 'I', PLAYMODE_SEQUENCE, 0, 0, 0, 0, false, 0, 0},
        AddCase{"TimedInsertSequentialForced", 'I', PLAYMODE_SEQUENCE, 0, 0, 1, 1, true, 1, 0},
        AddCase{"TimedInsertUserDisabled", 'I', PLAYMODE_INSERTED, 0, 2, 0, 0, true, 2, 0},
        AddCase{"InsertPointTakesInserted", 'P', PLAYMODE_INSERTED, 0, 0, 0, 1, false, 0, 1},
        AddCase{"InsertPointRefusesDisabled", 'P', PLAYMODE_INSERTED, 0, 2, 0, 0, false, 0, 0},
        AddCase{"InsertPointRefusesFiller", 'P', PLAYMODE_FILLER, 0, 0, 1, 0, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroupEdits, AcceptFillerNearestFirst)
{
    FakeSources sources;
    const ItemInfo head = MakeItem(10, PLAYMODE_TIMED, 60'000, 36'000'000);
    CTimingGroup group(head);
    // The engine hands the kept-back items nearest first.
    EXPECT_EQ(group.AcceptFiller(MakeItem(12, PLAYMODE_FILLER)), 1);
    EXPECT_EQ(group.AcceptFiller(MakeItem(11, PLAYMODE_FILLER, 5'000, 0, 2)), 1);  // user-disabled: no child
    EXPECT_EQ(group.AcceptFiller(MakeItem(13, PLAYMODE_FILLER)), 1);
    // Each accepted filler goes to the front, so handing over 12, 11 and 13 gives the rows 13, 11,
    // 12 and then head 10. The disabled 11 holds its place in the list but is skipped in
    // m_fillers.
    ASSERT_EQ(group.m_items.size(), 4u);
    EXPECT_EQ(group.m_items[0].soleid, 13);
    EXPECT_EQ(group.m_items[1].enablestate, ENABLE_USER_OFF);
    ASSERT_EQ(group.m_fillers.size(), 2u);
    EXPECT_EQ(group.m_fillers[0]->m_head.soleid, 13);
    EXPECT_EQ(group.m_fillers[1]->m_head.soleid, 12);
    EXPECT_EQ(group.Rebuild(0), GROUP_OK);
    // A sequence takes no fillers, so it answers 0.
    EXPECT_EQ(CSequenceGroup(head).AcceptFiller(MakeItem(1, PLAYMODE_FILLER)), 0);
}

TEST(GroupEdits, CheckFileExistStoresChangesInItemsAndHeads)
{
    FakeSources sources;
    auto group = MakeSequence();
    // A copy, because the calls below change the row itself. Position 3 is the second item of the
    // first insert point, which is why its head copy is found at m_subGroups[1].
    const ItemInfo missing = group->m_items[3];
    sources.SetMissing(missing);
    EXPECT_EQ(group->CheckFileExist(), 1);
    EXPECT_EQ(group->m_items[3].fileexist, 0);
    EXPECT_EQ(group->m_inserts[0]->m_subGroups[1]->m_head.fileexist, 0);
    EXPECT_EQ(group->CheckFileExist(), 0);  // nothing changed since
    sources.SetMissing(missing, false);
    // The answer reports a change and not a missing file, so a file that comes back counts just as
    // one that disappears.
    EXPECT_EQ(group->CheckFileExist(), 1);
    EXPECT_EQ(group->m_inserts[0]->m_subGroups[1]->m_head.fileexist, 1);
}

TEST(GroupEdits, RenumberFollowsIdentity)
{
    FakeSources sources;
    auto group = MakeTiming();
    // The head must get the number of its own row and not the first number: it stands behind two
    // fillers, so it becomes 102. The inserted item at position 4 becomes 104, which is also the
    // last index.
    group->Renumber(100);
    EXPECT_EQ(group->m_items.front().index, 100);
    EXPECT_EQ(group->m_head.index, 102);
    EXPECT_EQ(group->m_fillers[1]->m_head.index, 101);
    EXPECT_EQ(group->m_inserts[0]->m_subGroups[0]->m_head.index, 104);
    EXPECT_EQ(group->GetLastIndex(), 104);
    std::vector<ItemInfo> flat;
    group->AppendItems(flat);
    EXPECT_EQ(flat.size(), 5u);
    int running = 100;
    ItemInfo out;
    // GetItem answers 1 or 0 and not with a GROUP code. Index 103 is position 3, the insert point
    // with id 4. A miss leaves the running index at 105, the first one behind the group.
    EXPECT_EQ(group->GetItem(103, &running, &out), 1);
    EXPECT_EQ(out.soleid, 4);
    EXPECT_EQ(group->GetItem(105, &running, &out), 0);
    EXPECT_EQ(running, 105);
}

}  // namespace

namespace {

TEST(GroupEdits, FirstPlayableFillerSkipsMissingAndMarksThem)
{
    FakeSources sources;
    auto group = MakeTiming();
    sources.SetMissing(group->m_items[0]);
    ItemInfo out;
    // The fillers are tried in list order. The first is missing, so the call passes over it,
    // returns the second, and records the missing file in the row and in the filler's head copy
    // without a rebuild.
    EXPECT_EQ(group->GetFirstPlayableInsert(&out), NEXT_FOUND);
    EXPECT_EQ(out.soleid, 2);
    EXPECT_EQ(group->m_items[0].fileexist, 0);
    EXPECT_EQ(group->m_fillers[0]->m_head.fileexist, 0);
    sources.SetMissing(group->m_items[1]);
    // With both fillers missing the search ends. It does not go on to the timed head or to the
    // item inserted behind it.
    EXPECT_EQ(group->GetFirstPlayableInsert(&out), NEXT_END);
    EXPECT_EQ(group->m_items[1].fileexist, 0);
}

TEST(GroupEdits, UpdateHeadReachesInsertedItemsAndStopsBeforeAnInsertPoint)
{
    FakeSources sources;
    auto group = MakeSequence();
    ItemInfo replaced = group->m_items[5];
    replaced.remark = QStringLiteral("new");
    int running = kFirst;
    // Index 15 belongs to the second insert point, so the search has to pass the head and the
    // whole first insert point, 11 to 13, before it reaches the item.
    EXPECT_EQ(group->UpdateHead(15, &running, replaced), GROUP_OK);
    EXPECT_EQ(group->m_inserts[1]->m_subGroups[0]->m_head.remark, QStringLiteral("new"));
    EXPECT_EQ(group->m_inserts[0]->m_subGroups[0]->m_head.remark, QString());
    // An insert point asked with a running index already past its head answers "before".
    running = 14;
    EXPECT_EQ(group->m_inserts[0]->UpdateHead(12, &running, replaced), GROUP_BEFORE);
    running = 11;
    // Asked from its own head index, the first insert point covers 11, 12 and 13. Index 14 is
    // therefore behind it, and the running index stops exactly there, at the second insert point.
    EXPECT_EQ(group->m_inserts[0]->UpdateHead(14, &running, replaced), GROUP_AFTER);
    EXPECT_EQ(running, 14);
}

}  // namespace

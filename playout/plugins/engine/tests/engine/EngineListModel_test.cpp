// The engine's list model: regrouping, the edits with their store calls and notices, a list from the
// editing station, and joining the list at the best position.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Cuefolio/edit/CUndoHistory.h"
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <mutex>

using engine_test::EngineParts;
using engine_test::LocalTime;
using engine_test::MakeItem;

namespace {

// Ten o'clock in milliseconds from midnight, 10 * 3,600,000, the unit of the items' start times.
constexpr std::int32_t k10h = 36'000'000;

// Packs one byte per field with the hours on top: Tc(0, 0, 30, 0) is 30 << 8, or 7680. Nothing is
// range-checked, so a field above 255 would spill into the one above it.
std::uint32_t Tc(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f)
{
    return h << 24 | m << 16 | s << 8 | f;
}

// Records the list notices.
class RecordingOwner final : public playout::IEngineOwner {
public:
    void QueueLoadList(const QString& path, int flag) override
    {
        std::lock_guard lock(m_lock);
        calls << QStringLiteral("QueueLoadList(%1,%2)").arg(path).arg(flag);
    }
    // Keeps the code, row, count and number of items, in that order, and drops the text argument.
    // "SynLogicData(100,2,1,3)" is code 100 at row 2 for one item, with three items passed along.
    void SynLogicData(int code, const std::vector<ItemInfo>& items, int row, const QString&, int count) override
    {
        std::lock_guard lock(m_lock);
        calls << QStringLiteral("SynLogicData(%1,%2,%3,%4)").arg(code).arg(row).arg(count).arg(items.size());
    }
    void SetPendingCommand(int code) override
    {
        std::lock_guard lock(m_lock);
        calls << QStringLiteral("SetPendingCommand(%1)").arg(code);
    }
    // Returns a copy made under the lock, so a test can search it while further notices arrive.
    QStringList Calls()
    {
        std::lock_guard lock(m_lock);
        return calls;
    }

private:
    // Held for each append to calls and for the copy in Calls(), so notices may come from any
    // thread.
    std::mutex m_lock;
    QStringList calls;
};

// "row:enablestate:timeerror" for every row, in row order.
QStringList Rows(CQXLogicControl& e)
{
    std::vector<ItemInfo> items;
    e.GetListData(items);
    QStringList out;
    // Prints the index stored in the item and not the loop counter, so a row that kept a stale
    // index after an edit shows up. "1:1:1" is row 1, unable to play, with a time error.
    for (std::size_t i = 0; i < items.size(); ++i)
        out << QStringLiteral("%1:%2:%3").arg(items[i].index).arg(items[i].enablestate).arg(items[i].timeerror);
    return out;
}

// The groups as "<kind>@<first row>" ("S" sequence, "T" timed, "I" timed insert).
QStringList Groups(CQXLogicControl& e)
{
    // The groups are the engine's own objects, not copies, so its list lock is held for the whole
    // walk.
    std::lock_guard lock(e.m_csList);
    QStringList out;
    for (const auto& g : e.m_groups) {
        // The first cast that succeeds names the group, so the order would matter if one group
        // class derived from another. A group of a further kind shows as "?" and fails the
        // comparison.
        QString kind = QStringLiteral("?");
        if (dynamic_cast<CTimingGroup*>(g.get()))
            kind = QStringLiteral("T");
        else if (dynamic_cast<CTimingInsertGroup*>(g.get()))
            kind = QStringLiteral("I");
        else if (dynamic_cast<CSequenceGroup*>(g.get()))
            kind = QStringLiteral("S");
        // An empty group prints -1, since front() on an empty container is undefined.
        out << QStringLiteral("%1@%2").arg(kind).arg(g->m_items.empty() ? -1 : g->m_items.front().index);
    }
    return out;
}

// The play mode is timed on purpose: an ordinary item with it would head a group, so only the
// separator media type can keep this one from doing so.
ItemInfo Separator(int soleid)
{
    ItemInfo item = MakeItem(soleid, PLAYMODE_TIMED);
    item.mediatype = playout::kMediaTypeSeparator;
    item.enablestate = ENABLE_ON;  // a separator starts no group whatever its state
    return item;
}

// ---- regrouping -------------------------------------------------------------------------------------------

struct BuildCase {
    const char* name;
    std::vector<ItemInfo> list;
    // Expected result of Rows(): every row of the list, grouped or not.
    QStringList rows;
    // Expected result of Groups(). A row outside every group appears only in the field above.
    QStringList groups;
};

class EngineBuildGroups : public ::testing::TestWithParam<BuildCase> {};

// Needs both views of the result. The rows show that nothing was lost or renumbered and which
// items were disabled; the groups show which row heads each block.
TEST_P(EngineBuildGroups, PlacesEveryRowAndKeepsItsIndex)
{
    const BuildCase& c = GetParam();
    EngineParts parts(LocalTime(2026, 3, 2, 9), false);
    parts.SetList(c.list);
    EXPECT_EQ(Rows(*parts.engine), c.rows);
    EXPECT_EQ(Groups(*parts.engine), c.groups);
}

// Starts are milliseconds from midnight. In the overlapping case row 0 is planned for 11:00
// (39,600,000) and row 1 for 10:30 (37,800,000), so row 1 is disabled with a time error and heads
// no group. A lead-in filler moves the head of the timed group up to its own row, hence "T@0", but
// with no timed item behind it the filler is disabled.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineBuildGroups,
    ::testing::Values(
        BuildCase{"lead_in_joins_the_timed_item",
                  {MakeItem(1, PLAYMODE_FILLER), MakeItem(2, PLAYMODE_TIMED, 10'000, 39'600'000)},
                  {"0:0:0", "1:0:0"},
                  {"T@0"}},
        BuildCase{"lead_in_with_no_timed_item_after_it",
                  {MakeItem(1, PLAYMODE_TIMED, 10'000, 39'600'000), MakeItem(2, PLAYMODE_FILLER)},
                  {"0:0:0", "1:1:0"},
                  {"T@0"}},
        BuildCase{"sequential_item_first", {MakeItem(1, PLAYMODE_INSERTED), MakeItem(2, PLAYMODE_SEQUENCE)}, {"0:1:0", "1:0:0"}, {"S@1"}},
        BuildCase{"overlapping_timed_items",
                  {MakeItem(1, PLAYMODE_TIMED, 10'000, 39'600'000), MakeItem(2, PLAYMODE_TIMED, 10'000, 37'800'000)},
                  {"0:0:0", "1:1:1"},
                  {"T@0"}},
        // An unknown play mode stays a row that cannot play rather than vanishing from the list.
        BuildCase{"unknown_play_mode_kept", {MakeItem(1, PLAYMODE_SEQUENCE), MakeItem(2, 7)}, {"0:0:0", "1:1:0"}, {"S@0"}},
        BuildCase{"separator_starts_no_group", {Separator(1), MakeItem(2, PLAYMODE_SEQUENCE)}, {"0:0:0", "1:0:0"}, {"S@1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- edits ---------------------------------------------------------------------------------------------------

struct EditFixture {
    EditFixture() : parts(LocalTime(2026, 3, 2, 9), false)
    {
        // State 3 is the backup, which refuses a whole list in the EngineUpdateCuefolio cases; the
        // edits run in state 2.
        parts.engine->m_nConsultState = 2;
        // The engine keeps this address, so a fixture must stay where it was built and not be
        // copied.
        parts.engine->m_pFaceObj = &owner;
    }
    EngineParts parts;
    RecordingOwner owner;
};

TEST(EngineEdits, AnAppendAtTheEndJoinsTheLastGroup)
{
    EditFixture f;
    f.parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE), MakeItem(2, PLAYMODE_SEQUENCE)});
    // Sets the next free id. The inserted item arrives with id 0 and is given 10, after which the
    // counter is stored as 11.
    f.parts.engine->SetGlobalID(10);
    // Drops the calls made while setting up, so that the journal holds the insertion alone.
    f.parts.store.ClearJournal();
    std::vector<ItemInfo> items{MakeItem(0, PLAYMODE_INSERTED)};
    // Row 2 equals the size of the list, which makes this an append.
    EXPECT_EQ(f.parts.engine->InSertData(2, items), 1);
    // Groups() prints only the heads, so the new item joining the last group shows as no third
    // entry.
    EXPECT_EQ(Groups(*f.parts.engine), (QStringList{"S@0", "S@1"}));
    EXPECT_EQ(Rows(*f.parts.engine).size(), 3);
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("InsertItem")), QStringList{QStringLiteral("InsertItem(2,10)")});
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("SetGlobalID")), QStringList{QStringLiteral("SetGlobalID(11)")});
    EXPECT_TRUE(f.owner.Calls().contains(QStringLiteral("SynLogicData(100,2,1,3)")));
}

// Inserted items with no head before them belong to no group. Adding one more must not create a
// group: all rows stay disabled, are numbered 0 to 2 again, and the store still gets its one call.
TEST(EngineEdits, InsertingAtRowZeroOfAListWithoutGroupsStaysFlat)
{
    EditFixture f;
    f.parts.SetList({MakeItem(1, PLAYMODE_INSERTED), MakeItem(2, PLAYMODE_INSERTED)});
    std::vector<ItemInfo> items{MakeItem(0, PLAYMODE_INSERTED)};
    EXPECT_EQ(f.parts.engine->InSertData(0, items), 1);
    EXPECT_EQ(Rows(*f.parts.engine), (QStringList{"0:1:0", "1:1:0", "2:1:0"}));
    EXPECT_TRUE(Groups(*f.parts.engine).isEmpty());
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("InsertItem")).size(), 1);
}

TEST(EngineEdits, MovesKeepRowsInOrder)
{
    EditFixture f;
    // Two flat rows swapped: each row keeps its index.
    f.parts.SetList({MakeItem(1, PLAYMODE_INSERTED), MakeItem(2, PLAYMODE_INSERTED)});
    // The second argument 1 moves the row up. Ids 1 and 2 change places while the indexes stay 0
    // and 1, as an index belongs to the position and not to the item.
    EXPECT_EQ(f.parts.engine->MoveData(1, 1), 1);
    std::vector<ItemInfo> rows;
    f.parts.engine->GetListData(rows);
    EXPECT_EQ(rows[0].soleid, 2);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[1].soleid, 1);
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("MoveItemUp")), QStringList{QStringLiteral("MoveItemUp(1)")});
    EXPECT_TRUE(f.owner.Calls().contains(QStringLiteral("SynLogicData(104,1,0,2)")));

    // The first row of a group moved up merges into the block before it.
    f.parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE), MakeItem(2, PLAYMODE_INSERTED), MakeItem(3, PLAYMODE_SEQUENCE)});
    EXPECT_EQ(Groups(*f.parts.engine), (QStringList{"S@0", "S@2"}));
    // Id 3 heads the group at row 2 and changes places with id 2. Its group now starts at row 1,
    // and id 2 falls behind it.
    EXPECT_EQ(f.parts.engine->MoveData(2, 1), 1);
    EXPECT_EQ(Groups(*f.parts.engine), (QStringList{"S@0", "S@1"}));
    // GetListData fills a copy, so the rows must be fetched again after each edit.
    f.parts.engine->GetListData(rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].soleid, 3);
    EXPECT_EQ(rows[2].soleid, 2);
    // The moved item now stands behind the second head, where it has no insert point to play at.
    EXPECT_EQ(Rows(*f.parts.engine), (QStringList{"0:0:0", "1:0:0", "2:1:0"}));
}

TEST(EngineEdits, DeletesKeepTheOnAirRowAndCorrectTheBaseDate)
{
    EditFixture f;
    CQXLogicControl& e = *f.parts.engine;
    // The third item starts at 90,000,000 ms, past the 86,400,000 of one day: 01:00 on the day
    // after the base date.
    f.parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 10'000, k10h), MakeItem(2, PLAYMODE_SEQUENCE),
                     MakeItem(3, PLAYMODE_TIMED, 10'000, 90'000'000), MakeItem(4, PLAYMODE_SEQUENCE)});
    e.m_nOnAirIndex = 3;
    f.parts.store.ClearJournal();

    // Deleting the item on air is refused before the store is touched, so the journal stays empty
    // and all four rows remain.
    EXPECT_EQ(e.DeleteData(3), 0);  // the row on air
    EXPECT_TRUE(f.parts.store.Journal().isEmpty());
    EXPECT_EQ(Rows(e).size(), 4);

    // The item on air does not change, only its position: with row 1 gone it stands at row 2
    // instead of 3. Without this correction the index would point past the end of the list.
    EXPECT_EQ(e.DeleteData(1), 1);  // before it: the on-air row moves up
    EXPECT_EQ(e.m_nOnAirIndex.load(), 2);
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("DeleteItem")), QStringList{QStringLiteral("DeleteItem(1)")});

    // Row 0 goes: the timed item on the next day becomes the first, and the base date follows it.
    EXPECT_EQ(e.DeleteData(0), 1);
    platform::OleDate base;
    e.GetStartDate(&base);
    EXPECT_EQ(base.GetDay(), 3);
    std::vector<ItemInfo> rows;
    e.GetListData(rows);
    EXPECT_EQ(rows[0].soleid, 3);
    // Start times count from midnight of the base date. When that date moves on by one day,
    // 86,400,000 comes off and 3,600,000 remains, which is still 01:00 on 3 March.
    EXPECT_EQ(rows[0].starttime, 3'600'000);
}

// Row 1 moves from 11:00 to 09:00, ahead of row 0 at 10:00. The edit is accepted and stored all
// the same; the row is only disabled, marked with a time error, and no longer heads a group.
TEST(EngineEdits, ATimedStartMovedBeforeTheTimedItemAheadIsMarked)
{
    EditFixture f;
    f.parts.SetList({MakeItem(1, PLAYMODE_TIMED, 10'000, k10h), MakeItem(2, PLAYMODE_TIMED, 10'000, 39'600'000)});
    EXPECT_EQ(Groups(*f.parts.engine), (QStringList{"T@0", "T@1"}));
    playout::UpdateDataArgs args;
    args.row = 1;
    args.item = MakeItem(2, PLAYMODE_TIMED, 10'000, 32'400'000);
    // A new start time can change which rows head a group, so the groups are built again with the
    // change.
    args.regroup = true;
    EXPECT_EQ(f.parts.engine->UpdateData(args), 1);
    EXPECT_EQ(Rows(*f.parts.engine), (QStringList{"0:0:0", "1:1:1"}));
    EXPECT_EQ(Groups(*f.parts.engine), QStringList{"T@0"});
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("UpdateItem")), QStringList{QStringLiteral("UpdateItem(1)")});
}

TEST(EngineEdits, AChangeOfSelectedRowsKeepsTheirOwnFields)
{
    EditFixture f;
    ItemInfo first = MakeItem(1, PLAYMODE_SEQUENCE);
    first.remark = QStringLiteral("keep");
    first.cgpath = QStringLiteral("a.cg");
    f.parts.SetList({first, MakeItem(2, PLAYMODE_SEQUENCE)});
    playout::UpdateSelectArgs args;
    // This item differs from the selected rows in id, play mode, remark and cgpath as well as in
    // its media path. Only the media path may reach the rows; copying the whole item would give
    // both rows id 9.
    args.item = MakeItem(9, PLAYMODE_TIMED);
    args.item.mediapath = QStringLiteral("MediaMain\\new.mxf");
    args.item.remark = QStringLiteral("lost");
    args.item.cgpath = QStringLiteral("b.cg");
    args.rows = {0, 1};
    EXPECT_EQ(f.parts.engine->UpdateSelectData(args), 1);
    std::vector<ItemInfo> rows;
    f.parts.engine->GetListData(rows);
    EXPECT_EQ(rows[0].mediapath, QStringLiteral("MediaMain\\new.mxf"));
    EXPECT_EQ(rows[0].soleid, 1);
    EXPECT_EQ(rows[0].playmode, PLAYMODE_SEQUENCE);
    EXPECT_EQ(rows[0].remark, QStringLiteral("keep"));
    EXPECT_EQ(rows[0].cgpath, QStringLiteral("a.cg"));
    EXPECT_EQ(rows[1].soleid, 2);
    // One store call for each selected row.
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("UpdateItem")).size(), 2);
    // Row 1 exists but row 2 does not, and one bad row is enough to refuse the whole call.
    args.rows = {1, 2};
    EXPECT_EQ(f.parts.engine->UpdateSelectData(args), 0);  // a row past the list: nothing changes
}

// The first item stands before any head and so belongs to no group; its missing source sends no
// notice. The second heads a group, and losing its source sends exactly one notice with code 102.
TEST(EngineEdits, ASourceCheckTellsTheOwnerOnlyWhenAGroupChanged)
{
    EditFixture f;
    const ItemInfo flat = MakeItem(1, PLAYMODE_INSERTED);
    const ItemInfo head = MakeItem(2, PLAYMODE_SEQUENCE);
    f.parts.SetList({flat, head});
    f.parts.sources.SetMissing(flat.mediapath);
    f.parts.engine->CheckAllFileExist();
    // Also shows that SetList sent no notice of its own, which would otherwise be counted here.
    EXPECT_TRUE(f.owner.Calls().isEmpty());
    f.parts.sources.SetMissing(head.mediapath);
    f.parts.engine->CheckAllFileExist();
    EXPECT_EQ(f.owner.Calls().filter(QStringLiteral("SynLogicData(102")).size(), 1);
}

// ---- a list from the editing station --------------------------------------------------------------------------

struct ReceiveCase {
    const char* name;
    int runMode;
    // 3 is the backup.
    int state;
    // -1 when nothing is on air.
    int onAirRow;
    std::uint32_t remaining;  // packed, of the item on air
    int receivedCount;
    int differingRow;         // a protected field differs in this row; -1 none
    int expected;
    // Stays 3, the length of the old list, in each refused case.
    int expectedRows;
};

class EngineUpdateCuefolio : public ::testing::TestWithParam<ReceiveCase> {};

// Offers the engine a whole new list in place of three rows. A refusal must leave rows, item calls
// in the store and undo history untouched; an accepted list is applied as edits to the existing
// rows, so these keep their ids.
TEST_P(EngineUpdateCuefolio, AppliesOrRefusesAWholeList)
{
    const ReceiveCase& c = GetParam();
    EditFixture f;
    CQXLogicControl& e = *f.parts.engine;
    {
        // The lock sits in a block of its own so that it is released before the engine is called.
        std::lock_guard lock(f.parts.host->m_csConfig);
        f.parts.host->m_nRunMode = c.runMode;
    }
    e.m_nConsultState = c.state;
    CUndoHistory history;
    // Puts one step in the history: a refused list must leave it there, an applied one must clear
    // it.
    history.BeginStep(1);
    e.SetUndoHistory(&history);
    f.parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE), MakeItem(2, PLAYMODE_SEQUENCE), MakeItem(3, PLAYMODE_SEQUENCE)});
    // New rows take their ids from here: the first added one gets 20, the next 21.
    e.SetGlobalID(20);
    if (c.onAirRow >= 0) {
        // The row on air and its remaining time are set under one lock, so they are seen together.
        std::lock_guard lock(e.m_csOnAir);
        e.m_nOnAirIndex = c.onAirRow;
        e.m_onAirInfo.timeCode = c.remaining;
    }
    f.parts.store.ClearJournal();
    std::vector<ItemInfo> received;
    for (int i = 0; i < c.receivedCount; ++i) {
        ItemInfo item = MakeItem(100 + i, PLAYMODE_SEQUENCE);
        // The first three received rows carry the media paths of ids 1 to 3 but ids of their own
        // from 100 up. They can match the old rows by position and content, but not by id.
        item.mediapath = i < 3 ? MakeItem(i + 1, 0).mediapath : QStringLiteral("MediaMain\\extra%1.mxf").arg(i);
        item.index = i;
        if (i == c.differingRow)
            item.mediapath = QStringLiteral("MediaMain\\other.mxf");
        received.push_back(item);
    }
    const QStringList before = Rows(e);

    EXPECT_EQ(e.UpdateCuefolio(received), c.expected);
    std::vector<ItemInfo> rows;
    e.GetListData(rows);
    EXPECT_EQ(static_cast<int>(rows.size()), c.expectedRows);
    if (c.expected != playout::kUpdateApplied) {
        EXPECT_EQ(Rows(e), before);
        // Filters for item calls only, so other store calls are allowed on a refusal.
        EXPECT_TRUE(f.parts.store.Journal().filter(QRegularExpression("^(Insert|Delete|Update)Item")).isEmpty());
        EXPECT_EQ(history.GetCount(), 1);
        return;
    }
    EXPECT_EQ(history.GetCount(), 0);  // steps of the old list would edit the wrong rows
    // The received ids 100 and up must not appear. A five-row list ends with ids 1, 2, 3, 20 and
    // 21, and row 2 keeps id 3 although its media path was replaced.
    for (int i = 0; i < c.expectedRows; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].soleid, i < 3 ? i + 1 : 20 + (i - 3)) << i;
    // Five received rows against three give two insertions and no deletion; two received rows give
    // one deletion and no insertion.
    const int added = std::max(0, c.receivedCount - 3);
    const int removed = std::max(0, 3 - c.receivedCount);
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("InsertItem")).size(), added);
    EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("DeleteItem")).size(), removed);
    if (removed > 0) {
        // The surplus is taken off the end of the list, so the rows before it keep their numbers.
        EXPECT_EQ(f.parts.store.JournalOf(QStringLiteral("DeleteItem")).front(), QStringLiteral("DeleteItem(2)"));
    }
    if (added > 0) {
        EXPECT_TRUE(f.parts.store.Journal().contains(QStringLiteral("SetGlobalID(%1)").arg(20 + added)));
    }
    // The owner hears of the new list once, not once per row.
    EXPECT_TRUE(f.owner.Calls().filter(QStringLiteral("SynLogicData(106")).size() == 1);
}

// One minute left on air is already too late, while five minutes is enough. With row 1 on air, a
// change in row 0 is refused, and so is a two-row list, which has nothing after row 1. With row 0
// on air, a change in row 2 is applied.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineUpdateCuefolio,
    ::testing::Values(ReceiveCase{"empty", 1, 2, -1, 0, 0, -1, playout::kUpdateEmpty, 3},
                      ReceiveCase{"last_minute_on_air", 1, 2, 0, Tc(0, 1, 0, 0), 4, -1, playout::kUpdateTooLate, 3},
                      ReceiveCase{"nothing_after_the_kept_row", 1, 2, 1, Tc(0, 5, 0, 0), 2, -1, playout::kUpdateRefused, 3},
                      ReceiveCase{"protected_row_differs", 1, 2, 1, Tc(0, 5, 0, 0), 4, 0, playout::kUpdateRefused, 3},
                      ReceiveCase{"longer", 1, 2, 0, Tc(0, 5, 0, 0), 5, 2, playout::kUpdateApplied, 5},
                      ReceiveCase{"shorter", 0, 0, -1, 0, 2, -1, playout::kUpdateApplied, 2},
                      // The backup takes its list from the master only.
                      ReceiveCase{"backup", 1, 3, -1, 0, 4, -1, playout::kUpdateOnBackup, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- best position -------------------------------------------------------------------------------------------

struct BestCase {
    const char* name;
    std::vector<ItemInfo> list;
    int clockSeconds;  // after 10:00
    int foundSoleId;   // 0: nothing found
    // How far into the found item the plan stands at the clock's time, as a packed time code.
    std::uint32_t breakpoint;
    int interruptedSoleId;  // -1 none
};

class EngineBestPosition : public ::testing::TestWithParam<BestCase> {};

// Sets the clock to a moment after 10:00 and asks which item the plan has on air then, how far
// into it, and which main item it interrupts.
TEST_P(EngineBestPosition, FindsWhatThePlanPutsOnAirNow)
{
    const BestCase& c = GetParam();
    // Splits the seconds into minutes and seconds: 330 becomes 10:05:30.
    EngineParts parts(LocalTime(2026, 3, 2, 10, c.clockSeconds / 60, c.clockSeconds % 60), false);
    parts.SetList(c.list);
    ItemInfo found;
    ItemInfo interrupted;
    // Marks the record as unused, so a search that interrupts nothing can leave it alone and still
    // read as -1 below.
    interrupted.index = -1;
    const int result = parts.engine->FindBestPositionItem(&found, &interrupted);
    EXPECT_EQ(result != 0, c.foundSoleId != 0);
    // With nothing found, the two records hold no result to compare.
    if (c.foundSoleId == 0)
        return;
    EXPECT_EQ(found.soleid, c.foundSoleId);
    EXPECT_EQ(static_cast<std::uint32_t>(found.breakpoint), c.breakpoint);
    EXPECT_EQ(interrupted.index >= 0 ? interrupted.soleid : -1, c.interruptedSoleId);
}

// The timed insert is planned for 10:00:20, so at 10:00:25 it is 5 seconds in and has interrupted
// item 1. The later timed group began at 10:05:00 and at 10:05:30 is 30 seconds in; it wins
// although item 1 alone would run until 10:10. In the last case the first start is 10:10 and the
// clock shows 10:00:30, so nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineBestPosition,
    ::testing::Values(
        BestCase{"inside_a_main_item",
                 {MakeItem(1, PLAYMODE_SEQUENCE, 60'000, k10h), MakeItem(2, PLAYMODE_SEQUENCE, 60'000)},
                 30, 1, Tc(0, 0, 30, 0), -1},
        BestCase{"inside_a_timed_insert",
                 {MakeItem(1, PLAYMODE_SEQUENCE, 60'000, k10h), MakeItem(2, PLAYMODE_TIMED_INSERT, 10'000, k10h + 20'000)},
                 25, 2, Tc(0, 0, 5, 0), 1},
        BestCase{"a_later_timed_group_that_began_wins",
                 {MakeItem(1, PLAYMODE_SEQUENCE, 600'000, k10h), MakeItem(2, PLAYMODE_TIMED, 60'000, k10h + 300'000)},
                 330, 2, Tc(0, 0, 30, 0), -1},
        BestCase{"before_the_first_start", {MakeItem(1, PLAYMODE_SEQUENCE, 60'000, k10h + 600'000)}, 30, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineBestPositionJoin, TheInterruptedMainItemBecomesTheResumeItem)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10, 0, 25), false);
    // Item 7 runs from 09:59:40 for 10 seconds and item 1 follows it for 60, so the insert at
    // 10:00:20 falls inside item 1. At 10:00:25 the insert is on air and item 1 is waiting to
    // resume.
    parts.SetList({MakeItem(7, PLAYMODE_SEQUENCE, 10'000, k10h - 20'000), MakeItem(1, PLAYMODE_SEQUENCE, 60'000),
                   MakeItem(2, PLAYMODE_TIMED_INSERT, 10'000, k10h + 20'000)});
    ItemInfo found;
    ItemInfo interrupted;
    // An ASSERT, because the next call works on the two records that this search fills.
    ASSERT_TRUE(parts.engine->FindBestPositionItem(&found, &interrupted));
    parts.engine->MarkBestPositionJoin(&found, &interrupted);
    EXPECT_EQ(parts.engine->m_nResumeSoleId.load(), 1);
    EXPECT_EQ(parts.engine->m_nResumePoint.load(), static_cast<std::uint32_t>(interrupted.breakpoint));
    std::vector<ItemInfo> rows;
    parts.engine->GetListData(rows);
    ASSERT_EQ(rows.size(), 3u);
    // Only the item that was over before the join counts as played.
    EXPECT_EQ(rows[0].playstate, PLAYSTATE_PLAYED);
    EXPECT_EQ(rows[1].playstate, PLAYSTATE_NOT_PLAYED);  // resumes after the insert
    EXPECT_EQ(rows[2].playstate, PLAYSTATE_NOT_PLAYED);
}

TEST(EngineBestPositionJoin, TheCommandAsksFirstAndFailsCleanly)
{
    EngineParts parts(LocalTime(2026, 3, 2, 10, 0, 30), false);
    parts.SetList({MakeItem(1, PLAYMODE_SEQUENCE, 60'000, k10h)});
    CQXLogicControl& e = *parts.engine;

    // One answer is queued for each command: 7 is no, 6 is yes. After a no the command returns 0
    // and the search is never logged as started.
    parts.host->QueueBoxAnswer(7);  // no
    EXPECT_EQ(e.FindBestPositionProgramPlay(), 0);
    EXPECT_TRUE(parts.host->LogsContaining(QString::fromUtf8("开始查找最佳位置节目")).isEmpty());

    // Found, but the clip does not start: nothing is marked.
    parts.host->QueueBoxAnswer(6);
    // Returns 1 although no clip starts, as it also does below when nothing is found, so 1 does
    // not mean that something is on air. The row state and the on-air index show that.
    EXPECT_EQ(e.FindBestPositionProgramPlay(), 1);
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("最佳位置节目播放不成功")).size(), 1);
    std::vector<ItemInfo> rows;
    e.GetListData(rows);
    EXPECT_EQ(rows[0].playstate, PLAYSTATE_NOT_PLAYED);
    EXPECT_EQ(e.m_nOnAirIndex.load(), -1);

    // A list planned for tomorrow has nothing on air now.
    parts.SetBaseDate(platform::OleDate(2026, 3, 3));
    // The row's start is relative to the base date, so moving that date puts the same item at
    // 10:00 tomorrow and the search comes back empty.
    parts.host->QueueBoxAnswer(6);
    EXPECT_EQ(e.FindBestPositionProgramPlay(), 1);
    EXPECT_EQ(parts.host->LogsContaining(QString::fromUtf8("未找到最佳位置节目")).size(), 1);
    EXPECT_EQ(parts.host->Events().filter(QStringLiteral("notice ")).size(), 1);

    // Without BestRecoveryPoint a resumed load never joins.
    e.m_bBestRecoveryPoint = 0;
    // Clears the earlier log lines so that the empty log below speaks for this call alone.
    parts.host->ClearRecords();
    EXPECT_EQ(e.PlayBestTimeProgramInTempCuefolio(), 0);
    EXPECT_TRUE(parts.host->Logs().isEmpty());
}

}  // namespace

// The editing controller's mirror of the engine's list, its undo history and copy and paste.
#include "edit/EditFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace edit_test;
using Msg = RecordingGrid::Message;

namespace {

// Reduces rows to their media paths, so a comparison checks order and number of rows and a failure
// prints short names.
std::vector<QString> Paths(const std::vector<ItemInfo>& rows)
{
    std::vector<QString> out;
    for (const ItemInfo& item : rows)
        out.push_back(item.mediapath);
    return out;
}

// Lets expected lists be written as plain literals; Q({}) is the empty list.
std::vector<QString> Q(std::initializer_list<const char*> names)
{
    std::vector<QString> out;
    for (const char* n : names)
        out.push_back(QString::fromUtf8(n));
    return out;
}

// ---- mirroring ---------------------------------------------------------------------------------

struct MirrorCase {
    const char* name;
    // Set after the list is loaded and before the change; -1 stands for no current row.
    int currentRow;
    std::function<void(FakeEngine&)> change;  // edits engine.list and reports
    std::vector<QString> rows;
    int expectedCurrent;
    // Compared as a whole, so order, number and text of the grid messages must all match.
    std::vector<Msg> messages;
};

class Mirror : public ::testing::TestWithParam<MirrorCase> {};

// Loads three rows, lets the case edit the engine's list and report it, then compares the mirrored
// rows, the current row and the grid messages.
TEST_P(Mirror, EditedListCurrentRowAndMessages)
{
    const MirrorCase& c = GetParam();
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.face.m_nCurRow = c.currentRow;
    // Throws away the messages of the load, so that the last check sees those of the change alone.
    rig.grid.Take();
    c.change(rig.engine);
    EXPECT_EQ(Paths(rig.face.GetRows()), c.rows);
    // Guards the table itself too: a case whose expected rows differ from what it did to the
    // engine's list fails here.
    EXPECT_EQ(Paths(rig.face.GetRows()), Paths(rig.engine.list)) << "edited list equals the engine's";
    EXPECT_EQ(rig.face.m_nCurRow.load(), c.expectedCurrent);
    EXPECT_EQ(rig.grid.Take(), c.messages);
}

using playout::kRowCaption;
using playout::kRowClear;
using playout::kRowDelete;
using playout::kRowDropDone;
using playout::kRowInsert;
using playout::kRowReplace;
using playout::kRowReselect;
using playout::kRowState;

// In these cases 100 is reported after rows were inserted, 101 after a deletion, 102 for a
// refresh, 105 after clearing and 106 when the list was replaced from a row on; first row and row
// count follow. A row inserted at 1 pushes current row 2 to 3, and one deleted there pulls it to
// 1. Two appended rows move it from -1 to 4, the last of them. Surplus rows are deleted from the
// end, as in 2, 1, 0, so the numbers still to come stay valid.
INSTANTIATE_TEST_SUITE_P(Table, Mirror, ::testing::Values(
    MirrorCase{"InsertAboveCurrent", 2,
               [](FakeEngine& e) { e.list.insert(e.list.begin() + 1, Clip("x")); e.Report(100, 1, 1); },
               Q({"a", "x", "b", "c"}), 3,
               {{1, kRowInsert, "x"}, {1, kRowDropDone, ""}, {0, kRowReselect, ""}}},
    MirrorCase{"AppendMovesCurrentToLastInserted", -1,
               [](FakeEngine& e) { e.list.push_back(Clip("x")); e.list.push_back(Clip("y")); e.Report(100, 3, 2); },
               Q({"a", "b", "c", "x", "y"}), 4,
               {{3, kRowInsert, "x"}, {4, kRowInsert, "y"}, {4, kRowDropDone, ""}, {0, kRowReselect, ""}}},
    MirrorCase{"Delete", 2,
               [](FakeEngine& e) { e.list.erase(e.list.begin() + 1); e.Report(101, 1, 1); },
               Q({"a", "c"}), 1,
               {{1, kRowDelete, ""}, {0, kRowReselect, ""}}},
    MirrorCase{"StateAndCaption", 0,
               [](FakeEngine& e) { e.list[1].fileexist = 0; e.list[2].cgpath = "t.cg"; e.Report(102, 0, 0); },
               Q({"a", "b", "c"}), 0,
               {{1, kRowState, "b"}, {2, kRowCaption, "c"}, {0, kRowReselect, ""}}},
    MirrorCase{"ChangedItemReplacesRow", 0,
               [](FakeEngine& e) { e.list[1].remark = "new"; e.Report(102, 1, 1); },
               Q({"a", "b", "c"}), 0,
               {{1, kRowReplace, "b"}, {0, kRowReselect, ""}}},
    // rows that came or went without their own message: the engine's rows are taken over
    MirrorCase{"LengthsDifferTakesEngineRows", 0,
               [](FakeEngine& e) { e.list.pop_back(); e.list[1].mediapath = "z"; e.Report(102, 0, 0); },
               Q({"a", "z"}), 0,
               {{0, kRowReplace, "a"}, {1, kRowReplace, "z"}, {2, kRowDelete, ""}, {0, kRowReselect, ""}}},
    MirrorCase{"ReplacedFromIndexShorter", 0,
               [](FakeEngine& e) { e.list = {e.list[0], Clip("q")}; e.Report(106, 1, 0); },
               Q({"a", "q"}), 0,
               {{1, kRowReplace, "q"}, {2, kRowDelete, ""}, {0, kRowReselect, ""}}},
    MirrorCase{"ReplacedByEmptyList", 0,
               [](FakeEngine& e) { e.list.clear(); e.Report(106, 0, 0); },
               Q({}), 0,
               {{2, kRowDelete, ""}, {1, kRowDelete, ""}, {0, kRowDelete, ""}, {0, kRowReselect, ""}}},
    MirrorCase{"Cleared", 1,
               [](FakeEngine& e) { e.list.clear(); e.Report(105, 0, 0); },
               Q({}), -1,
               {{0, kRowReselect, ""}, {0, kRowClear, ""}, {0, kRowReselect, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceObjMirror, OnAirAndWaitingRowsGetTheirStates)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.engine.onAir = 0;
    rig.engine.wait = 1;
    rig.grid.Take();
    // A refresh with a row count of 0 names no changed item; the play states are worked out from
    // onAir and wait all the same.
    rig.engine.Report(102, 0, 0);
    const auto rows = rig.face.GetRows();
    EXPECT_EQ(rows[0].playstate, 0);
    EXPECT_EQ(rows[1].playstate, 1);
    // Row 2 was at 3 before the refresh, so its state did not change and the messages below hold
    // no entry for it.
    EXPECT_EQ(rows[2].playstate, 3);
    EXPECT_EQ(rig.grid.Take(), (std::vector<Msg>{{0, kRowState, "a"}, {1, kRowState, "b"}, {0, kRowReselect, ""}}));
}

TEST(FaceObjMirror, LoadedListOnTheBackupIsNotReloaded)
{
    Rig rig;
    // Has to be set before Load, because the report sent by the load is what would fill the rows.
    rig.engine.role = playout::kConsultBackup;
    rig.engine.Load({Clip("a")});
    EXPECT_EQ(rig.face.GetRowCount(), 0);
}

TEST(FaceObjMirror, WithoutAGridNothingChanges)
{
    FakeEngine engine;
    FakeHost host;
    FakeProbe probe;
    // Built by hand and without Init, which is the call that hands over a grid.
    CFaceObj face(engine, host, probe);
    std::vector<ItemInfo> list{Clip("a")};
    // A list with one item is offered directly; the result 0 and the empty rows show that it was
    // not taken over.
    EXPECT_EQ(face.SynLogicData(playout::ListChange{103, &list, 0, QString(), 1}), 0);
    EXPECT_EQ(face.GetRowCount(), 0);
}

TEST(FaceObjMirror, LoadNamesTheListAndTheNextList)
{
    Rig rig;
    rig.engine.files["/lists/day.ply"] = {Clip("a"), NextList("tomorrow.ply")};
    ASSERT_EQ(rig.face.QueueLoadList(QStringLiteral("/lists/day.ply"), 0), 1);
    // QueueLoadList returns once the command is accepted. The rows and names are there after the
    // command thread has finished.
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(Paths(rig.face.GetRows()), Q({"a", "tomorrow.ply"}));
    EXPECT_EQ(rig.grid.listName, "/lists/day.ply");
    EXPECT_EQ(rig.grid.nextListName, "tomorrow.ply");
    const auto messages = rig.grid.Take();
    // Makes sure the four indexed messages exist; further ones after them are allowed.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0].code, playout::kRowRemoveAll);
    EXPECT_EQ(messages[1], (Msg{0, playout::kRowLoad, "a"}));
    EXPECT_EQ(messages[2], (Msg{1, playout::kRowLoad, "tomorrow.ply"}));
    EXPECT_EQ(messages[3].code, playout::kRowLoadDone);
}

// ---- undo --------------------------------------------------------------------------------------

class Undo : public ::testing::Test {
protected:
    // The calls made by the load are dropped, so each test starts with an empty call record and
    // four rows.
    void SetUp() override
    {
        rig.engine.Load({Clip("a"), Clip("b"), Clip("c"), Clip("d")});
        rig.engine.TakeCalls();
    }
    // Takes the result of a queueing call, where 1 means accepted, and waits until the command has
    // run. A failed ASSERT leaves this helper but not the test that called it.
    void Run(int queued)
    {
        ASSERT_EQ(queued, 1);
        ASSERT_TRUE(WaitIdle(rig.face));
    }
    // An undo is accepted with an empty history as well, so tests also use this to show that
    // nothing happens then.
    void UndoOnce() { Run(rig.face.QueueUndo()); }
    // Checks the engine's list and the mirrored rows separately: an undo that reached one of them
    // alone would fail.
    void ExpectSame(std::initializer_list<const char*> names)
    {
        EXPECT_EQ(Paths(rig.engine.list), Q(names));
        EXPECT_EQ(Paths(rig.face.GetRows()), Q(names)) << "edited list follows the engine";
    }
    Rig rig;
};

TEST_F(Undo, InsertDeleteAndMovesComeBack)
{
    // Drop position 0 means behind the drop row, so the two files land at row 2, after b.
    rig.face.m_nDropRow = 1;
    rig.face.m_nDropPos = 0;
    Run(rig.face.DropMediaFiles(FileInsertRecord{{"x", "y"}, 0}));
    ExpectSame({"a", "b", "x", "y", "c", "d"});
    UndoOnce();
    ExpectSame({"a", "b", "c", "d"});

    // Each edit is undone before the next begins, so the row numbers in every block refer to a b c
    // d again.
    rig.face.m_nCurRow = 1;
    Run(rig.face.DeleteSelectRows());
    ExpectSame({"a", "c", "d"});
    UndoOnce();
    ExpectSame({"a", "b", "c", "d"});

    rig.face.m_nCurRow = 2;
    Run(rig.face.MoveRowUp());
    ExpectSame({"a", "c", "b", "d"});
    UndoOnce();
    ExpectSame({"a", "b", "c", "d"});

    // Moving b down gives the same order as moving c up did, but here the undo has to reverse a
    // move in the other direction.
    rig.face.m_nCurRow = 1;
    Run(rig.face.MoveRowDown());
    ExpectSame({"a", "c", "b", "d"});
    UndoOnce();
    ExpectSame({"a", "b", "c", "d"});
    // The last step has been taken back, so the undo button must be off.
    EXPECT_FALSE(rig.host.undoEnabled.load());
}

TEST_F(Undo, SelectionDeleteComesBackInPlace)
{
    // The current row counts as selected, so rows 0, 2 and 3 go and b is left. The rows are not
    // adjacent, so undo needs a position for each one.
    rig.face.m_nCurRow = 3;
    rig.face.AddSelectRow(0);
    rig.face.AddSelectRow(2);
    Run(rig.face.DeleteSelectRows());
    ExpectSame({"b"});
    UndoOnce();
    ExpectSame({"a", "b", "c", "d"});
}

TEST_F(Undo, InsertUndoneAfterAnotherAboveItFindsItsOwnRows)
{
    rig.face.m_nDropRow = 2;
    rig.face.m_nDropPos = 1;
    Run(rig.face.DropMediaFiles(FileInsertRecord{{"x"}, 0}));  // a b x c d
    rig.face.m_nDropRow = 0;
    rig.face.m_nDropPos = 0;
    Run(rig.face.DropMediaFiles(FileInsertRecord{{"y"}, 0}));  // a y b x c d
    ExpectSame({"a", "y", "b", "x", "c", "d"});
    // The newest step goes first: y leaves row 1, which brings x from row 4 back to row 3, and the
    // second undo removes x.
    UndoOnce();
    UndoOnce();
    ExpectSame({"a", "b", "c", "d"});
}

TEST_F(Undo, AnItemThatIsGoneIsSkipped)
{
    rig.face.m_nDropRow = -1;
    Run(rig.face.DropMediaFiles(FileInsertRecord{{"x"}, 0}));
    // the engine drops the new row on its own and reports a refresh
    rig.engine.list.pop_back();
    // With the row count changed too, the refresh makes the mirror take over the engine's rows,
    // while the undo history survives it.
    rig.engine.list[0].mediapath = "a2";
    rig.engine.Report(102, 0, 0);
    rig.engine.TakeCalls();
    UndoOnce();
    // Other engine calls would be tolerated; a deletion would hit a row that was never inserted by
    // this step.
    for (const auto& call : rig.engine.TakeCalls())
        EXPECT_NE(call.name, "DeleteData") << "no other row is deleted in its place";
    ExpectSame({"a2", "b", "c", "d"});
}

// The item on air plays as it is: taking back an update leaves it alone, its caption too.
TEST_F(Undo, TheOnAirRowIsNeverChanged)
{
    // The report follows the assignment so that the mirrored row learns it is on air before it is
    // edited.
    rig.engine.onAir = 0;
    rig.engine.Report(102, 0, 0);
    Run(rig.face.SetRowRemark(0, QStringLiteral("note")));
    rig.engine.TakeCalls();
    UndoOnce();
    EXPECT_TRUE(rig.engine.TakeCalls().empty()) << "same caption: the on-air row stays as it plays";
    EXPECT_EQ(rig.engine.list[0].remark, "note");

    rig.face.m_nDropRow = 0;
    Run(rig.face.DropCgFile({QStringLiteral("new.cg")}));
    rig.engine.TakeCalls();
    UndoOnce();
    EXPECT_TRUE(rig.engine.TakeCalls().empty()) << "another caption: the on-air row still stays";
    EXPECT_EQ(rig.engine.list[0].cgpath, "new.cg");
    // Both undos left the engine untouched, yet each removed its step, so a blocked step cannot
    // stand in the way of older ones.
    EXPECT_EQ(rig.face.GetUndoCount(), 0) << "the step was used up all the same";
}

// The command thread takes a step back while list changes on another thread clear the history
// (a load, a received list) again and again. The step in use is never freed under it; the
// sanitizers watch.
TEST_F(Undo, TakingBackWhileAnotherThreadClearsTheHistory)
{
    // A long list makes the undo step large and its replay long, which gives the clearing thread
    // time to get in between.
    std::vector<ItemInfo> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Clip(QStringLiteral("m%1").arg(i)));
    const std::vector<ItemInfo> few{Clip(QStringLiteral("x")), Clip(QStringLiteral("y"))};
    std::atomic<bool> stop{false};
    std::atomic<bool> clearing{false};
    // The loader decides and loads under `turn`, so taking `turn` once after clearing is
    // switched off means no load of the short list can still land on the next round's list.
    std::mutex turn;
    std::thread loader([&] {
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> hold(turn);
                if (clearing.load()) {
                    rig.engine.Load(few);  // a list change: the history is cleared
                    // Leaves the block and so releases the lock before the next turn.
                    continue;
                }
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 30; ++round) {
        clearing = false;
        { std::lock_guard<std::mutex> wait(turn); }
        // The command of the previous round must be finished before its list is replaced.
        ASSERT_TRUE(WaitIdle(rig.face));
        rig.engine.Load(many);
        for (int row = 0; row < 300; ++row)
            rig.face.AddSelectRow(row);
        rig.face.m_nCurRow = 0;
        ASSERT_EQ(rig.face.DeleteSelectRows(), 1);  // one step with 300 copies
        ASSERT_TRUE(WaitIdle(rig.face));
        // Switched on before the undo is queued, so that loads can fall before, during and after
        // it.
        clearing = true;
        // May be refused while a received list is being mirrored; the round then has nothing to
        // check.
        if (rig.face.QueueUndo() != 1)
            continue;
        ASSERT_TRUE(WaitIdle(rig.face));
        // The round recorded one step, and it is either used, cleared or still there, depending on
        // how the threads met.
        EXPECT_LE(rig.face.GetUndoCount(), 1);
    }
    stop = true;
    // The thread uses locals of this test by reference, so it must end before they do.
    loader.join();
}

// The remarks run from r0 to r10, one step each. The history holds ten, so the step that would
// restore the remark before r0 is pushed out, and ten undos lead from r10 back to r0.
TEST_F(Undo, ElevenStepsKeepTen)
{
    for (int i = 0; i < 11; ++i)
        Run(rig.face.SetRowRemark(1, QStringLiteral("r%1").arg(i)));
    EXPECT_EQ(rig.face.GetUndoCount(), 10);
    for (int i = 0; i < 10; ++i)
        UndoOnce();
    EXPECT_EQ(rig.engine.list[1].remark, "r0") << "the oldest step was dropped";
    rig.engine.TakeCalls();
    // The eleventh undo is accepted, finds no step and must not reach the engine.
    UndoOnce();
    EXPECT_TRUE(rig.engine.TakeCalls().empty());
}

TEST_F(Undo, NothingToUndoAfterALoadOrAMirroredChange)
{
    Run(rig.face.SetRowRemark(1, QStringLiteral("r")));
    EXPECT_TRUE(rig.host.undoEnabled.load());
    rig.engine.Load({Clip("p"), Clip("q")});
    EXPECT_EQ(rig.face.GetUndoCount(), 0);
    EXPECT_FALSE(rig.host.undoEnabled.load());
    rig.engine.TakeCalls();
    UndoOnce();
    EXPECT_TRUE(rig.engine.TakeCalls().empty());

    // a row the backup inserted to follow the master: no command of ours, so the steps go
    Run(rig.face.SetRowRemark(1, QStringLiteral("r")));
    // Changes the engine's list directly, so the report that follows looks like a row this
    // controller did not ask for.
    rig.engine.list.insert(rig.engine.list.begin(), Clip("m"));
    rig.engine.Report(100, 0, 1);
    EXPECT_EQ(rig.face.GetUndoCount(), 0);
    // a state refresh keeps them
    Run(rig.face.SetRowRemark(1, QStringLiteral("s")));
    rig.engine.Report(102, 0, 0);
    EXPECT_EQ(rig.face.GetUndoCount(), 1);
}

TEST_F(Undo, BaseDateComesBack)
{
    const platform::OleDate before = rig.engine.baseDate;
    // A start date on row 0 is kept as the list's base date, so the undo has to restore that date
    // and not an item field.
    Run(rig.face.SetRowStartDate(0, platform::OleDate(2026, 5, 5)));
    UndoOnce();
    EXPECT_TRUE(rig.engine.baseDate == before);
}

// ---- copy and paste ----------------------------------------------------------------------------

TEST(FaceObjCopy, SelectionCopiedInRowOrderPastedAfterCurrentRow)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.face.m_nCurRow = 2;
    rig.face.AddSelectRow(0);  // selection in click order: 2, 0
    // The argument 1 copies and 0 pastes.
    ASSERT_EQ(rig.face.CopyOrPasteProgram(1), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    // A paste is refused while several rows are selected, so the selection used for copying has to
    // go first.
    rig.face.ClearSelectRows();
    rig.face.m_nCurRow = 0;
    ASSERT_EQ(rig.face.CopyOrPasteProgram(0), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    // The copies of a and c land at rows 1 and 2, a first although c was selected first.
    EXPECT_EQ(Paths(rig.engine.list), Q({"a", "a", "c", "b", "c"}));
    EXPECT_EQ(Paths(rig.face.GetRows()), Paths(rig.engine.list));
    // The paste is one step for both rows, and the copy adds none.
    EXPECT_EQ(rig.face.GetUndoCount(), 1);
}

}  // namespace

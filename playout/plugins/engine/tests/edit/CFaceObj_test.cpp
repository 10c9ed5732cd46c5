// The editing controller's queueing: where inserts land, who is refused, how probed files become
// items, the admission gate under concurrent callers, and the caption editor's argument vector.
#include "edit/EditFakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace edit_test;

namespace {

// Turns literals into the list type that Paths() of the fake engine returns, so both can be
// compared directly.
std::vector<QString> Names(std::initializer_list<const char*> names)
{
    std::vector<QString> out;
    for (const char* n : names)
        out.push_back(QString::fromUtf8(n));
    return out;
}

// ---- insert targets ----------------------------------------------------------------------------

struct TargetCase {
    const char* name;
    bool trailingNextList;  // list: a b c [next]
    // Added to current row 1, which itself counts as selected once rows are added.
    std::vector<int> selected;
    // -1 means the drop hit no row.
    int dropRow;
    // 1 puts the new row in front of the drop row, 0 behind it.
    int dropBefore;
    int expected;  // -1: refused
};

class InsertTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(InsertTarget, DropLandsWhereTheRuleSays)
{
    const TargetCase& c = GetParam();
    Rig rig;
    std::vector<ItemInfo> rows{Clip("a"), Clip("b"), Clip("c")};
    if (c.trailingNextList)
        rows.push_back(NextList("next.ply"));
    rig.engine.Load(rows);
    rig.face.m_nCurRow = 1;
    for (int row : c.selected)
        rig.face.AddSelectRow(row);
    rig.face.m_nDropRow = c.dropRow;
    rig.face.m_nDropPos = c.dropBefore;
    // Drops the calls made by the load, so the single call expected below is the insert.
    rig.engine.TakeCalls();

    const int queued = rig.face.DropMediaFiles(FileInsertRecord{{"x.mxf"}, 0});
    // Waited for in the refused cases too: a command queued by mistake has then run and shows up
    // in the engine's calls.
    ASSERT_TRUE(WaitIdle(rig.face));
    if (c.expected < 0) {
        EXPECT_EQ(queued, 0);
        EXPECT_TRUE(rig.engine.TakeCalls().empty());
        return;
    }
    ASSERT_EQ(queued, 1);
    const auto calls = rig.engine.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "InSertData");
    EXPECT_EQ(calls[0].row, c.expected);
    // The engine call alone would not prove the place, so the mirrored list is checked at the same
    // row.
    EXPECT_EQ(rig.face.GetRows()[static_cast<std::size_t>(c.expected)].mediapath, "x.mxf");
    if (c.selected.size() >= 2) {
        EXPECT_TRUE(rig.face.GetSelectRows().empty()) << "several selected rows are cleared first";
    }
}

// A drop behind row 1 lands at 1 + 1 = 2 and one in front of it at 1. Without a drop row the new
// item goes to the end, row 3 of three. If the list ends with a next-list row, the end is closed:
// both the append and the drop behind row 3 are refused, while a drop in front of it lands at 3
// and pushes the next-list row to 4.
INSTANTIATE_TEST_SUITE_P(Rules, InsertTarget, ::testing::Values(
    TargetCase{"AfterDropRow", false, {}, 1, 0, 2},
    TargetCase{"BeforeDropRow", false, {}, 1, 1, 1},
    TargetCase{"NoDropRowAppends", false, {}, -1, 0, 3},
    TargetCase{"NoDropRowWithNextListRefused", true, {}, -1, 0, -1},
    // the lower half of a trailing next-list row: nothing may follow it
    TargetCase{"AfterTrailingNextListRefused", true, {}, 3, 0, -1},
    TargetCase{"BeforeTrailingNextList", true, {}, 3, 1, 3},
    TargetCase{"SeveralSelectedStillDrops", false, {0, 2}, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- refusals ----------------------------------------------------------------------------------

enum class Refusal { Backup, Pending, Mirroring, Protected };

struct RefusalCase {
    const char* name;
    // The state the test creates before it calls op.
    Refusal why;
    // Returns 1 when the command was queued and 0 when it was refused.
    std::function<int(CFaceObj&)> op;
    // False marks the counter-examples: the same state must let this operation through.
    bool refused;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Brings the controller into one state, tries one operation and checks its answer. For refusals
// the engine must have seen no call and the list must be unchanged.
TEST_P(Refusals, NothingQueuedNothingChanged)
{
    const RefusalCase& c = GetParam();
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.face.m_nCurRow = 1;
    rig.engine.TakeCalls();
    // The states are set after the load, since a backup would not take over the loaded rows and a
    // claimed gate would refuse commands from the start.
    switch (c.why) {
    case Refusal::Backup: rig.engine.role = playout::kConsultBackup; break;
    // Holds the gate in the way a command that has not finished does, without a real command that
    // could end too early.
    case Refusal::Pending: ASSERT_TRUE(rig.face.ClaimCommand()); break;
    case Refusal::Mirroring: rig.face.BeginLinkApply(); break;
    // Row 1 is also the current row, so the operations below aim at the row on air.
    case Refusal::Protected: rig.engine.onAir = 1; break;
    }
    const int result = c.op(rig.face);
    // What the test claimed itself is handed back before it waits for the controller to become
    // idle.
    if (c.why == Refusal::Pending)
        rig.face.ReleaseCommand();
    if (c.why == Refusal::Mirroring)
        rig.face.EndLinkApply();
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(result, c.refused ? 0 : 1);
    // An accepted operation is judged by its result alone, because the calls it makes differ from
    // one operation to the next.
    if (c.refused) {
        EXPECT_TRUE(rig.engine.TakeCalls().empty());
        EXPECT_EQ(rig.engine.Paths(), Names({"a", "b", "c"}));
    }
}

// Plain functions keep the table short. They act on row 1, either as the current row or as an
// argument, because it exists, can move up and is the row put on air; the file check, the load and
// the undo need no row.
int Move(CFaceObj& f) { return f.MoveRowUp(); }
int Del(CFaceObj& f) { return f.DeleteSelectRows(); }
int Sep(CFaceObj& f) { return f.InsertSeparatorRow(); }
int Exist(CFaceObj& f) { return f.AllProgramExist(); }
int Remark(CFaceObj& f) { return f.SetRowRemark(1, QStringLiteral("r")); }
int Enable(CFaceObj& f) { return f.SetRowEnableState(1); }
int Load(CFaceObj& f) { return f.QueueLoadList(QStringLiteral("x.ply"), 0); }
int Undo(CFaceObj& f) { return f.QueueUndo(); }

// Each state is tried with several operations, since every one has to ask for itself. The undo is
// refused on the backup although the history is empty: elsewhere an empty undo is accepted, so the
// 0 comes from the role. The file check runs on the backup but still has to wait for a pending
// command. On the row on air, deleting and disabling are refused while a remark is allowed.
INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::Values(
    RefusalCase{"MoveOnBackup", Refusal::Backup, Move, true},
    RefusalCase{"RemarkOnBackup", Refusal::Backup, Remark, true},
    RefusalCase{"LoadOnBackup", Refusal::Backup, Load, true},
    RefusalCase{"UndoOnBackup", Refusal::Backup, Undo, true},
    // a separator row on the backup would make its list drift from the master's
    RefusalCase{"SeparatorOnBackup", Refusal::Backup, Sep, true},
    RefusalCase{"FileCheckOnBackupRuns", Refusal::Backup, Exist, false},
    RefusalCase{"MovePending", Refusal::Pending, Move, true},
    RefusalCase{"SeparatorPending", Refusal::Pending, Sep, true},
    RefusalCase{"FileCheckPending", Refusal::Pending, Exist, true},
    RefusalCase{"RemarkWhileMirroring", Refusal::Mirroring, Remark, true},
    RefusalCase{"DeleteWhileMirroring", Refusal::Mirroring, Del, true},
    RefusalCase{"DeleteOnAirRow", Refusal::Protected, Del, true},
    RefusalCase{"DisableOnAirRow", Refusal::Protected, Enable, true},
    RefusalCase{"RemarkOnAirRowAllowed", Refusal::Protected, Remark, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceObjRefusals, ProtectedRowShowsItsNotice)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.engine.onAir = 0;
    rig.face.m_nCurRow = 0;
    // Notices from the setup are removed, so the comparison below proves that the refusal shows
    // exactly one.
    rig.host.notices.clear();
    EXPECT_EQ(rig.face.DeleteSelectRows(), 0);
    EXPECT_EQ(rig.host.notices, std::vector<QString>{"T17139"});
}

TEST(FaceObjRefusals, MovesStopAtTheEdgesAndBeforeATrailingNextList)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c"), NextList("n.ply")});
    rig.face.m_nCurRow = 0;
    EXPECT_EQ(rig.face.MoveRowUp(), 0) << "row 0 cannot move up";
    // Row 2 stands right above the next-list row at 3; moving it down would leave an item behind
    // the row that has to stay last.
    rig.face.m_nCurRow = 2;
    EXPECT_EQ(rig.face.MoveRowDown(), 0) << "the row above a trailing next-list row stays above it";
    // One row higher the same move is allowed, which shows that the refusal depends on the
    // position and not on the list having a next-list row.
    rig.face.m_nCurRow = 1;
    EXPECT_EQ(rig.face.MoveRowDown(), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.engine.Paths(), Names({"a", "c", "b", "n.ply"}));
    EXPECT_EQ(rig.face.GetRows()[2].mediapath, "b");
}

TEST(FaceObjRefusals, PasteWithSeveralSelectedOnlyLogs)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.face.m_nCurRow = 0;
    // Together with current row 0 this makes two selected rows.
    rig.face.AddSelectRow(2);
    EXPECT_EQ(rig.face.CopyOrPasteProgram(0), 0);
    // The refusal must leave the gate open, or every later command would be turned away.
    EXPECT_EQ(rig.face.GetPendingCommand(), CFaceObj::kCommandFree);
    EXPECT_NE(std::find(rig.host.logs.begin(), rig.host.logs.end(), "CopyOrPasteProgram 选中多行，粘贴无效"),
              rig.host.logs.end());
}

// ---- probing -----------------------------------------------------------------------------------

TEST(FaceObjProbe, RecordBecomesItemFields)
{
    Rig rig;
    rig.engine.Load({Clip("a", 0)});  // a timed item: the new one inherits play mode 3
    rig.probe.files["clip.mxf"] = FakeProbe::Info(1920, 1080, 400'000, 12, 3);
    ASSERT_EQ(rig.face.AddMediaFile({QStringLiteral("clip.mxf")}), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    // The new item is appended behind a. Using at() makes a missing row throw instead of reading
    // past the end.
    const ItemInfo item = rig.face.GetRows().at(1);
    EXPECT_EQ(item.mediatype, playout::kMediaTypeClip);
    // The frame duration of 400'000 gives 10'000'000 / 400'000 = 25.
    EXPECT_EQ(item.mediafps, 25);
    // The length is packed by bytes: the 12 and the 3 given to Info sit in the second and the
    // lowest byte, so the value is 65'536 + 3'072 + 3 = 68'611.
    EXPECT_EQ(item.totallen, (1 << 16) | (12 << 8) | 3);
    // A new item plays to its end, so the out point equals the whole length.
    EXPECT_EQ(item.outpoint, item.totallen);
    EXPECT_EQ(item.mediawidth, 1920);
    EXPECT_EQ(item.mediaheight, 1080);
    EXPECT_EQ(item.playmode, 3);
}

struct ProbeCase {
    const char* name;
    int width, height;
    std::int64_t frameDuration;
    bool accepted;
    // Null means that notices are not checked for this case.
    const char* notice;
};

class ProbeLimits : public ::testing::TestWithParam<ProbeCase> {};

// The list starts empty, so the row count after the insert is 1 for an accepted file and 0 for a
// refused one.
TEST_P(ProbeLimits, ResolutionAndRate)
{
    const ProbeCase& c = GetParam();
    Rig rig;
    rig.probe.files["f.mxf"] = FakeProbe::Info(c.width, c.height, c.frameDuration);
    EXPECT_EQ(rig.face.AddMediaFile({QStringLiteral("f.mxf")}), c.accepted ? 1 : 0);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.face.GetRowCount(), c.accepted ? 1 : 0);
    if (c.notice != nullptr) {
        EXPECT_EQ(rig.host.notices, std::vector<QString>{QString::fromUtf8(c.notice)});
    }
}

// 1920 by 1080 is still accepted, and one more in either direction is refused, so both limits are
// checked on their own. The last case stays well inside the size limit, which leaves the frame
// duration of 0 as the reason for its different notice.
INSTANTIATE_TEST_SUITE_P(Edges, ProbeLimits, ::testing::Values(
    ProbeCase{"FullHd", 1920, 1080, 400'000, true, nullptr},
    ProbeCase{"OneWider", 1921, 1080, 400'000, false, "Unsupported video resolution"},
    ProbeCase{"OneHigher", 1920, 1081, 400'000, false, "Unsupported video resolution"},
    ProbeCase{"NoPictures", 720, 576, 0, false, "T17054"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceObjProbe, OneFailingFileDiscardsTheWholeInsert)
{
    Rig rig;
    rig.probe.files["a.mxf"] = FakeProbe::Info(720, 576);
    rig.probe.files["c.mxf"] = FakeProbe::Info(720, 576);
    // The missing file is in the middle: a.mxf has been probed by then and must not be inserted,
    // and c.mxf does not rescue the batch.
    EXPECT_EQ(rig.face.AddMediaFile({"a.mxf", "missing.mxf", "c.mxf"}), 0);
    EXPECT_EQ(rig.host.batches.load(), 1) << "a batch is probed through the host's progress";
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_TRUE(rig.engine.TakeCalls().empty());
    EXPECT_EQ(rig.face.GetRowCount(), 0);
    // and a cancelled batch inserts nothing either
    rig.host.cancelAt = 1;
    // Both files are known to the probe, so the cancel is what stops this insert.
    EXPECT_EQ(rig.face.AddMediaFile({"a.mxf", "c.mxf"}), 0);
    EXPECT_EQ(rig.face.GetRowCount(), 0);
}

// ---- the gate ----------------------------------------------------------------------------------

TEST(FaceObjGate, TwoThreadsQueueingEachRunWithTheirOwnData)
{
    Rig rig;
    std::vector<ItemInfo> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(Clip(QStringLiteral("r%1").arg(i)));
    rig.engine.Load(rows);
    rig.engine.TakeCalls();
    // Accepted commands per thread, enough for the two callers to meet at the gate many times.
    constexpr int kEach = 150;
    auto worker = [&](int row, QString text) {
        // The counter moves on when a command is accepted. A refused one is tried again with the
        // same text, so each thread ends with exactly kEach accepted commands.
        for (int done = 0; done < kEach;)
            if (rig.face.SetRowRemark(row, text + QString::number(done)))
                ++done;
    };
    std::thread a(worker, 2, QStringLiteral("A"));
    std::thread b(worker, 5, QStringLiteral("B"));
    a.join();
    b.join();
    ASSERT_TRUE(WaitIdle(rig.face));
    int seenA = 0, seenB = 0;
    for (const auto& call : rig.engine.TakeCalls()) {
        // A remark reaches the engine as one UpdateData call, so the calls can be counted against
        // the accepted commands.
        ASSERT_EQ(call.name, "UpdateData");
        // a caller's row with the other caller's text would be the staging race
        if (call.row == 2) {
            EXPECT_TRUE(call.item.remark.startsWith('A')) << call.item.remark.toStdString();
            EXPECT_EQ(call.item.mediapath, "r2");
            ++seenA;
        } else {
            EXPECT_EQ(call.row, 5);
            EXPECT_TRUE(call.item.remark.startsWith('B')) << call.item.remark.toStdString();
            EXPECT_EQ(call.item.mediapath, "r5");
            ++seenB;
        }
    }
    // Equal counts show that no accepted command was lost or ran twice.
    EXPECT_EQ(seenA, kEach);
    EXPECT_EQ(seenB, kEach);
}

TEST(FaceObjGate, ACommandQueuedWhileAMirrorArrivesStillRuns)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.face.StopCommandThread();  // hold the command in the queue
    // Accepted although no thread is there to run it, so it stays pending while the report
    // arrives.
    ASSERT_EQ(rig.face.SetRowRemark(0, QStringLiteral("kept")), 1);
    rig.engine.Report(102, 0, 0);  // a state refresh from an engine thread
    EXPECT_EQ(rig.face.GetPendingCommand(), 4) << "mirroring must not overwrite the queued command";
    rig.face.Init(&rig.grid);  // the worker starts again and finds it
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.face.GetRows()[0].remark, "kept");
}

TEST(FaceObjGate, ARunningCommandStaysAloneWhileItsEngineReportsBack)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    // Starts at -1 so that the 0 checked later must have come from the refused call.
    std::atomic<int> second{-1};
    rig.engine.duringUpdate = [&] {
        // The engine reports inside the command; another caller must still be refused.
        std::thread other([&] { second = rig.face.SetRowRemark(1, QStringLiteral("intruder")); });
        // Joined inside the engine call, so the other caller has to be refused at once. If it
        // waited for the gate instead, the command holding the gate could not finish.
        other.join();
    };
    ASSERT_EQ(rig.face.SetRowRemark(0, QStringLiteral("first")), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(second.load(), 0);
    // Cleared while the command thread is idle, so the next update does not start another
    // intruder.
    rig.engine.duringUpdate = nullptr;
    EXPECT_EQ(rig.face.SetRowRemark(1, QStringLiteral("later")), 1) << "the gate opens after the command";
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.face.GetRows()[1].remark, "later");
}

TEST(FaceObjGate, SelectionUpdateSurvivesAMirrorThatClearsTheSelection)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.face.m_nCurRow = 0;
    rig.face.AddSelectRow(2);
    // the machine turns backup while the engine applies the change: its report clears the selection
    rig.engine.duringUpdate = [&] { rig.engine.role = playout::kConsultBackup; };
    ASSERT_EQ(rig.face.ReplaceMediaFile(FileInsertRecord{{"3"}, 2}), 1);
    ASSERT_TRUE(WaitIdle(rig.face)) << "the command thread must not wait on its own selection lock";
    EXPECT_TRUE(rig.face.GetSelectRows().empty());
    // Rows 0 and 2 both take the new path, although the selection they came from was cleared on
    // the way.
    EXPECT_EQ(rig.engine.Paths(), (std::vector<QString>{"3", "b", "3"}));
}

TEST(FaceObjGate, StoppingFromTheGuiThreadWhileTheWorkerWaitsForABox)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    Rig rig;
    rig.engine.Load({Clip("a")});
    std::atomic<bool> inBox{false};
    // Runs on the command thread. The blocking call returns when the GUI thread has handled the
    // posted function, and this test is the GUI thread.
    rig.engine.duringSimple = [&] {
        inBox = true;
        // The real host shows its boxes on the GUI thread and waits for the answer.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::BlockingQueuedConnection);
    };
    ASSERT_EQ(rig.face.AllProgramExist(), 1);
    // Waits until the worker has reached the box. No events are handled in this loop, so the
    // worker stays blocked until the stop below serves them.
    while (!inBox)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rig.face.StopCommandThread();  // would hang if it blocked the GUI thread in join
    rig.face.StopSyncThread();
    SUCCEED();
}

// ---- commands and their rows -------------------------------------------------------------------

TEST(FaceObjCommands, SeparatorDateAndPlayModeRows)
{
    Rig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    // The separator goes in at the current row and pushes b to row 2 and c to row 3, the row used
    // for the dates below.
    rig.face.m_nCurRow = 1;
    ASSERT_EQ(rig.face.InsertSeparatorRow(), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    const ItemInfo sep = rig.face.GetRows().at(1);
    EXPECT_EQ(sep.mediatype, playout::kMediaTypeSeparator);
    EXPECT_EQ(sep.mediapath, "T17073");
    EXPECT_EQ(sep.enablestate, 2);

    // a date two days after the base date adds two days to the time of day
    const std::int32_t tenOClock = 10 * 3'600'000;
    ASSERT_EQ(rig.face.SetRowStartTime(3, tenOClock, 0), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    rig.engine.TakeCalls();
    ASSERT_EQ(rig.face.SetRowStartDate(3, platform::OleDate(2026, 3, 3)), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    auto calls = rig.engine.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Start times count milliseconds from the base date: 36'000'000 for ten o'clock plus 2 *
    // 86'400'000 makes 208'800'000.
    EXPECT_EQ(calls[0].item.starttime, tenOClock + 172'800'000);
    EXPECT_EQ(rig.face.SetRowStartDate(3, platform::OleDate(2026, 2, 27)), 0) << "before the base date";
    // 49 days ahead still fit the 32-bit start time; 50 would wrap round to an early day: refused.
    ASSERT_EQ(rig.face.SetRowStartDate(3, rig.engine.baseDate.DateOnly() + platform::OleDateSpan(49.0)), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    calls = rig.engine.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Ten o'clock after 49 days is 4'269'600'000, which fits below 4'294'967'296 but is too large
    // for a signed value, so it is compared as unsigned. With 50 days it would be 4'356'000'000.
    EXPECT_EQ(static_cast<std::uint32_t>(calls[0].item.starttime), 10u * 3'600'000u + 49u * 86'400'000u);
    // The refusal has to leave the 49-day value alone, so the engine must see no call.
    EXPECT_EQ(rig.face.SetRowStartDate(3, rig.engine.baseDate.DateOnly() + platform::OleDateSpan(50.0)), 0);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_TRUE(rig.engine.TakeCalls().empty()) << "nothing changed";
    // the first item row carries the list's base date: command 13
    ASSERT_EQ(rig.face.SetRowStartDate(0, platform::OleDate(2026, 4, 1)), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    calls = rig.engine.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "SetStartDate");
    EXPECT_TRUE(rig.engine.baseDate == platform::OleDate(2026, 4, 1));
}

TEST(FaceObjCommands, NextListRowIsReplacedNotDoubled)
{
    Rig rig;
    rig.engine.Load({Clip("a")});
    ASSERT_EQ(rig.face.AddCuefolioToEnd(QStringLiteral("/lists/first.ply")), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    // The first call left a next-list row at the end, and this one has to replace it. The folder
    // is cut off at backslashes as well as at slashes, so the row reads second.ply.
    ASSERT_EQ(rig.face.AddCuefolioToEnd(QStringLiteral("C:\\lists\\second.ply")), 1);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.engine.Paths(), Names({"a", "second.ply"}));
}

// ---- the caption editor ------------------------------------------------------------------------

TEST(FaceObjCaptionEditor, PathWithBlanksAndAQuoteArrivesAsOneArgument)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Glyphos")));
    const QString argvFile = folder.filePath(QStringLiteral("argv.txt"));
    // A shell script takes the place of the editor under the host's program folder, and writes
    // down the arguments it was started with.
    const QString program = folder.filePath(QStringLiteral("Glyphos/Glyphos"));
    {
        // The block closes the file before the script is started; the text stream is destroyed
        // first and flushes into it.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        QTextStream out(&script);
        // The script writes the number of arguments and then one argument per line. It writes to a
        // temporary name and renames it at the end, so the file the test waits for is complete as
        // soon as it exists.
        out << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << argvFile << ".tmp'\n"
            << "mv '" << argvFile << ".tmp' '" << argvFile << "'\n";
    }
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Rig rig;
    rig.host.programFolder = folder.path();
    ItemInfo row = Clip("a");
    // Blanks and quotes would be split or swallowed if the path went through a command line in one
    // string.
    row.cgpath = QStringLiteral("/pkg/my \"news\" title.cg");
    rig.engine.Load({row});
    rig.face.m_nCurRow = 0;
    ASSERT_EQ(rig.face.OpenCgFile(), 1);
    // The editor is a process of its own and OpenCgFile does not wait for it, so the test polls
    // for up to 500 * 10 ms, five seconds.
    for (int i = 0; i < 500 && !QFile::exists(argvFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QFile result(argvFile);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(result.readAll()).split('\n', Qt::SkipEmptyParts);
    // The 1 says that a single argument arrived, and the second line that its quotes and blanks
    // are intact.
    EXPECT_EQ(lines, (QStringList{"1", "/pkg/my \"news\" title.cg"}));
}

TEST(FaceObjCaptionEditor, UnresolvedPathStartsNothing)
{
    Rig rig;
    rig.engine.Load({Clip("a")});  // no caption package
    // The current row is valid, so the 0 below comes from the missing caption path and not from a
    // missing row.
    rig.face.m_nCurRow = 0;
    EXPECT_EQ(rig.face.OpenCgFile(), 0);
}

}  // namespace

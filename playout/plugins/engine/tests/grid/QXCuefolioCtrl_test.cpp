// The grid over the real editing controller with a fake engine: row messages to rows, groups,
// numbers and editable cells; operator input to controller calls; the drop rule; the model checked
// by QAbstractItemModelTester.
#include "Cuefolio/grid/QXCuefolioCtrl.h"
#include "Cuefolio/grid/GridRules.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "edit/EditFakes.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

using namespace edit_test;
using namespace playout::grid;

namespace {

GridTexts Texts()
{
    GridTexts t;
    t.text = [](unsigned id) { return QStringLiteral("T%1").arg(id); };
    t.switcherName = [](unsigned n) { return QStringLiteral("T17040 %1").arg(n); };
    t.captureName = [](unsigned n) { return QStringLiteral("T17039 %1").arg(n); };
    t.displayPath = [](const QString& p) { return p; };
    return t;
}

// The configuration file as the grid sees it: long values by key, and how often it was written.
struct ConfigStore {
    std::map<QString, long> values;
    int writes = 0;
};

struct GridRig {
    explicit GridRig(QString mediaRoot = QString(), ConfigStore* config = nullptr)
        : config(config),
          face(engine, host, probe),
          grid(face, engine, Texts(),
               GridHost{[this](const QString& tag, const QString& text) { logs.push_back(tag + " " + text); },
                        [this](const QString& text) { notices.push_back(text); },
                        [] { return std::array<bool, 4>{true, false, true, false}; }, nullptr, nullptr,
                        std::move(mediaRoot), [this] { return idleMs; }, 1,
                        [this](const QString& key) {
                            if (this->config == nullptr || !this->config->values.count(key))
                                return -1L;
                            return this->config->values.at(key);
                        },
                        [this](const std::vector<std::pair<QString, long>>& values) {
                            if (this->config == nullptr)
                                return;
                            for (const auto& [key, value] : values)
                                this->config->values[key] = value;
                            ++this->config->writes;
                        }})
    {
        tester = std::make_unique<QAbstractItemModelTester>(&grid.Model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid.resize(1200, 600);
        const QString fontKey = QString::fromLatin1(kFontSizeKey);
        grid.InitCtrl(config != nullptr && config->values.count(fontKey) ? static_cast<int>(config->values.at(fontKey)) : 20,
                      QStringLiteral("Sans"));
        grid.show();
    }
    ~GridRig() { grid.UnloadCtrl(); }
    void Settle()
    {
        // A load's end queues the count-down: wait for that one too.
        for (int i = 0; i < 3; ++i) {
            WaitIdle(face);
            grid.DrainRowMessages();
        }
        WaitIdle(face);
    }
    std::vector<QString> Numbers()
    {
        std::vector<QString> out;
        for (int r = 0; r < grid.Rows().Count(); ++r)
            out.push_back(grid.Rows().Row(r).cells[1].text);
        return out;
    }
    QPoint CellCenter(int row, int column)
    {
        return grid.visualRect(grid.Model().index(row, column)).center();
    }
    ConfigStore* config;
    std::uint32_t idleMs = 0;  // the host's list watchdog
    FakeEngine engine;
    FakeHost host;
    FakeProbe probe;
    CFaceObj face;
    std::vector<QString> logs, notices;
    QXCuefolioCtrl grid;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST(GridRows, SeparatorMidGroupThenRemovedKeepsNumbersAndGroups)
{
    GridRig rig;
    rig.engine.Load({Separator("g1"), Clip("a"), Clip("b"), Clip("c")});
    rig.Settle();
    EXPECT_EQ(rig.Numbers(), (std::vector<QString>{"", "001", "002", "003"}));
    rig.face.m_nCurRow = 2;
    ASSERT_EQ(rig.face.InsertSeparatorRow(), 1);  // before b
    rig.Settle();
    EXPECT_EQ(rig.Numbers(), (std::vector<QString>{"", "001", "", "002", "003"}));
    EXPECT_EQ(rig.grid.Rows().GroupOf(3), 2) << "b and c now belong to the new separator";
    EXPECT_EQ(rig.grid.Rows().GroupOf(1), 0);
    rig.grid.ToggleFold(2);
    EXPECT_TRUE(rig.grid.isRowHidden(3));
    EXPECT_FALSE(rig.grid.isRowHidden(1));
    rig.face.m_nCurRow = 2;
    ASSERT_EQ(rig.face.DeleteSelectRows(), 1);
    rig.Settle();
    EXPECT_EQ(rig.Numbers(), (std::vector<QString>{"", "001", "002", "003"}));
    EXPECT_EQ(rig.grid.Rows().GroupOf(3), 0) << "removed separator gives its rows back";
    EXPECT_FALSE(rig.grid.isRowHidden(2));
}

TEST(GridRows, KindChangesAndTheFirstItemRule)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.Settle();
    const auto& rows = rig.grid.Rows();
    EXPECT_TRUE(rows.Row(0).cells[2].editable && rows.Row(0).cells[3].editable) << "first item row";
    EXPECT_FALSE(rows.Row(1).cells[3].editable);
    // an item becomes a separator: the rows after it are its group, numbering skips it
    ItemInfo sep = rig.engine.list[1];
    sep.mediatype = playout::kMediaTypeSeparator;
    rig.grid.PostRowMessage(1, &sep, playout::kRowReplace);
    rig.grid.DrainRowMessages();
    EXPECT_EQ(rig.Numbers(), (std::vector<QString>{"001", "", "002"}));
    EXPECT_EQ(rows.GroupOf(2), 1);
    // deleting the first item row makes the next the first, with editable date and time
    rig.grid.PostRowMessage(0, nullptr, playout::kRowDelete);
    rig.grid.DrainRowMessages();
    EXPECT_TRUE(rows.Row(1).cells[2].editable);
    EXPECT_TRUE(rows.Row(1).cells[3].editable);
}

// The audio channel (column 13) is editable in every item row, a next-list row's included, also after
// its kind changes; a separator row has only its caption to edit.
TEST(GridRows, AudioColumnEditableInEveryItemRow)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Separator("s"), NextList("next.ply")});
    rig.Settle();
    const auto& rows = rig.grid.Rows();
    EXPECT_TRUE(rows.Row(0).cells[13].editable);
    EXPECT_FALSE(rows.Row(1).cells[13].editable);
    EXPECT_TRUE(rows.Row(2).cells[13].editable) << "the next-list row";
    ItemInfo changed = rig.engine.list[0];
    changed.mediatype = playout::kMediaTypeListFile;
    rig.grid.PostRowMessage(0, &changed, playout::kRowReplace);
    rig.grid.DrainRowMessages();
    EXPECT_TRUE(rows.Row(0).cells[13].editable);
}

TEST(GridRows, CodeSixteenPostsNothingAndOutOfRangeIsRefused)
{
    GridRig rig;
    rig.grid.PostRowMessage(0, nullptr, playout::kRowNone);
    rig.grid.PostRowMessage(0, nullptr, 18);
    rig.grid.PostRowMessage(0, nullptr, -1);
    rig.grid.DrainRowMessages();
    EXPECT_EQ(rig.grid.Rows().Count(), 0);
    // 17 ends a load: the notice and the count-down through the controller's gate
    rig.engine.TakeCalls();
    rig.grid.PostRowMessage(0, nullptr, playout::kRowLoadDone);
    rig.grid.DrainRowMessages();
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.notices, std::vector<QString>{"T17141"});
    const auto calls = rig.engine.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "CheckCountDown");
}

TEST(GridRows, BurstFromAWorkerArrivesInOrder)
{
    GridRig rig;
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) {
            ItemInfo item = Clip(QStringLiteral("M\\r%1").arg(i));
            rig.grid.PostRowMessage(i, &item, playout::kRowLoad);
        }
        ItemInfo first = Clip("M\\front");
        rig.grid.PostRowMessage(0, &first, playout::kRowInsert);
    });
    worker.join();
    QApplication::processEvents();
    rig.grid.DrainRowMessages();
    ASSERT_EQ(rig.grid.Rows().Count(), 501);
    EXPECT_EQ(rig.grid.Rows().Row(0).cells[6].text, "front");
    EXPECT_EQ(rig.grid.Rows().Row(500).cells[6].text, "r499");
    EXPECT_EQ(rig.grid.Rows().Row(500).cells[1].text, "501");
}

TEST(GridInput, CtrlAndShiftClicksBuildTheSelection)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c"), Clip("d")});
    rig.Settle();
    QTest::mouseClick(rig.grid.viewport(), Qt::LeftButton, {}, rig.CellCenter(1, 6));
    EXPECT_EQ(rig.face.m_nCurRow.load(), 1);
    QTest::mouseClick(rig.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rig.CellCenter(3, 6));
    EXPECT_EQ(rig.face.GetSelectRows(), (std::vector<int>{1, 3}));
    QTest::mouseClick(rig.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, rig.CellCenter(3, 6));
    EXPECT_EQ(rig.face.GetSelectRows(), (std::vector<int>{1, 2, 3}));
    rig.Settle();
    EXPECT_EQ(rig.grid.selectionModel()->selectedRows().size(), 3);
}

TEST(GridInput, DoubleClickOnTheOnAirRowEditsNothing)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.engine.onAir = 0;
    rig.Settle();
    QTest::mouseDClick(rig.grid.viewport(), Qt::LeftButton, {}, rig.CellCenter(0, 7));
    EXPECT_FALSE(rig.grid.IsEditing());
    QTest::mouseDClick(rig.grid.viewport(), Qt::LeftButton, {}, rig.CellCenter(1, 7));
    EXPECT_TRUE(rig.grid.IsEditing());
}

TEST(GridInput, CopyOnTheBackupAndDeleteKeys)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.Settle();
    rig.face.m_nCurRow = 1;
    rig.engine.role = playout::kConsultBackup;
    rig.engine.TakeCalls();
    QTest::keyClick(&rig.grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(rig.face.GetPendingCommand(), CFaceObj::kCommandFree) << "Ctrl+C on the backup is eaten";
    rig.engine.role = 2;
    // Delete inside a cell editor edits the text, it deletes no rows
    rig.grid.setCurrentIndex(rig.grid.Model().index(1, 7));
    rig.grid.edit(rig.grid.Model().index(1, 7));
    auto* editor = rig.grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("xy");
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.engine.list.size(), 2u);
    EXPECT_EQ(editor->text(), "y");
    rig.grid.closePersistentEditor(rig.grid.Model().index(1, 7));
    rig.grid.setFocus();
    // Delete in the grid deletes the current row
    rig.face.m_nCurRow = 1;
    QTest::keyClick(&rig.grid, Qt::Key_Delete);
    rig.Settle();
    EXPECT_EQ(rig.engine.Paths(), std::vector<QString>{"a"});
    EXPECT_EQ(rig.grid.Rows().Count(), 1);
}

struct EditCase {
    const char* name;
    int column;
    const char* typed;
    bool taken;
    const char* shown;
};

class CellEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(CellEdits, TypedTextToControllerOrRestored)
{
    const EditCase& c = GetParam();
    GridRig rig;
    ItemInfo timed = Clip("b", 0);
    timed.starttime = 8 * 3'600'000 + 2 * 86'400'000;  // two days after the base date
    ItemInfo relay = Clip("2");
    relay.mediatype = playout::kMediaTypeSwitcher;
    rig.engine.Load({Clip("a"), timed, relay});
    rig.Settle();
    const int row = c.column == 8 ? 2 : 1;
    const QString before = rig.grid.Rows().Row(row).cells[static_cast<std::size_t>(c.column)].text;
    rig.engine.TakeCalls();
    const bool taken = rig.grid.Model().setData(rig.grid.Model().index(row, c.column), QString(c.typed), Qt::EditRole);
    EXPECT_EQ(taken, c.taken);
    ASSERT_TRUE(WaitIdle(rig.face));
    const auto calls = rig.engine.TakeCalls();
    EXPECT_EQ(calls.size(), c.taken ? 1u : 0u);
    const QString shown = rig.grid.Rows().Row(row).cells[static_cast<std::size_t>(c.column)].text;
    EXPECT_EQ(shown, c.taken ? QString(c.shown) : before);
    if (c.taken && c.column == 3) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].item.starttime, 172'800'000 + 32'707'000);
    }
    if (c.taken && c.column == 8) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].item.totallen, (10 << 8) | 24);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CellEdits, ::testing::Values(
    EditCase{"HourTwentyFour", 3, "24:00:00", false, ""},
    EditCase{"MinuteSixty", 3, "12:60:00", false, ""},
    EditCase{"TwoDaysOn", 3, "09:05:07", true, "09:05:07"},
    EditCase{"FramesTwentyFive", 8, "00:00:10.25", false, ""},
    EditCase{"FramesTwentyFour", 8, "00:00:10.24", true, "00:00:10.24"},
    EditCase{"UnknownPlayMode", 5, "nonsense", false, ""},
    EditCase{"KnownPlayMode", 5, "T17015", true, "T17015"},
    EditCase{"UnknownAudio", 13, "left?", false, ""},
    EditCase{"Remark", 7, "hello", true, "hello"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridInput, RefusedEditPutsTheOldTextBack)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.Settle();
    ASSERT_TRUE(rig.face.ClaimCommand());  // a command pending: the controller refuses
    EXPECT_FALSE(rig.grid.Model().setData(rig.grid.Model().index(1, 7), QStringLiteral("typed"), Qt::EditRole));
    rig.face.ReleaseCommand();
    EXPECT_EQ(rig.grid.Rows().Row(1).cells[7].text, "");
}

TEST(GridDrop, HalfRowsAndTheReturnToAHalfRow)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b"), NextList("n.ply")});
    rig.Settle();
    auto at = [&](int row, bool upper) {
        const QRect r = rig.grid.visualRect(rig.grid.Model().index(row, 6));
        return rig.grid.viewport()->mapToGlobal(QPoint(r.center().x(), upper ? r.top() + 2 : r.bottom() - 2));
    };
    EXPECT_EQ(rig.grid.OnDragOver(at(0, false)), 1);
    EXPECT_EQ(rig.face.m_nDropRow.load(), 0);
    EXPECT_EQ(rig.face.m_nDropPos.load(), 0);
    EXPECT_EQ(rig.grid.OnDragOver(at(0, false)), 0) << "same half-row: nothing changes";
    EXPECT_EQ(rig.grid.OnDragOver(at(2, false)), 1);
    EXPECT_EQ(rig.face.m_nDropPos.load(), 1) << "the lower half of a trailing next-list row drops before it";
    // leave the rows and come back to the same half-row: it is marked again
    EXPECT_EQ(rig.grid.OnDragOver(rig.grid.viewport()->mapToGlobal(QPoint(5, 590))), 1);
    EXPECT_EQ(rig.face.m_nDropRow.load(), -1);
    EXPECT_EQ(rig.grid.OnDragOver(at(2, false)), 1);
    EXPECT_EQ(rig.face.m_nDropRow.load(), 2);
    ASSERT_EQ(rig.face.DropMediaFiles(FileInsertRecord{{"x"}, 0}), 1);
    rig.Settle();
    EXPECT_EQ(rig.engine.Paths(), (std::vector<QString>{"a", "b", "x", "n.ply"}));
    EXPECT_FALSE(rig.grid.HasDropMarker()) << "the insertion removes the marker";
}

TEST(GridDrop, OnlyFilesBelowTheMediaRootBecomeLogicalPaths)
{
    QTemporaryDir media;
    QDir(media.path()).mkpath("news");
    QFile(media.filePath("news/a.mxf")).open(QIODevice::WriteOnly);
    QTemporaryDir other;
    QFile(other.filePath("b.mxf")).open(QIODevice::WriteOnly);
    GridRig rig(media.path());
    EXPECT_EQ(rig.grid.ToLogicalMediaPaths({media.filePath("news/a.mxf"), other.filePath("b.mxf"),
                                            media.filePath("news/../../escape.mxf")}),
              QStringList{"MediaMain\\news\\a.mxf"});
}

TEST(GridList, LoadOnTheBackupKeepsEveryRow)
{
    GridRig rig;
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.Settle();
    rig.engine.files["x.ply"] = {Clip("x")};
    rig.engine.role = playout::kConsultBackup;
    EXPECT_EQ(rig.grid.LoadListFile("x.ply", 0), 0);
    EXPECT_EQ(rig.grid.NewList(), 0);
    rig.Settle();
    EXPECT_EQ(rig.grid.Rows().Count(), 2);
    EXPECT_EQ(rig.face.GetRowCount(), 2);
    // a pending command refuses too, and empties nothing
    rig.engine.role = 2;
    ASSERT_TRUE(rig.face.ClaimCommand());
    EXPECT_EQ(rig.grid.LoadListFile("x.ply", 0), 0);
    rig.face.ReleaseCommand();
    EXPECT_EQ(rig.grid.Rows().Count(), 2);
    // admitted: emptied, then loaded
    EXPECT_EQ(rig.grid.LoadListFile("x.ply", 0), 1);
    rig.Settle();
    EXPECT_EQ(rig.engine.Paths(), std::vector<QString>{"x"});
    ASSERT_EQ(rig.grid.Rows().Count(), 1);
    EXPECT_EQ(rig.grid.Rows().Row(0).cells[7].text, "");
    EXPECT_EQ(rig.face.GetRows()[0].mediapath, "x");
}

TEST(GridLayout, WidthsAtSizeThirtyAndFontButtons)
{
    GridRig rig;
    rig.grid.SetGridFont(30, "Sans");
    EXPECT_EQ(rig.grid.ColumnWidthFor(6), 450);
    EXPECT_EQ(rig.grid.ColumnWidthFor(9), 225);
    EXPECT_EQ(rig.grid.ColumnWidthFor(10), 225);
    EXPECT_EQ(rig.grid.FontSizeUp(), 1);   // 36
    EXPECT_EQ(rig.grid.FontSizeUp(), 0);   // 42: the button goes grey
    EXPECT_EQ(rig.grid.GetFontSize(), 42);
    EXPECT_TRUE(rig.grid.isColumnHidden(11)) << "a clear flag hides its column";
    EXPECT_FALSE(rig.grid.isColumnHidden(12)) << "a set flag shows its column";
}

// The font size and the operator's widths of columns 6, 9 and 10 outlive the program: the size is
// kept at every step, the widths when the grid shuts down, and the next start opens with both.
TEST(GridLayout, FontSizeAndWidthsSurviveARestart)
{
    ConfigStore config;
    {
        GridRig first(QString(), &config);
        EXPECT_EQ(config.values[QString::fromLatin1(kFontSizeKey)], 20) << "the snapped size is kept at start";
        EXPECT_EQ(first.grid.FontSizeUp(), 1);
        EXPECT_EQ(config.values[QString::fromLatin1(kFontSizeKey)], 22) << "every step is kept at once";
        first.grid.setColumnWidth(6, 333);
        first.grid.setColumnWidth(9, 222);
        first.grid.setColumnWidth(10, 111);
    }  // the grid shuts down
    EXPECT_EQ(config.values[QStringLiteral("CuefolioMediaWidth")], 333);
    EXPECT_EQ(config.values[QStringLiteral("CuefolioCgPathWidth")], 222);
    EXPECT_EQ(config.values[QStringLiteral("CuefolioMediaPathWidth")], 111);

    config.values[QStringLiteral("CuefolioMediaPathWidth")] = 2;  // below the minimum
    GridRig second(QString(), &config);
    EXPECT_EQ(second.grid.GetFontSize(), 22);
    EXPECT_EQ(second.grid.ColumnWidthFor(6), 333);
    EXPECT_EQ(second.grid.ColumnWidthFor(9), 222);
    EXPECT_EQ(second.grid.ColumnWidthFor(10), second.grid.horizontalHeader()->minimumSectionSize() + 5);
}

// Widths never stored keep the font's widths (300 and 150 pixels at size 20), not the minimum.
TEST(GridLayout, WidthsNeverStoredKeepTheFontsWidths)
{
    ConfigStore config;
    GridRig rig(QString(), &config);
    EXPECT_EQ(rig.grid.ColumnWidthFor(6), 300);
    EXPECT_EQ(rig.grid.ColumnWidthFor(9), 150);
    EXPECT_EQ(rig.grid.ColumnWidthFor(10), 150);
}

// With the operator idle long enough (the host's watchdog, stepped here), every change of the row
// on air brings it into view; while the operator works in the list, the grid stays where it is.
TEST(GridFollow, TheOnAirRowComesIntoViewOnlyWhenTheOperatorIsIdle)
{
    GridRig rig;
    std::vector<ItemInfo> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(Clip(QStringLiteral("c%1").arg(i)));
    rig.engine.Load(items);
    rig.Settle();
    ASSERT_EQ(rig.grid.Rows().Count(), 200);
    auto visible = [&rig](int row) {
        return rig.grid.visualRect(rig.grid.Model().index(row, 1)).intersects(rig.grid.viewport()->rect());
    };
    ASSERT_FALSE(visible(150));
    ItemInfo onAir = rig.engine.list[150];
    onAir.playstate = PLAYSTATE_ON_AIR;

    for (std::uint32_t idle : {0u, 5'000u, 10'000u}) {  // a playout machine waits more than 10 s
        rig.idleMs = idle;
        rig.grid.PostRowMessage(150, &onAir, playout::kRowState);
        rig.grid.DrainRowMessages();
        EXPECT_FALSE(visible(150)) << "scrolled away from the operator after " << idle << " ms";
    }
    rig.idleMs = 10'200;  // one more watchdog step
    rig.grid.PostRowMessage(150, &onAir, playout::kRowState);
    rig.grid.DrainRowMessages();
    EXPECT_TRUE(visible(150));

    // The next item goes on air further down: followed again, by its colour change alone.
    ItemInfo next = rig.engine.list[190];
    next.playstate = PLAYSTATE_ON_AIR;
    rig.grid.PostRowMessage(190, &next, playout::kRowColors);
    rig.grid.DrainRowMessages();
    EXPECT_TRUE(visible(190));
    // A row that is not on air never moves the grid.
    ItemInfo played = rig.engine.list[10];
    played.playstate = PLAYSTATE_PLAYED;
    rig.grid.PostRowMessage(10, &played, playout::kRowState);
    rig.grid.DrainRowMessages();
    EXPECT_FALSE(visible(10));
}

// A cut cell shows its full text as a tool tip; a cell that shows all of it has none.
TEST(GridInput, ToolTipShowsACutCellInFull)
{
    GridRig rig;
    ItemInfo longName = Clip(QStringLiteral("MediaMain\\") + QString(120, QLatin1Char('n')) + QStringLiteral(".mxf"));
    ItemInfo shortName = Clip(QStringLiteral("MediaMain\\s.mxf"));
    rig.engine.Load({longName, shortName});
    rig.Settle();
    auto tipAt = [&rig](int row) {
        const QPoint at = rig.CellCenter(row, 6);
        QHelpEvent help(QEvent::ToolTip, at, rig.grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(rig.grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0), rig.grid.Rows().Row(0).cells[6].text);
    // A cell that shows its whole text offers no tip of it (the last tip may still be fading out).
    EXPECT_NE(tipAt(1), rig.grid.Rows().Row(1).cells[6].text);
    QToolTip::hideText();
}

// The end of a load restarts the count-down of the item on air (command 16). A command that holds
// the controller then must not make the restart get lost: it follows once the command is done.
TEST(GridList, CountDownRestartAfterALoadWaitsForTheCommandInProgress)
{
    GridRig rig;
    rig.engine.Load({Clip(QStringLiteral("a")), Clip(QStringLiteral("b"))});
    rig.Settle();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inCommand{false};
    rig.engine.duringUpdate = [&] {
        inCommand = true;
        released.wait();
    };
    ASSERT_EQ(rig.face.SetRowRemark(0, QStringLiteral("busy")), 1);
    while (!inCommand.load())
        std::this_thread::yield();
    rig.engine.TakeCalls();
    rig.grid.PostRowMessage(0, nullptr, playout::kRowLoadDone);
    rig.grid.DrainRowMessages();
    release.set_value();
    ASSERT_TRUE(WaitIdle(rig.face));
    rig.engine.duringUpdate = nullptr;
    auto restarted = [&rig] {
        for (const auto& call : rig.engine.TakeCalls())
            if (call.name == "CheckCountDown")
                return true;
        return false;
    };
    bool seen = false;
    for (int round = 0; round < 2000 && !seen; ++round) {  // a bound, not a timing: rounds of 10 ms
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(10);
        WaitIdle(rig.face);
        seen = restarted();
    }
    EXPECT_TRUE(seen) << "the count-down restart was dropped";
}

}  // namespace

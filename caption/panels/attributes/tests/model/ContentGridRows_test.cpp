// The content list grid's rows and Apply, without the window: numbering after deletes, filling from
// an object's list, and the list Apply hands to the host (or why it hands none).
#include "Propwell/ContentGridModel.h"
#include "Propwell/ContentGridRows.h"
#include "Propwell/PropwellTexts.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <optional>

using namespace propwell;
using airvane_test::TempDir;
using airvane_test::WriteFileBytes;

namespace {

// Reads one column from top to bottom, so a single comparison checks both the cell texts and the
// number of rows.
QStringList Column(const ContentGridRows& rows, int column)
{
    QStringList out;
    for (int r = 0; r < rows.RowCount(); ++r)
        out << rows.Cell(r, column);
    return out;
}

// Rows as the designer typed them: {interval, content, path, value}.
struct TypedRow {
    // Every cell is text, because a row may hold something that is no number, such as "x" or
    // "3.5".
    const char* interval;
    const char* content;
    const char* path;
    const char* value;
};

}  // namespace

TEST(ContentGridRows, RowsKeepTheirNumbersInStep)
{
    ContentGridRows rows;
    rows.SetObjectKind(1, nullptr);
    // The grid starts empty, so each index equals the row count at that moment, and SetItemRow has
    // to append the row rather than overwrite one.
    for (int i = 0; i < 3; ++i)
        rows.SetItemRow(i, 1, QStringLiteral("item %1").arg(i + 1), 5, kRowModeText, false);
    EXPECT_EQ(Column(rows, ContentGridRows::ColNumber), (QStringList{"1", "2", "3"}));

    // Deleting the second of three: the third moves up and becomes 2.
    EXPECT_EQ(rows.DeleteSelectedRow(1), 1);
    // The 1 returned above is the place of the deleted row, not the number of rows left, which is
    // 2. Below, deleting the last of two rows gives 1 again and deleting the only row gives 0.
    EXPECT_EQ(Column(rows, ContentGridRows::ColNumber), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(rows, ContentGridRows::ColContent), (QStringList{"item 1", "item 3"}));

    // Without a selection the last row goes.
    EXPECT_EQ(rows.DeleteSelectedRow(std::nullopt), 1);
    EXPECT_EQ(Column(rows, ContentGridRows::ColContent), (QStringList{"item 1"}));
    EXPECT_EQ(rows.DeleteSelectedRow(std::nullopt), 0);
    EXPECT_EQ(rows.DeleteSelectedRow(std::nullopt), -1);  // nothing left: nothing happens
    // A row index given to an empty grid ends the same way as no selection: -1 and no change.
    EXPECT_EQ(rows.DeleteSelectedRow(0), -1);

    // Add numbers the new row after the last; trimming keeps the first rows.
    rows.AddItemRow(60, kRowModeText);
    rows.AddItemRow(60, kRowModeText);
    rows.AddItemRow(60, kRowModeText);
    EXPECT_EQ(Column(rows, ContentGridRows::ColNumber), (QStringList{"1", "2", "3"}));
    // A new row starts with interval 0, and the first argument of AddItemRow becomes its value
    // cell.
    EXPECT_EQ(Column(rows, ContentGridRows::ColInterval), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(Column(rows, ContentGridRows::ColValue), (QStringList{"60", "60", "60"}));
    // The argument is the number of rows to keep, so 5 on a grid of three neither removes nor adds
    // a row.
    rows.TrimRows(5);
    EXPECT_EQ(rows.RowCount(), 3);
    rows.TrimRows(1);
    EXPECT_EQ(rows.RowCount(), 1);
}

// Fills the same two items under three kinds, so every difference between the expected columns
// comes from the kind alone.
TEST(ContentGridRows, FilledFromAnObjectsListByKind)
{
    TempDir dir;
    // Two forms of line break, one of them at the very end. Both have to go for the cell to read
    // "firstsecond".
    WriteFileBytes(dir / "lines.txt", "first\r\nsecond\n");
    const QString textFile = QString::fromStdString((dir / "lines.txt").string());

    Obj_TimeControl list;
    // In order: fromFile, interval, liveTime, playCount, a field left at 0, and text. The numbers
    // differ within the item, so a column that reads the wrong field fails: the value cell shows
    // liveTime 7 for kinds 1 and 8, but playCount 2 for kind 5.
    list.AddItem({0, -4, 7, 2, 0, QStringLiteral("plain")});
    // With fromFile set, the text is a path: it goes to the path column, and for the text kinds
    // the content cell shows what the file holds.
    list.AddItem({1, 3, 8, 9, 0, textFile});

    struct Case {
        int kind;
        QStringList intervals, contents, paths, values;
        unsigned int column4Header;
    };
    const Case cases[] = {
        // A text: durations; the file row shows its file's text on one line.
        {1, {"0", "3"}, {"plain", "firstsecond"}, {"", textFile}, {"7", "8"}, IDS_COLUMN_DURATION},
        // A crawl counts passes.
        {5, {"0", "3"}, {"plain", "firstsecond"}, {"", textFile}, {"2", "9"}, IDS_COLUMN_COUNT},
        // A picture: every text is a picture path, no content.
        {8, {"0", "3"}, {"", ""}, {"plain", textFile}, {"7", "8"}, IDS_COLUMN_DURATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ContentGridRows rows;
        rows.SetObjectKind(c.kind, nullptr);
        rows.AddItemRow(1, kRowModeText);  // left over from the object before: replaced or trimmed
        rows.AddItemRow(1, kRowModeText);
        // One row more than the list has. Filling must remove it, since the expected columns have
        // two entries each.
        rows.AddItemRow(1, kRowModeText);
        rows.FillFromList(list);
        EXPECT_EQ(Column(rows, ContentGridRows::ColInterval), c.intervals);  // a negative interval shows 0
        EXPECT_EQ(Column(rows, ContentGridRows::ColContent), c.contents);
        EXPECT_EQ(Column(rows, ContentGridRows::ColPath), c.paths);
        EXPECT_EQ(Column(rows, ContentGridRows::ColValue), c.values);
        // The leftover rows were added in text mode, so kind 8 passes only if filling sets the
        // mode as well as the cells.
        EXPECT_EQ(rows.Row(0).mode, c.kind == 8 ? kRowModePicture : kRowModeText);
        EXPECT_EQ(ContentGridRows::HeaderTextId(ContentGridRows::ColValue, c.kind), c.column4Header);
    }
}

// Types each case into a fresh grid and compares the whole decision: the action, the list and the
// place of a bad cell.
TEST(ContentGridRows, ApplyBuildsTheListOrSaysWhyNot)
{
    CgObjInfo identity;
    // Stays 5 even for the cases that run as kind 1. The grid gets its kind as a separate
    // argument, and only globalId is compared below.
    identity.kind = 5;
    identity.globalId = 77;

    using Action = ApplyDecision::Action;
    struct Case {
        const char* what;
        int kind;
        std::vector<TypedRow> rows;
        // Decides whether SetObjectKind gets an attribute record or null. With no rows, that is
        // the difference between AskDelete and Nothing.
        bool shown;
        Action action;
        std::vector<Obj_TimeControlItem> items;
        // Row and column count from 0, and both stay -1 unless the action is BadCell.
        int badRow = -1, badColumn = -1;
    };
    // A row with neither content nor path is skipped before its numbers are read, so {"x", "", "",
    // "y"} is no bad cell. In the crawl case the blank middle row drops out and two items remain:
    // "3" becomes playCount 3 with liveTime 0, and "-1" is passed on as it is. For kind 1 the same
    // "3" becomes liveTime 3 with playCount 0. Where both path and content are typed, the item has
    // fromFile 1 and the path as its text.
    const Case cases[] = {
        {"no rows: the designer is asked before the object goes", 5, {}, true, Action::AskDelete, {}},
        {"no rows and no object shown yet", 5, {}, false, Action::Nothing, {}},
        {"only empty rows", 1, {{"1", "", "", "5"}, {"x", "", "", "y"}}, true, Action::Nothing, {}},
        {"a path wins over the content", 1, {{"2", "typed", "/m/a.txt", "9"}}, true, Action::SendList,
         {{1, 2, 9, 0, 0, "/m/a.txt"}}},
        {"a crawl's column 4 counts passes", 5, {{"1", "a", "", "3"}, {"", "", "", ""}, {"0", "b", "", "-1"}}, true,
         Action::SendList, {{0, 1, 0, 3, 0, "a"}, {0, 0, 0, -1, 0, "b"}}},
        {"a text's column 4 is seconds", 1, {{"1", "a", "", "3"}}, true, Action::SendList, {{0, 1, 3, 0, 0, "a"}}},
        {"an interval that is no number stops everything", 1, {{"1", "a", "", "3"}, {"x", "b", "", "3"}}, true,
         Action::BadCell, {}, 1, ContentGridRows::ColInterval},
        {"a value that is no number", 5, {{"1", "a", "", "3.5"}}, true, Action::BadCell, {}, 0,
         ContentGridRows::ColValue},
        {"blanks around a number are fine", 1, {{" 4 ", "a", "", "+6"}}, true, Action::SendList, {{0, 4, 6, 0, 0, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentGridRows rows;
        CommonAttrInfo attr;
        attr.info = &identity;
        rows.SetObjectKind(c.kind, c.shown ? &attr : nullptr);
        int r = 0;
        for (const TypedRow& t : c.rows) {
            // Appends the row that r points at. All four typed cells are then overwritten, so the
            // 0 given here never reaches ApplyContent.
            rows.AddItemRow(0, kRowModeText);
            rows.SetCell(r, ContentGridRows::ColInterval, QString::fromUtf8(t.interval));
            rows.SetCell(r, ContentGridRows::ColContent, QString::fromUtf8(t.content));
            rows.SetCell(r, ContentGridRows::ColPath, QString::fromUtf8(t.path));
            rows.SetCell(r, ContentGridRows::ColValue, QString::fromUtf8(t.value));
            ++r;
        }
        const ApplyDecision d = rows.ApplyContent();
        EXPECT_EQ(d.action, c.action);
        // Compared for the refusals too. In the case with "x" in the second row the first row is
        // good, yet the list must be empty: a bad cell leaves no half-built list.
        EXPECT_EQ(d.list.Items(), c.items);
        EXPECT_EQ(d.badRow, c.badRow);
        EXPECT_EQ(d.badColumn, c.badColumn);
        if (c.action == Action::AskDelete) {
            // The decision carries the object's identity, so the host can tell which object the
            // question is about.
            EXPECT_EQ(d.identity.globalId, 77u);
        }
    }
}

// Choosing a file keeps its line breaks in the content cell, whereas FillFromList shows a file's
// text on one line.
TEST(ContentGridRows, BrowsingATextFileTakesItsTextWithLineBreaks)
{
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "one\r\ntwo");
    ContentGridRows rows;
    rows.SetObjectKind(1, nullptr);
    rows.AddItemRow(60, kRowModeText);
    rows.SetCell(0, ContentGridRows::ColContent, "before");

    EXPECT_FALSE(rows.ChooseFile(0, QString::fromStdString((dir / "gone.txt").string())));
    EXPECT_EQ(rows.Cell(0, ContentGridRows::ColContent), "before");  // unreadable: the text stays
    // The path is stored although the call returned false, so after a failed read the content cell
    // still holds the earlier text beside the new path.
    EXPECT_TRUE(rows.Cell(0, ContentGridRows::ColPath).endsWith("gone.txt"));

    EXPECT_TRUE(rows.ChooseFile(0, QString::fromStdString((dir / "a.txt").string())));
    EXPECT_EQ(rows.Cell(0, ContentGridRows::ColContent), "one\r\ntwo");
    // Counts the bytes of the file, line break included: 3 + 2 + 3 = 8.
    EXPECT_EQ(rows.Row(0).fileTextBytes, 8);

    rows.AddItemRow(60, kRowModePicture);
    // The test creates no such file. A picture row takes the path without reading any text, and
    // the upper-case extension is accepted.
    EXPECT_TRUE(rows.ChooseFile(1, "/m/logo.TGA"));
    EXPECT_EQ(rows.Cell(1, ContentGridRows::ColPath), "/m/logo.TGA");
    EXPECT_TRUE(rows.Cell(1, ContentGridRows::ColContent).isEmpty());
}

TEST(ContentGridModel, AdapterStaysConsistentThroughEveryChange)
{
    ContentGridRows rows;
    // The lookup turns a text id into its digits, so the headings can be compared without real
    // texts.
    ContentGridModel model(rows, [](unsigned int id) { return QString::number(id); });
    // Follows the model's signals and ends the run at the first broken model rule. It has to exist
    // before the first change to see them all.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    Obj_TimeControl list;
    list.AddItem({0, 1, 5, 2, 0, QStringLiteral("a")});
    list.AddItem({0, 2, 5, 2, 0, QStringLiteral("b")});
    list.AddItem({0, 3, 5, 2, 0, QStringLiteral("c")});
    // The lambda changes the rows directly, not through the model, so it must run inside
    // ResetAround for views to learn that everything may differ.
    model.ResetAround([&] {
        rows.SetObjectKind(6, nullptr);
        rows.FillFromList(list);
    });
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "5018");

    model.AddItemRow(1, kRowModeText);
    EXPECT_EQ(model.DeleteSelectedRow(1), 1);
    // The added row made four, and deleting index 1 removed "b". So "c" now stands at index 1 and
    // its number cell reads 2.
    EXPECT_EQ(model.index(1, 0).data().toString(), "2");
    EXPECT_EQ(model.index(1, 2).data().toString(), "c");
    EXPECT_TRUE(model.setData(model.index(0, 1), "9", Qt::EditRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), "9", Qt::EditRole));  // the number is the row's place
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    model.TrimRows(1);
    EXPECT_EQ(model.rowCount(), 1);
    // Only the kind changes here, but the fourth column's heading depends on it, so this needs a
    // reset too.
    model.ResetAround([&] { rows.SetObjectKind(1, nullptr); });
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "5017");
}

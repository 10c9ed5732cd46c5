/*
 * Checks the grid at two levels: first the item model alone under Qt's contract tester, then the
 * widget with mouse clicks sent to its viewport. The fixture shows an empty text-mode grid, and
 * the tests add their own rows before clicking. A first click on a row only selects it, so a test
 * that wants the editor or the file chooser has to click the row twice. A lambda takes the place
 * of the file dialog, and an empty string returned from it plays the cancel.
 */
#include "Capsway/grid/CBasicGridCtrl.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace capsway;

namespace {

TEST(GridModelAdapter, KeepsTheItemModelContract)
{
    CBasicGridModel model;
    // In Fatal mode a broken rule ends the process, so calls below without an expectation of their
    // own are checked too: the tester listens to the model's change signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetMode(kGridModePicture);
    model.AddEmptyRow();
    model.AddContentRow("b", "/b.png", 5);
    model.AddContentRow("c", "/c.png", 0);
    EXPECT_TRUE(model.DeleteRow(0));
    // Two rows remain after the deletion above, so 7 lies past the end and must be refused.
    EXPECT_FALSE(model.DeleteRow(7));
    model.SetAllRows({"x", "y"}, {"", ""}, {1, 2});
    EXPECT_TRUE(model.setData(model.index(0, kGridColumnValue), 9, Qt::EditRole));
    EXPECT_FALSE(model.setData(model.index(0, kGridColumnContent), "typed", Qt::EditRole)) << "picture names come from files";
    EXPECT_FALSE(model.setData(model.index(0, kGridColumnNumber), "7", Qt::EditRole));
    model.SetMode(kGridModeText);
    EXPECT_EQ(model.headerData(kGridColumnValue, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("次数"));
}

class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_grid.resize(500, 300);
        m_grid.Setup(nullptr, kGridModeText);
        m_grid.show();
        // Click positions come from the laid-out cells, so the window must be up first. A failed
        // ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }
    void Click(int row, int column)
    {
        // visualRect answers in viewport coordinates, which is why the click goes to the viewport
        // and not to the grid itself.
        const QRect cell = m_grid.visualRect(m_grid.model()->index(row, column));
        QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    void ClickButton(int row)
    {
        const QRect cell = m_grid.visualRect(m_grid.model()->index(row, kGridColumnImport));
        QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, {}, CFileItem::ButtonRect(cell).center());
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Declared before the grid and so destroyed after it: the files outlive the widget that refers
    // to them.
    QTemporaryDir m_dir;
    CBasicGridCtrl m_grid;
};

TEST_F(GridWindow, FirstClickSelectsSecondClickEdits)
{
    m_grid.AddContentRow("a", "", 1);
    m_grid.AddContentRow("b", "", 1);
    int browses = 0;
    m_grid.FileItem().SetFileChooser([&](QWidget*, const QString&) { ++browses; return QString(); });

    Click(1, kGridColumnContent);
    EXPECT_EQ(m_grid.SelectedRow(), 1);
    EXPECT_FALSE(m_grid.IsEditing()) << "a first click never edits";
    // Row 1 is the selected one, so this counts as a first click on row 0 even though it lands on
    // the button.
    ClickButton(0);
    EXPECT_EQ(m_grid.SelectedRow(), 0);
    EXPECT_EQ(browses, 0) << "a first click never browses";

    // The button click has already selected row 0, so a click in another column of that row is the
    // second one and opens the editor.
    Click(0, kGridColumnValue);
    EXPECT_TRUE(m_grid.IsEditing());
    EXPECT_EQ(m_grid.Model().Rows().Snapshot().value, 1);
}

TEST_F(GridWindow, CancelledBrowseLeavesTheRowAsItWas)
{
    const QString file = Write("old.txt", "from the file");
    m_grid.AddContentRow("edited by the operator", file, 2);
    QSignalSpy notices(&m_grid, &CBasicGridCtrl::GridChanged);
    QString filterSeen;
    m_grid.FileItem().SetFileChooser([&](QWidget*, const QString& filter) { filterSeen = filter; return QString(); });

    Click(0, kGridColumnContent);
    ClickButton(0);

    // An empty filterSeen would mean the chooser was never asked, so this also proves that the
    // second click reached the button.
    EXPECT_TRUE(filterSeen.contains("*.txt *.TXT")) << filterSeen.toStdString();
    // The row's text differs from the file's on purpose: reading the old path again would show up
    // here as "from the file".
    EXPECT_EQ(m_grid.Model().Rows().Row(0).content, "edited by the operator");
    EXPECT_EQ(m_grid.Model().Rows().Row(0).importPath, file);
    EXPECT_FALSE(m_grid.IsModified());
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(GridWindow, ChosenPictureNamesTheRow)
{
    m_grid.Setup(nullptr, kGridModePicture);
    m_grid.AddEmptyRow();
    const QString picture = Write("corner.tga", "TGA");
    QSignalSpy notices(&m_grid, &CBasicGridCtrl::GridChanged);
    QString filterSeen;
    m_grid.FileItem().SetFileChooser([&](QWidget*, const QString& filter) { filterSeen = filter; return picture; });

    Click(0, kGridColumnContent);
    ClickButton(0);

    EXPECT_TRUE(filterSeen.contains("*.tga *.TGA") && filterSeen.contains("*.png *.PNG")) << filterSeen.toStdString();
    QStringList contents, paths;
    std::vector<int> values;
    m_grid.GetAllRows(contents, paths, values, true);
    EXPECT_EQ(contents, QStringList{"corner.tga"});
    EXPECT_EQ(paths, QStringList{picture});
    EXPECT_EQ(values, std::vector<int>{0});
    EXPECT_EQ(notices.count(), 1);
}

TEST_F(GridWindow, DeletingTheSelectedRowTellsTheDialog)
{
    m_grid.DeleteSelectedRow();  // nothing selected: nothing happens
    for (const char* text : {"a", "b", "c", "d"})
        m_grid.AddContentRow(text, "", 1);
    QSignalSpy notices(&m_grid, &CBasicGridCtrl::GridChanged);
    Click(1, kGridColumnContent);
    m_grid.DeleteSelectedRow();
    EXPECT_EQ(notices.count(), 1);
    // With b gone the rows are a, c, d, so index 2 is d, renumbered from 4 to 3.
    EXPECT_EQ(m_grid.model()->data(m_grid.model()->index(2, kGridColumnNumber)).toString(), "3");
    EXPECT_EQ(m_grid.model()->data(m_grid.model()->index(1, kGridColumnContent)).toString(), "c");
}

}  // namespace

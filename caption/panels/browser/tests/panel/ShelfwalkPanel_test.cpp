// The file browser on a recording host over a small temporary tree: what each root lists and in
// which mode, sizes, sorting, the search with F3, right-click selection, the double-click open and
// the drop sent at its release point.
#include "Shelfwalk/view/CliprackView.h"
#include "Shelfwalk/view/CliprackWnd.h"
#include "Shelfwalk/view/ShelfList.h"

#include "Lexicon/Lexicon.h"
#include "Panekit/PanelBus.h"
#include "PanekitTesting/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace shelfwalk;
using panekit_testing::HostCall;
using panekit_testing::RecordingHost;

namespace {

// Each line is an id, a tab and the text. The capitals in Captions and Material tell a label from
// the table apart from the lower-case one shown without it.
const char kEnglishTexts[] = "7001\tCaptions\n7002\tMaterial\n7004\tSearch\n7005\tName\n7006\tSize\n";

// Creates the parent folders too. The ASSERT macros leave only this helper on failure, so the
// calling test runs on with the failure recorded.
void MakeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    if (size <= 4096)
        file.write(QByteArray(size, 'x'));
    else
        ASSERT_TRUE(file.resize(size));  // sparse: no blocks written
}

// One drop message as the host received it, copied field by field so that it outlives the
// CgDropInfo it came from.
struct Drop {
    int x, y, kind;
    QString path;
};

// Gives each test its own file tree, host and panel. SetUp only writes the files; a test calls
// Start() to load the panel, or builds its own host and panel over the same tree. Members are
// destroyed in reverse order, so the panel goes before the host it is docked in, and the temporary
// folder goes last.
class ShelfwalkPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        captions = dir.filePath("captions");
        material = dir.filePath("material");
        // The sizes are chosen for the expected rows: 1536000 bytes is 1,500 KB, 0 bytes stays 0
        // KB, and 1 byte becomes 1 KB.
        MakeFile(captions + "/b.cg", 1536000);
        MakeFile(captions + "/A.CG", 0);
        MakeFile(captions + "/c.cg", 1);
        MakeFile(captions + "/notes.txt", 10);
        MakeFile(captions + "/pic.png", 10);
        MakeFile(captions + "/sub/inner.cg", 2048);
        MakeFile(captions + "/find/Alpha.cg", 1);
        MakeFile(captions + "/find/beta.cg", 1);
        MakeFile(captions + "/find/ALPHABET.cg", 1);
        MakeFile(captions + "/find/gamma.cg", 1);
        MakeFile(material + "/logo.png", 1023);
        MakeFile(material + "/back.TGA", 3LL * 1024 * 1024 * 1024);
        MakeFile(material + "/x.cg", 5);
        MakeFile(material + "/sub2/deep.png", 1);
    }

    // The table, both paths and the observer are set before Load, because the folder tree and its
    // labels are already in place when Load returns. An ASSERT that fails here ends Start() only.
    void Start(bool withTable = true)
    {
        if (withTable)
            host.SetLanguageTable(std::make_shared<const platform::Lexicon>(
                platform::Lexicon::Parse(QString::fromUtf8(kEnglishTexts), QStringLiteral("test"))));
        host.m_strCgFilesPath = captions;
        // With the trailing slash here, the tests still look the root up without it and expect a
        // single slash before the name in dropped paths.
        host.m_strMaterialPath = material + "/";
        host.observer = [this](const HostCall& call) {
            if (call.op == QLatin1String("SendMsg") && call.code == DOC_EDIT_DROP_FILE) {
                const auto* info = reinterpret_cast<const CgDropInfo*>(call.value);
                drops.push_back({info->x, info->y, info->kind, DropPath(*info)});
            }
        };
        panel.SetInfo(5, QStringLiteral("Shelfwalk.dll"), QStringLiteral("Browser"), nullptr, nullptr);
        ASSERT_EQ(panel.Load(&host), 0);
        ASSERT_NE(panel.View(), nullptr);
        host.resize(1200, 800);
        host.show();
        // The row rectangles and header positions used for mouse input need a window that has been
        // laid out at its real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    CliprackView& View() { return *panel.View(); }
    ShelfList& List() { return *View().List(); }

    // Changing the current tree item makes the view list that folder. A missing folder ends only
    // this helper, not the test.
    void Open(const QString& folder)
    {
        QTreeWidgetItem* item = View().FolderItem(folder);
        ASSERT_NE(item, nullptr) << folder.toStdString();
        View().FolderTree()->setCurrentItem(item);
    }

    QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            rows << List().topLevelItem(i)->text(0) + " " + List().topLevelItem(i)->text(1);
        return rows;
    }

    // Names come in row order, not in the order they were selected, and expected lists must follow
    // that.
    QStringList Selected()
    {
        QStringList names;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            if (List().topLevelItem(i)->isSelected())
                names << List().topLevelItem(i)->text(0);
        return names;
    }

    // A double-click as the window system delivers it: press, release, then the second press as a
    // double-click.
    void DoubleClick(const QString& name)
    {
        const QPoint at = RowCentre(name);
        QWidget* viewport = List().viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &press);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dbl);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &release);
    }

    // Gives viewport coordinates. It returns a value, so it can't use ASSERT; a missing row is
    // recorded as a failure and the null point lets the test run on.
    QPoint RowCentre(const QString& name)
    {
        const QList<QTreeWidgetItem*> found = List().findItems(name, Qt::MatchExactly, 0);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        return found.isEmpty() ? QPoint() : List().visualItemRect(found.first()).center();
    }

    QTemporaryDir dir;
    QString captions, material;
    RecordingHost host;
    CliprackWnd panel;
    std::vector<Drop> drops;
};

// Lists both roots and a subfolder of each, once with and once without the language table. The
// root above a folder decides the mode, so sub lists captions and sub2 pictures.
TEST_F(ShelfwalkPanel, EachFolderListsByTheRootItLiesUnder)
{
    for (bool withTable : {true, false}) {
        SCOPED_TRACE(withTable ? "with a language table" : "without a language table");
        RecordingHost freshHost;
        CliprackWnd freshPanel;
        if (withTable)
            freshHost.SetLanguageTable(std::make_shared<const platform::Lexicon>(
                platform::Lexicon::Parse(QString::fromUtf8(kEnglishTexts), QStringLiteral("test"))));
        freshHost.m_strCgFilesPath = captions;
        freshHost.m_strMaterialPath = material;
        ASSERT_EQ(freshPanel.Load(&freshHost), 0);
        CliprackView& view = *freshPanel.View();
        QTreeWidget& folders = *view.FolderTree();
        ASSERT_EQ(folders.topLevelItemCount(), 2);
        EXPECT_EQ(folders.topLevelItem(0)->text(0), withTable ? QStringLiteral("Captions") : QStringLiteral("captions"));
        EXPECT_EQ(folders.topLevelItem(1)->text(0), withTable ? QStringLiteral("Material") : QStringLiteral("material"));

        // notes.txt and pic.png are absent from the caption rows and x.cg from the pictures;
        // subfolders do not show as rows either. Without a header click the rows are already
        // sorted by name.
        const struct {
            QString folder;
            ListMode mode;
            QStringList rows;
        } cases[] = {
            {captions, ListMode::Captions, {"A.CG 0 KB", "b.cg 1,500 KB", "c.cg 1 KB"}},
            {captions + "/sub", ListMode::Captions, {"inner.cg 2 KB"}},
            {material, ListMode::Pictures, {"back.TGA 3,145,728 KB", "logo.png 1 KB"}},
            {material + "/sub2", ListMode::Pictures, {"deep.png 1 KB"}},
        };
        for (const auto& c : cases) {
            QTreeWidgetItem* item = view.FolderItem(c.folder);
            ASSERT_NE(item, nullptr) << c.folder.toStdString();
            folders.setCurrentItem(item);
            EXPECT_EQ(view.Mode(), c.mode) << c.folder.toStdString();
            QStringList rows;
            for (int i = 0; i < view.List()->topLevelItemCount(); ++i)
                rows << view.List()->topLevelItem(i)->text(0) + " " + view.List()->topLevelItem(i)->text(1);
            EXPECT_EQ(rows, c.rows) << c.folder.toStdString();
        }
    }
}

TEST_F(ShelfwalkPanel, StartsOnTheCaptionRootWithItsLayout)
{
    Start();
    EXPECT_EQ(View().CurrentFolder(), captions);
    EXPECT_EQ(View().Mode(), ListMode::Captions);
    EXPECT_EQ(List().headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(List().headerItem()->text(1), QStringLiteral("Size"));
    EXPECT_EQ(View().SearchBox()->placeholderText(), QStringLiteral("Search"));
    // sizes() leaves out the splitter handle, so the ratio is taken over the sum of the two panes;
    // 0.02 leaves room for whole-pixel rounding.
    const QList<int> sizes = View().Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]), 0.3, 0.02);
}

TEST_F(ShelfwalkPanel, EmptyRootsAreTheHomeFolderAtStartAndRefresh)
{
    Start();
    // Clearing the host's path after loading shows that a refresh reads the paths again and does
    // not reuse those from Load.
    host.m_strCgFilesPath.clear();
    panel._DocProc(DOC_BROWSER_REFRESH, 0);
    EXPECT_EQ(View().CurrentFolder(), QDir::homePath());
    EXPECT_EQ(View().Mode(), ListMode::Captions);

    // This host has no paths set, so both roots are the home folder; the lookup then has to give
    // the first of the two, the caption root.
    RecordingHost emptyHost;
    CliprackWnd emptyPanel;
    ASSERT_EQ(emptyPanel.Load(&emptyHost), 0);
    EXPECT_EQ(emptyPanel.View()->CurrentFolder(), QDir::homePath());
    EXPECT_EQ(emptyPanel.View()->FolderItem(QDir::homePath()), emptyPanel.View()->FolderTree()->topLevelItem(0));
}

// The clicks build on each other, so the order of the table matters: a newly clicked column starts
// ascending and a second click on it reverses. Name starts ascending again after the size clicks.
TEST_F(ShelfwalkPanel, HeaderClicksSortAndToggle)
{
    Start();
    const struct {
        int column;
        QStringList rows;
    } clicks[] = {
        {1, {"A.CG 0 KB", "c.cg 1 KB", "b.cg 1,500 KB"}},
        {1, {"b.cg 1,500 KB", "c.cg 1 KB", "A.CG 0 KB"}},
        {0, {"A.CG 0 KB", "b.cg 1,500 KB", "c.cg 1 KB"}},
        {0, {"c.cg 1 KB", "b.cg 1,500 KB", "A.CG 0 KB"}},
    };
    for (const auto& click : clicks) {
        const int x = List().header()->sectionViewportPosition(click.column) + 10;
        QTest::mouseClick(List().header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        EXPECT_EQ(Rows(), click.rows) << click.column;
    }
}

// The search runs over the rows as displayed, here Alpha, ALPHABET, beta, gamma. "aL" matches only
// the first two, so F3 goes to ALPHABET, wraps to Alpha and reaches ALPHABET again.
TEST_F(ShelfwalkPanel, TypedSearchSelectsAndF3WrapsOnce)
{
    Start();
    Open(captions + "/find");
    ASSERT_EQ(Rows().size(), 4);  // Alpha, ALPHABET, beta, gamma
    QTest::keyClicks(View().SearchBox(), "aL");
    EXPECT_EQ(Selected(), QStringList{"Alpha.cg"});
    const char* afterF3[] = {"ALPHABET.cg", "Alpha.cg", "ALPHABET.cg"};
    for (const char* name : afterF3) {
        QTest::keyClick(&List(), Qt::Key_F3);
        EXPECT_EQ(Selected(), QStringList{QString::fromLatin1(name)});
    }
    // F3 from the search box too.
    QTest::keyClick(View().SearchBox(), Qt::Key_F3);
    EXPECT_EQ(Selected(), QStringList{"Alpha.cg"});
    // Emptying the box ends the search and lists the folder again.
    View().SearchBox()->clear();
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_EQ(Rows().size(), 4);
    // A search that stays active finds again in a newly listed folder.
    QTest::keyClicks(View().SearchBox(), "b");
    // Of A.CG, b.cg and c.cg only b.cg has a b in it, so the selection must come from the new
    // listing.
    Open(captions);
    EXPECT_EQ(Selected(), QStringList{"b.cg"});
}

// The four cases follow the branches for right-clicks: take the row when nothing is selected, move
// a single selection, keep a group that holds the row, replace one that does not.
TEST_F(ShelfwalkPanel, RightClickSelectsWithoutAMenu)
{
    Start();
    const struct {
        const char* what;
        QStringList before;
        QString clicked;
        QStringList after;
    } cases[] = {
        {"nothing selected", {}, "b.cg", {"b.cg"}},
        {"one other selected", {"A.CG"}, "c.cg", {"c.cg"}},
        {"several, the clicked among them", {"A.CG", "c.cg"}, "c.cg", {"A.CG", "c.cg"}},
        {"several, the clicked not among them", {"A.CG", "c.cg"}, "b.cg", {"b.cg"}},
    };
    for (const auto& c : cases) {
        List().clearSelection();
        for (const QString& name : c.before)
            List().findItems(name, Qt::MatchExactly, 0).first()->setSelected(true);
        QTest::mousePress(List().viewport(), Qt::RightButton, {}, RowCentre(c.clicked));
        QTest::mouseRelease(List().viewport(), Qt::RightButton, {}, RowCentre(c.clicked));
        EXPECT_EQ(Selected(), c.after) << c.what;
    }
    // Nothing clears the record in this test, so this covers Load as well as the right-clicks.
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(ShelfwalkPanel, DoubleClickOpensAnExistingCaptionPackageOnly)
{
    Start();
    DoubleClick("b.cg");
    ASSERT_EQ(host.Calls("OnOpenFileRequest").size(), 1u);
    EXPECT_EQ(host.Calls("OnOpenFileRequest").front().text, captions + "/b.cg");

    host.Clear();
    // The row stays listed after its file is gone, so the double-click itself has to find that the
    // file no longer exists.
    ASSERT_TRUE(QFile::remove(captions + "/c.cg"));
    DoubleClick("c.cg");
    Open(material);
    DoubleClick("logo.png");
    EXPECT_TRUE(host.Calls("OnOpenFileRequest").empty());
}

// Each case drags one row and releases it either over the list or over the folder tree; the host
// gets one drop per drag, with the release point in global coordinates.
TEST_F(ShelfwalkPanel, DragSendsTheDropAtItsReleasePointByKind)
{
    Start();
    const struct {
        QString folder;
        QString name;
        int kind;
        bool releaseOverFolders;
    } cases[] = {
        {captions, "A.CG", kDropCaption, false},
        {captions, "b.cg", kDropCaption, true},
        {material, "back.TGA", kDropPicture, false},
        {material, "logo.png", kDropPicture, true},
    };
    for (const auto& c : cases) {
        drops.clear();
        Open(c.folder);
        QWidget* viewport = List().viewport();
        const QPoint start = RowCentre(c.name);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // 30 + 10 = 40 pixels of Manhattan distance, above Qt's default start distance of 10, so
        // this single move begins the drag.
        QTest::mouseMove(viewport, start + QPoint(30, 10));
        ASSERT_TRUE(List().Dragging()) << c.name.toStdString();
        ASSERT_NE(List().DragImage(), nullptr);
        EXPECT_TRUE(drops.empty());
        // Released over the list itself or, with the mouse kept, over the folder tree.
        const QPoint release = c.releaseOverFolders
                                   ? viewport->mapFromGlobal(View().FolderTree()->mapToGlobal(QPoint(20, 40)))
                                   : start + QPoint(40, 20);
        // For the folder tree the point lies outside the list's viewport, yet the event still goes
        // to that viewport, as it does under the mouse grab.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, release);
        EXPECT_FALSE(List().Dragging());
        ASSERT_EQ(drops.size(), 1u) << c.name.toStdString();
        const QPoint global = viewport->mapToGlobal(release);
        EXPECT_EQ(drops[0].x, global.x());
        EXPECT_EQ(drops[0].y, global.y());
        EXPECT_EQ(drops[0].kind, c.kind) << c.name.toStdString();
        EXPECT_EQ(drops[0].path, c.folder + "/" + c.name);
    }
    // A click without a move drops nothing.
    drops.clear();
    // The last case left the material folder open, so logo.png is still listed. Press and release
    // at one point never reach the start distance.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, RowCentre("logo.png"));
    EXPECT_TRUE(drops.empty());
}

}  // namespace

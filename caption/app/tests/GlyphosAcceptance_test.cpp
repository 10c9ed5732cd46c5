// The caption editor end to end: the real edit view, attributes panel, object tree and file browser
// in RunGlyphos (1080i, temporary caption and material folders), a page made through the panels
// only, saved, emptied and opened again from the browser; then the render service, started as a
// child on free ports, airs the saved package and its pages show each object where it was placed.
#include "Drawdeck/DrawdeckSeams.h"
#include "Glyphhost/CGlyphhostTestClient.h"
#include "Glyphhost/CgCommandPack.h"
#include "GlyphhostTesting/GlyphhostProcess.h"
#include "Glyphos/CMainFrame.h"
#include "Glyphos/GlyphosMain.h"
#include "GlyphosTesting/GlyphosRunFolder.h"
#include "PanekitTesting/PanelJournal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <unistd.h>

using glyphos::CMainFrame;
using glyphos_testing::GlyphosRunFolder;
using namespace std::chrono_literals;

namespace {

constexpr int kPageWidth = 1920;
constexpr int kPageHeight = 1080;
// The picture: a red left half and a blue right half, so a shifted or mirrored placement shows.
constexpr int kPictureWidth = 40;
constexpr int kPictureHeight = 30;
constexpr std::uint32_t kRed = 0xFFFF0000u;   // BGRA words as the service hands them
constexpr std::uint32_t kBlue = 0xFF0000FFu;

class SavingDialogs final : public drawdeck::IDrawdeckDialogs {
public:
    std::optional<QString> AskOpenPath(const QString&) override { return std::nullopt; }
    std::optional<QString> AskSavePath(const QString&) override { return savePath; }
    std::optional<QString> AskPicturePath(const QString&, const QString&) override { return std::nullopt; }
    drawdeck::SaveAnswer AskSave(const QString&, const QString&, bool) override { return drawdeck::SaveAnswer::No; }
    std::optional<QString> savePath;
};

struct Placed {
    QString what;
    int x = 0;
    int y = 0;
};

QString RuDiz(const QString& captions, const QString& material)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RuDiz>\n"
                          "  <RootDirectory>%1</RootDirectory>\n"
                          "  <MaterialFileDirectory>%2</MaterialFileDirectory>\n"
                          "  <ScreenFormat value=\"3\"/>\n  <CompanyName></CompanyName>\n"
                          "  <Language value=\"3\"/>\n  <SmalLanID value=\"0\"/>\n</RuDiz>\n")
        .arg(captions, material);
}

// The editor as the designer drives it.
class Designer {
public:
    explicit Designer(CMainFrame& frame) : m_frame(frame)
    {
        view = frame.findChild<QWidget*>(QStringLiteral("Drawdeck.dll"));
        tree = frame.findChild<QTreeWidget*>(QStringLiteral("BranchlyTree"));
        folders = frame.findChild<QTreeWidget*>(QStringLiteral("ShelfwalkFolders"));
        list = frame.findChild<QTreeWidget*>(QStringLiteral("ShelfwalkList"));
        editX = frame.findChild<QLineEdit*>(QStringLiteral("IDC_4003"));
        editY = frame.findChild<QLineEdit*>(QStringLiteral("IDC_4004"));
    }
    bool Ready() const { return view && tree && folders && list && editX && editY; }

    void Tool(unsigned int command)
    {
        QAction* action = m_frame.findChild<QAction*>(QStringLiteral("Tool_%1").arg(command));
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }
    void PressOnView(QPoint at) { QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at); }
    static void Type(QLineEdit* edit, int value)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::number(value));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void Place(int x, int y)
    {
        Type(editX, x);
        Type(editY, y);
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }
    QAbstractItemView* Grid() const { return m_frame.findChild<QAbstractItemView*>(QStringLiteral("IDC_4037")); }
    int GridRows() const { return Grid() ? Grid()->model()->rowCount() : -1; }
    // A line added to the selected object's content list: Add, the content typed into the new
    // row's content cell, Apply.
    void AddGridLine(const QString& text)
    {
        auto* add = m_frame.findChild<QPushButton*>(QStringLiteral("IDC_4025"));
        auto* apply = m_frame.findChild<QPushButton*>(QStringLiteral("IDC_4067"));
        ASSERT_TRUE(add && apply && Grid());
        QTest::mouseClick(add, Qt::LeftButton);
        QAbstractItemModel* model = Grid()->model();
        const int row = model->rowCount() - 1;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(model->setData(model->index(row, 2), text, Qt::EditRole));
        QTest::mouseClick(apply, Qt::LeftButton);
        Settle();
    }
    int ObjectNodes() const
    {
        return tree->topLevelItemCount() == 0 ? 0 : tree->topLevelItem(0)->childCount();
    }
    QStringList NodeTexts() const
    {
        QStringList texts;
        for (int i = 0; tree->topLevelItemCount() > 0 && i < tree->topLevelItem(0)->childCount(); ++i)
            texts << tree->topLevelItem(0)->child(i)->text(0);
        return texts;
    }
    // Selects the object node in the tree; the attributes panel then shows its place.
    Placed PlaceOfNode(int index)
    {
        QTreeWidgetItem* node = tree->topLevelItem(0)->child(index);
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->setCurrentItem(node);
        Settle();
        return {node->text(0), editX->text().toInt(), editY->text().toInt()};
    }
    void OpenFolder(int root)
    {
        folders->setCurrentItem(folders->topLevelItem(1 - root));
        folders->setCurrentItem(folders->topLevelItem(root));
    }
    QPoint RowCentre(const QString& name) const
    {
        const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? QPoint(-1, -1) : list->visualItemRect(found.first()).center();
    }
    // Drags a row of the browser's list and lets go over the edit view at `onView`.
    void DragToView(const QString& name, QPoint onView)
    {
        QWidget* viewport = list->viewport();
        const QPoint start = RowCentre(name);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QTest::mouseMove(viewport, start + QPoint(30, 5));
        QTest::mouseMove(viewport, viewport->mapFromGlobal(view->mapToGlobal(onView)));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, viewport->mapFromGlobal(view->mapToGlobal(onView)));
        Settle();
    }
    void DoubleClickRow(const QString& name)
    {
        QWidget* viewport = list->viewport();
        const QPoint at = RowCentre(name);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &press);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dbl);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &release);
        Settle();
    }

    QWidget* view = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeWidget* folders = nullptr;
    QTreeWidget* list = nullptr;
    QLineEdit* editX = nullptr;
    QLineEdit* editY = nullptr;

private:
    CMainFrame& m_frame;
};

// The render service draws offscreen: the test machine has no display.
QProcessEnvironment Offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

bool Opaque(std::uint32_t pixel) { return (pixel >> 24) != 0; }

// Drawn pixels in the rectangle (clipped to the page).
int DrawnIn(const glyphhost::CGlyphhostTestClient::Page& page, int x0, int y0, int x1, int y1)
{
    int drawn = 0;
    for (int y = std::max(0, y0); y < std::min(kPageHeight, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(kPageWidth, x1); ++x)
            drawn += Opaque(page.pixels[std::size_t(y) * kPageWidth + std::size_t(x)]) ? 1 : 0;
    return drawn;
}

std::vector<std::uint32_t> Band(const glyphhost::CGlyphhostTestClient::Page& page, int y0, int y1)
{
    return {page.pixels.begin() + std::ptrdiff_t(y0) * kPageWidth, page.pixels.begin() + std::ptrdiff_t(y1) * kPageWidth};
}

TEST(GlyphosAcceptance, APageMadeThroughThePanelsAirsAsDesigned)
{
    panekit_testing::PanelJournal::Instance().Reset();
    GlyphosRunFolder folder;
    for (const char* name : {"Drawdeck", "Propwell", "Branchly", "Shelfwalk"})
        ASSERT_TRUE(folder.AddPanel(QString::fromLatin1(name) + ".dll",
                                    QStringLiteral(GLYPHOS_RUN_DIR "/plugin/") + QString::fromLatin1(name) + ".so"))
            << name;
    ASSERT_TRUE(folder.AddRecordingPanels({"Facemold.dll", "Peekglyph.dll"}));
    ASSERT_TRUE(QFile::copy(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Glyphos/Lexipen.lang"), folder.FilePath("Lexipen.lang")));

    QTemporaryDir media;
    const QString captions = media.filePath("captions");
    const QString material = media.filePath("material");
    ASSERT_TRUE(QDir().mkpath(captions) && QDir().mkpath(material));
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            picture.setPixel(x, y, x < kPictureWidth / 2 ? kRed : kBlue);
    ASSERT_TRUE(picture.save(material + "/logo.png"));
    ASSERT_TRUE(folder.WriteFile("RuDiz.cfg", RuDiz(captions, material).toUtf8()));
    const QString package = captions + "/page.cg";

    void* library = dlopen(folder.FilePath("plugin/Drawdeck.so").toLocal8Bit().constData(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto setDialogs = reinterpret_cast<void (*)(drawdeck::IDrawdeckDialogs*)>(dlsym(library, "DrawdeckSetDialogs"));
    ASSERT_NE(setDialogs, nullptr);
    SavingDialogs dialogs;
    dialogs.savePath = package;
    setDialogs(&dialogs);

    // Where each object was put, read back from the attributes panel.
    const std::vector<Placed> wanted = {{"text", 200, 120}, {"crawl", 0, 700}, {"clock", 1500, 120}};
    QStringList madeNodes, reopenedNodes;
    std::vector<Placed> placed;
    bool savedFile = false;
    int nodesAfterNew = -1;
    int crawlRowsBefore = -1, crawlRowsReopened = -1;
    char program[] = "Glyphos";
    char* argv[] = {program, nullptr};
    const int exitCode = glyphos::RunGlyphos(1, argv, {folder.Path(), [&](CMainFrame& frame) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.windowHandle()));
        Designer designer(frame);
        ASSERT_TRUE(designer.Ready());
        // Single-line text, crawl and clock: a tool, a press on the view, then X and Y typed.
        const unsigned int tools[] = {32796, 32797, 32795};
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            designer.Tool(tools[i]);
            designer.PressOnView(QPoint(60 + 40 * int(i), 60 + 40 * int(i)));
            Designer::Settle();
            designer.Place(wanted[i].x, wanted[i].y);
            if (tools[i] == 32797) {  // the crawl gets a second line through the grid
                crawlRowsBefore = designer.GridRows();
                designer.AddGridLine(QStringLiteral("Second crawl line"));
            }
        }
        // The picture, dragged from the browser's material folder onto the view.
        designer.OpenFolder(1);
        designer.DragToView("logo.png", QPoint(designer.view->width() / 2, designer.view->height() / 2));
        // Then put where it is clear of the others whatever the view's size: the middle of a view
        // laid out taller than the page it shows lies below the page.
        if (designer.ObjectNodes() == 4) {
            designer.PlaceOfNode(3);
            designer.Place(800, 480);
        }
        madeNodes = designer.NodeTexts();
        for (int i = 0; i < designer.ObjectNodes(); ++i)
            placed.push_back(designer.PlaceOfNode(i));

        // The README's picture: the whole window at a desktop size (a virtual X server has no window
        // manager to maximise it).
        if (const char* shot = std::getenv("GLYPHOS_SCREENSHOT")) {
            frame.resize(1600, 900);
            Designer::Settle();
            frame.grab().save(QString::fromLocal8Bit(shot));
        }

        QTest::keyClick(designer.view, Qt::Key_S, Qt::ControlModifier);
        Designer::Settle();
        savedFile = QFileInfo(package).isFile();
        frame.OnCommand(40011);  // New
        Designer::Settle();
        nodesAfterNew = designer.ObjectNodes();
        designer.OpenFolder(0);
        designer.DoubleClickRow("page.cg");
        reopenedNodes = designer.NodeTexts();
        if (designer.ObjectNodes() == 4) {
            designer.PlaceOfNode(1);
            crawlRowsReopened = designer.GridRows();
        }
        frame.close();
    }, {}});
    setDialogs(nullptr);
    dlclose(library);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(madeNodes.size(), 4) << madeNodes.join(" | ").toStdString();
    EXPECT_TRUE(savedFile);
    EXPECT_EQ(nodesAfterNew, 0);
    EXPECT_EQ(reopenedNodes, madeNodes);
    EXPECT_EQ(crawlRowsBefore, 1);
    EXPECT_EQ(crawlRowsReopened, 2);
    ASSERT_EQ(placed.size(), 4u);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(placed[i].x, wanted[i].x) << placed[i].what.toStdString();
        EXPECT_EQ(placed[i].y, wanted[i].y) << placed[i].what.toStdString();
    }
    const Placed logo = placed[3];
    EXPECT_EQ(logo.x, 800);
    EXPECT_EQ(logo.y, 480);
    panekit_testing::PanelJournal::Instance().Reset();

    // The saved package on air.
    QTemporaryDir serviceFolder;
    glyphhost_testing::ServiceProcess service(serviceFolder.path(), "glyacc" + std::to_string(::getpid()) + "_", Offscreen(),
                                              glyphhost_testing::ServiceProcess::AtEnd::TerminateThenKill);
    const int port = service.WaitListening(60s);
    ASSERT_GT(port, 0);
    glyphhost::CGlyphhostTestClient client(service.Prefix());
    ASSERT_TRUE(client.Connect(port));
    const std::optional<int> channel = client.Start();
    ASSERT_TRUE(channel.has_value());
    ASSERT_EQ(client.SetCgMode(kPageWidth, kPageHeight), 0);
    ASSERT_EQ(client.Command([&](_DATA_PACK_INFO& pack) { glyphhost::BuildOpenCgFile(pack, *channel, package); }), 0);
    std::vector<glyphhost::CGlyphhostTestClient::Page> pages;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // On a loaded machine the first thirty drawn pages may all come before the picture's first: the
    // pages are taken until one shows it (its placement is checked below).
    const auto showsPicture = [](const glyphhost::CGlyphhostTestClient::Page& page) {
        return std::find(page.pixels.begin(), page.pixels.end(), kRed) != page.pixels.end();
    };
    while ((pages.size() < 30 || !showsPicture(pages.back())) && std::chrono::steady_clock::now() < deadline)
        if (auto page = client.TakePage(5s); page && DrawnIn(*page, 0, 0, kPageWidth, kPageHeight) > 0)
            pages.push_back(std::move(*page));
    ASSERT_GE(pages.size(), 2u);
    const auto& page = pages.back();

    // The picture's pixels exactly where the drop put it (as the attributes panel shows it), nothing
    // above it.
    int matching = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            matching += page.pixels[std::size_t(logo.y + y) * kPageWidth + std::size_t(logo.x + x)] ==
                                (x < kPictureWidth / 2 ? kRed : kBlue)
                            ? 1
                            : 0;
    const auto firstRed = std::find(page.pixels.begin(), page.pixels.end(), kRed) - page.pixels.begin();
    EXPECT_EQ(matching, kPictureWidth * kPictureHeight)
        << "picture placed at " << logo.x << "," << logo.y << "; its first red pixel on air is at "
        << firstRed % kPageWidth << "," << firstRed / kPageWidth;
    EXPECT_EQ(DrawnIn(page, logo.x - 10, logo.y - 10, logo.x + kPictureWidth + 10, logo.y), 0);
    // Each text's box holds drawn pixels, with transparent rows above it. The crawl moves along its
    // whole band, so at any one page its letters may lie anywhere in that band (or between passes):
    // its band is the page's width, and a box counts as drawn when any page drew in it.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Placed& at = placed[i];
        const int right = i == 1 ? kPageWidth : at.x + 400;
        int drawn = 0, above = 0;
        for (const auto& taken : pages) {
            drawn += DrawnIn(taken, at.x, at.y, right, at.y + 120);
            above += DrawnIn(taken, at.x, at.y - 40, right, at.y);
        }
        EXPECT_GT(drawn, 0) << at.what.toStdString();
        EXPECT_EQ(above, 0) << at.what.toStdString();
    }
    // The crawl moves: its band differs between the first and the last page.
    EXPECT_NE(Band(pages.front(), placed[1].y, placed[1].y + 120), Band(page, placed[1].y, placed[1].y + 120));
    client.Close();
}

}  // namespace

// The real Drawdeck panel in the editor, in-process, beside recording panels, with its dialogs
// faked through the library's seam: it loads as the edit view, a click with a tool tells the tree
// and both attribute panels, the preview goes to the preview panel, a dropped package comes back
// through the frame's open request and fills the tree, and the close asks with Cancel offered.
#include "Drawdeck/DrawdeckSeams.h"
#include "Glyphos/CMainFrame.h"
#include "Glyphos/GlyphosMain.h"
#include "GlyphosTesting/GlyphosRunFolder.h"
#include "Panekit/PanelBus.h"
#include "PanekitTesting/PanelJournal.h"
#include "Panes/CUITabWnd.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

using glyphos::CMainFrame;
using glyphos_testing::GlyphosRunFolder;
using panekit_testing::PanelCall;
using panekit_testing::PanelJournal;

namespace {

class ScriptedDialogs final : public drawdeck::IDrawdeckDialogs {
public:
    std::optional<QString> AskOpenPath(const QString&) override { return std::nullopt; }
    std::optional<QString> AskSavePath(const QString&) override { return savePath; }
    std::optional<QString> AskPicturePath(const QString&, const QString&) override { return std::nullopt; }
    drawdeck::SaveAnswer AskSave(const QString&, const QString&, bool withCancel) override
    {
        questions.push_back(withCancel);
        return drawdeck::SaveAnswer::No;
    }
    std::optional<QString> savePath;
    std::vector<bool> questions;  // whether each offered Cancel
};

// The codes one panel received, in order, from `from` on.
std::vector<int> CodesOf(const QString& panel, std::size_t from = 0)
{
    std::vector<int> out;
    const std::vector<PanelCall> calls = PanelJournal::Instance().Calls(PanelCall::Kind::DocProc);
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].panel == panel)
            out.push_back(calls[i].code);
    return out;
}

TEST(DrawdeckInEditor, EditViewAmongThePanels)
{
    PanelJournal::Instance().Reset();
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddPanel(QStringLiteral("Drawdeck.dll"), QStringLiteral(DRAWDECK_PLUGIN_FILE)));
    ASSERT_TRUE(folder.AddRecordingPanels({"Branchly.dll", "Facemold.dll", "Peekglyph.dll", "Propwell.dll"}));
    // The editor opens the library by this path; opened here first, the seam is set before.
    void* library = dlopen(folder.FilePath(QStringLiteral("plugin/Drawdeck.so")).toLocal8Bit().constData(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto setDialogs = reinterpret_cast<void (*)(drawdeck::IDrawdeckDialogs*)>(dlsym(library, "DrawdeckSetDialogs"));
    ASSERT_NE(setDialogs, nullptr);
    ScriptedDialogs dialogs;
    setDialogs(&dialogs);
    const QString package = folder.FilePath(QStringLiteral("page.cg"));

    std::vector<int> tree, attributes, font, preview, reopened;
    bool inCentralTab = false;
    char program[] = "Glyphos";
    char* argv[] = {program, nullptr};
    const int exitCode = glyphos::RunGlyphos(1, argv, {folder.Path(), [&](CMainFrame& frame) {
        QWidget* view = frame.findChild<QWidget*>(QStringLiteral("Drawdeck.dll"));
        ASSERT_NE(view, nullptr);
        inCentralTab = frame.GetTabWnd() != nullptr && frame.GetTabWnd()->isAncestorOf(view);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.windowHandle()));

        // A filled rectangle made with the tool.
        frame.SendMsg(DOC_EDIT_SET_TOOL, 12);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, {100, 100});
        tree = CodesOf(QStringLiteral("Branchly.dll"));
        attributes = CodesOf(QStringLiteral("Propwell.dll"));
        font = CodesOf(QStringLiteral("Facemold.dll"));

        std::size_t mark = PanelJournal::Instance().Calls(PanelCall::Kind::DocProc).size();
        frame.SendMsg(DOC_EDIT_PREVIEW, 0);
        preview = CodesOf(QStringLiteral("Peekglyph.dll"), mark);

        // Saved, emptied, then dropped back as a package: the frame's open request reopens it.
        dialogs.savePath = package;
        frame.SendMsg(DOC_EDIT_SAVE_AS, 0);
        frame.SendMsg(DOC_EDIT_NEW_FILE, 0);
        mark = PanelJournal::Instance().Calls(PanelCall::Kind::DocProc).size();
        CgDropInfo drop;
        const QPoint screen = view->mapToGlobal(QPoint(50, 50));
        drop.x = screen.x();
        drop.y = screen.y();
        drop.kind = 0;
        SetDropPath(drop, package);
        frame.SendMsg(DOC_EDIT_DROP_FILE, reinterpret_cast<long>(&drop));
        QTest::qWait(50);
        QApplication::processEvents();
        reopened = CodesOf(QStringLiteral("Branchly.dll"), mark);

        // An edited page: the close asks, with Cancel offered.
        frame.SendMsg(DOC_EDIT_SET_TOOL, 11);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, {200, 100});
        frame.close();
    }});
    setDialogs(nullptr);
    dlclose(library);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(inCentralTab);
    EXPECT_EQ(tree, (std::vector<int>{DOC_TREE_ADD_NODE}));
    EXPECT_EQ(attributes, (std::vector<int>{DOC_ATTR_SHOW_OBJECT}));
    EXPECT_EQ(font, (std::vector<int>{DOC_FONT_SHOW_OBJECT}));
    EXPECT_EQ(preview, (std::vector<int>{DOC_PREVIEW_BEGIN, DOC_PREVIEW_RESET, DOC_PREVIEW_UPDATE}));
    EXPECT_EQ(reopened, (std::vector<int>{DOC_TREE_CLEAR, DOC_TREE_ADD_NODE}));
    EXPECT_EQ(dialogs.questions, (std::vector<bool>{true}));
    PanelJournal::Instance().Reset();
}

}  // namespace

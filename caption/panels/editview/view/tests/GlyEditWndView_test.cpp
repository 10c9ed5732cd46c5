// The edit view's window offscreen with a fake host: keys and mouse reach the model with the
// Windows codes and flags, editing keys are kept from the frame's shortcuts while Ctrl+S is not,
// the context menu, the caret, activation, and the window shows the model's composed picture.
#include "Drawdeck/DrawdeckInput.h"
#include "Drawdeck/GlyEditWndView.h"

#include "../../tests/DrawdeckTestSupport.h"

#include "Figmora/CCgFillRectObject.h"
#include "Typeplan/FakeTextLayer.h"

#include <QAction>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using drawdeck::GlyEditWndView;
using drawdeck_test::FakeDialogs;
using drawdeck_test::FakeHost;

namespace {

// Puts the view into a real main window, so that keys pass through Qt's shortcut matching. The
// frame owns the view through setCentralWidget; host and dialogs are declared before it because
// members are destroyed in reverse order and the view still refers to both.
struct Window : ::testing::Test {
    FakeHost host;
    FakeDialogs dialogs;
    QMainWindow frame;
    GlyEditWndView* view = nullptr;
    int saves = 0;
    int frameDeletes = 0;
    int activations = 0;

    void SetUp() override
    {
        view = new GlyEditWndView(host, dialogs);
        frame.setCentralWidget(view);
        frame.resize(420, 320);
        // The frame's accelerators: Ctrl+S saves; a Delete shortcut must never see the view's keys.
        auto* save = new QAction(&frame);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        QObject::connect(save, &QAction::triggered, [this] { ++saves; });
        frame.addAction(save);
        auto* del = new QAction(&frame);
        del->setShortcut(QKeySequence(Qt::Key_Delete));
        QObject::connect(del, &QAction::triggered, [this] { ++frameDeletes; });
        frame.addAction(del);
        // Set before the view first gets the focus, so that this activation is counted too.
        view->SetActivationHandler([this] { ++activations; });
        view->OnInitialUpdate(std::make_shared<typeplan::FakeTextLayer>());
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        view->setFocus();
        QCoreApplication::processEvents();
    }
    CCGEditManager& Model() { return *view->Model(); }
    // Picks a tool, clicks once and returns the first selected object, or null when nothing is
    // selected. It relies on the model selecting what the click has just made.
    CCgObject* Make(int tool, QPoint at)
    {
        Model().SetOperateType(tool);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        return Model().GetSelection().empty() ? nullptr : Model().GetSelection().front();
    }
};

TEST(DrawdeckInput, WindowsCodesAndFlags)
{
    using drawdeck::WindowsKeyCode;
    // Return and Enter share code 13. Key_Eacute expects 0, the value for a key without a Windows
    // code, on which keyPressEvent skips OnKeyDown.
    const std::pair<int, unsigned> keys[] = {{Qt::Key_Backspace, 8}, {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
                                             {Qt::Key_Left, 37},     {Qt::Key_Up, 38},     {Qt::Key_Right, 39},
                                             {Qt::Key_Down, 40},     {Qt::Key_Delete, 46}, {Qt::Key_A, 65},
                                             {Qt::Key_5, 53},        {Qt::Key_F2, 113},    {Qt::Key_Eacute, 0}};
    for (const auto& [key, code] : keys)
        EXPECT_EQ(WindowsKeyCode(key), code) << key;
    // Left 0x0001 plus Ctrl 0x0008 gives 0x0009; right 0x0002 plus Shift 0x0004 gives 0x0006.
    EXPECT_EQ(drawdeck::WindowsMouseFlags(Qt::LeftButton, Qt::ControlModifier), 0x0009u);
    EXPECT_EQ(drawdeck::WindowsMouseFlags(Qt::RightButton, Qt::ShiftModifier), 0x0006u);
    EXPECT_EQ(drawdeck::CharactersOfKey(Qt::Key_Backspace, QString()), (std::vector<unsigned>{8}));
    EXPECT_EQ(drawdeck::CharactersOfKey(Qt::Key_Return, QStringLiteral("\r")), (std::vector<unsigned>{13}));
    // A character beyond the first plane is two units, each a character message.
    EXPECT_EQ(drawdeck::CharactersOfKey(0, QString::fromUtf16(u"\U0001F600")), (std::vector<unsigned>{0xD83D, 0xDE00}));
    EXPECT_TRUE(drawdeck::KeptFromShortcuts(Qt::Key_Delete, Qt::NoModifier, QString()));
    EXPECT_TRUE(drawdeck::KeptFromShortcuts(Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")));
    // Ctrl+S carries a text, the control character 0x13, yet must not count as typing.
    EXPECT_FALSE(drawdeck::KeptFromShortcuts(Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13")));
    EXPECT_FALSE(drawdeck::KeptFromShortcuts(Qt::Key_F5, Qt::NoModifier, QString()));
}

TEST_F(Window, DeleteDeletesAndCtrlSSaves)
{
    ASSERT_NE(Make(12, {100, 100}), nullptr);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_GE(activations, 1);
    // The two checks together prove the route: the object is gone, so the key reached the model,
    // and frameDeletes is 0, so the frame's shortcut did not fire.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(Model().GetLayerList().empty());
    EXPECT_EQ(frameDeletes, 0);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

TEST_F(Window, TypingAndArrowsMoveTheCaret)
{
    CCgObject* text = Make(2, {60, 60});  // a multi-line text is edited once made
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, {400, 300});  // ends the editing
    // Object positions are in page units and the view shows them divided by the scale. With a
    // scale of 2, a position of 120 gives 60, and the added 2 puts the click just inside the
    // corner.
    const int n = Model().GetScale();
    const QPoint inside(text->GetPosition().x / n + 2, text->GetPosition().y / n + 2);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, inside);
    ASSERT_TRUE(view->IsCaretShown());
    const QRect start = view->CaretRect();
    QTest::keyClicks(view, QStringLiteral("ab"));
    const QRect typed = view->CaretRect();
    EXPECT_GT(typed.x(), start.x());
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_LT(view->CaretRect().x(), typed.x());
    // After the Left key the caret stands between a and b, so Backspace takes the a and Delete the
    // b.
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Delete);  // edits the text, not the page
    EXPECT_EQ(Model().GetLayerList().size(), 1u);
    EXPECT_EQ(frameDeletes, 0);
    EXPECT_EQ(saves, 0);
}

TEST_F(Window, ControlClickAddsToTheSelection)
{
    CCgObject* a = Make(12, {60, 60});
    CCgObject* b = Make(12, {200, 60});
    ASSERT_TRUE(a && b);
    // The plain click leaves a alone selected; the Ctrl click adds b, and the selection is
    // expected in click order.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, {62, 62});
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, {202, 62});
    EXPECT_EQ(Model().GetSelection(), (std::vector<CCgObject*>{a, b}));
}

TEST_F(Window, ContextMenuOfOneSelectedObject)
{
    CCgObject* a = Make(12, {60, 60});
    ASSERT_NE(a, nullptr);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {62, 62});
    QPointer<QMenu> first = view->ContextMenu();
    ASSERT_TRUE(first);
    QStringList texts;
    for (QAction* action : first->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"T31011", "T31012", "T31013", "T31014", "T31015"}));
    // A second menu replaces the first: one at a time.
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {62, 62});
    QMenu* second = view->ContextMenu();
    ASSERT_NE(second, nullptr);
    // Deferred deletions wait for the event loop, so they are forced here; the QPointer then turns
    // null and shows that the first menu is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // Emptied so that the last message seen below comes from the menu command and not from making
    // the object.
    host.sent.clear();
    second->actions().at(4)->trigger();
    EXPECT_TRUE(Model().GetLayerList().empty());
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent.back().code, DOC_TREE_REMOVE_NODE);
    // Nothing selected: no menu.
    view->CloseContextMenu();
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, {300, 250});
    EXPECT_EQ(view->ContextMenu(), nullptr);
}

TEST_F(Window, ShowsTheComposedPicture)
{
    auto* fill = static_cast<CCgFillRectObject*>(Make(12, {100, 100}));
    ASSERT_NE(fill, nullptr);
    fill->m_clrFill = 0xFF00FF00u;  // opaque green
    // Both colours are equal, so the sampled pixel does not depend on which of them covers it.
    fill->m_clrChecker = fill->m_clrFill;
    // The fields were set directly on the object, so the model has to compose again before the
    // grab.
    Model().OnPaint();
    QCoreApplication::processEvents();
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixel(105, 105), qRgb(0, 255, 0));
    // A point outside the rectangle must match the composed picture. Alpha is forced to opaque on
    // both sides, so only red, green and blue are compared.
    EXPECT_EQ(QRgb(shown.pixel(300, 250)) | 0xFF000000u, QRgb(Model().ComposedView().pixel(300, 250)) | 0xFF000000u);
    EXPECT_EQ(Model().ComposedView().size(), view->size());
}

// The save dialog offers the caption packages, asks before overwriting, starts in the folder given
// and makes a name typed without extension a package the browser lists (".cg", not ".logo").
TEST(QtDrawdeckDialogs, SaveDialogNamesAPackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList filters;
    QString suffix, folder;
    bool confirms = false;
    // AskSavePath blocks until the dialog closes. The timer is set beforehand and fires inside the
    // dialog's own event loop, where the lambda reads the settings into locals and then accepts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        folder = dialog->directory().absolutePath();
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(QStringLiteral("news"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    drawdeck::QtDrawdeckDialogs dialogs;
    const std::optional<QString> chosen = dialogs.AskSavePath(dir.path());
    EXPECT_EQ(filters, (QStringList{"CG Files (*.cg *.CG)", "All Files (*)"}));
    EXPECT_EQ(suffix, QStringLiteral("cg"));
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(confirms);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QDir(dir.path()).absoluteFilePath(QStringLiteral("news.cg")));
}

}  // namespace

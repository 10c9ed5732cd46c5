// The playlist view: the list-folder rule, the screen lock's decisions and unlock, the buttons'
// guards and boxes, the layouts, and the settings watcher.
#include "Cuefolio/grid/QXCuefolioCtrl.h"
#include "Cuefolio/view/CCuefolioView.h"
#include "Cuefolio/view/CScreenLock.h"
#include "Cuefolio/view/CSettingsWatcher.h"
#include "Cuefolio/view/PasswordDlg.h"
#include "Cuefolio/view/ViewRules.h"
#include "Corestead/frame/MessageBox.h"
#include "CuefolioTesting/RecordingHostFrame.h"
#include "edit/EditFakes.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace edit_test;
using namespace playout::view;

namespace {

// ---- folder rule -------------------------------------------------------------------------------

struct FolderCase {
    // The table's last argument turns this into the test's name, so it must be unique in the table
    // and hold only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* path;
    bool inside;
};

class FolderRule : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderRule, InsideOrNot)
{
    // The list folder is fixed and each path is judged against it. DotDotEscape begins with the
    // folder's text but resolves to /srv/air/secret/day.ply, so a plain prefix test would let it
    // in. SiblingPrefix needs the match to end at a folder boundary, and CaseDiffers needs letter
    // case to count.
    EXPECT_EQ(IsInListFolder("/srv/air/Cuefolio", GetParam().path), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderRule, ::testing::Values(
    FolderCase{"Inside", "/srv/air/Cuefolio/day.ply", true},
    FolderCase{"SubFolder", "/srv/air/Cuefolio/2026/day.ply", true},
    // a sibling whose name starts with the list folder's is outside
    FolderCase{"SiblingPrefix", "/srv/air/Cuefolio-old/day.ply", false},
    FolderCase{"DotDotEscape", "/srv/air/Cuefolio/../secret/day.ply", false},
    FolderCase{"CaseDiffers", "/srv/air/cuefolio/day.ply", false},
    FolderCase{"TheFolderItself", "/srv/air/Cuefolio", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewRules, PlyAppendedOnlyWhenMissing)
{
    // Both save buttons depend on this step: the name typed in the chooser gets its ending before
    // the view looks for an existing file, so "day" is checked, and asked about, as "day.ply".
    EXPECT_EQ(WithPlyExtension("/l/a"), "/l/a.ply");
    EXPECT_EQ(WithPlyExtension("/l/a.ply"), "/l/a.ply");
    EXPECT_EQ(WithPlyExtension("/l/a.PLY"), "/l/a.PLY.ply") << "exact ending only";
}

// ---- lock decisions ----------------------------------------------------------------------------

struct LockCase {
    const char* name;
    QEvent::Type type;
    Qt::MouseButton button;
    // Whether the event falls on the lock button. It matters for a left press while no box shows:
    // that press passes and can start the unlock, while a right press at the same place warns.
    bool onLockButton;
    // Whether the warning box is up. It turns a press elsewhere from Warn into Pass, so the box
    // can be closed, but leaves a key press at Swallow.
    bool boxShowing;
    LockDecision expected;
};

class LockDecisions : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockDecisions, Decide)
{
    const LockCase& c = GetParam();
    EXPECT_EQ(DecideLockEvent(c.type, c.button, c.onLockButton, c.boxShowing), c.expected);
}

// The rows give the order of the rules. Keys, shortcuts, wheel, hover and context menu are
// swallowed. Among mouse events it is the press that is judged: LeftElsewhere and
// PressWhileBoxShows differ only in boxShowing and go from Warn to Pass. Moves, releases and
// double clicks pass, so one click gives one warning at its press and none at its release.
INSTANTIATE_TEST_SUITE_P(Table, LockDecisions, ::testing::Values(
    LockCase{"Key", QEvent::KeyPress, Qt::NoButton, false, false, LockDecision::Swallow},
    LockCase{"KeyWhileBox", QEvent::KeyPress, Qt::NoButton, false, true, LockDecision::Swallow},
    LockCase{"Shortcut", QEvent::ShortcutOverride, Qt::NoButton, false, false, LockDecision::Swallow},
    LockCase{"LeftOnLockButton", QEvent::MouseButtonPress, Qt::LeftButton, true, false, LockDecision::Pass},
    LockCase{"LeftElsewhere", QEvent::MouseButtonPress, Qt::LeftButton, false, false, LockDecision::Warn},
    LockCase{"RightOnLockButton", QEvent::MouseButtonPress, Qt::RightButton, true, false, LockDecision::Warn},
    LockCase{"PressWhileBoxShows", QEvent::MouseButtonPress, Qt::LeftButton, false, true, LockDecision::Pass},
    LockCase{"Wheel", QEvent::Wheel, Qt::NoButton, false, false, LockDecision::Swallow},
    LockCase{"Hover", QEvent::HoverMove, Qt::NoButton, false, false, LockDecision::Swallow},
    LockCase{"ContextMenu", QEvent::ContextMenu, Qt::NoButton, false, false, LockDecision::Swallow},
    LockCase{"Move", QEvent::MouseMove, Qt::NoButton, false, false, LockDecision::Pass},
    LockCase{"Release", QEvent::MouseButtonRelease, Qt::LeftButton, false, false, LockDecision::Pass},
    LockCase{"DoubleClick", QEvent::MouseButtonDblClick, Qt::LeftButton, false, false, LockDecision::Pass}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the view ----------------------------------------------------------------------------------

// A filter like the host frame's: counts the keys that reach the plug-ins' pre-translate.
class HostFilter : public QObject {
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        // Returning false lets the event go on to its target, so the filter counts without
        // changing what the test sees.
        return false;
    }
};

struct ViewRig {
    // A run mode of 0 gives the edit layout, with the fetch and send buttons; 1, the default,
    // gives the playout layout without them. Everything the view would ask of the user or the host
    // is replaced by a lambda that records the call and answers from a field of the rig, so no
    // test stops at a modal box.
    explicit ViewRig(int runMode = 1)
        : face(engine, host, probe)
    {
        playout::grid::GridTexts texts;
        // Each text id becomes "T" and its number, so id 17072 reads "T17072". Tests can then name
        // the exact message they expect without loading any real texts.
        texts.text = [](unsigned id) { return QStringLiteral("T%1").arg(id); };
        texts.switcherName = texts.captureName = [](unsigned) { return QString(); };
        texts.displayPath = [](const QString& p) { return p; };
        auto* g = new playout::grid::QXCuefolioCtrl(face, engine, texts, {});
        // The font starts at 20. The guard test takes any other size as a sign that a button
        // acted, and the font test counts its steps from here, so changing this number breaks
        // both.
        g->InitCtrl(20, "Sans");
        CCuefolioView::Targets t;
        t.face = &face;
        t.engine = &engine;
        t.grid = g;
        t.runMode = runMode;
        t.text = texts.text;
        // The title is dropped and the text kept, in the order shown. The answer field applies to
        // Yes/No boxes alone; every other type gets IDOK, so a test that sets IDNO does not
        // disturb plain notices.
        t.messageBox = [this](const QString&, const QString& text, unsigned type) {
            boxes.push_back(text);
            return type == MB_YESNO ? answer : IDOK;
        };
        t.log = [this](std::uint32_t, const QString& tag, const QString& text) { logs.push_back(tag + " " + text); };
        t.listFolder = [this] { return folder.path(); };
        // The check goes through the rig's field at the time of the call, not through a copy taken
        // here, so a test may put in its own checker after the rig is built.
        t.checkLockPassword = [this](const QString& user, const QString& password) {
            return checkPassword(user, password);
        };
        t.chooseOpen = [this](const QString&, const QString&) {
            ++chooserCalls;
            return chosen;
        };
        t.chooseSave = [this](const QString&, const QString&, const QString&) {
            ++chooserCalls;
            return chosen;
        };
        // This chooser is kept apart from the other two because it is handed the folder it may
        // show; the folder is recorded so a test can tell that Load starts in the list folder. All
        // three share the same counter and the same chosen path.
        t.chooseListFile = [this](const QString& folder) {
            ++chooserCalls;
            listChooserFolders.push_back(folder);
            return chosen;
        };
        // The hook runs before the answer is given, so a test can count how often the password was
        // asked for even when the attempt fails. An empty typed stands for a cancelled dialog.
        t.askPassword = [this] {
            if (askHook)
                askHook();
            return typed;
        };
        t.linkRequest = [this](int request) {
            requests.push_back(request);
            return true;
        };
        // The order counts: the view gets its targets first, then its size, then its initial
        // update, and is shown last. The targets are moved out here, so t must not be used after
        // this line.
        view.Attach(std::move(t));
        view.resize(1400, 500);
        view.OnInitialUpdate();
        view.show();
    }
    ~ViewRig()
    {
        // A rig left locked would go on swallowing input for whatever runs next in the process.
        // The button asks for the password like any other click, so this unlocks only if typed
        // then holds the accepted pair; a test that ends locked has to set it.
        if (view.IsLocked())
            view.OnBnClickedButtonLock();
        // The grid is unloaded here, in the destructor's body, while the engine, the face and the
        // view still exist; the members are destroyed only after this body ends.
        if (auto* g = view.findChild<playout::grid::QXCuefolioCtrl*>())
            g->UnloadCtrl();
    }
    // The grid is looked up among the view's children rather than stored, so the reference holds
    // only while the view owns one. There is no null check: call it after the constructor has
    // attached the grid.
    playout::grid::QXCuefolioCtrl& Grid() { return *view.findChild<playout::grid::QXCuefolioCtrl*>(); }
    void Settle()
    {
        // Waiting for the face and draining the grid's row messages take turns, because handling a
        // message may give the face new work and finished work may post new messages. Three rounds
        // give such chains room to end, and the last wait leaves the face idle. The results are
        // ignored here, so a test that depends on idleness asserts WaitIdle itself.
        for (int i = 0; i < 3; ++i) {
            WaitIdle(face);
            Grid().DrainRowMessages();
        }
        WaitIdle(face);
    }

    // The order of these members is part of the design. The face is built from the engine, host
    // and probe, so they stand before it, and the view stands last so that it is destroyed first,
    // while everything its lambdas reach is still alive.
    FakeEngine engine;
    FakeHost host;
    FakeProbe probe;
    CFaceObj face;
    QTemporaryDir folder;
    QString chosen;
    int chooserCalls = 0;
    std::vector<QString> listChooserFolders;  // Load's one-folder chooser
    // The reply to Yes/No boxes. It defaults to Yes, so a test about refusing must set IDNO before
    // it presses the button.
    long answer = IDYES;
    std::optional<CCuefolioView::Credentials> typed;
    std::function<void()> askHook;
    // The pair accepted unless a test replaces the check. Both parts must match, so a right
    // password under a wrong name fails.
    std::function<bool(const QString&, const QString&)> checkPassword = [](const QString& user, const QString& password) {
        return user == "op" && password == "secret";
    };
    std::vector<QString> boxes, logs;
    std::vector<int> requests;
    CCuefolioView view;
};

TEST(ViewLock, LockedKeysAndClicksDieUntilTheRightPair)
{
    ViewRig rig;
    rig.engine.Load({Clip("a")});
    rig.Settle();
    HostFilter hostFilter;
    // Qt runs the filter installed last first. With this one in place before the lock, the lock
    // sees each key earlier and can keep it from getting here; in the other order the counter
    // would rise even while locked.
    qApp->installEventFilter(&hostFilter);  // the host's, installed first
    rig.view.OnBnClickedButtonLock();
    ASSERT_TRUE(rig.view.IsLocked());

    // A current row gives Enter something to play and Delete something to remove, so the absence
    // of both can be put down to the lock.
    rig.face.m_nCurRow = 0;
    QTest::keyClick(&rig.Grid(), Qt::Key_Return);
    EXPECT_EQ(hostFilter.keys, 0) << "Enter never reaches the pre-translate: no play";
    QTest::keyClick(&rig.Grid(), Qt::Key_Delete);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.engine.list.size(), 1u);
    QTest::mouseClick(rig.view.Button(16008), Qt::LeftButton);
    // The list must hold exactly this one text, which also shows that the two keys before it were
    // swallowed without a warning; only the click brings the box.
    EXPECT_EQ(rig.boxes, std::vector<QString>{"T17072"});
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.engine.list.size(), 1u) << "the delete button did nothing";

    struct Attempt {
        std::optional<CCuefolioView::Credentials> typed;
        bool unlocks;
    };
    // The order matters: the first three attempts must each leave the lock in place for the next
    // one, and the pair that unlocks comes last. A click after it would lock the screen again
    // instead of asking.
    const Attempt attempts[] = {
        {std::nullopt, false},                        // cancel
        {CCuefolioView::Credentials{"x", "secret"}, false},  // wrong name
        {CCuefolioView::Credentials{"op", "guess"}, false},  // wrong password
        {CCuefolioView::Credentials{"op", "secret"}, true},
    };
    for (const Attempt& a : attempts) {
        rig.typed = a.typed;
        rig.boxes.clear();
        QTest::mouseClick(rig.view.Button(16015), Qt::LeftButton);  // passes the lock
        EXPECT_EQ(rig.view.IsLocked(), !a.unlocks);
        EXPECT_TRUE(rig.boxes.empty()) << "no message on a wrong pair";
    }
    QTest::keyClick(&rig.Grid(), Qt::Key_Return);
    // At least one, not exactly one: Qt offers a key that a widget ignores to its parent, and the
    // application's filters see each of those deliveries.
    EXPECT_GE(hostFilter.keys, 1) << "unlocked, keys reach the host again";
    qApp->removeEventFilter(&hostFilter);
}

// The path a real click and key take: the platform hands them to the top-level window, which the
// application's filters see before the widget under the pointer does. The host frame's filter plays
// Enter (as its pre-translate does), the host's menu shortcut opens lists, and the password is
// checked against the host's "LockScreen.ini".
TEST(ViewLock, ThroughTheWindowOnlyTheLockButtonAndTheHostsPairUnlock)
{
    QTemporaryDir programFolder;
    // The host is declared before the rig, and so outlives it. The rig's check holds a reference
    // to this host and may still be called from the rig's destructor.
    engine_test::RecordingHostFrame host(programFolder.path());
    ASSERT_TRUE(host.SetLockPassword("op", "secret"));
    ViewRig rig;
    rig.checkPassword = [&host](const QString& user, const QString& password) {
        return host.CheckLockPassword(user, password);
    };
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.Settle();
    rig.face.m_nCurRow = 0;
    // Qt runs a window's shortcuts only while that window is active. Without this wait Ctrl+O
    // would do nothing in either state, and the locked half of the test would pass for the wrong
    // reason.
    rig.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.view));

    struct EnterPlays : QObject {
        CCuefolioView* view = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Application filters can see one key press twice, first for the native window and
            // then for the widget. Taking the widget's alone, and returning true so that no parent
            // gets it as well, makes one Enter start one play, which the count of 1 at the end
            // relies on.
            if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) {
                view->OnBnClickedButtonStartplay();
                return true;
            }
            return false;
        }
    } hostFilter;
    hostFilter.view = &rig.view;
    qApp->installEventFilter(&hostFilter);  // installed before the lock, as the host's is
    int opened = 0;
    QAction openList(QStringLiteral("open"), &rig.view);
    openList.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    rig.view.addAction(&openList);
    QObject::connect(&openList, &QAction::triggered, [&opened] { ++opened; });
    int asked = 0;
    rig.askHook = [&asked] { ++asked; };

    QWindow* window = rig.view.windowHandle();
    ASSERT_NE(window, nullptr);
    // Clicks below go to the native window, so a widget's centre has to be given in the view's
    // coordinates. The view is top-level, which makes those the window's own.
    auto at = [&rig](QWidget* widget) { return widget->mapTo(&rig.view, widget->rect().center()); };

    // Drops what loading and settling recorded, so that the empty check further down speaks only
    // of what happened under the lock.
    rig.engine.TakeCalls();
    rig.view.OnBnClickedButtonLock();
    ASSERT_TRUE(rig.view.IsLocked());
    QTest::keyClick(&rig.Grid(), Qt::Key_Return);
    QTest::keyClick(&rig.Grid(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.view.GetStartPlayCount(), 0) << "Enter played a row while locked";
    EXPECT_EQ(opened, 0) << "a menu shortcut ran while locked";
    EXPECT_TRUE(rig.engine.TakeCalls().empty());

    // Two presses that must both be refused: a left one on the delete button and a right one on
    // the grid. Each gives its own warning, hence the same text twice, and the right one must not
    // open the grid's menu either.
    QTest::mouseClick(window, Qt::LeftButton, {}, at(rig.view.Button(16008)));
    QTest::mouseClick(window, Qt::RightButton, {}, at(&rig.Grid()));
    ASSERT_TRUE(WaitIdle(rig.face));
    EXPECT_EQ(rig.boxes, (std::vector<QString>{"T17072", "T17072"}));
    EXPECT_EQ(rig.engine.list.size(), 2u) << "the delete button did nothing";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the swallowed right press opened a menu";
    EXPECT_EQ(asked, 0);

    rig.boxes.clear();
    // A fresh start for the boxes, so the check below shows that a wrong pair fails silently. The
    // word "wrong" is also one of the two the log search looks for later.
    rig.typed = CCuefolioView::Credentials{"op", "wrong"};
    QTest::mouseClick(window, Qt::LeftButton, {}, at(rig.view.Button(16015)));
    EXPECT_EQ(asked, 1) << "a left click on the lock button reaches it";
    EXPECT_TRUE(rig.view.IsLocked());
    EXPECT_TRUE(rig.boxes.empty());
    rig.typed = CCuefolioView::Credentials{"op", "secret"};
    QTest::mouseClick(window, Qt::LeftButton, {}, at(rig.view.Button(16015)));
    EXPECT_EQ(asked, 2);
    ASSERT_FALSE(rig.view.IsLocked());

    // The view and the host log separately, and either could leak what was typed, so both sets of
    // lines are searched. This stands after one failed and one good attempt, so both paths have
    // had their chance to log.
    std::vector<QString> lines = rig.logs;
    for (const QString& line : host.Logs())
        lines.push_back(line);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("secret") || line.contains("wrong")) << "a typed password was logged";

    QTest::keyClick(&rig.Grid(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1) << "unlocked, the host's shortcuts work again";
    QTest::keyClick(&rig.Grid(), Qt::Key_Return);
    EXPECT_EQ(rig.view.GetStartPlayCount(), 1) << "unlocked, Enter plays again";
    qApp->removeEventFilter(&hostFilter);
}

// While the "screen is locked" box shows, clicks reach it (the operator closes it with the mouse)
// and keys still die; once it is closed, a click elsewhere warns again.
TEST(ViewLock, ClicksPassWhileTheWarningShowsKeysDoNot)
{
    // Counts what gets through. It overrides the two handlers without calling the base class, so a
    // press or key that arrives is counted here and goes no further up.
    struct Probe : QWidget {
        int presses = 0, keys = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    };
    QWidget lockButton;
    Probe box;  // stands in for the message box's OK button
    Probe elsewhere;
    int warnings = 0;
    // sendEvent delivers at once and passes the application's filters first, so the lock has
    // decided by the time the call returns and the counters can be read without running an event
    // loop.
    auto press = [](QWidget& target) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &event);
    };
    auto key = [](QWidget& target) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, {});
        QApplication::sendEvent(&target, &event);
    };
    // The callback plays the part of a modal box: it gets input while the lock is still handling
    // the press that warned. The lock must therefore mark the box as showing before it calls this;
    // otherwise the press on the box would warn again, call this again, and never end.
    CScreenLock lock(&lockButton, [&] {
        ++warnings;
        press(box);
        key(box);
    });
    lock.Lock();
    press(elsewhere);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(elsewhere.presses, 0) << "the press that warned is swallowed";
    EXPECT_EQ(box.presses, 1) << "the box can be clicked";
    EXPECT_EQ(box.keys, 0) << "keys die while the box shows";
    // A second press after the callback has returned shows that the mark for a showing box is
    // taken back. Were it left set, this press would reach the widget and warnings would stay at
    // 1.
    press(elsewhere);
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(elsewhere.presses, 0);
    lock.Unlock();
    press(elsewhere);
    key(elsewhere);
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(elsewhere.presses, 1);
    EXPECT_EQ(elsewhere.keys, 1);
}

TEST(ViewLock, PasswordDialogHidesThePassword)
{
    PasswordDlg dialog([](unsigned id) { return QStringLiteral("T%1").arg(id); });
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    // Labels and buttons are gathered into one list and sorted, so the test fixes which four texts
    // appear but not where they stand. All have the same length, so sorting as text gives the
    // order of the ids.
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"T17145", "T17146", "T17147", "T17148"}));
    dialog.UserEdit()->setText("op");
    dialog.PasswordEdit()->setText("pw");
    EXPECT_EQ(dialog.GetUser(), "op");
    EXPECT_EQ(dialog.GetPassword(), "pw");
}

// The values serve as indexes into the name table of FolderPlaceName, so a new button must be
// added there too, at the same position.
enum class Button { Load, Save, SaveAs, Append };

struct ButtonCase {
    const char* name;
    Button button;
    const char* relative;  // to the list folder's parent
    bool accepted;
};

class FolderButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(FolderButtons, OutsidePathsRefusedWithTheBox)
{
    const ButtonCase& c = GetParam();
    ViewRig rig;
    QDir(rig.folder.path()).mkpath("sub");
    const QString listFile = rig.folder.filePath("sub/day.ply");
    // Load and Append need a list that can be opened: the file exists on disk for the view to
    // find, and the fake engine is told what it contains.
    QFile(listFile).open(QIODevice::WriteOnly);
    rig.engine.files[listFile] = {Clip("a")};
    // One row is loaded first because Save on an empty list stops with a box of its own, which
    // would hide the answer about the folder.
    rig.engine.Load({Clip("z")});
    rig.Settle();
    rig.engine.TakeCalls();
    // The case's path is put directly behind the list folder. "sub/day.ply" stays inside,
    // "../new.ply" lies beside the folder, and "sub/../../day.ply" goes down one level and up two,
    // ending beside it as well.
    rig.chosen = rig.folder.path() + "/" + c.relative;
    switch (c.button) {
    case Button::Load: rig.view.OnBnClickedButtonLoad(); break;
    case Button::Save: rig.view.OnBnClickedButtonSave(); break;
    case Button::SaveAs: rig.view.OnBnClickedButtonSaveas(); break;
    case Button::Append: rig.view.OnBnClickedButtonCuefolio(); break;
    }
    rig.Settle();
    const auto calls = rig.engine.TakeCalls();
    // A refusal has four signs: one box, made of the opening text, the list folder and an ending
    // that differs for Append; no call to the engine; and a current list path that is still empty.
    // An accepted path is shown by the engine being called.
    if (!c.accepted) {
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_TRUE(rig.boxes[0].startsWith("T17049" + rig.folder.path()));
        EXPECT_TRUE(rig.boxes[0].endsWith(c.button == Button::Append ? "T17051" : "T17050"));
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(rig.view.GetCurrentListPath(), "");
        return;
    }
    EXPECT_FALSE(calls.empty());
}

// Each button has a path inside and at least one that leaves the folder. SaveInside and
// SaveAsEscape give no ending, so the folder rule is also met by names to which ".ply" must first
// be added.
INSTANTIATE_TEST_SUITE_P(Table, FolderButtons, ::testing::Values(
    ButtonCase{"LoadInside", Button::Load, "sub/day.ply", true},
    ButtonCase{"LoadSibling", Button::Load, "../x-sibling/day.ply", false},
    ButtonCase{"LoadEscape", Button::Load, "sub/../../day.ply", false},
    ButtonCase{"SaveInside", Button::Save, "new", true},
    ButtonCase{"SaveEscape", Button::Save, "../new.ply", false},
    ButtonCase{"SaveAsInside", Button::SaveAs, "sub/other.ply", true},
    ButtonCase{"SaveAsEscape", Button::SaveAs, "sub/../../other", false},
    ButtonCase{"AppendInside", Button::Append, "sub/day.ply", true},
    ButtonCase{"AppendEscape", Button::Append, "../day.ply", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same four places for each of the four buttons, the sibling named as the list folder with a
// suffix: a lower-case prefix test, as the buttons once had, takes it for the list folder.
enum class Place { Inside, SubFolder, PrefixSibling, DotDotEscape };

// Builds the test's name from both values, for example SaveAs and PrefixSibling give
// "SaveAsPrefixSibling". The casts index the tables by enum value, so each table must follow the
// order of its enum.
std::string FolderPlaceName(Button button, Place place)
{
    static const char* const buttons[] = {"Load", "Save", "SaveAs", "Append"};
    static const char* const places[] = {"Inside", "SubFolder", "PrefixSibling", "DotDotEscape"};
    return std::string(buttons[int(button)]) + places[int(place)];
}

class FolderPlaces : public ::testing::TestWithParam<std::tuple<Button, Place>> {};

TEST_P(FolderPlaces, OnlyTheListFolderAndBelow)
{
    const auto [button, place] = GetParam();
    ViewRig rig;
    const QString folder = rig.folder.path();
    QString chosen;
    switch (place) {
    case Place::Inside: chosen = folder + "/day.ply"; break;
    case Place::SubFolder: chosen = folder + "/2026/day.ply"; break;
    case Place::PrefixSibling: chosen = folder + "-old/day.ply"; break;
    // Two steps up cancel 2026 and the list folder itself: for a folder /tmp/x this is
    // /tmp/day.ply, although its text begins with /tmp/x/.
    case Place::DotDotEscape: chosen = folder + "/2026/../../day.ply"; break;
    }
    const bool inside = place == Place::Inside || place == Place::SubFolder;
    if (inside) {  // nothing is written outside the test's own folder
        QDir().mkpath(QFileInfo(chosen).path());
        QFile(chosen).open(QIODevice::WriteOnly);
    }
    // The engine knows the file even when it lies outside, so a refusal there comes from the
    // folder rule and not from a list that could not be found.
    rig.engine.files[chosen] = {Clip("a")};
    rig.engine.Load({Clip("z")});
    rig.Settle();
    rig.engine.TakeCalls();
    rig.chosen = chosen;
    switch (button) {
    case Button::Load: rig.view.OnBnClickedButtonLoad(); break;
    case Button::Save: rig.view.OnBnClickedButtonSave(); break;
    case Button::SaveAs: rig.view.OnBnClickedButtonSaveas(); break;
    case Button::Append: rig.view.OnBnClickedButtonCuefolio(); break;
    }
    rig.Settle();
    const auto calls = rig.engine.TakeCalls();
    if (inside) {
        EXPECT_FALSE(calls.empty());
        // Save and save as ask once before replacing the file that is there.
        for (const QString& box : rig.boxes)
            EXPECT_EQ(box, "T17045");
    } else {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(rig.boxes, std::vector<QString>{"T17049" + folder + (button == Button::Append ? "T17051" : "T17050")});
        EXPECT_EQ(rig.view.GetCurrentListPath(), "");
    }
}

// Four buttons times four places give sixteen tests, so a button that checks in its own way, or
// not at all, shows up under its own name.
INSTANTIATE_TEST_SUITE_P(Table, FolderPlaces,
    ::testing::Combine(::testing::Values(Button::Load, Button::Save, Button::SaveAs, Button::Append),
                       ::testing::Values(Place::Inside, Place::SubFolder, Place::PrefixSibling, Place::DotDotEscape)),
    [](const auto& info) { return FolderPlaceName(std::get<0>(info.param), std::get<1>(info.param)); });

TEST(ViewButtons, SaveAppendsPlyAndAsksOnceBeforeOverwriting)
{
    ViewRig rig;
    rig.engine.Load({Clip("a")});
    rig.Settle();
    rig.chosen = rig.folder.filePath("first");
    rig.view.OnBnClickedButtonSave();
    EXPECT_EQ(rig.view.GetCurrentListPath(), rig.folder.filePath("first.ply"));
    EXPECT_TRUE(rig.boxes.empty());
    // The second half needs a file that exists, so that Save As has something to ask about. The
    // calls are cleared just before the press, and with the answer No the engine must stay
    // untouched.
    QFile(rig.folder.filePath("second.ply")).open(QIODevice::WriteOnly);
    rig.chosen = rig.folder.filePath("second.ply");
    rig.answer = IDNO;
    rig.engine.TakeCalls();
    rig.view.OnBnClickedButtonSaveas();
    EXPECT_EQ(rig.boxes, std::vector<QString>{"T17045"});
    EXPECT_TRUE(rig.engine.TakeCalls().empty()) << "No keeps the file";
}

// The chooser asks no overwrite question, so Save must: a chosen list file that exists is replaced
// only on Yes. And the label names a file only once the list was written to it.
TEST(ViewButtons, SaveAsksBeforeReplacingAFileAndNamesOnlyAWrittenOne)
{
    struct Case {
        const char* name;
        bool exists;
        long answer;
        int saveResult;
        std::vector<QString> boxes;
        // Whether the engine was asked to save, which is not the same as success. In the "write
        // fails" row it is asked, returns 0, and the list stays unnamed, so saved is true while
        // named is false.
        bool saved;
        bool named;
    };
    const Case cases[] = {
        {"new file", false, IDYES, 1, {}, true, true},
        {"existing, Yes", true, IDYES, 1, {"T17045"}, true, true},
        {"existing, No", true, IDNO, 1, {"T17045"}, false, false},
        {"write fails", false, IDYES, 0, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row brings a new folder and an empty list path, so neither a file nor
        // a name from the row before can decide this one.
        ViewRig rig;
        rig.engine.Load({Clip("a")});
        rig.Settle();
        if (c.exists)
            QFile(rig.folder.filePath("day.ply")).open(QIODevice::WriteOnly);
        rig.chosen = rig.folder.filePath("day");  // ".ply" is added before the question
        rig.answer = c.answer;
        rig.engine.saveResult = c.saveResult;
        rig.engine.TakeCalls();
        rig.view.OnBnClickedButtonSave();
        // Lets events that were posted during the save run before the path and the label are read.
        QApplication::processEvents();
        EXPECT_EQ(rig.boxes, c.boxes);
        const auto calls = rig.engine.TakeCalls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.name == "SaveCuefolio"; }),
                  c.saved ? 1 : 0);
        EXPECT_EQ(rig.view.GetCurrentListPath(), c.named ? rig.folder.filePath("day.ply") : QString());
        // The label is a fixed text followed by the file's name without its folder,
        // "T17048day.ply"; with no list named, the text T17047 takes the name's place.
        EXPECT_EQ(rig.view.ListLabel()->text(), c.named ? "T17048day.ply" : "T17048T17047");
    }
}

TEST(ViewButtons, LoadBrowsesTheListFolderAndLogsTheChoice)
{
    ViewRig rig;
    const QString file = rig.folder.filePath("day.ply");
    QFile(file).open(QIODevice::WriteOnly);
    rig.engine.files[file] = {Clip("a")};
    rig.chosen = file;
    rig.view.OnBnClickedButtonLoad();
    rig.Settle();
    EXPECT_EQ(rig.listChooserFolders, std::vector<QString>{rig.folder.path()});
    EXPECT_EQ(rig.view.GetCurrentListPath(), file);
    const QString tag = "CuefolioView::OnBnClickedButtonLoad()";
    // Both lines are compared whole and in order: first the list folder, then the folder again
    // together with the chosen file. The tag in front comes from the rig, which joins tag and text
    // with a blank.
    EXPECT_EQ(rig.logs, (std::vector<QString>{tag + " 播表路径" + rig.folder.path(),
                                              tag + " 播表路径框架" + rig.folder.path() + ",定制对话框" + file}));
}

TEST(ViewButtons, EmptyGridNewAsksNothingSaveSaysSo)
{
    ViewRig rig;
    rig.view.OnBnClickedButtonNew();
    EXPECT_TRUE(rig.boxes.empty());
    // The same empty list gives two answers: New has nothing to lose and asks nothing, while Save
    // tells the operator with a box that there is nothing to write.
    rig.view.OnBnClickedButtonSave();
    EXPECT_EQ(rig.boxes, std::vector<QString>{"T17043"});
}

TEST(ViewButtons, BackupRefusesEditsButFetchWorks)
{
    ViewRig rig(0);
    rig.engine.Load({Clip("a"), Clip("b")});
    rig.Settle();
    // The role changes after the rows are in, so the list is filled as usual and only the buttons
    // meet the backup's rule.
    rig.engine.role = playout::kConsultBackup;
    rig.face.m_nCurRow = 1;
    rig.view.OnBnClickedButtonDelete();
    rig.view.OnBnClickedButtonUndo();
    rig.view.OnBnClickedButtonBest();
    // A free command slot shows that none of the three presses left an edit waiting. Fetch and
    // send are then told apart by their request numbers, 1 and 2.
    EXPECT_EQ(rig.face.GetPendingCommand(), CFaceObj::kCommandFree);
    rig.view.OnBnClickedButtonFetch();
    rig.view.OnBnClickedButtonSend();
    EXPECT_EQ(rig.requests, (std::vector<int>{1, 2}));
}

// Every button but the lock does nothing while the screen is locked; on the backup the list
// buttons, play, best and undo do nothing while the font buttons, fetch and send still act. The
// unlocked master shows that each button's effect is seen at all.
enum class Guard { Master, Locked, Backup };

struct GuardCase {
    // Used for the test's name and to pick out undo, which needs preparing. The press itself goes
    // through the handler below.
    int id;
    // Calling the handler directly goes past the button's enabled state, so it is the guard inside
    // the handler that is tested; a click on a disabled button would do nothing in any case.
    void (CCuefolioView::*handler)();
    bool actsOnBackup;
};

class ViewGuards : public ::testing::TestWithParam<std::tuple<GuardCase, Guard>> {};

TEST_P(ViewGuards, OnlyWhatMayActActs)
{
    const auto& [c, guard] = GetParam();
    ViewRig rig(0);
    // Three rows with the middle one current give Up and Down a neighbour on either side. With
    // fewer rows a move could be refused for lack of room, and the unlocked master would seem not
    // to act.
    rig.engine.Load({Clip("a"), Clip("b"), Clip("c")});
    rig.Settle();
    rig.face.m_nCurRow = 1;
    if (c.id == 16016) {  // undo needs a step to take back
        rig.face.DeleteSelectRows();
        ASSERT_TRUE(WaitIdle(rig.face));
        rig.Settle();
        rig.face.m_nCurRow = 1;
    }
    // From here on, any recorded call comes from the handler. Lock and backup role are set only
    // now, because under either of them the undo step above could not have been made.
    rig.engine.TakeCalls();
    if (guard == Guard::Locked)
        rig.view.OnBnClickedButtonLock();
    if (guard == Guard::Backup)
        rig.engine.role = playout::kConsultBackup;
    rig.typed = CCuefolioView::Credentials{"op", "secret"};  // lets the rig unlock at the end

    (rig.view.*c.handler)();
    ASSERT_TRUE(WaitIdle(rig.face));
    // An effect can show in five places: a box, a chooser, a link request, an engine call or the
    // font size. The font button leaves its mark in the last alone. A new kind of button whose
    // effect shows elsewhere needs its own term here, or its Master case fails.
    const bool acted = !rig.boxes.empty() || rig.chooserCalls > 0 || !rig.requests.empty() ||
                       !rig.engine.TakeCalls().empty() || rig.Grid().GetFontSize() != 20;
    const bool mayAct = guard == Guard::Master || (guard == Guard::Backup && c.actsOnBackup);
    EXPECT_EQ(acted, mayAct);
}

// Fourteen buttons in three states give 42 tests. Font down, 16009, is not among them: the rig
// starts at 20, the smallest size, where it has no effect to show.
INSTANTIATE_TEST_SUITE_P(Table, ViewGuards, ::testing::Combine(::testing::Values(
    GuardCase{16000, &CCuefolioView::OnBnClickedButtonLoad, false},
    GuardCase{16001, &CCuefolioView::OnBnClickedButtonNew, false},
    GuardCase{16002, &CCuefolioView::OnBnClickedButtonSave, false},
    GuardCase{16003, &CCuefolioView::OnBnClickedButtonSaveas, false},
    GuardCase{16004, &CCuefolioView::OnBnClickedButtonCuefolio, false},
    GuardCase{16005, &CCuefolioView::OnBnClickedButtonStartplay, false},
    GuardCase{16014, &CCuefolioView::OnBnClickedButtonBest, false},
    GuardCase{16006, &CCuefolioView::OnBnClickedButtonUp, false},
    GuardCase{16007, &CCuefolioView::OnBnClickedButtonDown, false},
    GuardCase{16008, &CCuefolioView::OnBnClickedButtonDelete, false},
    GuardCase{16016, &CCuefolioView::OnBnClickedButtonUndo, false},
    GuardCase{16011, &CCuefolioView::OnBnClickedButtonFontUp, true},
    GuardCase{16017, &CCuefolioView::OnBnClickedButtonFetch, true},
    GuardCase{16018, &CCuefolioView::OnBnClickedButtonSend, true}),
    ::testing::Values(Guard::Master, Guard::Locked, Guard::Backup)),
    [](const auto& info) {
        const Guard guard = std::get<1>(info.param);
        return std::to_string(std::get<0>(info.param).id) +
               (guard == Guard::Master ? "Master" : guard == Guard::Locked ? "Locked" : "Backup");
    });

TEST(ViewButtons, TheControllerEnablesUndoFromItsThread)
{
    ViewRig rig;
    ASSERT_FALSE(rig.view.Button(16016)->isEnabled());
    // The thread has finished before the next line, yet this thread has not run its event loop
    // since, so a change passed on to the GUI thread cannot have happened yet. The wait that
    // follows runs the loop and lets it through.
    std::thread([&rig] { rig.view.EnableUndo(true); }).join();
    EXPECT_FALSE(rig.view.Button(16016)->isEnabled()) << "the button changes on the GUI thread only";
    EXPECT_TRUE(QTest::qWaitFor([&rig] { return rig.view.Button(16016)->isEnabled(); }, 2000));
    std::thread([&rig] { rig.view.EnableUndo(false); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&rig] { return !rig.view.Button(16016)->isEnabled(); }, 2000));
}

TEST(ViewButtons, FontButtonsDisableAtTheEnds)
{
    ViewRig rig;
    EXPECT_FALSE(rig.view.Button(16009)->isEnabled()) << "20 is the smallest";
    // Five steps lead from the smallest size to the largest, 20 to 42, and five lead back. At each
    // end the button that would go further is disabled, and it must come back once the size moves
    // away from that end.
    for (int i = 0; i < 5; ++i)
        rig.view.OnBnClickedButtonFontUp();
    EXPECT_EQ(rig.Grid().GetFontSize(), 42);
    EXPECT_FALSE(rig.view.Button(16011)->isEnabled());
    EXPECT_TRUE(rig.view.Button(16009)->isEnabled());
    for (int i = 0; i < 5; ++i)
        rig.view.OnBnClickedButtonFontDown();
    EXPECT_EQ(rig.Grid().GetFontSize(), 20);
    EXPECT_FALSE(rig.view.Button(16009)->isEnabled()) << "back at 20";
    EXPECT_TRUE(rig.view.Button(16011)->isEnabled());
}

TEST(ViewLayout, EditAndPlayoutBands)
{
    ViewRig edit(0);
    EXPECT_FALSE(edit.view.Button(16017)->isHidden());
    // The label starts 80 to the right of the last button's left edge. In edit mode that is send
    // at 852, giving 932; in playout mode fetch and send are gone, undo at 732 is last, and the
    // label moves to 812.
    EXPECT_EQ(edit.view.ListLabel()->x(), 852 + 80);
    ViewRig playout(1);
    EXPECT_TRUE(playout.view.Button(16017)->isHidden());
    EXPECT_TRUE(playout.view.Button(16018)->isHidden());
    EXPECT_EQ(playout.view.ListLabel()->x(), 732 + 80);
    EXPECT_EQ(playout.Grid().geometry().top(), 60);
    EXPECT_FALSE(playout.view.Button(16016)->isEnabled()) << "undo waits for a step";
}

// ---- pictures ----------------------------------------------------------------------------------

struct PictureCase {
    // The button's id, followed by the resource numbers of its normal and hot pictures and the id
    // of its tooltip text.
    int id;
    int normal;
    int hot;
    unsigned tooltip;
};
// For the lock button, 16015, the row holds the pair shown while unlocked; the test that swaps the
// pair spells out the locked one itself. The font buttons have no row.
constexpr PictureCase kPictures[] = {
    {16000, 16007, 16008, 17000}, {16001, 16005, 16006, 17001}, {16002, 16016, 16019, 17002},
    {16003, 16017, 16018, 17003}, {16004, 16009, 16010, 17004}, {16005, 16012, 16013, 17005},
    {16014, 16024, 16025, 17056}, {16006, 16003, 16004, 17006}, {16007, 16001, 16002, 17007},
    {16008, 16014, 16015, 17008}, {16015, 16031, 16032, 17070}, {16016, 16035, 16036, 17119},
    {16017, 16037, 16038, 17120}, {16018, 16039, 16040, 17121},
};

QImage Picture(int number)
{
    // A picture missing from the resource gives a null image, and two null images compare equal,
    // so callers assert that it is not null before comparing. The fixed format keeps a difference
    // in storage from counting as a difference in the picture.
    return QImage(QStringLiteral(":/cuefolio/%1.png").arg(number)).convertToFormat(QImage::Format_ARGB32);
}

QImage IconPicture(const QToolButton& button, QIcon::Mode mode)
{
    return button.icon().pixmap(QSize(48, 48), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The share of the picture's opaque pixels that the button shows unchanged, at the best placement.
double Shown(const QImage& button, const QImage& picture)
{
    // Each position at which the whole picture fits is tried, and the best share is kept, since
    // the style decides where the icon sits. A 48 by 48 picture on a 60 by 60 grab has 13 times 13
    // positions. If the picture is larger than the grab, the loops do not run and the result is 0.
    const QImage shot = button.convertToFormat(QImage::Format_ARGB32);
    double best = 0;
    for (int oy = 0; oy + picture.height() <= shot.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= shot.width(); ++ox) {
            int opaque = 0, same = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb want = picture.pixel(x, y);
                    // Where the picture is partly or fully transparent, the button's own
                    // background shows through, so such pixels say nothing about which picture it
                    // is.
                    if (qAlpha(want) != 255)
                        continue;
                    ++opaque;
                    const QRgb got = shot.pixel(ox + x, oy + y);
                    // A pixel counts when red, green and blue are each within 2 of the picture's,
                    // which leaves room for rounding in painting. 90 such pixels out of 100 opaque
                    // ones give 0.9.
                    same += std::abs(qRed(got) - qRed(want)) <= 2 && std::abs(qGreen(got) - qGreen(want)) <= 2 &&
                            std::abs(qBlue(got) - qBlue(want)) <= 2;
                }
            }
            // A picture without opaque pixels counts as not shown, which also avoids dividing by
            // zero.
            best = std::max(best, opaque == 0 ? 0.0 : double(same) / opaque);
        }
    }
    return best;
}

TEST(ViewPictures, EveryButtonHasItsNormalAndHotPictureAndTooltip)
{
    ViewRig rig(0);  // edit mode, so fetch and send are there
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.id);
        QToolButton* button = rig.view.Button(c.id);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(Picture(c.normal).isNull()) << "picture " << c.normal << " is in the resource";
        ASSERT_FALSE(Picture(c.hot).isNull()) << "picture " << c.hot << " is in the resource";
        ASSERT_FALSE(button->icon().isNull());
        EXPECT_EQ(IconPicture(*button, QIcon::Normal), Picture(c.normal));
        EXPECT_EQ(IconPicture(*button, QIcon::Active), Picture(c.hot));
        EXPECT_NE(Picture(c.normal), Picture(c.hot)) << "the hot picture must look different";
        EXPECT_EQ(button->toolTip(), QStringLiteral("T%1").arg(c.tooltip));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << "a picture, not the fallback text";
    }
    // The font buttons carry no pictures: "-" and "+".
    EXPECT_EQ(rig.view.Button(16009)->text(), "-");
    EXPECT_EQ(rig.view.Button(16011)->text(), "+");
}

TEST(ViewPictures, HoverShowsTheHotPicture)
{
    ViewRig rig;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.view));
    for (int id : {16005, 16008, 16015}) {
        SCOPED_TRACE(id);
        // The result is used without a check for the end, so each id in the loop must have a row
        // in the table.
        const PictureCase& c = *std::find_if(std::begin(kPictures), std::end(kPictures),
                                             [id](const PictureCase& p) { return p.id == id; });
        QToolButton* button = rig.view.Button(id);
        // The enter and leave events follow the move through the event queue: on a busy machine
        // one pass over it may not have them yet.
        QTest::mouseMove(&rig.view, QPoint(700, 300));  // away from the band
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->underMouse(); }, 10000));
        const QImage plain = button->grab().toImage();
        // Two limits are needed because a pair of pictures may share part of its pixels: the
        // expected one must match in more than nine tenths, and the other in less than half.
        EXPECT_GT(Shown(plain, Picture(c.normal)), 0.9);
        EXPECT_LT(Shown(plain, Picture(c.hot)), 0.5);
        QTest::mouseMove(button, button->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }, 10000));
        const QImage hover = button->grab().toImage();
        EXPECT_GT(Shown(hover, Picture(c.hot)), 0.9);
        EXPECT_LT(Shown(hover, Picture(c.normal)), 0.5);
    }
}

TEST(ViewPictures, LockButtonSwapsItsPairAndTooltip)
{
    ViewRig rig;
    QToolButton* lock = rig.view.Button(16015);
    // Locking asks for nothing, so typed may still be empty here. The same button, pressed while
    // locked, asks for the pair.
    rig.view.OnBnClickedButtonLock();
    ASSERT_TRUE(rig.view.IsLocked());
    EXPECT_EQ(IconPicture(*lock, QIcon::Normal), Picture(16033));
    EXPECT_EQ(IconPicture(*lock, QIcon::Active), Picture(16034));
    EXPECT_EQ(lock->toolTip(), "T17071");
    rig.typed = CCuefolioView::Credentials{"op", "guess"};
    rig.view.OnBnClickedButtonLock();
    // A failed attempt must leave the locked pictures in place; a button that swapped them on each
    // press would show the screen as open while it is still locked.
    EXPECT_EQ(IconPicture(*lock, QIcon::Normal), Picture(16033)) << "still locked";
    rig.typed = CCuefolioView::Credentials{"op", "secret"};
    rig.view.OnBnClickedButtonLock();
    ASSERT_FALSE(rig.view.IsLocked());
    EXPECT_EQ(IconPicture(*lock, QIcon::Normal), Picture(16031));
    EXPECT_EQ(IconPicture(*lock, QIcon::Active), Picture(16032));
    EXPECT_EQ(lock->toolTip(), "T17070");
}

TEST(ViewLayout, ButtonsSitOnTheBandAndTheFontButtonsFollowTheWidth)
{
    ViewRig rig(0);
    // The left edge of each button in edit mode. Neighbours stand 60 apart, except for the wider
    // step from 260 to 372 between 16004 and 16005.
    const std::pair<int, int> places[] = {{16000, 20},  {16001, 80},  {16002, 140}, {16003, 200}, {16004, 260},
                                          {16005, 372}, {16014, 432}, {16006, 492}, {16007, 552}, {16008, 612},
                                          {16015, 672}, {16016, 732}, {16017, 792}, {16018, 852}};
    for (auto [id, x] : places) {
        EXPECT_EQ(rig.view.Button(id)->pos(), QPoint(x, 0)) << id;
        EXPECT_LE(rig.view.Button(id)->geometry().bottom(), 60) << id << " stays on the band";
    }
    // The font buttons: at y 10, the larger of the list label's right edge + 5 and width - 80.
    const int labelRight = rig.view.ListLabel()->geometry().right();
    // At 1400 the right edge allows 1320. At 900 it gives 820, which is left of where the list
    // label begins, so there the label's edge plus 5 decides and the font buttons do not cover it.
    // The label's edge is read once, before resizing, so it must not move with the width.
    for (int width : {1400, 900}) {
        rig.view.resize(width, 500);
        const int x = std::max(labelRight + 5, width - 80);
        EXPECT_EQ(rig.view.Button(16009)->geometry(), QRect(x, 10, 25, 18)) << width;
        EXPECT_EQ(rig.view.Button(16011)->geometry(), QRect(x + 30, 10, 25, 18)) << width;
        // The grid takes the full width and what the band leaves of the height: 500 less 60 is
        // 440.
        EXPECT_EQ(rig.Grid().geometry(), QRect(0, 60, width, 440)) << width;
    }
    EXPECT_EQ(rig.view.NextListLabel()->y(), rig.view.ListLabel()->y() + rig.view.ListLabel()->height() + 14);
}

// ---- the watcher -------------------------------------------------------------------------------

class WatcherEngine : public IWatcherEngine {
public:
    bool GetLoop() override { return loop; }
    void SetLoopAndRefresh(bool value) override
    {
        loop = value;
        // Counts each call, even one that sets the value already there, so a watcher that
        // refreshes the list without need is found out.
        ++listChanges;
    }
    bool GetReturnedByCounter() override { return counter; }
    void SetReturnedByCounter(bool value) override { counter = value; }
    bool GetBestRecoveryPoint() override { return best; }
    void SetBestRecoveryPoint(bool value) override { best = value; }
    // Atomic because the watcher's thread writes these while the test's thread polls and reads
    // them.
    std::atomic<bool> loop{false}, counter{false}, best{false};
    std::atomic<int> listChanges{0};
};

TEST(ViewWatcher, ChangedLoopGivesOneListChangeAndStopReturnsWhileWaiting)
{
    platform::Event event;
    WatcherEngine engine;
    std::atomic<int> columns{0}, loopStates{0};
    // The first two flags differ from the engine's state, where all three start false, and the
    // third agrees with it, so the first pass has something to change and something to leave
    // alone.
    WatchedFlags flags{true, true, false};
    CSettingsWatcher watcher(WatcherTargets{&event, [&] { return flags; }, [&] { ++columns; },
                                            [&](int) { ++loopStates; }, &engine});
    watcher.Start();
    // The event is what wakes the watcher's thread; the two loops below then wait for its
    // callbacks, since nothing else tells the test that the pass has run.
    event.Set();
    // Give-ups only (30 s): the watcher's thread answers as soon as the machine lets it.
    for (int i = 0; i < 3000 && columns.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 3000 && loopStates.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.listChanges.load(), 1);
    EXPECT_TRUE(engine.counter.load());
    watcher.ApplySettings();  // the same flags again: nothing changes in the engine
    EXPECT_EQ(engine.listChanges.load(), 1);
    // The thread waits on the event again, with no time-out: StopWatcher must end that wait itself.
    // One that did not would hang; after the give-up the test sets the event, and fails instead.
    std::atomic<bool> stopped{false};
    // The stop runs on a thread of its own, so that if it never returned, the test could still
    // notice and go on to end the wait.
    std::thread stopper([&] {
        watcher.StopWatcher();
        stopped = true;
    });
    for (int i = 0; i < 3000 && !stopped.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The outcome is noted before the event is set for it, since after that the stop could succeed
    // through the test's help. Joining comes last in either case, because destroying a thread that
    // was not joined ends the program.
    const bool stoppedByItself = stopped.load();
    if (!stoppedByItself)
        event.Set();
    stopper.join();
    EXPECT_TRUE(stoppedByItself) << "StopWatcher waited for the event it should have set";
}

}  // namespace

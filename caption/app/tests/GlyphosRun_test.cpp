// The editor in-process on a temporary run folder with recording panels: the hook fan-out, the
// command-line package, the close, and what the log says about missing and broken panels.
#include "Glyphos/CGlyphosApp.h"
#include "Glyphos/CMainFrame.h"
#include "Glyphos/GlyphosMain.h"
#include "Glyphos/GlyphosOwnTexts.h"
#include "Glyphos/PanelRegistry.h"
#include "GlyphosTesting/GlyphosRunFolder.h"
#include "PanekitTesting/PanelJournal.h"
#include "Panes/CCommandEvent.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <log4cplus/logger.h>

#include <csignal>
#include <memory>

using glyphos::CMainFrame;
using glyphos::PanelRegistry;
using glyphos_testing::GlyphosRunFolder;
using panekit_testing::PanelBehaviour;
using panekit_testing::PanelCall;
using panekit_testing::PanelJournal;

namespace {

// Clears the process-wide journal around each test, so that calls and behaviours set by one do not
// show up in the next.
class GlyphosRunTest : public ::testing::Test {
protected:
    void SetUp() override { PanelJournal::Instance().Reset(); }
    void TearDown() override { PanelJournal::Instance().Reset(); }
};

// The hooks that saw events of a type, in order.
std::vector<QString> HooksOffered(QEvent::Type type)
{
    // Keeps repeats: a hook that is offered the same event twice appears twice. Comparing the
    // whole list therefore checks the order and also that nobody was asked again.
    std::vector<QString> out;
    for (const PanelCall& call : PanelJournal::Instance().Calls(PanelCall::Kind::Hook))
        if (call.code == static_cast<int>(type))
            out.push_back(call.panel);
    return out;
}

// A shown frame with loaded panels and the hook filter in place, for tests that send input without
// going through RunGlyphos.
struct HookedHost {
    explicit HookedHost(const GlyphosRunFolder& folder) : hooks(registry)
    {
        // The panels are loaded before the frame is built, since the frame is given this registry.
        registry.LoadPanels(folder.Path());
        frame = std::make_unique<CMainFrame>(
            registry, glyphos_testing::TestFrameOptions(folder.Path(), nullptr, nullptr, nullptr));
        frame->OnCreate();
        frame->resize(800, 600);
        frame->show();
        // Shortcuts fire only in the active window, so the frame is made active and focused, and
        // the events run until that has taken effect.
        QApplication::setActiveWindow(frame.get());
        frame->setFocus();
        QApplication::processEvents();
        // Installed last and on the application, so it sees events for any object in it, but none
        // of those that the frame's start caused.
        qApp->installEventFilter(&hooks);
    }
    // This body runs before the members are destroyed, so events sent while the frame is torn down
    // no longer reach the hooks.
    ~HookedHost() { qApp->removeEventFilter(&hooks); }
    // Order matters here: members are destroyed in reverse, so the frame goes first, then the
    // hooks, and the registry that both were given goes last.
    PanelRegistry registry;
    glyphos::CGlyphosApp hooks;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(GlyphosRunTest, TheFirstConsumingHookKeepsAKeyFromLaterHooksAndTheFramesShortcuts)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Branchly.dll", "Drawdeck.dll", "Propwell.dll"}));
    // The middle one of three panels takes F5. That leaves one hook before it that must see the
    // key and one after it that must not.
    PanelBehaviour consuming = PanelJournal::Instance().Behaviour(QStringLiteral("Drawdeck.dll"));
    consuming.consumeKey = Qt::Key_F5;
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), consuming);
    // The counterexample for F6: 0x100 is nonzero, but 0x100 & 0xFF is 0, and the low byte alone
    // decides.
    PanelBehaviour highByteOnly;
    highByteOnly.consumeKey = Qt::Key_F6;
    highByteOnly.hookResult = 0x100;  // nonzero, but its low byte is 0: not consumed
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Branchly.dll"), highByteOnly);

    HookedHost host(folder);
    // Count how often the frame's own shortcuts fire, which tells a key that was kept from one
    // that was passed on.
    int f5 = 0, f6 = 0;
    auto* f5Action = new QAction(host.frame.get());
    f5Action->setShortcut(Qt::Key_F5);
    QObject::connect(f5Action, &QAction::triggered, [&] { ++f5; });
    auto* f6Action = new QAction(host.frame.get());
    f6Action->setShortcut(Qt::Key_F6);
    QObject::connect(f6Action, &QAction::triggered, [&] { ++f6; });
    host.frame->addAction(f5Action);
    host.frame->addAction(f6Action);
    // Keys are sent to the native window and not to the widget, so they take the path of real
    // input, where shortcuts are tried. The handle is null until the widget has a native window.
    QWindow* window = host.frame->windowHandle();
    ASSERT_NE(window, nullptr);

    // Branchly.dll lets F5 pass because it reacts to F6 only. Drawdeck.dll then takes it, so
    // Propwell.dll is missing from the list and the action stays at 0.
    QTest::keyClick(window, Qt::Key_F5);
    EXPECT_EQ(HooksOffered(QEvent::KeyPress), (std::vector<QString>{"Branchly.dll", "Drawdeck.dll"}));
    EXPECT_EQ(f5, 0);

    PanelJournal::Instance().Reset();
    // Both behaviours are set again after the reset, so the F6 step runs under the same conditions
    // as the F5 step.
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), consuming);
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Branchly.dll"), highByteOnly);
    QTest::keyClick(window, Qt::Key_F6);
    // Offered once to each hook (not again when the press is delivered), and the shortcut fires.
    EXPECT_EQ(HooksOffered(QEvent::KeyPress), (std::vector<QString>{"Branchly.dll", "Drawdeck.dll", "Propwell.dll"}));
    EXPECT_EQ(f6, 1);

    // Keys with Alt are the system's: no hook sees them.
    PanelJournal::Instance().Reset();
    // The key is F5 again, which Drawdeck.dll would take without Alt. Both lists being empty shows
    // that press and release alike are held back from the hooks.
    QTest::keyClick(window, Qt::Key_F5, Qt::AltModifier);
    EXPECT_TRUE(HooksOffered(QEvent::KeyPress).empty());
    EXPECT_TRUE(HooksOffered(QEvent::KeyRelease).empty());
}

TEST_F(GlyphosRunTest, CtrlSSavesThePageUnlessAHookTakesIt)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Propwell.dll"}));
    HookedHost host(folder);
    QWindow* window = host.frame->windowHandle();
    ASSERT_NE(window, nullptr);
    // Drops the calls of loading and showing, so that only those caused by the key remain.
    PanelJournal::Instance().Reset();
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(DOC_EDIT_SAVE), std::vector<QString>{QStringLiteral("Drawdeck.dll")});
    // The save command itself was offered to the hooks first.
    EXPECT_EQ(HooksOffered(CCommandEvent::EventType()), (std::vector<QString>{"Drawdeck.dll", "Propwell.dll"}));

    PanelJournal::Instance().Reset();
    PanelBehaviour consuming;
    // This time the second panel takes the key. The save goes to Drawdeck.dll, yet another panel's
    // hook is enough to stop it, because the hooks are asked before the command is carried out.
    consuming.consumeKey = Qt::Key_S;
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Propwell.dll"), consuming);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(PanelJournal::Instance().ReceiversOf(DOC_EDIT_SAVE).empty());
}

TEST_F(GlyphosRunTest, MouseAndCommandsAreOfferedOnceButNeverADoubleClick)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Shelfwalk.dll"}));
    HookedHost host(folder);
    QWindow* window = host.frame->windowHandle();
    ASSERT_NE(window, nullptr);
    PanelJournal::Instance().Reset();

    // The point is the middle of the 800 x 600 window set up by HookedHost.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(HooksOffered(QEvent::MouseButtonPress), (std::vector<QString>{"Drawdeck.dll", "Shelfwalk.dll"}));
    EXPECT_EQ(HooksOffered(QEvent::MouseButtonRelease), (std::vector<QString>{"Drawdeck.dll", "Shelfwalk.dll"}));

    PanelJournal::Instance().Reset();
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(400, 300));
    // Only the double-click event itself is checked. The presses and releases that come with a
    // double click are ordinary ones and may be offered.
    EXPECT_TRUE(HooksOffered(QEvent::MouseButtonDblClick).empty());

    PanelJournal::Instance().Reset();
    // The event can live on the stack because sendEvent delivers it before returning and does not
    // take ownership. It goes straight to the frame, and the filter on the application still sees
    // it.
    CCommandEvent command(40013);
    QCoreApplication::sendEvent(host.frame.get(), &command);
    EXPECT_EQ(HooksOffered(CCommandEvent::EventType()), (std::vector<QString>{"Drawdeck.dll", "Shelfwalk.dll"}));
}

TEST_F(GlyphosRunTest, TheCommandLinePackageReachesTheShownFrameAndTheCloseUnloadsEachPanelOnce)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Propwell.dll", "Shelfwalk.dll"}));
    // The byte arrays own the writable characters that argv points to, so they must outlive the
    // whole run.
    QByteArray program = "Glyphos";
    // Encoded in the local 8-bit encoding, as a real argument would be. The non-ASCII name shows
    // whether it is decoded the same way.
    QByteArray package = QString::fromUtf8("/captions/新闻.cg").toLocal8Bit();
    // The closing null is not counted, so the run is told of 2 arguments.
    char* argv[] = {program.data(), package.data(), nullptr};

    std::vector<PanelCall> opens;
    std::size_t callsAtClose = 0;
    bool frameSeen = false;
    // This callback runs inside RunGlyphos with the started frame. It stores what it sees in outer
    // variables, which are checked once the run is over.
    const int exitCode = glyphos::RunGlyphos(2, argv, {folder.Path(), [&](CMainFrame& frame) {
        frameSeen = frame.isVisible();
        opens = PanelJournal::Instance().Calls(PanelCall::Kind::DocProc);
        frame.close();
        // Marks where the journal stood after the close. Entries from this index on come from the
        // messages sent next and from the end of the run.
        callsAtClose = PanelJournal::Instance().Calls().size();
        // After the close, codes of every range reach nobody.
        for (int code : {1100, 2238, 5249, 6257, 6261})
            frame.SendMsg(static_cast<short>(code), 0);
    }, glyphos_testing::TestFrameOptions(folder.Path(), nullptr, nullptr, nullptr)});
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(frameSeen);
    // One record in all up to this point: starting up sends nothing else to the panels.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].panel, QStringLiteral("Drawdeck.dll"));
    EXPECT_EQ(opens[0].code, DOC_EDIT_OPEN_FILE);
    EXPECT_EQ(opens[0].text, QString::fromUtf8("/captions/新闻.cg"));
    // The package was opened only once the frame was visible, not during its construction.
    EXPECT_TRUE(opens[0].hostShown);

    // The close: the edit view hears of it first, then each panel unloads once in registry order.
    const std::vector<PanelCall> calls = PanelJournal::Instance().Calls();
    ASSERT_GE(calls.size(), callsAtClose);
    // Reduced to the closing question and the unloads, so that other calls between them do not
    // disturb the comparison.
    std::vector<std::pair<QString, PanelCall::Kind>> closing;
    for (const PanelCall& call : calls)
        if (call.kind == PanelCall::Kind::UnLoad || (call.kind == PanelCall::Kind::DocProc && call.code == DOC_EDIT_CLOSING))
            closing.emplace_back(call.panel, call.kind);
    const std::vector<std::pair<QString, PanelCall::Kind>> expected{
        {"Drawdeck.dll", PanelCall::Kind::DocProc},
        {"Drawdeck.dll", PanelCall::Kind::UnLoad},
        {"Propwell.dll", PanelCall::Kind::UnLoad},
        {"Shelfwalk.dll", PanelCall::Kind::UnLoad},
    };
    EXPECT_EQ(closing, expected);
    // Other kinds of call may still come after the close, such as the destruction of panels. A bus
    // record may not.
    for (std::size_t i = callsAtClose; i < calls.size(); ++i)
        EXPECT_NE(calls[i].kind, PanelCall::Kind::DocProc) << calls[i].code;
    // Counted after the run has returned, when the three loaded panels must all have been
    // destroyed.
    EXPECT_EQ(PanelJournal::Instance().Calls(PanelCall::Kind::Destroyed).size(), 3u);
    // The window state of the run is kept for the next one.
    EXPECT_FALSE(QSettings().value(QStringLiteral("MainFrame/WindowState")).toByteArray().isEmpty());
}

TEST_F(GlyphosRunTest, ATerminationSignalClosesAsTheUserWouldAndTheEditViewCanKeepItsPage)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Propwell.dll"}));
    PanelBehaviour refusing = PanelJournal::Instance().Behaviour(QStringLiteral("Drawdeck.dll"));
    refusing.docProcResult = kEditCloseRefused;
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), refusing);
    char program[] = "Glyphos";
    char* argv[] = {program, nullptr};
    bool refused = false;
    const int exitCode = glyphos::RunGlyphos(1, argv, {folder.Path(), [&](CMainFrame& frame) {
        ::raise(SIGTERM);  // the page is unsaved: the edit view keeps it, and the window stays
        // The signal leads to a close through the event loop, so events are run until the edit
        // view has been asked. The limit on rounds makes the test fail instead of hanging if that
        // never happens.
        for (int i = 0; i < 100000 && PanelJournal::Instance().ReceiversOf(DOC_EDIT_CLOSING).empty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Stored now, because the second signal closes the frame before the checks are reached.
        // Had the loop run out without a question, this would be true as well, but the count of
        // two questions below would then fail.
        refused = !frame.IsClosed() && PanelJournal::Instance().Calls(PanelCall::Kind::UnLoad).empty();
        // No reset here on purpose: the journal must keep the first question so that both can be
        // counted at the end.
        PanelBehaviour allowing = refusing;
        allowing.docProcResult = kEditCloseAllowed;
        PanelJournal::Instance().SetBehaviour(QStringLiteral("Drawdeck.dll"), allowing);
        ::raise(SIGINT);  // now it may go
    }, glyphos_testing::TestFrameOptions(folder.Path(), nullptr, nullptr, nullptr)});
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(refused);
    // Two questions, one for each signal. The two unloads belong to the two panels and all come
    // from the second close.
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(DOC_EDIT_CLOSING).size(), 2u);
    EXPECT_EQ(PanelJournal::Instance().Calls(PanelCall::Kind::UnLoad).size(), 2u);
}

TEST_F(GlyphosRunTest, TheLogNamesMissingAndBrokenPanelsAndTheRestStart)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll"}));
    // A file that is present but no library gives a different message from a panel that is absent.
    // The log names it by its registry name, Propwell.dll, although the file ends in .so.
    ASSERT_TRUE(folder.WriteFile("plugin/Propwell.so", "not a library"));
    // This one is a real library that loads but lacks the factory function, the third way for a
    // panel to fail.
    ASSERT_TRUE(folder.AddPanel("Shelfwalk.dll", GlyphosRunFolder::TestPanelLibrary("PanekitPanelNoFactory")));
    log4cplus::Logger logger = log4cplus::Logger::getInstance("caption.app");
    const log4cplus::LogLevel before = logger.getLogLevel();
    // The lines about panels that are not installed are logged at INFO, so a stricter level would
    // drop them. The logger is shared by the process, hence the old level is put back after the
    // run.
    logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    bool editViewStarted = false;
    char program[] = "Glyphos";
    char* argv[] = {program, nullptr};
    const int exitCode = glyphos::RunGlyphos(1, argv, {folder.Path(), [&](CMainFrame& frame) {
        // The target is looked up while the frame is running. It shows that the one good panel
        // started in spite of the broken ones beside it.
        editViewStarted = frame.Registry().Target(QStringLiteral("Drawdeck.dll")) != nullptr;
        frame.close();
    }, glyphos_testing::TestFrameOptions(folder.Path(), nullptr, nullptr, nullptr)});
    logger.setLogLevel(before);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(editViewStarted);

    QFile log(folder.FilePath("Log/Glyphos.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Each text needs only to occur somewhere in the log, so whatever stands before it on its line
    // and the order of the lines do not matter.
    for (const char* line : {"INFO  caption.app: panel Branchly.dll is not installed",
                             "INFO  caption.app: panel Facemold.dll is not installed",
                             "ERROR caption.app: panel Propwell.dll cannot be loaded",
                             "ERROR caption.app: panel Shelfwalk.dll has no GetPlugInRuntimeClass"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
}

}  // namespace

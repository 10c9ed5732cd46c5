/*
 * Exercises CDCBaseOutFrame the way a host program uses it, from loading plug-ins and routing
 * messages between them to texts, menus, panes, the screen lock and logging. Each fixture test
 * gets a temporary program folder, fills it with language tables, plug-in copies or settings
 * files, and only then builds a RecordingFrame on it, because the constructor already reads such
 * files. Calls then run through the frame into real shared libraries, whose counters are read back
 * through StateOf, while the frame's own overrides record what reached the host. The other
 * evidence is the log file and the files left in the folder. Pane ids, the log4cplus root logger
 * and the Qt event queue are shared by the whole process, so tests compare ids relatively, restore
 * the logger and pump events before looking.
 */
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/BaseFrameMessages.h"

#include "Panes/CCommandEvent.h"
#include "Corestead/config/CIni.h"
#include "Corestead/log/CLogger.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Corestead/frame/LockPassword.h"
#include "Panes/MessageBox.h"
#include "FramePlugProtocol.h"

#include "AirvaneTest/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using frame_test::FramePlugState;

namespace {

// A host program's frame in miniature: it records the four operations the program overrides.
class RecordingFrame : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;

    // Stores the text instead of showing it. The lock is taken as in the other recorders, so a
    // notice may arrive from a thread other than the test's own.
    void WriteTheNotifyinfo(const QString& text) override
    {
        std::lock_guard lock(m_recordLock);
        notices.append(text);
    }
    short SendMsg(const QString& target, short id, long wParam, long lParam) override
    {
        {
            // The lock ends with this inner block, before the base call. The base runs the
            // plug-in's handler on this thread, and Alpha's handler calls SendMsg again;
            // std::mutex is not recursive, so holding it across the call would deadlock.
            std::lock_guard lock(m_recordLock);
            sent.append(target);
        }
        return CDCBaseOutFrame::SendMsg(target, id, wParam, lParam);
    }
    // Joins caption, text and type with bars so a test can search one string, and answers IDOK at
    // once. No modal dialog opens, so an unattended run cannot hang on it.
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override
    {
        std::lock_guard lock(m_recordLock);
        boxes.append(caption + u'|' + text + u'|' + QString::number(type));
        return IDOK;
    }
    // Counts the request and answers false, where the base hook answers true, so a test can tell
    // which of the two ran.
    bool ShutDown() override
    {
        ++shutdowns;
        return false;
    }

    // Returns a copy made while the lock is still held, so the caller can compare it without
    // racing against threads that are sending.
    QStringList Sent()
    {
        std::lock_guard lock(m_recordLock);
        return sent;
    }

    // Guards the three string lists below. The shutdowns counter is changed without it, so
    // ShutDown must stay on one thread.
    std::mutex m_recordLock;
    QStringList notices;
    QStringList sent;
    QStringList boxes;
    int shutdowns = 0;
};

// Finds the state through a function the plug-in exports, and yields null when the library has no
// such export. Callers keep the pointer across UnLoad, and one reads it after the frame is
// destroyed, so the memory behind it has to outlast both.
FramePlugState* StateOf(PlugInModuleHandle module)
{
    auto get = reinterpret_cast<frame_test::FramePlugGetStateFn>(::dlsym(module, "FramePlugGetState"));
    return get != nullptr ? get() : nullptr;
}

// GoogleTest builds a new fixture for each test, so log, settings and plug-in files never carry
// over from one test to the next.
class FrameTest : public ::testing::Test {
protected:
    QString Folder() const { return QString::fromStdString(m_dir.Path().string()); }

    // The tables are copied, not read in place, because some tests delete or rewrite one. Language
    // 0 is read from Lexipan.lang and language 2 from Lexipen.lang.
    void CopyLanguageTables()
    {
        for (const char* name : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang"})
            std::filesystem::copy_file(std::filesystem::path(AIRVANE_SOURCE_DIR) / "data" / name, m_dir / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Copies a test plug-in into the temporary plugin/ folder as "<as>.so" (loaded as "<as>.dll").
    void Install(const char* target, const char* as)
    {
        // Succeeds when the folder is already there, so a test may install several plug-ins. The
        // dynamic loader tells libraries apart by file, so a copy in this test's own folder also
        // gets static data of its own, even when another test installed the same target.
        std::filesystem::create_directories(m_dir / "plugin");
        std::filesystem::copy_file(std::filesystem::path(CORESTEAD_TEST_PLUGIN_DIR) / (std::string(target) + ".so"),
                                   m_dir / "plugin" / (std::string(as) + ".so"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // A frame starts without a logger and its OpenLog fails until one is set, so the logger and
    // its folder come first. Tests that check loading lines must call this before LoadPlugIn.
    void OpenLog(CDCBaseOutFrame& frame)
    {
        frame.m_pLogger = std::make_unique<CLogger>();
        frame.m_pLogger->SetFolder(QString::fromStdString((m_dir / "Log").string()));
        ASSERT_TRUE(frame.OpenLog(QStringLiteral("Airvane.log")));
    }

    // Reads the file afresh on each call, mostly while the frame still has it open. A line must
    // therefore have reached the disk when the log call returns, and a QString taken earlier does
    // not see later lines.
    QString LogText() const { return QString::fromUtf8(airvane_test::ReadFileBytes(m_dir / "Log" / "Airvane.log")); }

    // Runs before the test body, since a frame loads language 0 while it is being constructed.
    void SetUp() override { CopyLanguageTables(); }

    // A fixture member outlives the locals of the test body, so the folder still exists while a
    // frame is being destroyed.
    airvane_test::TempDir m_dir;
};

}  // namespace

TEST_F(FrameTest, TwoPlugInsLoadedFromThePlugInFolderExchangeMessages)
{
    Install("FramePlugAlpha", "FramePlugAlpha");
    Install("FramePlugBeta", "FramePlugBeta");
    RecordingFrame frame(Folder());
    OpenLog(frame);

    CDCBaseInFrame* alpha = frame.LoadPlugIn(QStringLiteral("FramePlugAlpha.dll"), 200, QStringLiteral("Output"));
    CDCBaseInFrame* beta = frame.LoadPlugIn(QStringLiteral("FramePlugBeta.dll"), 300, QStringLiteral("Media"));
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    // GetInstance gives the handle of the library the object came from, which is what dlsym needs
    // to find that plug-in's counters.
    FramePlugState* alphaState = StateOf(alpha->GetInstance());
    FramePlugState* betaState = StateOf(beta->GetInstance());
    ASSERT_NE(alphaState, nullptr);
    ASSERT_NE(betaState, nullptr);
    EXPECT_EQ(alphaState->self, alpha);
    EXPECT_EQ(alphaState->host, &frame);
    EXPECT_EQ(alphaState->loads, 1);

    // SetInfo: identity, module and a fresh auto-reset exit event named after caption and module.
    EXPECT_EQ(alpha->GetSysName(), QStringLiteral("FramePlugAlpha.dll"));
    EXPECT_EQ(alpha->GetSysID(), 200);
    EXPECT_EQ(alpha->m_strCaption, QStringLiteral("Output"));
    ASSERT_NE(alpha->m_hExitEvent, nullptr);
    EXPECT_EQ(alpha->m_hExitEvent->name, CDCBaseOutFrame::ExitEventName(QStringLiteral("Output"), alpha->GetInstance()));
    EXPECT_NE(alpha->m_hExitEvent, beta->m_hExitEvent);
    EXPECT_FALSE(alpha->m_hExitEvent->event.IsSet());
    EXPECT_EQ(frame.GetPlugFromName(QStringLiteral("FramePlugAlpha.dll")), alpha);

    // Alpha receives the ping and passes it to Beta through the host, on this thread.
    frame_test::Ping ping;
    // The address of a local travels as a long, which needs a platform where long is as wide as a
    // pointer. It is valid only because SendMsg returns after the plug-ins have handled the
    // message; a queued delivery would read a dead stack object.
    EXPECT_EQ(frame.SendMsg(QStringLiteral("FramePlugAlpha.dll"), frame_test::kMsgPing, reinterpret_cast<long>(&ping), 0), 1);
    EXPECT_EQ(ping.seenByPing, 1);
    EXPECT_EQ(ping.seenByPong, 1);
    EXPECT_EQ(ping.pongResult, 1);
    // The plug-in's own SendMsg reached the program's override.
    EXPECT_EQ(frame.Sent(), (QStringList{QStringLiteral("FramePlugAlpha.dll"), QStringLiteral("FramePlugBeta.dll")}));

    // The id is widened with its sign; unknown names are refused.
    EXPECT_EQ(frame.SendMsg(QStringLiteral("FramePlugBeta.dll"), static_cast<short>(-2), 11, -12), 1);
    // Widening without the sign would deliver 65534 here instead of -2.
    EXPECT_EQ(betaState->lastId, -2);
    EXPECT_EQ(betaState->lastWParam, 11);
    EXPECT_EQ(betaState->lastLParam, -12);
    // No plug-in of this name was loaded, so the answer is 0. A loaded plug-in gives 1, and keeps
    // giving 1 after it is unloaded, as checked further down.
    EXPECT_EQ(frame.SendMsg(QStringLiteral("Cuefolio.dll"), 1, 0, 0), 0);

    const QString log = LogText();
    EXPECT_TRUE(log.contains(QString::fromUtf8("\tINFO\tCDCBaseOutFrame::LoadPlugIn()\t正在加载插件:FramePlugAlpha.dll\n")));
    EXPECT_TRUE(log.contains(QString::fromUtf8("\tINFO\tCDCBaseOutFrame::LoadPlugIn()\t加载插件完毕:FramePlugBeta.dll\n")));

    // Unloading: the one loaded last goes first; entries stay, routing to them calls nothing.
    EXPECT_EQ(frame.UnLoad(), 1);
    EXPECT_EQ(alphaState->unloads, 1);
    EXPECT_EQ(betaState->unloads, 1);
    // UnLoad has to signal the exit event, which was still clear after loading; a thread waiting
    // on it learns from this that it must end.
    EXPECT_TRUE(alpha->m_hExitEvent->event.IsSet());
    const int callsBefore = betaState->docProcs;
    // The result is still 1 because the name stays listed; the unchanged docProcs count is what
    // shows that no code of the plug-in ran.
    EXPECT_EQ(frame.SendMsg(QStringLiteral("FramePlugBeta.dll"), 1, 0, 0), 1);
    EXPECT_EQ(betaState->docProcs, callsBefore);
    const QString unloadLog = LogText();
    const qsizetype betaLine = unloadLog.indexOf(QString::fromUtf8("程序正在释放插件:FramePlugBeta.dll"));
    const qsizetype alphaLine = unloadLog.indexOf(QString::fromUtf8("程序正在释放插件:FramePlugAlpha.dll"));
    // indexOf gives -1 for a missing line, and -1 is less than any position found, so without
    // these two checks the order test below would pass with Beta's line absent.
    ASSERT_GE(betaLine, 0);
    ASSERT_GE(alphaLine, 0);
    EXPECT_LT(betaLine, alphaLine);
    // A repeated UnLoad succeeds and skips what is already unloaded, so callers need not remember
    // whether they have called it.
    EXPECT_EQ(frame.UnLoad(), 1);
    EXPECT_EQ(alphaState->unloads, 1);  // never twice
}

TEST_F(FrameTest, TheSameFileNameLoadedTwiceLeavesTheLaterPlugIn)
{
    // Both loads name the same file but must give two separate objects. The registry is keyed by
    // file name alone, so the different ids 500 and 600 and the different captions do not produce
    // a second entry: the later object takes over the name.
    Install("FramePlugAlpha", "Peekfeed");
    RecordingFrame frame(Folder());
    CDCBaseInFrame* first = frame.LoadPlugIn(QStringLiteral("Peekfeed.dll"), 500, QStringLiteral("In 1"));
    CDCBaseInFrame* second = frame.LoadPlugIn(QStringLiteral("Peekfeed.dll"), 600, QStringLiteral("In 2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(frame.m_mapPlugIn.Keys(), QStringList{QStringLiteral("Peekfeed.dll")});
    EXPECT_EQ(frame.GetPlugFromName(QStringLiteral("Peekfeed.dll")), second);
}

// One plug-in the frame must refuse. With a null target nothing is installed for the case, and the
// request has to fail on its file name alone.
struct BadPlugInCase {
    const char* target;   // test library to install, or null for none
    const char* fileName; // what the host asks for
    const char* logged;   // part of the error line
};

class BadPlugIn : public FrameTest, public ::testing::WithParamInterface<BadPlugInCase> {};

TEST_P(BadPlugIn, IsLoggedAndSkippedWhileTheOthersLoad)
{
    const BadPlugInCase c = GetParam();
    if (c.target != nullptr)
        Install(c.target, "Broken");
    // The good plug-in is installed in each case for two reasons: it shows that loading goes on
    // after a failure, and it makes the path in one of the name cases point at a file that really
    // exists.
    Install("FramePlugAlpha", "FramePlugAlpha");
    RecordingFrame frame(Folder());
    OpenLog(frame);

    // Opened ahead of the load only to reach the library's counters. LoadPlugIn below opens the
    // same file, and the loader hands out the mapping that already exists, so both see the same
    // state.
    PlugInModuleHandle module = c.target != nullptr ? frame.OpenPlugInModule(QStringLiteral("Broken.dll")) : nullptr;
    EXPECT_EQ(frame.LoadPlugIn(QString::fromLatin1(c.fileName), 400, QStringLiteral("Bad")), nullptr);
    EXPECT_NE(frame.LoadPlugIn(QStringLiteral("FramePlugAlpha.dll"), 200, QStringLiteral("Good")), nullptr);

    EXPECT_FALSE(frame.m_mapPlugIn.Contains(QString::fromLatin1(c.fileName)));
    // A refused plug-in must look like one that was never asked for: no key in the registry and 0
    // from SendMsg.
    EXPECT_EQ(frame.SendMsg(QString::fromLatin1(c.fileName), 1, 0, 0), 0);
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("\tERROR\tCDCBaseOutFrame::LoadPlugIn()\t"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.toStdString();
    // The closing line of a load may appear only after success, so its absence is checked as well
    // as the presence of the error.
    EXPECT_FALSE(log.contains(QString::fromUtf8("加载插件完毕:Broken.dll")));

    // State is null for the name cases, where no module was opened, and for a library without the
    // state export; the counter checks are then skipped.
    if (FramePlugState* state = module != nullptr ? StateOf(module) : nullptr) {
        if (QByteArray(c.target) == "FramePlugNotDerived") {
            EXPECT_EQ(state->constructed, 0);  // refused by its descriptor, never created
        }
        if (QByteArray(c.target) == "FramePlugThrows") {
            // Load was entered once and threw. UnLoad walks the registered plug-ins only, so this
            // object must get neither an Unload nor a message.
            EXPECT_EQ(state->loads, 1);
            frame.UnLoad();
            EXPECT_EQ(state->unloads, 0);    // it never joined the registry
            EXPECT_EQ(state->docProcs, 0);
        }
    }
}

// The first three cases fail at different stages: the class descriptor, the missing export, and an
// exception out of Load. The last two fail on the name, one for containing a path although it
// leads to an installed file, the other for lacking the .dll ending although FramePlugAlpha is
// installed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPlugIn,
    ::testing::Values(BadPlugInCase{"FramePlugNotDerived", "Broken.dll", "class NotAFrame does not derive from CDCBaseInFrame"},
                      BadPlugInCase{"FramePlugNoExport", "Broken.dll", "has no GetPlugInRuntimeClass"},
                      BadPlugInCase{"FramePlugThrows", "Broken.dll", "Load failed: card settings missing"},
                      BadPlugInCase{nullptr, "../plugin/FramePlugAlpha.dll", "not a plug-in file name"},
                      BadPlugInCase{nullptr, "FramePlugAlpha", "not a plug-in file name"}));

// An optional plug-in that is not installed is a machine's configuration and must not read as a
// fault in the day's log; a library that is there but cannot be loaded is one.
TEST_F(FrameTest, AnAbsentPlugInIsANoticeAnUnloadableOneAnError)
{
    Install("FramePlugAlpha", "FramePlugAlpha");
    std::filesystem::create_directories(m_dir / "plugin");
    {
        // The file exists but is no shared library, so a test for its presence succeeds while
        // opening it fails. That separates the error case from the absent one.
        std::ofstream garbage(m_dir / "plugin" / "Cliprack.so", std::ios::binary);
        garbage << "not a shared library";
    }
    RecordingFrame frame(Folder());
    OpenLog(frame);

    EXPECT_EQ(frame.OpenPlugInModule(QStringLiteral("Capsway.dll")), nullptr);
    QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("\tINFO\tCDCBaseOutFrame::LoadPlugIn()\tCapsway.dll is not installed"))) << log.toStdString();
    // This has to be checked before the next call, because the log accumulates and Cliprack adds
    // an ERROR line to it.
    EXPECT_FALSE(log.contains(QStringLiteral("\tERROR\t"))) << log.toStdString();

    EXPECT_EQ(frame.OpenPlugInModule(QStringLiteral("Cliprack.dll")), nullptr);
    log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("\tERROR\tCDCBaseOutFrame::LoadPlugIn()\tcannot open"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Cliprack.so"))) << log.toStdString();

    // Start-up goes on with what is there.
    EXPECT_NE(frame.LoadPlugIn(QStringLiteral("FramePlugAlpha.dll"), 200, QStringLiteral("Good")), nullptr);

    // The start flags meet both again with no module: only the present one reads as a fault.
    frame.LoadAllPlugIn(1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    log = LogText();
    // The first and fourth flags ask for Cliprack under id 100 and Capsway under id 400. Neither
    // has a module handle, so the frame must look at the folder again to choose between notice and
    // error.
    EXPECT_TRUE(log.contains(QStringLiteral("\tINFO\tCDCBaseOutFrame::LoadPlugIn()\tCapsway.dll (400) is not installed; skipped"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\tERROR\tCDCBaseOutFrame::LoadPlugIn()\tCliprack.dll (100) is installed as "))) << log.toStdString();
}

TEST_F(FrameTest, APlugInThatThrowsInLoadIsDestroyedWithTheFrame)
{
    Install("FramePlugThrows", "Capsway");
    // Declared outside the block so the counters can be read after the frame is gone, when the
    // destructor count becomes meaningful.
    FramePlugState* state = nullptr;
    {
        RecordingFrame frame(Folder());
        // The module is opened separately and passed to the other LoadPlugIn overload, so its
        // counters are at hand before Load throws.
        PlugInModuleHandle module = frame.OpenPlugInModule(QStringLiteral("Capsway.dll"));
        ASSERT_NE(module, nullptr);
        state = StateOf(module);
        EXPECT_EQ(frame.LoadPlugIn(module, QStringLiteral("Capsway.dll"), 400, QString()), nullptr);
        // The failed object is not deleted at once. The frame keeps it although it is not
        // registered, and destroys it exactly once in its own destructor.
        EXPECT_EQ(state->destroyed, 0);
    }
    EXPECT_EQ(state->constructed, 1);
    EXPECT_EQ(state->destroyed, 1);
}

TEST_F(FrameTest, MessagesSentWhileUnloadingNeverReachAnUnloadedPlugIn)
{
    Install("FramePlugAlpha", "FramePlugAlpha");
    Install("FramePlugBeta", "FramePlugBeta");
    RecordingFrame frame(Folder());
    CDCBaseInFrame* alpha = frame.LoadPlugIn(QStringLiteral("FramePlugAlpha.dll"), 200, QString());
    CDCBaseInFrame* beta = frame.LoadPlugIn(QStringLiteral("FramePlugBeta.dll"), 300, QString());
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    FramePlugState* alphaState = StateOf(alpha->GetInstance());
    FramePlugState* betaState = StateOf(beta->GetInstance());
    alphaState->unloadDelayMs = 20;  // a plug-in stopping its threads takes a moment
    betaState->unloadDelayMs = 20;

    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    // A jthread joins when destroyed, but these loops watch the stop flag and not the thread's own
    // stop token, so the flag must be set before the vector is cleared or the join would never
    // end.
    std::vector<std::jthread> senders;
    for (int t = 0; t < 6; ++t) {
        // The even threads send to Alpha, whose handler sends on to Beta, so UnLoad meets callers
        // already inside one plug-in and on their way into the other. The odd threads keep Beta
        // busy directly. The counter t is captured by value because the loop changes it while the
        // threads run.
        senders.emplace_back([&, t] {
            while (!stop) {
                // Alpha forwards every message to Beta from inside its own _DocProc.
                if (t % 2 == 0)
                    frame.SendMsg(QStringLiteral("FramePlugAlpha.dll"), frame_test::kMsgForward, 1, 0);
                else
                    frame.SendMsg(QStringLiteral("FramePlugBeta.dll"), frame_test::kMsgSlow, 1, 0);
                ++sends;
            }
        });
    }
    // Waits until messages are flowing, so that UnLoad starts in the middle of traffic and not
    // before the threads have begun.
    while (sends < 50)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(frame.UnLoad(), 1);
    const int afterUnload = sends;
    // Another 50 sends must complete after UnLoad. This proves that senders are not left blocked
    // and that names of unloaded plug-ins are really being used.
    while (sends < afterUnload + 50)
        std::this_thread::sleep_for(1ms);
    stop = true;
    senders.clear();

    EXPECT_EQ(alphaState->unloads, 1);
    EXPECT_EQ(betaState->unloads, 1);
    // Without these two counts the zero checks below could pass simply because no message ever
    // arrived.
    EXPECT_GT(alphaState->docProcs, 0);
    EXPECT_GT(betaState->docProcs, 0);
    EXPECT_EQ(alphaState->callsAfterUnload, 0);
    EXPECT_EQ(betaState->callsAfterUnload, 0);
}

TEST_F(FrameTest, LoadAllPlugInFollowsTheIdentityTable)
{
    Install("FramePlugAlpha", "Peekair");
    Install("FramePlugBeta", "Cuefolio");
    RecordingFrame frame(Folder());
    // LoadAllPlugIn works from handles already placed in this array. The slot does not follow the
    // flag position: Peekair uses slot 0 and the second flag, Cuefolio slot 7 and the last flag.
    frame.m_hPlugInModule[0] = frame.OpenPlugInModule(QStringLiteral("Peekair.dll"));
    frame.m_hPlugInModule[7] = frame.OpenPlugInModule(QStringLiteral("Cuefolio.dll"));
    ASSERT_NE(frame.m_hPlugInModule[0], nullptr);
    ASSERT_NE(frame.m_hPlugInModule[7], nullptr);

    // Flags for the file browser and the caption plug-in, whose libraries are absent: skipped.
    // The playlist's flag is 0 at first: not loaded.
    frame.LoadAllPlugIn(1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    // Only the second flag had a module behind it. The following call sets just the last flag and
    // must add to the registry without dropping Peekair.
    EXPECT_EQ(frame.m_mapPlugIn.Keys(), QStringList{QStringLiteral("Peekair.dll")});
    frame.LoadAllPlugIn(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

    CDCBaseInFrame* peekair = frame.GetPlugFromName(QStringLiteral("Peekair.dll"));
    CDCBaseInFrame* cuefolio = frame.GetPlugFromName(QStringLiteral("Cuefolio.dll"));
    ASSERT_NE(peekair, nullptr);
    ASSERT_NE(cuefolio, nullptr);
    EXPECT_EQ(peekair->GetSysID(), 200);
    EXPECT_EQ(peekair->m_strCaption, frame.m_strText[0]);
    EXPECT_EQ(peekair->m_strCaption, QString::fromUtf8("播出监看"));
    EXPECT_EQ(peekair->GetInstance(), frame.m_hPlugInModule[0]);
    EXPECT_EQ(cuefolio->GetSysID(), 1100);
    EXPECT_EQ(cuefolio->m_strCaption, QString::fromUtf8("播表"));
    // Keys come sorted by name, not in load order: Cuefolio was loaded second and is listed first.
    EXPECT_EQ(frame.m_mapPlugIn.Keys(), (QStringList{QStringLiteral("Cuefolio.dll"), QStringLiteral("Peekair.dll")}));
    // The name the store, the watchdog and the play-control server send to is the one it is listed under.
    EXPECT_EQ(frame.GetPlugFromName(kCuefolioSysName), cuefolio);
}

TEST(FrameNames, ExitEventNamesCarryTheModuleAsEightHexDigits)
{
    // Short values are padded with zeros to eight digits. Longer ones keep their low 32 bits, so
    // 0x7f12deadbeef below gives deadbeef, and a null module gives eight zeros.
    EXPECT_EQ(CDCBaseOutFrame::ExitEventName(QStringLiteral("Out"), reinterpret_cast<void*>(0x1a2bULL)),
              QStringLiteral("Out_ExitEvent_0x00001a2b"));
    EXPECT_EQ(CDCBaseOutFrame::ExitEventName(QString::fromUtf8("播表"), reinterpret_cast<void*>(0x7f12deadbeefULL)),
              QString::fromUtf8("播表_ExitEvent_0xdeadbeef"));
    EXPECT_EQ(CDCBaseOutFrame::ExitEventName(QString(), nullptr), QStringLiteral("_ExitEvent_0x00000000"));
}

// ---- Interface texts -----------------------------------------------------------------------------

struct LanguageCase {
    int language;
    const char* caption0;  // text 10010
    const char* title;     // text 10000
};

class FrameLanguage : public FrameTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(FrameLanguage, TextsComeFromTheChosenTable)
{
    RecordingFrame frame(Folder());
    ASSERT_TRUE(frame.LoadLanguage(GetParam().language));
    EXPECT_EQ(frame.LoadStringW(10010), QString::fromUtf8(GetParam().caption0));
    EXPECT_EQ(frame.m_strText[0], QString::fromUtf8(GetParam().caption0));
    // Entries 2 and 4 are both built from text 10011 and differ only in the digit put after it, so
    // a change to that one text changes both.
    EXPECT_EQ(frame.m_strText[2], frame.LoadStringW(10011) + QStringLiteral("1"));
    EXPECT_EQ(frame.m_strText[4], frame.LoadStringW(10011) + QStringLiteral("3"));
    EXPECT_EQ(frame.m_strText[11], frame.LoadStringW(10300));
    EXPECT_EQ(frame.m_strText[19], frame.LoadStringW(10404));
    EXPECT_EQ(frame.m_strText[25], frame.LoadStringW(10504));
    EXPECT_EQ(frame.m_strStatusText[5], frame.LoadStringW(10205));
    EXPECT_TRUE(frame.LoadStringW(12345).isEmpty());  // a number no table has
    // A run mode other than 0 selects the playing title, which is text 10000; mode 0 would select
    // the editing title.
    frame.m_nRunMode = 1;
    frame.PreCreateWindow();
    EXPECT_EQ(frame.windowTitle(), QString::fromUtf8(GetParam().title));
    // A missing table is reported through a box that waits for the event loop, so the queue has to
    // run before an empty list proves anything.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tables, FrameLanguage,
                         ::testing::Values(LanguageCase{0, "播出监看", "Airvane 播出系统"},
                                           LanguageCase{1, "播出監看", "Airvane 播出系統"},
                                           LanguageCase{2, "Output Monitor", "Airvane Playout"}));

TEST_F(FrameTest, AMissingTableLeavesTextsEmptyAndTellsTheOperator)
{
    // Removed before the frame is built, because the constructor is what tries to load it.
    std::filesystem::remove(m_dir / "Lexipan.lang");
    RecordingFrame frame(Folder());  // Language 0, whose table is gone
    EXPECT_TRUE(frame.LoadStringW(10010).isEmpty());
    EXPECT_TRUE(frame.m_strText[0].isEmpty());
    // The box goes through the program's own hook once the event loop runs.
    EXPECT_TRUE(frame.boxes.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.boxes.size(), 1);
    EXPECT_TRUE(frame.boxes[0].contains(QStringLiteral("Can not find the language resource dll file")));

    // A refused number leaves the frame usable: the next call with a valid language still fills
    // the texts.
    EXPECT_FALSE(frame.LoadLanguage(3));  // not a language at all
    ASSERT_TRUE(frame.LoadLanguage(2));
    EXPECT_EQ(frame.LoadStringW(10010), QStringLiteral("Output Monitor"));
}

TEST_F(FrameTest, TextsAreCutTo99CharactersWithoutSplittingACharacter)
{
    const std::string longText(150, 'a');
    // The four-byte character takes two UTF-16 units, at positions 98 and 99. Cutting at 99 units
    // would keep only its first half, so the text must end after the 98 b's.
    const std::string surrogateAtCut = std::string(98, 'b') + "\xF0\x9F\x8E\xAC" + "tail";
    airvane_test::WriteFileBytes(m_dir / "Lexipen.lang", "10000\t" + longText + "\n10001\t" + surrogateAtCut +
                                                             "\n10002\t" + std::string(99, 'c') + "\n");
    RecordingFrame frame(Folder());
    ASSERT_TRUE(frame.LoadLanguage(2));
    EXPECT_EQ(frame.LoadStringW(10000), QString(99, u'a'));
    EXPECT_EQ(frame.LoadStringW(10001), QString(98, u'b'));
    // A text of exactly 99 characters is kept whole, which fixes the limit as inclusive.
    EXPECT_EQ(frame.LoadStringW(10002), QString(99, u'c'));
}

TEST(FrameTitle, TitleByRunModeAndChannelName)
{
    struct Case {
        int runMode;
        const char* channel;
        const char* expected;
    };
    // Mode 0 takes the editing title and modes 1 to 3 the playing one. A channel name is added
    // after a dash, and an empty one adds nothing, not even the dash.
    for (const Case c : {Case{0, "", "Edit"}, Case{1, "", "Play"}, Case{2, "", "Play"}, Case{3, "", "Play"},
                         Case{0, "CCTV-1", "Edit - CCTV-1"}, Case{3, "News", "Play - News"}}) {
        EXPECT_EQ(CDCBaseOutFrame::MakeWindowTitle(c.runMode, QStringLiteral("Play"), QStringLiteral("Edit"),
                                                   QString::fromLatin1(c.channel)),
                  QString::fromLatin1(c.expected))
            << c.runMode << " " << c.channel;
    }
}

TEST_F(FrameTest, MenusComeFromTheTableAndSendCommandEvents)
{
    // The table nests by words: the first end closes the popup, the second the menu. That gives
    // one top-level action and three entries under it, the separator included.
    airvane_test::WriteFileBytes(m_dir / "Lexipen.lang",
                                 "menu\t10100\npopup\t&File\nitem\t32771\t&Open\nseparator\nitem\t10109\tAbout\nend\nend\n");
    Install("FramePlugAlpha", "FramePlugAlpha");
    RecordingFrame frame(Folder());
    ASSERT_TRUE(frame.LoadLanguage(2));
    CDCBaseInFrame* alpha = frame.LoadPlugIn(QStringLiteral("FramePlugAlpha.dll"), 200, QString());
    ASSERT_NE(alpha, nullptr);
    FramePlugState* state = StateOf(alpha->GetInstance());

    // A menu number the table lacks gives null, so callers must test the result before using it.
    EXPECT_EQ(frame.LoadMenuW(10101), nullptr);
    QMenu* menu = frame.LoadMenuW(10100);
    ASSERT_NE(menu, nullptr);
    // The frame is the Qt parent and so deletes the menu; the caller must not.
    EXPECT_EQ(menu->parent(), &frame);
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu* file = menu->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("&File"));
    ASSERT_EQ(file->actions().size(), 3);
    EXPECT_TRUE(file->actions()[1]->isSeparator());
    // The command number travels in the action's data, and triggering the action turns it into the
    // command event that plug-ins see.
    EXPECT_EQ(file->actions()[2]->data().toUInt(), 10109u);

    file->actions()[2]->trigger();
    EXPECT_EQ(state->lastCommand, 10109u);  // the plug-in saw the command
}

// ---- The application-wide event filter ------------------------------------------------------------

TEST_F(FrameTest, InputAndCommandsAreOfferedToPlugInsInLoadOrder)
{
    Install("FramePlugBeta", "FramePlugBeta");
    Install("FramePlugAlpha", "FramePlugAlpha");
    RecordingFrame frame(Folder());
    // Beta is loaded first, so it is offered events first although its name sorts later.
    CDCBaseInFrame* beta = frame.LoadPlugIn(QStringLiteral("FramePlugBeta.dll"), 300, QString());
    CDCBaseInFrame* alpha = frame.LoadPlugIn(QStringLiteral("FramePlugAlpha.dll"), 200, QString());
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    FramePlugState* alphaState = StateOf(alpha->GetInstance());
    FramePlugState* betaState = StateOf(beta->GetInstance());
    betaState->consumeKey = Qt::Key_F5;

    // A plain child ignores the mouse, so a click travels from it up to the frame.
    frame.setCentralWidget(new QWidget);
    frame.resize(400, 300);
    frame.show();
    // windowHandle is null until the window has been created natively, and simulated input needs a
    // window that is really on screen, so showing and waiting come first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QWindow* window = frame.windowHandle();
    ASSERT_NE(window, nullptr);

    // F5 press: Beta consumes it, Alpha never sees it; the release is offered to both.
    alphaState->offers = 0;
    betaState->offers = 0;
    // Keys go to the QWindow, as real input does. Qt then passes the event on to a widget, so the
    // application-wide filter meets one key press more than once, yet each plug-in may be offered
    // it only once.
    QTest::keyPress(window, Qt::Key_F5);
    EXPECT_EQ(betaState->offers, 1);
    EXPECT_EQ(alphaState->offers, 0);
    QTest::keyRelease(window, Qt::Key_F5);
    // The count runs on from the press: 1 plus 1 for the release. Alpha has only the release,
    // because Beta consumed the press alone.
    EXPECT_EQ(betaState->offers, 2);
    EXPECT_EQ(alphaState->offers, 1);

    // A mouse click that nobody consumes is offered once to each, however far it travels.
    alphaState->buttonOffers = 0;
    betaState->buttonOffers = 0;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(betaState->buttonOffers, 2);  // press and release
    EXPECT_EQ(alphaState->buttonOffers, 2);

    // Commands: the first that consumes one stops it.
    alphaState->consumeCommand = 32771;
    betaState->lastCommand = 0;
    alphaState->lastCommand = 0;
    CCommandEvent command(32771);
    // sendEvent delivers before it returns, so the event can live on the stack and the results can
    // be read on the next line.
    QCoreApplication::sendEvent(&frame, &command);
    EXPECT_EQ(betaState->lastCommand, 32771u);
    // Beta comes first and lets 32771 pass, so it reaches Alpha, which consumes it. With 32772
    // Beta is the consumer and Alpha's value stays 0.
    EXPECT_EQ(alphaState->lastCommand, 32771u);
    betaState->consumeCommand = 32772;
    alphaState->lastCommand = 0;
    CCommandEvent second(32772);
    QCoreApplication::sendEvent(&frame, &second);
    EXPECT_EQ(betaState->lastCommand, 32772u);
    EXPECT_EQ(alphaState->lastCommand, 0u);

    // Unloaded plug-ins are offered nothing.
    frame.UnLoad();
    alphaState->offers = 0;
    betaState->offers = 0;
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_EQ(alphaState->offers, 0);
    EXPECT_EQ(betaState->offers, 0);
    frame.hide();
}

// ---- Panes ---------------------------------------------------------------------------------------

TEST_F(FrameTest, PlugInPanesDockWithStableNamesAndConsecutiveIds)
{
    Install("FramePlugAlpha", "Peekair");
    Install("FramePlugBeta", "Cuefolio");
    RecordingFrame frame(Folder());
    frame.OnCreate();
    PlugInModuleHandle peekair = frame.OpenPlugInModule(QStringLiteral("Peekair.dll"));
    PlugInModuleHandle cuefolio = frame.OpenPlugInModule(QStringLiteral("Cuefolio.dll"));
    // The modules are opened by hand so this switch can be set before Load runs, which is when the
    // plug-in creates its pane. Loading by file name would leave no moment for it.
    StateOf(peekair)->createPane = true;
    StateOf(cuefolio)->createPane = true;

    // The id counter belongs to the class and goes on counting from test to test, so expected ids
    // are reckoned from its value here.
    const unsigned int firstId = CDCBaseOutFrame::PeekNextPaneId();
    ASSERT_NE(frame.LoadPlugIn(peekair, QStringLiteral("Peekair.dll"), 200, QStringLiteral("Output")), nullptr);
    ASSERT_NE(frame.LoadPlugIn(cuefolio, QStringLiteral("Cuefolio.dll"), 1100, QStringLiteral("Playlist")), nullptr);
    CUIDockingTabBar* outputPane = StateOf(peekair)->pane;
    CUIDockingTabBar* listPane = StateOf(cuefolio)->pane;
    ASSERT_NE(outputPane, nullptr);
    ASSERT_NE(listPane, nullptr);

    EXPECT_EQ(frame.m_nDockBarCount, 2);
    EXPECT_EQ(frame.m_dockBars[0], outputPane);
    EXPECT_EQ(frame.m_dockBars[1], listPane);
    EXPECT_EQ(outputPane->GetPaneId(), firstId);
    EXPECT_EQ(listPane->GetPaneId(), firstId + 1);
    // The name is built from the file name without its ending and the plug-in's id, not from the
    // pane id, which depends on what was created before. Qt matches saved layouts by object name,
    // so it must be the same in the next run.
    EXPECT_EQ(outputPane->objectName(), QStringLiteral("Pane_Peekair_200"));
    EXPECT_EQ(listPane->objectName(), QStringLiteral("Pane_Cuefolio_1100"));
    EXPECT_EQ(outputPane->windowTitle(), QStringLiteral("Output"));
    EXPECT_EQ(outputPane->parent(), &frame);
    EXPECT_EQ(frame.dockWidgetArea(outputPane), Qt::LeftDockWidgetArea);
    // The style passed in is added to the default pane style, while the tabbed style is taken as
    // given.
    EXPECT_EQ(outputPane->GetPaneStyle(), PaneStyleDefault | 4096);
    EXPECT_EQ(outputPane->GetTabbedStyle(), 32u);
    // The plug-in's view sits in the pane's tab window.
    EXPECT_EQ(outputPane->GetTabWnd()->count(), 1);
    EXPECT_EQ(outputPane->GetTabWnd()->widget(0), StateOf(peekair)->view);

    // The layout can be saved and restored by name.
    const QByteArray state = frame.saveState();
    EXPECT_TRUE(frame.restoreState(state));
}

TEST_F(FrameTest, PanesStopAtTwentyAndAFailedPaneStillUsesItsId)
{
    RecordingFrame frame(Folder());
    // Fills all the slots directly, without a plug-in. The style arguments are the ones whose
    // results the previous test checks.
    for (int i = 0; i < kMaxDockBars; ++i)
        ASSERT_NE(frame.uiCreateWnd(QStringLiteral("P%1").arg(i), 4096, 32), nullptr) << i;
    const unsigned int next = CDCBaseOutFrame::PeekNextPaneId();
    EXPECT_EQ(frame.uiCreateWnd(QStringLiteral("one too many"), 4096, 32), nullptr);
    // The refused pane still moves the counter by one, so ids may have gaps, and code must not
    // derive the number of panes from them.
    EXPECT_EQ(CDCBaseOutFrame::PeekNextPaneId(), next + 1);
    EXPECT_EQ(frame.m_nDockBarCount, kMaxDockBars);
    // With no plug-in being loaded there is no file name to use, and the object name falls back to
    // the pane id.
    EXPECT_EQ(frame.m_dockBars[0]->objectName(), QStringLiteral("Pane_%1").arg(frame.m_dockBars[0]->GetPaneId()));
}

TEST(FramePanes, TheFirstPaneIdIs9999)
{
    EXPECT_EQ(kFirstPaneId, 9999u);
    // Tests that ran earlier in this process may have created panes, so the current value can only
    // be bounded from below.
    EXPECT_GE(CDCBaseOutFrame::PeekNextPaneId(), kFirstPaneId);
}

// ---- Screen lock ---------------------------------------------------------------------------------

namespace {
// Collects log4cplus messages in memory, so a test can check what was logged outside the frame's
// own log file.
class CaptureAppender : public log4cplus::Appender {
public:
    // destructorImpl calls the virtual close, so it has to run here, while the derived part of the
    // object still exists.
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}
    QString Text()
    {
        std::lock_guard lock(m_lock);
        return m_text;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard lock(m_lock);
        m_text += QString::fromStdString(event.getMessage()) + u'\n';
    }

private:
    std::mutex m_lock;
    QString m_text;
};
}  // namespace

TEST_F(FrameTest, AClearLockPasswordIsReplacedByItsHashAndNeverLogged)
{
    airvane_test::WriteFileBytes(m_dir / "LockScreen.ini", "[User]\r\nName=operator\r\nPassword=Tx-Secret-77\r\n");
    // The raw pointer is kept only for reading. The shared pointer owns the appender and keeps it
    // alive after it is taken off the root logger.
    auto* capture = new CaptureAppender;
    log4cplus::SharedAppenderPtr appender(capture);
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // The root logger serves the whole process, so its level is saved here and put back below;
    // otherwise later tests would run at TRACE.
    const log4cplus::LogLevel rootLevel = root.getLogLevel();
    root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    root.addAppender(appender);
    QString firstHash;
    {
        // The clear password is replaced while the frame is constructed, which is why the appender
        // had to be attached before this line.
        RecordingFrame frame(Folder());
        OpenLog(frame);
        EXPECT_EQ(frame.m_strLockUser, QStringLiteral("operator"));
        EXPECT_NE(frame.m_strLockPassword, QStringLiteral("Tx-Secret-77"));
        EXPECT_TRUE(playout::IsHashedLockPassword(frame.m_strLockPassword));
        EXPECT_TRUE(frame.CheckLockPassword(QStringLiteral("operator"), QStringLiteral("Tx-Secret-77")));
        // User name and password must both match exactly, including upper and lower case.
        EXPECT_FALSE(frame.CheckLockPassword(QStringLiteral("Operator"), QStringLiteral("Tx-Secret-77")));
        EXPECT_FALSE(frame.CheckLockPassword(QStringLiteral("operator"), QStringLiteral("tx-secret-77")));
        frame.LogWriteInfoW(0, QStringLiteral("t"), QStringLiteral("a line"));
        firstHash = frame.m_strLockPassword;
    }
    root.removeAppender(appender);
    root.setLogLevel(rootLevel);

    const std::string file = airvane_test::ReadFileBytes(m_dir / "LockScreen.ini");
    EXPECT_EQ(file.find("Tx-Secret-77"), std::string::npos);
    EXPECT_NE(file.find("Name=operator"), std::string::npos);
    EXPECT_FALSE(capture->Text().contains(QStringLiteral("Tx-Secret")));
    // Proves that the capture was working; on its own, the absence of the password would also hold
    // for an appender that received nothing.
    EXPECT_TRUE(capture->Text().contains(QStringLiteral("salted hash")));
    EXPECT_FALSE(LogText().contains(QStringLiteral("Tx-Secret")));

    // Next start: the hash is read as it is, and still opens the lock.
    RecordingFrame again(Folder());
    // A stored hash must not be hashed again. A second pass would change the value and the
    // password would no longer open the lock.
    EXPECT_EQ(again.m_strLockPassword, firstHash);
    EXPECT_TRUE(again.CheckLockPassword(QStringLiteral("operator"), QStringLiteral("Tx-Secret-77")));
}

// An older LockScreen.ini that others can read is closed to them when the program starts.
TEST_F(FrameTest, ALockFileReadableByOthersBecomesOwnerOnly)
{
    // The file already holds a hash, so no clear password needs replacing, and the tighter
    // permissions must come from start-up itself.
    airvane_test::WriteFileBytes(m_dir / "LockScreen.ini", "[User]\nName=operator\nPassword=" +
                                                           playout::HashLockPassword(QStringLiteral("pw")).toStdString() + "\n");
    std::filesystem::permissions(m_dir / "LockScreen.ini", std::filesystem::perms(0644));
    RecordingFrame frame(Folder());
    EXPECT_TRUE(frame.CheckLockPassword(QStringLiteral("operator"), QStringLiteral("pw")));
    // The mask keeps just the read, write and execute bits. 0644 must become 0600, which removes
    // the read right of group and others.
    EXPECT_EQ(std::filesystem::status(m_dir / "LockScreen.ini").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(FrameTest, LockPasswordsAreSetAsHashes)
{
    RecordingFrame frame(Folder());
    // No LockScreen.ini: no user and no password, as on a fresh machine.
    EXPECT_TRUE(frame.m_strLockUser.isEmpty());
    // With nothing configured, empty matches empty, while any password given is refused. Once a
    // user is set, the empty pair stops working, as checked below.
    EXPECT_TRUE(frame.CheckLockPassword(QString(), QString()));
    EXPECT_FALSE(frame.CheckLockPassword(QString(), QStringLiteral("x")));

    ASSERT_TRUE(frame.SetLockPassword(QStringLiteral("chief"), QStringLiteral("n3w")));
    EXPECT_TRUE(frame.CheckLockPassword(QStringLiteral("chief"), QStringLiteral("n3w")));
    EXPECT_FALSE(frame.CheckLockPassword(QString(), QString()));
    const std::string file = airvane_test::ReadFileBytes(m_dir / "LockScreen.ini");
    EXPECT_EQ(file.find("n3w"), std::string::npos);
    EXPECT_NE(file.find("Name=chief"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(m_dir / "LockScreen.ini").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A second frame on the same folder shows that the new pair was written to the file and not
    // only kept in memory.
    RecordingFrame again(Folder());
    EXPECT_TRUE(again.CheckLockPassword(QStringLiteral("chief"), QStringLiteral("n3w")));

    // The file cannot be written (a folder stands in its place): nothing changes.
    std::filesystem::remove(m_dir / "LockScreen.ini");
    // A folder blocks the write even for a user whom permission bits would not stop. The old pair
    // must then still open the lock, so the values in memory may change only after the file has
    // been written.
    std::filesystem::create_directory(m_dir / "LockScreen.ini");
    EXPECT_FALSE(frame.SetLockPassword(QStringLiteral("other"), QStringLiteral("pw")));
    EXPECT_TRUE(frame.CheckLockPassword(QStringLiteral("chief"), QStringLiteral("n3w")));
    EXPECT_FALSE(frame.CheckLockPassword(QStringLiteral("other"), QStringLiteral("pw")));
}

// ---- Construction and helpers ---------------------------------------------------------------------

TEST_F(FrameTest, ConstructionGivesEveryMemberItsStartingValue)
{
    RecordingFrame frame(Folder());
    EXPECT_EQ(frame.m_strProgramText[0], QStringLiteral("00:00:00:00"));
    EXPECT_EQ(frame.m_strProgramText[2], QString::fromUtf8("刷新播表"));
    EXPECT_EQ(frame.m_nVideoMode, 31);
    EXPECT_EQ(frame.m_nCurCaptureSourceRow, 255);
    EXPECT_EQ(frame.m_nCuefolioTimerLimit, 10000u);
    EXPECT_FALSE(frame.m_bCuefolioTimerEnabled);
    EXPECT_EQ(frame.m_pViewTab, nullptr);
    EXPECT_EQ(frame.m_nDockBarCount, 0);
    EXPECT_EQ(frame.m_pStorage, nullptr);
    // An assertion that stops the test, because the lines below index the list and take its last
    // element.
    ASSERT_EQ(frame.m_arrSwitcherModels.size(), 19);
    EXPECT_EQ(frame.m_arrSwitcherModels[1], QStringLiteral("KP1204 "));
    EXPECT_EQ(frame.m_arrSwitcherModels.back(), QStringLiteral("Others"));
    // Equal addresses show that these are two names for one object and not copies, so a write
    // through either is seen through the other.
    EXPECT_EQ(&frame.m_consultResult, &frame.m_linkStates[2]);
    EXPECT_EQ(&frame.m_strCgDir, &frame.m_strCGDir);
    for (auto& event : frame.m_hSettingsEvent) {
        EXPECT_EQ(event.Mode(), platform::ResetMode::Auto);
        EXPECT_FALSE(event.IsSet());
    }
    // The base hooks do nothing visible.
    CDCBaseOutFrame& base = frame;
    // The qualified name bypasses the virtual call. Without it RecordingFrame's overrides would
    // answer, and ShutDown would give false.
    EXPECT_EQ(base.CDCBaseOutFrame::OnMessageBox(QString(), QStringLiteral("x"), MB_OK), IDOK);
    EXPECT_TRUE(base.CDCBaseOutFrame::ShutDown());
    EXPECT_EQ(base.LogWriteInfoA(0, "t", "x"), 0);
    // Without a logger the log operations fail quietly.
    EXPECT_FALSE(frame.WriteLog(QStringLiteral("x"), LogLevelInfo));
    EXPECT_FALSE(frame.OpenLog(QStringLiteral("x.log")));
    EXPECT_EQ(frame.LogWriteErrorW(0, QStringLiteral("t"), QStringLiteral("x")), 0);
}

TEST_F(FrameTest, LogOperationsJoinTagAndTextAtTheirLevels)
{
    RecordingFrame frame(Folder());
    OpenLog(frame);
    EXPECT_EQ(frame.LogWriteInfoW(1, QStringLiteral("A"), QStringLiteral("b")), 0);
    EXPECT_EQ(frame.LogWriteWarningW(0, QStringLiteral("A"), QStringLiteral("b")), 0);
    // An empty tag keeps its column, so two tabs stand between the level and the text and the
    // number of fields per line stays the same.
    EXPECT_EQ(frame.LogWriteErrorW(0, QString(), QStringLiteral("c")), 0);
    // The file ends with a newline, which would otherwise count as a fourth, empty line.
    const QStringList lines = LogText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] \tINFO\tA\tb")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] \tWARN\tA\tb")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] \tERROR\t\tc")));
    frame.SetLogLevel(LogLevelError);
    frame.LogWriteWarningW(0, QStringLiteral("A"), QStringLiteral("hidden"));
    frame.CloseLog();
    // After CloseLog the logger object still exists, but writing reports failure just as it does
    // without one.
    EXPECT_FALSE(frame.WriteLog(QStringLiteral("closed"), LogLevelError));
    EXPECT_FALSE(LogText().contains(QStringLiteral("hidden")));
}

TEST(FrameHelpers, CString2charAlwaysTerminatesAndCutsOnCharacters)
{
    struct Case {
        const char* text;  // UTF-8
        int size;
        std::string expected;
    };
    // Each of these Chinese characters takes two bytes in the target encoding and one byte is kept
    // for the terminator. Size 5 holds both, sizes 4 and 3 hold one, and size 2 leaves a single
    // byte, too few for a character, so the result is empty.
    for (const Case& c : {Case{"abc", 10, "abc"}, Case{"abcdef", 4, "abc"}, Case{"abc", 1, ""},
                          Case{"中文", 5, "\xD6\xD0\xCE\xC4"}, Case{"中文", 4, "\xD6\xD0"}, Case{"中文", 3, "\xD6\xD0"},
                          Case{"中文", 2, ""}}) {
        char buffer[16];
        // The filler makes a missing terminator or a write beyond the given size visible, since
        // neither would show in zeroed memory.
        std::memset(buffer, 'Z', sizeof(buffer));
        CDCBaseOutFrame::CString2char(QString::fromUtf8(c.text), buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.expected) << c.text << " " << c.size;
        EXPECT_EQ(buffer[c.size], 'Z');  // nothing written past the buffer
    }
    CDCBaseOutFrame::CString2char(QStringLiteral("x"), nullptr, 5);  // no crash
    char untouched = 'Z';
    CDCBaseOutFrame::CString2char(QStringLiteral("x"), &untouched, 0);
    // With size 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(untouched, 'Z');

    // The expected literal is split because a hex escape takes as many hex digits as follow, and
    // the letters abc would be read as part of it.
    EXPECT_EQ(CDCBaseOutFrame::WideStr2string(QString::fromUtf8("中文abc")), "\xD6\xD0\xCE\xC4" "abc");
    // The second argument counts characters and not bytes: 1 gives the first character with both
    // its bytes.
    EXPECT_EQ(CDCBaseOutFrame::WideStr2string(QString::fromUtf8("中文abc"), 1), "\xD6\xD0");
}

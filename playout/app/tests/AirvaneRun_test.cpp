// The whole program run in-process and offscreen on a copy of the demo run folder, on the software
// card with its stepped clock; and the main frame's hand-overs between threads.
#include "AirvaneRunFolder.h"

#include "Airvane/AirvaneMain.h"
#include "Airvane/CAirvaneView.h"
#include "Airvane/CEditModeLock.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Airvane/CMainFrame.h"
#include "Airvane/CProgramOutputWindow.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "CoresteadTest/RecordingCardLibrary.h"
#include "GlyphhostTesting/GlyphhostProcess.h"
#include "Vexmira/VexmiraTest.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <QMenuBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QDockWidget>
#include <QTimer>
#include <QSettings>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace airvane;
using namespace airvane_test;

// One load-list request as its client sends it: a 4-byte little-endian length, then the bytes.
void SendRequest(const QString& name, const QByteArray& payload, quint32 length)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(5000)) << socket.errorString().toStdString();
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    bytes += payload;
    socket.write(bytes);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    socket.disconnectFromServer();
}

class AirvaneRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        VexmiraTest_Reset();
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
    }
    void TearDown() override { VexmiraTest_Reset(); }
};

TEST_F(AirvaneRun, StartsPlaysTheListSentThroughTheSocketInOrderAndPowersOffCleanly)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    constexpr int kClipSeconds = 2;
    folder.WriteClips(3, kClipSeconds);
    AirvaneRunOptions options = folder.Options();
    const QString good = folder.Path("Playout/Cuefolio/Demo.ply");
    const QString asRunFolder = folder.Path("Playout/Log/Playlog");
    QStringList asRun;
    std::atomic<bool> stepping{false};
    std::jthread stepper;
    bool pluginLoaded = false;
    bool listening = false;
    bool requestReached = false;
    QString countDownText;
    bool countDownCleared = false;
    QString addressPane;
    QString notice;
    qsizetype menuEntries = 0;
    bool programWindowShown = false;
    std::int64_t programWindowFrame = -1;
    std::jthread client;
    bool channelOpen = false;
    options.onReady = [&](CMainFrame& frame) {
        // The configuration as shipped names the card's playout output.
        channelOpen = frame.m_hProgramChannel != nullptr;
        pluginLoaded = frame.GetPlugFromName(QStringLiteral("Cuefolio.dll")) != nullptr;
        listening = frame.IsLoadListServerListening();
        menuEntries = frame.menuBar()->actions().size();
        // The demo's card asks for its program output in a window.
        programWindowShown = frame.ProgramOutputWindow() != nullptr && frame.ProgramOutputWindow()->isVisible();
        // The playlist's count-down to the caption plug-in is snooped on its way (any thread).
        std::jthread([&frame] {
            int seconds = 90;
            frame.SendMsg(QStringLiteral("Capsway.dll"), CUEFOLIO_COUNTDOWN_START, reinterpret_cast<long>(&seconds), 0);
        }).join();
        frame.StepCountDown();
        countDownText = frame.PaneText(1);
        frame.SendMsg(QStringLiteral("Capsway.dll"), CUEFOLIO_COUNTDOWN_END, 0, 0);
        frame.StepCountDown();
        countDownCleared = frame.PaneText(1).isEmpty();
        frame.RefreshStatus();
        addressPane = frame.PaneText(6);
        frame.WriteTheNotifyinfo(QStringLiteral("notice"));
        QCoreApplication::processEvents();
        notice = frame.PaneText(0);
        // The demo's list: its first item timed a moment ahead (it starts by itself), the others
        // following it; written now, so that start-up time does not eat its lead.
        const std::uint32_t length = kClipSeconds << 8;
        const int startMs = QTime::currentTime().msecsSinceStartOfDay() + 2500;
        folder.Write("Playout/Cuefolio/Demo.ply",
                     "<Cuefolio><Itemcount>3</Itemcount><GlobalID>4</GlobalID><fileversion>1.0</fileversion>"
                     "<inplayid>-1</inplayid><waitplayid>-1</waitplayid>" +
                         ListItem(0, 1, length, 0, startMs) + ListItem(1, 2, length, 3, 0) + ListItem(2, 3, length, 3, 0) +
                         "</Cuefolio>");
        // The client runs beside the GUI thread, which serves the socket.
        const QString name = frame.LoadListSocketName();
        client = std::jthread([&folder, name, good] {
            const auto send = [&](const QByteArray& path) { SendRequest(name, path, static_cast<quint32>(path.size())); };
            send(folder.Path("Playout/Cuefolio/notes.txt").toUtf8());  // not a list
            send(folder.Path("Playout/Cuefolio/Missing.ply").toUtf8());
            send(folder.Path("Playout/Outside.ply").toUtf8());          // outside the list folder
            send(QByteArray("/tmp/\xff\xfe.ply"));                         // not UTF-8
            SendRequest(name, QByteArray(), 1u << 20);                    // over-long
            send(good.toUtf8());
        });
        auto* poll = new QTimer(&frame);
        auto* deadline = new QTimer(&frame);
        deadline->setSingleShot(true);
        QObject::connect(poll, &QTimer::timeout, &frame, [&, poll] {
            if (!requestReached) {
                if (!folder.Log().contains(QString::fromUtf8("收到加载播表消息")))
                    return;
                requestReached = true;
                // The card's clock runs at twice real time from here: the engine's own workers
                // (opening ahead, timed starts) keep real time and must keep up with it.
                stepping = true;
                stepper = std::jthread([&stepping, channel = frame.m_hProgramChannel](std::stop_token stop) {
                    while (!stop.stop_requested() && stepping) {
                        VexmiraTest_AdvanceFrames(channel, 1);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                });
                return;
            }
            asRun = AsRunPaths(asRunFolder);
            if (asRun.size() < 3)
                return;
            poll->stop();
            stepping = false;
            stepper = {};
            if (frame.ProgramOutputWindow() != nullptr)
                programWindowFrame = frame.ProgramOutputWindow()->ShownFrameNumber();
            // A first start has no stored arrangement: the default one puts the playlist along the
            // bottom over most of the window, not a few pixels wide at the left.
            const QList<QDockWidget*> panes = frame.findChildren<QDockWidget*>();
            const auto playlist = std::find_if(panes.begin(), panes.end(), [](QDockWidget* d) { return d->isVisible(); });
            ASSERT_NE(playlist, panes.end()) << "no pane shown";
            EXPECT_EQ(frame.dockWidgetArea(*playlist), Qt::BottomDockWidgetArea);
            EXPECT_GT((*playlist)->width(), frame.width() / 2);
            EXPECT_GT((*playlist)->height(), frame.height() / 3);
            EXPECT_TRUE(frame.ShutDown());
        });
        QObject::connect(deadline, &QTimer::timeout, &frame, [&] {
            ADD_FAILURE() << "the list never played through; as-run: " << asRun.join(' ').toStdString();
            stepping = false;
            stepper = {};
            frame.CloseOnSignal();
        });
        poll->start(50);
        deadline->start(60000);
    };

    const int exitCode = RunAirvane(0, nullptr, options);
    client = {};
    stepper = {};
    EXPECT_EQ(exitCode, 0);
    // The three items went on air in the list's order, the timed one first.
    ASSERT_GE(asRun.size(), 3) << asRun.join(' ').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(asRun[i].endsWith(QStringLiteral("Demo%1.mpg").arg(i + 1, 2, 10, QLatin1Char('0')))) << asRun.join(' ').toStdString();
    EXPECT_TRUE(channelOpen);
    EXPECT_TRUE(pluginLoaded);
    EXPECT_TRUE(listening);
    EXPECT_EQ(menuEntries, 3);  // menu 10100 of the language table
    EXPECT_TRUE(programWindowShown);
    EXPECT_GT(programWindowFrame, 0);  // it followed the stepped output while the list played
    EXPECT_TRUE(requestReached);
    EXPECT_EQ(countDownText, QString::fromUtf8("节目倒计时 01:29"));  // 90 s: 89 at the first tick
    EXPECT_TRUE(countDownCleared);
    EXPECT_TRUE(addressPane.endsWith(QStringLiteral(")"))) << addressPane.toStdString();
    EXPECT_EQ(notice, QStringLiteral("notice"));
    EXPECT_EQ(folder.started, (QList<QStringList>{{QStringLiteral("poweroff-test"), QStringLiteral("--now")}}));
    EXPECT_TRUE(folder.boxes.isEmpty()) << folder.boxes.join('\n').toStdString();  // the automatic close asks nothing

    const QString log = folder.Log();
    EXPECT_TRUE(log.contains(QStringLiteral("RunMode 3 taken as playout mode")));
    EXPECT_TRUE(log.contains(QStringLiteral("ready in ")));
    EXPECT_TRUE(log.contains(QStringLiteral("list request: ") + QFileInfo(good).canonicalFilePath()));
    EXPECT_EQ(log.count(QStringLiteral("list request refused")), 3) << log.toStdString();
    EXPECT_EQ(log.count(QString::fromUtf8("收到加载播表消息")), 1);
    EXPECT_TRUE(log.contains(QString::fromUtf8("程序已退出!")));
    EXPECT_FALSE(log.contains(QStringLiteral("Others.ini is missing"))) << log.toStdString();  // the default table ships
    std::string threads;
    for (const std::string& t : folder.leftovers)
        threads += t + "\n";
    EXPECT_TRUE(folder.leftovers.empty()) << threads;
    // The window state was kept for the next start, under the playout group.
    QSettings settings(folder.Path("settings.ini"), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("Settings_Playout/WindowState")));
}

// The demo list of scripts/run.sh (scripts/demo-list.sh) on its clips, loaded at start-up with loop
// play on, the card's clock at twice real time; played until `enough` holds for the as-run clip
// numbers so far (or 90 s), then `atEnd` runs on the frame and the program closes. The clip numbers.
QStringList PlayTheDemoList(int clipSeconds, int longSeconds, const std::function<bool(const QStringList&)>& enough,
                            const std::function<void(CMainFrame&)>& atEnd = {},
                            const std::function<void(CMainFrame&)>& atReady = {},
                            const std::function<void(const RunFolder&)>& prepare = {},
                            const std::function<void(const RunFolder&)>& atExit = {})
{
    RunFolder folder(3);
    EXPECT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    folder.WriteClips(4, clipSeconds, longSeconds);
    folder.Set("CuefolioLoop", "1");
    if (prepare)
        prepare(folder);

    AirvaneRunOptions options = folder.Options();
    QStringList clips;
    std::jthread stepper;
    options.onReady = [&](CMainFrame& frame) {
        if (atReady)
            atReady(frame);
        // The engine loads its running list some five seconds after the window shows (once its
        // partner check gave up): written now, the timed item's lead does not depend on how long
        // the start took.
        QProcess writer;
        writer.start(QStringLiteral("bash"), {QStringLiteral(AIRVANE_SOURCE_DIR "/scripts/demo-list.sh"), folder.Path("TempList.ply"),
                                              QStringLiteral("9000"), QString::number(clipSeconds), QString::number(longSeconds)});
        EXPECT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
        // The card's clock at twice real time, as in the smoke test above.
        stepper = std::jthread([channel = frame.m_hProgramChannel](std::stop_token stop) {
            while (!stop.stop_requested()) {
                VexmiraTest_AdvanceFrames(channel, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        auto* poll = new QTimer(&frame);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        QObject::connect(poll, &QTimer::timeout, &frame, [&, poll, waited] {
            clips.clear();
            for (const QString& path : AsRunPaths(folder.Path("Playout/Log/Playlog")))
                clips << path.right(6).left(2);
            // Only a guard against a hang: the card moves a frame per step whatever the load, but
            // each step of a sanitizer build on a busy machine takes several times its 20 ms.
            if (!enough(clips) && waited->elapsed() < 200000)
                return;
            poll->stop();
            stepper = {};
            if (atEnd)
                atEnd(frame);
            frame.CloseOnSignal();
        });
        poll->start(100);
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    stepper = {};
    if (atExit)
        atExit(folder);
    EXPECT_TRUE(folder.Log().contains(QString::fromUtf8("循环播第一条日期+1天")) || !enough(clips))
        << "the timed item went to the next day";
    if (!enough(clips))
        ADD_FAILURE() << "the demo list did not play; as-run: " << clips.join(' ').toStdString() << "\n" << folder.Log().toStdString();
    return clips;
}

// After the first pass the list wraps to its timed item, now planned for the next day, and must keep
// airing meanwhile: its fillers, Demo02 and the long Demo04 (here as short as the others), in a loop.
TEST_F(AirvaneRun, DemoListKeepsAiringAfterLoopPlayWraps)
{
    const QStringList clips = PlayTheDemoList(2, 2, [](const QStringList& c) { return c.size() >= 7; });
    ASSERT_GE(clips.size(), 7) << clips.join(' ').toStdString();
    // The timed item, the two that follow it, then the fillers in a loop.
    EXPECT_EQ(clips.mid(0, 7), (QStringList{"01", "02", "03", "02", "04", "02", "04"})) << clips.join(' ').toStdString();
}

// scripts/screenshot.sh: the README's picture, the demo list with the demo's own clips once the timed
// item and the two after it have aired, taken on a virtual X server, with the caption plug-in and its
// render service putting the demo's station logo, clock and crawl over the program. The service runs
// on free ports under its own name prefix and is stopped afterwards. Nothing to do in a test run.
TEST_F(AirvaneRun, DemoScreenshot)
{
    const QString screenshot = qEnvironmentVariable("AIRVANE_SCREENSHOT");
    if (screenshot.isEmpty())
        GTEST_SKIP() << "AIRVANE_SCREENSHOT names no picture to take";
    const auto withCaptions = [](const RunFolder& folder) {
        ASSERT_TRUE(QFile::copy(kRunDir + QStringLiteral("/plugin/Capsway.so"), folder.Path("plugin/Capsway.so")));
        ASSERT_TRUE(glyphhost_testing::InstallServiceProgram(folder.Path("")));
        // The plug-in's own libraries, which this program does not load, found beside it as installed.
        for (const char* lib : {"libFigmora.so", "libTypeplan.so", "libFerrylink.so"})
            ASSERT_TRUE(QFile::link(kRunDir + QLatin1Char('/') + QLatin1String(lib), folder.Path(lib))) << lib;
        {
            QFile file(folder.Path("Airvane.cfg"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray cfg = file.readAll();
            file.close();
            folder.Write("Airvane.cfg", glyphhost_testing::WithServiceSettings(cfg, FreePort(), FreePort(),
                                                                               QStringLiteral("DemoShot%1_").arg(::getpid())));
        }
        QProcess writer;
        writer.start(kRunDir + QStringLiteral("/CapswayDemoSettings"), {folder.Path("")});
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    };
    const auto stopService = [](const RunFolder& folder) {
        const long long pid = glyphhost_testing::ServicePid(folder.Path(""));
        ASSERT_GT(pid, 0) << "the caption plug-in started its service";
        ::kill(pid_t(pid), SIGTERM);
        for (int i = 0; i < 2000 && !glyphhost_testing::ProcessGone(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    PlayTheDemoList(
        5, 150, [](const QStringList& c) { return c.size() >= 4; },
        [&](CMainFrame& frame) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(frame.grab().save(screenshot));
            // The program output window, a window of its own when the card asks for one.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* program = qobject_cast<CProgramOutputWindow*>(window);
                if (program && program->isVisible()) {
                    EXPECT_TRUE(program->grab().save(QString(screenshot).replace(QStringLiteral(".png"), QStringLiteral("-program.png"))));
                }
            }
        },
        // No window manager maximises the window: its size is set before the first layout measures it.
        [](CMainFrame& frame) { frame.resize(1280, 720); }, withCaptions, stopService);
}

// A start after a crash: the dump the last run left is named to the operator once the program
// runs, in a box that blocks nothing; no box waits for a click before the plug-ins load.
TEST_F(AirvaneRun, AStartAfterACrashNamesTheDumpWithoutWaitingForAClick)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    ASSERT_TRUE(QDir().mkpath(folder.Path("Playout/DumpFile")));
    folder.Write("Playout/DumpFile/Airvane-1.0-svn1-20261217-101010-42-42.dmp", "a dump cut short");
    AirvaneRunOptions options = folder.Options();
    bool noticed = false;
    bool pluginsLoaded = false;
    options.onReady = [&](CMainFrame& frame) {
        pluginsLoaded = !frame.m_mapPlugIn.Registered().empty();
        auto* poll = new QTimer(&frame);
        QObject::connect(poll, &QTimer::timeout, &frame, [&, poll] {
            for (QMessageBox* box : frame.findChildren<QMessageBox*>(QStringLiteral("CrashDumpNotice"))) {
                if (box->isVisible() && !box->isModal() && box->text().contains(QStringLiteral(".dmp"))) {
                    noticed = true;
                    break;
                }
            }
            if (!noticed)
                return;
            poll->stop();
            ::raise(SIGTERM);
        });
        poll->start(20);
        QTimer::singleShot(20000, &frame, [] { ::raise(SIGTERM); });
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    EXPECT_TRUE(pluginsLoaded);
    EXPECT_TRUE(noticed) << "the dump is named once the program runs";
    for (const QString& box : folder.boxes)
        EXPECT_FALSE(box.contains(QStringLiteral(".dmp"))) << "a box waited for a click: " << box.toStdString();
    EXPECT_TRUE(QFile::exists(folder.Path("Playout/DumpFile/Airvane-1.0-svn1-20261217-101010-42-42.trace")));
}

TEST_F(AirvaneRun, SignalClosesWithoutAskingAndWithoutPowerOff)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    AirvaneRunOptions options = folder.Options();
    options.onReady = [](CMainFrame&) { ::raise(SIGTERM); };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    EXPECT_TRUE(folder.started.isEmpty());
    EXPECT_TRUE(folder.boxes.isEmpty());
    EXPECT_TRUE(folder.Log().contains(QString::fromUtf8("程序已退出!")));
}

// A termination signal while a worker's message box waits for the operator: the box is answered
// as cancelled and the program still ends (it used to unload everything inside the box's own loop
// and then wait for that box for ever).
TEST_F(AirvaneRun, SignalWhileABoxIsOpenStillEndsTheProgram)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    AirvaneRunOptions options = folder.Options();
    options.frame.showBox = nullptr;  // the real box, offscreen
    std::atomic<long> answer{0};
    std::jthread worker;
    bool signalled = false;
    bool stuck = false;
    options.onReady = [&](CMainFrame& frame) {
        worker = std::jthread([&frame, &answer] { answer = frame.OnMessageBox(QString(), QStringLiteral("still open"), MB_OK); });
        auto* poll = new QTimer(&frame);
        QObject::connect(poll, &QTimer::timeout, &frame, [&, poll] {
            if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                return;
            poll->stop();
            signalled = true;
            ::raise(SIGTERM);
        });
        poll->start(20);
        // Should the program hang in the box, the test ends it and fails rather than hang too.
        QTimer::singleShot(20000, &frame, [&] {
            stuck = true;
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    worker = {};
    EXPECT_TRUE(signalled);
    EXPECT_FALSE(stuck);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_TRUE(folder.started.isEmpty());
    EXPECT_TRUE(folder.Log().contains(QString::fromUtf8("程序已退出!")));
}

TEST_F(AirvaneRun, OperatorCloseAsksAndNoKeepsEverythingRunning)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    AirvaneRunOptions options = folder.Options();
    long answer = IDNO;
    QStringList questions;
    options.frame.showBox = [&](const QString& caption, const QString& text, unsigned int type) {
        questions << caption + QLatin1Char('|') + text;
        EXPECT_EQ(type, unsigned{MB_YESNO | MB_ICONQUESTION});
        return answer;
    };
    bool stillRunning = false;
    options.onReady = [&](CMainFrame& frame) {
        frame.close();  // the operator's close: "No"
        stillRunning = frame.isVisible() && frame.GetPlugFromName(QStringLiteral("Cuefolio.dll")) != nullptr &&
                       frame.IsLoadListServerListening();
        answer = IDYES;
        frame.close();
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    EXPECT_TRUE(stillRunning);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith(QString::fromUtf8("退出|")));  // Simplified Chinese: the caption "退出"
    EXPECT_FALSE(questions[0].section('|', 1).isEmpty());               // text 10404 of the language table
    EXPECT_TRUE(folder.started.isEmpty());  // an operator's close never powers off
}

TEST_F(AirvaneRun, EditingStationPutsThePlaylistInTheMainTabs)
{
    RunFolder folder(0);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    AirvaneRunOptions options = folder.Options();
    int tabs = -1;
    bool locked = false;
    bool outputWindow = true;
    options.onReady = [&](CMainFrame& frame) {
        tabs = frame.View()->TabWnd()->count();
        // The card's inventory asks for an output window; an editing station puts nothing on air.
        outputWindow = frame.ProgramOutputWindow() != nullptr;
        CEditModeLock other;
        locked = other.Acquire(folder.Path("edit.lock")) == EditLockResult::HeldElsewhere;
        frame.CloseOnSignal();
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    EXPECT_EQ(tabs, 1);
    EXPECT_FALSE(outputWindow);
    EXPECT_TRUE(locked);  // held while the editor runs
    EXPECT_TRUE(folder.Log().contains(QStringLiteral("RunMode 0 taken as edit mode")));
    QSettings settings(folder.Path("settings.ini"), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("Settings_Edit/WindowState")));
    EXPECT_FALSE(settings.contains(QStringLiteral("Settings_Playout/WindowState")));
}

// scripts/run.sh --edit: an editing station (RunMode 0) sends its list to a playout instance on the
// same machine over loopback. The playout instance is the program itself in a second run folder.
TEST_F(AirvaneRun, EditingStationSendsItsListToAPlayoutInstanceOverLoopback)
{
    const QByteArray listPort = QByteArray::number(FreePort());
    RunFolder playout(3);
    playout.InstallProgram();
    playout.Set("UpdateCuefolioPort", listPort);
    RunFolder station(0);
    station.Set("UpdateCuefolioPort", listPort);
    station.Set("PlayServer1Ip", "127.0.0.1");
    station.Set("PlayServer2Ip", "127.0.0.1");
    // The station's list, loaded at its start.
    const std::uint32_t length = 5 << 8;
    station.Write("TempList.ply", "<Cuefolio><Itemcount>3</Itemcount><GlobalID>4</GlobalID><fileversion>1.0</fileversion>"
                                  "<inplayid>-1</inplayid><waitplayid>-1</waitplayid>" +
                                      ListItem(0, 1, length, 0, 3600000) + ListItem(1, 2, length, 3, 0) +
                                      ListItem(2, 3, length, 3, 0) + "</Cuefolio>");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(playout.Path(""));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(playout.Path("Airvane"), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const auto waitForLog = [&playout, &program](const QString& text, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!playout.Log().contains(text)) {
            if (waited.elapsed() > ms || program.state() == QProcess::NotRunning)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    ASSERT_TRUE(waitForLog(QStringLiteral("ready in "), 60000)) << playout.Log().toStdString();

    AirvaneRunOptions options = station.Options();
    bool sendClicked = false;
    bool received = false;
    options.onReady = [&](CMainFrame& frame) {
        auto* send = frame.findChild<QAbstractButton*>(QStringLiteral("16018"));
        ASSERT_NE(send, nullptr);
        send->click();
        sendClicked = true;
        auto* poll = new QTimer(&frame);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        QObject::connect(poll, &QTimer::timeout, &frame, [&, poll, waited] {
            if (playout.Log().contains(QStringLiteral("[link] list of 3 items from 127.0.0.1")))
                received = true;
            else if (waited->elapsed() < 30000)
                return;
            poll->stop();
            frame.CloseOnSignal();
        });
        poll->start(100);
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    program.terminate();  // SIGTERM: the playout instance closes as an automatic close
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);

    EXPECT_TRUE(sendClicked);
    EXPECT_TRUE(received) << "station:\n" << station.Log().toStdString() << "\nplayout:\n" << playout.Log().toStdString();
    EXPECT_TRUE(station.Log().contains(QStringLiteral("RunMode 0 taken as edit mode")));
    EXPECT_TRUE(playout.Log().contains(QString::fromUtf8("程序已退出!")));
}

TEST_F(AirvaneRun, ThreadStillAliveAtTheEndIsReported)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    AirvaneRunOptions options = folder.Options();
    std::atomic<bool> release{false};
    std::jthread straggler;
    options.onReady = [&](CMainFrame& frame) {
        // A thread nobody joins before the program ends, as a careless plug-in would leave one.
        straggler = std::jthread([&] {
            pthread_setname_np(pthread_self(), "straggler");
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        frame.CloseOnSignal();
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    release = true;
    straggler = {};
    ASSERT_EQ(folder.leftovers.size(), 1u);
    EXPECT_NE(folder.leftovers[0].find("straggler"), std::string::npos);
}

TEST_F(AirvaneRun, FailedStartUpEndsNonzeroAfterItsMessage)
{
    // A card library that reports no card: the program says so before it builds anything.
    RunFolder folder(3);
    AirvaneRunOptions options = folder.Options();
    options.frame.cardLibrary = std::make_shared<playout::fakes::RecordingCardLibrary>();
    bool ready = false;
    options.onReady = [&](CMainFrame& frame) {
        ready = true;
        frame.CloseOnSignal();
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 1);
    EXPECT_FALSE(ready);
    EXPECT_EQ(folder.boxes, QStringList{QStringLiteral("|Card can not be found, please check if the SDK installed correctly!")})
        << folder.boxes.join('\n').toStdString();
}

TEST_F(AirvaneRun, SecondEditorIsRefusedAPlayoutInstanceIsNot)
{
    RunFolder folder(2);
    CEditModeLock other;  // an editor already running on this machine
    AirvaneRunOptions options = folder.Options();
    ASSERT_EQ(other.Acquire(options.editLockPath), EditLockResult::Acquired);
    options.onReady = [](CMainFrame& frame) { frame.CloseOnSignal(); };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 1);
    EXPECT_TRUE(folder.boxes.contains(QStringLiteral("|Cuefolio edit software can only be opened once!")));
}

// Without a display nobody could answer the refusal: the second editor logs why and ends, and shows
// no box (it used to wait on a box nobody saw).
TEST_F(AirvaneRun, SecondEditorWithoutADisplayEndsWithoutABox)
{
    RunFolder folder(0);
    CEditModeLock other;
    AirvaneRunOptions options = folder.Options();
    ASSERT_EQ(other.Acquire(options.editLockPath), EditLockResult::Acquired);
    options.frame.showBox = nullptr;  // the program's own box, on the offscreen platform
    bool boxShown = false;
    QTimer guard;  // should a box open after all, it is closed and the test fails rather than hangs
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    guard.start(200);
    EXPECT_EQ(RunAirvane(0, nullptr, options), 1);
    EXPECT_FALSE(boxShown);
}

// ---- The frame's hand-overs between threads ---------------------------------------------------------

class MainFrameThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.programFolder = dir.path();
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    }
    QTemporaryDir dir;
    MainFrameOptions options;
};

TEST_F(MainFrameThreads, BoxesFromSeveralWorkersShowOneAtATimeWithTheirOwnTexts)
{
    std::atomic<int> showing{0};
    std::atomic<int> overlap{0};
    QStringList shown;
    options.showBox = [&](const QString& caption, const QString& text, unsigned int) {
        if (!text.startsWith(QStringLiteral("text ")))
            return long{IDOK};  // the frame's own notice of the missing language table
        if (++showing > 1)
            ++overlap;
        shown << caption + QLatin1Char('/') + text;
        QCoreApplication::processEvents();  // a box's own loop lets other queued calls in
        --showing;
        return text.endsWith(QLatin1Char('3')) ? long{IDNO} : long{IDYES};
    };
    CMainFrame frame(options);
    constexpr int kWorkers = 6;
    std::array<long, kWorkers> answers{};
    std::atomic<int> finished{0};
    std::vector<std::jthread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] {
            answers[static_cast<std::size_t>(i)] =
                frame.OnMessageBox(QStringLiteral("caption %1").arg(i), QStringLiteral("text %1").arg(i), MB_YESNO);
            ++finished;
        });
    while (finished < kWorkers)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    workers.clear();
    EXPECT_EQ(overlap, 0);
    ASSERT_EQ(shown.size(), kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_TRUE(shown.contains(QStringLiteral("caption %1/text %1").arg(i)));
        EXPECT_EQ(answers[static_cast<std::size_t>(i)], i == 3 ? IDNO : IDYES);
    }
}

TEST_F(MainFrameThreads, CloseAnswersAWaitingWorkerSoJoiningItCannotHang)
{
    QStringList shown;
    options.showBox = [&](const QString&, const QString& text, unsigned int) {
        shown << text;
        return long{IDYES};
    };
    CMainFrame frame(options);
    std::atomic<long> answer{0};
    std::jthread worker([&] { answer = frame.OnMessageBox(QString(), QStringLiteral("late"), MB_OKCANCEL); });
    // The worker's box is queued to the GUI thread, which has not looked at its queue yet: it begins
    // the close instead (as when a plug-in joins that worker while unloading).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    frame.close();
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
    // After the close every worker's box is answered at once.
    std::jthread late([&] { answer = frame.OnMessageBox(QString(), QStringLiteral("later"), MB_OK); });
    late.join();
    EXPECT_EQ(answer, IDCANCEL);
    QCoreApplication::processEvents();  // the first worker's queued box finds itself answered
    EXPECT_FALSE(shown.contains(QStringLiteral("late")));
    EXPECT_FALSE(shown.contains(QStringLiteral("later")));
}

}  // namespace

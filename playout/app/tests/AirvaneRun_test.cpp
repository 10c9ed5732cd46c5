// The whole program run in-process and offscreen on a copy of the demo run folder, on the software
// card with its stepped clock; and the main frame's hand-overs between threads.
#include "Airvane/AirvaneMain.h"
#include "Airvane/CAirvaneView.h"
#include "Airvane/CEditModeLock.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Airvane/CMainFrame.h"
#include "Airvane/CProgramOutputWindow.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "CoresteadTest/RecordingCardLibrary.h"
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
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

using namespace airvane;

const QString kRunDir = QString::fromUtf8(AIRVANE_RUN_DIR);

quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void SetValue(QByteArray& cfg, const char* key, const QByteArray& value)
{
    const QByteArray start = QByteArray("<") + key + " value=\"";
    const qsizetype at = cfg.indexOf(start);
    ASSERT_GE(at, 0) << key;
    const qsizetype end = cfg.indexOf('"', at + start.size());
    cfg.replace(at + start.size(), end - at - start.size(), value);
}

// One list item as the playlist files hold it: a clip of the demo media folder, `lengthTc` a packed
// time code, `startMs` the time of day of a timed item (mode 0); sequence items (mode 3) follow.
QByteArray ListItem(int row, int clip, std::uint32_t lengthTc, int mode, int startMs)
{
    return QStringLiteral("<item%1><soleid>%2</soleid><index>%3</index><mediatype>0</mediatype><totallen>%4</totallen>"
                          "<inpoint>0</inpoint><outpoint>%4</outpoint><breakpoint>0</breakpoint><mediawidth>720</mediawidth>"
                          "<mediaheight>576</mediaheight><mediafps>25</mediafps><starttime>%5</starttime><playtime>-1</playtime>"
                          "<playmode>%6</playmode><mediapath>MediaMain\\Demo%7.mpg</mediapath><cgpath></cgpath>"
                          "<remark>demo %2</remark><enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist>"
                          "<playstate>3</playstate><audiochannel>3</audiochannel><StopLineState>0</StopLineState>"
                          "<CountDownState>0</CountDownState><IsCountDown>0</IsCountDown></item%1>")
        .arg(row, 4, 10, QLatin1Char('0'))
        .arg(row + 1)
        .arg(row)
        .arg(lengthTc)
        .arg(startMs)
        .arg(mode)
        .arg(clip, 2, 10, QLatin1Char('0'))
        .toUtf8();
}

// The clips' paths in the order the as-run day files name them.
QStringList AsRunPaths(const QString& folder)
{
    QStringList paths;
    const QRegularExpression mediaPath(QStringLiteral("<MediaPath>([^<]*)</MediaPath>"));
    QDirIterator it(folder, {QStringLiteral("CuefolioLog_*.xml")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = mediaPath.globalMatch(text); match.hasNext();)
            paths << match.next().captured(1);
    }
    return paths;
}

// A copy of the run folder's data (configuration, language tables, card inventory, the playlist
// plug-in) with its own ports, a list folder holding one list, and power-off on.
class RunFolder {
public:
    explicit RunFolder(int runMode)
    {
        EXPECT_TRUE(m_dir.isValid());
        QDir dir(m_dir.path());
        EXPECT_TRUE(dir.mkpath(QStringLiteral("plugin")));
        EXPECT_TRUE(dir.mkpath(QStringLiteral("Playout/Cuefolio")));
        EXPECT_TRUE(dir.mkpath(QStringLiteral("Playout/Media")));
        // The playlist plug-in finds the preview libraries beside its folder; the test program has not
        // loaded them.
        EXPECT_TRUE(dir.mkpath(QStringLiteral("Switcher")));
        for (const char* name : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang", "Vexmira.ini", "plugin/Cuefolio.so",
                                 "libReelwick.so", "libShowpipe.so", "Switcher/Others.ini"})
            EXPECT_TRUE(QFile::copy(kRunDir + QLatin1Char('/') + QLatin1String(name), Path(name))) << name;
        QFile source(kRunDir + QStringLiteral("/Airvane.cfg"));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray cfg = source.readAll();
        SetValue(cfg, "RunMode", QByteArray::number(runMode));
        SetValue(cfg, "PlayoutVideoChannel1", "3");
        SetValue(cfg, "PlayoutAudioChannel1", "2");
        SetValue(cfg, "ShutDown", "1");
        SetValue(cfg, "SynchPort", QByteArray::number(FreePort()));
        SetValue(cfg, "UpdateCuefolioPort", QByteArray::number(FreePort()));
        SetValue(cfg, "PlayControlPort", QByteArray::number(FreePort()));
        // The recorded command in place of the default one, never the machine's own power-off.
        const qsizetype from = cfg.indexOf("<ShutDownCommand>");
        const QByteArray endTag = "</ShutDownCommand>";
        EXPECT_GE(from, 0);
        cfg.replace(from, cfg.indexOf(endTag) + endTag.size() - from,
                    "<ShutDownCommand><Arg value=\"poweroff-test\"/><Arg value=\"--now\"/></ShutDownCommand>");
        Write("Airvane.cfg", cfg);
        Write("Playout/Cuefolio/Demo.ply", "<Cuefolio><Itemcount>0</Itemcount></Cuefolio>");
        Write("Playout/Outside.ply", "<Cuefolio><Itemcount>0</Itemcount></Cuefolio>");
        Write("Playout/Cuefolio/notes.txt", "x");
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // One value of the folder's configuration.
    void Set(const char* key, const QByteArray& value) const
    {
        QFile file(Path("Airvane.cfg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray cfg = file.readAll();
        file.close();
        SetValue(cfg, key, value);
        Write("Airvane.cfg", cfg);
    }
    // The program itself in this folder (its folder is where it finds everything), hard-linked
    // with its libraries where the file system allows, copied otherwise.
    void InstallProgram() const
    {
        namespace fs = std::filesystem;
        const fs::path from = kRunDir.toStdString();
        const fs::path to = m_dir.path().toStdString();
        for (const auto& entry : fs::directory_iterator(from)) {
            const std::string name = entry.path().filename().string();
            if (name != "Airvane" && !(name.starts_with("lib") && name.ends_with(".so")))
                continue;
            if (fs::exists(to / name))
                continue;
            std::error_code ec;
            fs::create_hard_link(entry.path(), to / name, ec);
            if (ec)
                fs::copy_file(entry.path(), to / name);
        }
    }
    // The demo's clips, written by the program that writes them for scripts/run.sh.
    void WriteClips(int count, int seconds) const
    {
        QProcess writer;
        writer.start(kRunDir + QStringLiteral("/AirvaneDemoClips"),
                     {Path("Playout/Media"), QString::number(count), QString::number(seconds)});
        ASSERT_TRUE(writer.waitForFinished(120000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Every line of the diagnostic log.
    QString Log() const
    {
        QString text;
        QDirIterator it(Path("Playout/Log"), {QStringLiteral("Airvane*.log*")}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    AirvaneRunOptions Options()
    {
        AirvaneRunOptions options;
        options.frame.programFolder = m_dir.path();
        options.frame.settingsFile = Path("settings.ini");
        options.frame.loadListSocket = QStringLiteral("airvane-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        options.frame.showBox = [this](const QString& caption, const QString& text, unsigned int) {
            std::lock_guard lock(m_lock);
            boxes << caption + QLatin1Char('|') + text;
            return long{IDYES};
        };
        options.frame.startDetached = [this](const QStringList& argv) {
            std::lock_guard lock(m_lock);
            started << argv;
            return true;
        };
        options.editLockPath = Path("edit.lock");
        options.leftoverThreads = &leftovers;
        return options;
    }

    std::mutex m_lock;
    QStringList boxes;
    QList<QStringList> started;
    std::vector<std::string> leftovers;

private:
    QTemporaryDir m_dir;
};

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
    const QString screenshot = qEnvironmentVariable("AIRVANE_SCREENSHOT");
    options.onReady = [&](CMainFrame& frame) {
        // On a virtual X server no window manager maximises the window: the picture's size is set
        // before the first layout measures the window.
        if (!screenshot.isEmpty())
            frame.resize(1280, 720);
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
            // scripts/screenshot.sh runs this test on a real X server for the README's picture.
            if (!screenshot.isEmpty()) {
                QCoreApplication::processEvents();
                EXPECT_TRUE(frame.grab().save(screenshot));
            }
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

// The list scripts/run.sh plays: loaded at start-up, loop play on. After the first pass the list
// wraps to its timed item, now planned for the next day, and must keep airing meanwhile.
TEST_F(AirvaneRun, DemoListKeepsAiringAfterLoopPlayWraps)
{
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    constexpr int kClipSeconds = 2;
    folder.WriteClips(3, kClipSeconds);
    folder.Set("CuefolioLoop", "1");

    AirvaneRunOptions options = folder.Options();
    QStringList asRun;
    std::jthread stepper;
    options.onReady = [&](CMainFrame& frame) {
        // The engine loads its running list some five seconds after the window shows (once its
        // partner check gave up): written now, the timed item's lead does not depend on how long
        // the start took.
        QProcess writer;
        writer.start(QStringLiteral("bash"), {QStringLiteral(AIRVANE_SOURCE_DIR "/scripts/demo-list.sh"),
                                              folder.Path("TempList.ply"), QStringLiteral("9000"), QString::number(kClipSeconds)});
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
            asRun = AsRunPaths(folder.Path("Playout/Log/Playlog"));
            if (asRun.size() < 7 && waited->elapsed() < 90000)
                return;
            poll->stop();
            stepper = {};
            frame.CloseOnSignal();
        });
        poll->start(100);
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    stepper = {};
    QStringList clips;
    for (const QString& path : asRun)
        clips << path.right(6).left(2);
    // The timed item, the two that follow it, then the fillers in a loop.
    ASSERT_GE(clips.size(), 7) << clips.join(' ').toStdString() << "\n" << folder.Log().toStdString();
    EXPECT_EQ(clips.mid(0, 7), (QStringList{"01", "02", "03", "02", "03", "02", "03"})) << clips.join(' ').toStdString();
    EXPECT_TRUE(folder.Log().contains(QString::fromUtf8("循环播第一条日期+1天")));  // the timed item went to the next day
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
    AirvaneRunOptions options = folder.Options();
    int tabs = -1;
    bool locked = false;
    options.onReady = [&](CMainFrame& frame) {
        tabs = frame.View()->TabWnd()->count();
        CEditModeLock other;
        locked = other.Acquire(folder.Path("edit.lock")) == EditLockResult::HeldElsewhere;
        frame.CloseOnSignal();
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    EXPECT_EQ(tabs, 1);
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
    // A card library that reports no card: the base cannot start.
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
    EXPECT_TRUE(folder.boxes.contains(QStringLiteral("|MainFrame OnCreate Initial() Failed!"))) << folder.boxes.join('\n').toStdString();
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

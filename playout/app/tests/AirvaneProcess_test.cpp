// The program as a process of its own on a copied run folder, started as an operator starts it
// (without scripts/run.sh): what it does with the shipped defaults, a termination signal during its
// start-up, and an editing station's Send to it while it plays the demo list.
#include "AirvaneRunFolder.h"

#include "Airvane/CMainFrame.h"
#include "Vexmira/VexmiraTest.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace airvane;
using namespace airvane_test;

// The installed program of a run folder, offscreen, its standard error kept.
class Program {
public:
    explicit Program(RunFolder& folder) : m_folder(folder)
    {
        folder.InstallProgram();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder.Path(""));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(folder.Path("Airvane"), {});
        EXPECT_TRUE(m_process.waitForStarted(10000)) << m_process.errorString().toStdString();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Until the diagnostic log holds `text`; false when the time is up or the program ended.
    bool WaitForLog(const QString& text, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_folder.Log().contains(text)) {
            if (waited.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // SIGTERM, then the end: true when the program ended by itself with exit code 0.
    bool TerminateCleanly()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(60000))
            return false;
        m_stderr += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString StandardError()
    {
        m_stderr += m_process.readAllStandardError();
        return QString::fromUtf8(m_stderr);
    }

private:
    RunFolder& m_folder;
    QProcess m_process;
    QByteArray m_stderr;
};

// A copied run folder started as it is: the shipped configuration and the card's inventory agree,
// so the program channel opens and no box stops the start (they named another channel, and the
// program came up with no output behind a box). What comes before the day's log goes to standard
// error, and only that; the input preview missing from a build is reported once, not four times.
TEST(AirvaneProcess, CopiedRunFolderGoesOnAirAsShipped)
{
    RunFolder folder(3);
    Program program(folder);
    ASSERT_TRUE(program.WaitForLog(QStringLiteral("ready in "), 90000)) << folder.Log().toStdString();
    const QString log = folder.Log();
    EXPECT_FALSE(log.contains(QStringLiteral("the program channel cannot be opened"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SDKEvent:"))) << "the channel's end event exists once it opened";
    EXPECT_TRUE(program.TerminateCleanly()) << program.StandardError().toStdString();
    EXPECT_TRUE(folder.Log().contains(QString::fromUtf8("程序已退出!")));

    const QString early = program.StandardError();
    // (Once the input preview is built it is installed, and nothing is reported.)
    const int missing = QFile::exists(folder.Path("plugin/Peekfeed.so")) ? 0 : 1;
    EXPECT_EQ(early.count(QStringLiteral("Peekfeed.dll is not installed")), missing) << early.toStdString();
    // The plug-ins are loaded after the day's log opened: their lines are in the file only.
    EXPECT_TRUE(folder.Log().contains(QString::fromUtf8("加载插件完毕:Cuefolio.dll")));
    EXPECT_FALSE(early.contains(QString::fromUtf8("加载插件"))) << early.toStdString();
    // The window's layout stays with the run folder.
    EXPECT_TRUE(QFile::exists(folder.Path("UI/Workspace.ini")));
}

// A termination signal while a box of the start-up waits for the operator (here: a configuration
// naming a channel the card does not have): the box is answered, the start-up ends and the program
// closes as after any signal. It used to be killed by the signal, closing nothing.
TEST(AirvaneProcess, SignalWhileAStartUpBoxIsOpenClosesCleanly)
{
    RunFolder folder(3);
    folder.Set("PlayoutVideoChannel1", "0");  // an input of the card: the program channel cannot open
    Program program(folder);
    ASSERT_TRUE(program.WaitForLog(QStringLiteral("the program channel cannot be opened"), 90000)) << folder.Log().toStdString();
    EXPECT_TRUE(program.TerminateCleanly()) << program.StandardError().toStdString();
    const QString log = folder.Log();
    EXPECT_TRUE(log.contains(QStringLiteral("termination signal during the start-up: closing"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("程序已退出!"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("ready in "))) << "no window shows once the signal came";
}

// The in-process editing station's card keeps still: only the playout instance plays.
class AirvaneStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        VexmiraTest_Reset();
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
    }
    void TearDown() override { VexmiraTest_Reset(); }
};

// scripts/run.sh --edit: the playout instance plays the demo list with the demo's clips, and the
// editing station, holding the same list, sends it while the long clip is on air. A playout machine
// takes a list only while more than 60 s remain on the item on air: with clips of 5 s only, the
// demo's Send could never succeed.
TEST_F(AirvaneStation, DemoSendIsAcceptedWhileTheLongClipIsOnAir)
{
    constexpr int kClipSeconds = 2;
    constexpr int kLongSeconds = 100;
    const QByteArray listPort = QByteArray::number(FreePort());
    RunFolder playout(3);
    playout.Set("UpdateCuefolioPort", listPort);
    playout.Set("CuefolioLoop", "1");
    playout.WriteClips(4, kClipSeconds, kLongSeconds);
    RunFolder station(0);
    station.Set("UpdateCuefolioPort", listPort);
    station.Set("PlayServer1Ip", "127.0.0.1");
    station.Set("PlayServer2Ip", "127.0.0.1");
    const auto writeDemoList = [&](const QString& path) {
        QProcess writer;
        writer.start(QStringLiteral("bash"), {QStringLiteral(AIRVANE_SOURCE_DIR "/scripts/demo-list.sh"), path, QStringLiteral("9000"),
                                              QString::number(kClipSeconds), QString::number(kLongSeconds)});
        EXPECT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    };
    writeDemoList(station.Path("TempList.ply"));

    Program program(playout);
    ASSERT_TRUE(program.WaitForLog(QStringLiteral("ready in "), 90000)) << playout.Log().toStdString();
    // The engine loads its running list some five seconds after the window shows: written now, the
    // timed item's lead does not depend on how long the start took.
    writeDemoList(playout.Path("TempList.ply"));

    AirvaneRunOptions options = station.Options();
    QStringList asRun;
    bool sent = false;
    bool answered = false;
    options.onReady = [&](CMainFrame& frame) {
        auto* poll = new QTimer(&frame);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        QObject::connect(poll, &QTimer::timeout, &frame, [&, poll, waited] {
            if (!sent) {
                // The timed item and the two after it, then the loop's fillers: Demo02, the long Demo04.
                asRun = AsRunPaths(playout.Path("Playout/Log/Playlog"));
                if (asRun.size() >= 5 && asRun.back().endsWith(QStringLiteral("Demo04.mpg"))) {
                    auto* send = frame.findChild<QAbstractButton*>(QStringLiteral("16018"));
                    ASSERT_NE(send, nullptr);
                    send->click();
                    sent = true;
                } else if (waited->elapsed() > 90000) {
                    poll->stop();
                    frame.CloseOnSignal();
                }
                return;
            }
            std::lock_guard lock(station.m_lock);
            answered = !station.boxes.isEmpty();
            if (!answered && waited->elapsed() < 120000)
                return;
            poll->stop();
            frame.CloseOnSignal();
        });
        poll->start(100);
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    EXPECT_TRUE(program.TerminateCleanly()) << program.StandardError().toStdString();

    ASSERT_TRUE(sent) << "the long clip never went on air; as-run: " << asRun.join(' ').toStdString() << "\n"
                      << playout.Log().toStdString();
    ASSERT_TRUE(answered) << station.Log().toStdString();
    // The station shows the playout machine's answer: code 2, "the list was updated" (text 17123).
    EXPECT_TRUE(station.Log().contains(QString::fromUtf8("DealRecNotify,通知代码:2"))) << station.Log().toStdString();
    EXPECT_FALSE(station.Log().contains(QString::fromUtf8("DealRecNotify,通知代码:5"))) << "refused: too little left on air";
    EXPECT_TRUE(playout.Log().contains(QStringLiteral("[link] list from 127.0.0.1 applied"))) << playout.Log().toStdString();
}

}  // namespace

// An editing station run in-process on a copy of the run folder (as the program's own run tests
// do) with the demo list and its clips, copying to two real servers (smbd on 127.0.0.2 and
// 127.0.0.3, started here; skipped when not root) that share folders named like the run folder's
// media, caption and list folders, with the account in a 0600 Dupliq.cred.
#include "AirvaneRunFolder.h"

#include "Airvane/AirvaneMain.h"
#include "Airvane/CMainFrame.h"
#include "SharesTesting/SambaServer.h"
#include "Vexmira/VexmiraTest.h"

#include "AirvaneTest/TempDir.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace airvane_test;
using shares_testing::SambaServer;

namespace {

// Reads the second column of the grid's first row as text. A missing grid gives a readable value
// that fails the comparisons at the end, instead of a null dereference.
QString Row0(QWidget* view, const char* grid)
{
    auto* table = view->findChild<QTableView*>(QString::fromLatin1(grid));
    return table != nullptr ? table->model()->index(0, 1).data().toString() : QStringLiteral("<no grid>");
}

// A missing label yields text, not an empty string, so the poll below takes it as a result and
// does not wait out its limit; the comparison with the done text then fails.
QString ResultLine(QWidget* view, const char* id)
{
    auto* label = view->findChild<QLabel*>(QString::fromLatin1(id));
    return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

}  // namespace

TEST(DupliqStation, ChecksCopiesAndChecksAgainOnTwoServers)
{
    std::string why;
    if (!shares_testing::SambaTestsCanRun(why))
        GTEST_SKIP() << why;
    VexmiraTest_Reset();
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
    RunFolder folder(0);
    ASSERT_TRUE(QFile::copy(kRunDir + QStringLiteral("/plugin/Dupliq.so"), folder.Path("plugin/Dupliq.so")));
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    folder.WriteClips(4, 1, 2);
    QProcess writer;
    writer.start(QStringLiteral("bash"), {QStringLiteral(AIRVANE_SOURCE_DIR "/scripts/demo-list.sh"),
                                          folder.Path("TempList.ply"), QStringLiteral("600000"), QStringLiteral("1"),
                                          QStringLiteral("2")});
    // waitForFinished is also true for a script that ended with an error, so the exit code is
    // checked separately.
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitCode(), 0);

    const fs::path run = folder.Path("").toStdString();
    std::vector<std::unique_ptr<SambaServer>> servers;
    std::string cred;
    for (const char* host : {"127.0.0.2", "127.0.0.3"}) {
        std::vector<SambaServer::Share> shares;
        for (const char* name : {"Media", "CG", "Cuefolio"}) {
            // Each host gets its own tree, so both can serve the same share names and the copies
            // can be compared file by file on disk afterwards.
            const fs::path f = run / "servers" / host / name;
            fs::create_directories(f);
            shares.push_back({name, f.string()});
        }
        servers.push_back(std::make_unique<SambaServer>(host, shares));
        ASSERT_TRUE(servers.back()->Start(why)) << why;
        cred += servers.back()->CredentialSection();
    }
    folder.Write("Dupliq.cred", QByteArray::fromStdString(cred));
    ::chmod(folder.Path("Dupliq.cred").toLocal8Bit().constData(), 0600);
    folder.Set("IfCopyToServer1", "1");
    folder.Set("IfCopyToServer2", "1");
    folder.Set("PlayServer1Ip", "127.0.0.2");
    folder.Set("PlayServer2Ip", "127.0.0.3");

    // Declared out here because the callbacks fill them by reference during RunAirvane and the
    // checks read them after it returns.
    QString firstCheck1, firstCheck2, lastCheck1, lastCheck2, result1, result2, done;
    std::set<QString> rowsSeen;
    bool finished = false;
    AirvaneRunOptions options = folder.Options();
    options.onReady = [&](CMainFrame& frame) {
        auto* view = frame.findChild<QWidget*>(QStringLiteral("DupliqView"));
        ASSERT_NE(view, nullptr);
        done = frame.LoadStringW(13011);
        view->findChild<QPushButton*>(QStringLiteral("1049"))->click();  // Check
        // Read right after the click without waiting, so the check must be complete when click()
        // returns.
        firstCheck1 = Row0(view, "DupliqGrid1");
        firstCheck2 = Row0(view, "DupliqGrid2");
        // Every record the panel shows, as it shows it.
        auto* grid1 = view->findChild<QTableView*>(QStringLiteral("DupliqGrid1"));
        ASSERT_NE(grid1, nullptr);
        // Connected before Start is clicked, so that no early change is missed. The set keeps the
        // distinct texts of row 0, whichever cell changed.
        QObject::connect(grid1->model(), &QAbstractItemModel::dataChanged, &frame,
                         [&, view] { rowsSeen.insert(Row0(view, "DupliqGrid1")); });
        view->findChild<QPushButton*>(QStringLiteral("1047"))->click();  // Start
        auto* poll = new QTimer(&frame);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        // view, poll and waited are captured by value because they are locals of onReady, which
        // returns before the first timeout.
        QObject::connect(poll, &QTimer::timeout, &frame, [&, view, poll, waited] {
            result1 = ResultLine(view, "1053");
            result2 = ResultLine(view, "1065");
            // Goes on when both lines have text or after 120 seconds. On a timeout finished stays
            // false but the frame is still asked to close, so that the run can return and the log
            // be shown.
            if ((result1.isEmpty() || result2.isEmpty()) && waited->elapsed() < 120000)
                return;
            // Stopped first, so the closing steps run once even if a click lets further events
            // through.
            poll->stop();
            finished = !result1.isEmpty() && !result2.isEmpty();
            view->findChild<QPushButton*>(QStringLiteral("1049"))->click();  // Check again
            lastCheck1 = Row0(view, "DupliqGrid1");
            lastCheck2 = Row0(view, "DupliqGrid2");
            frame.CloseOnSignal();
        });
        poll->start(5);
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    VexmiraTest_Reset();

    ASSERT_TRUE(finished) << folder.Log().toStdString();
    // The text has the form count/total: "5/5" would give n = 5. The total is taken from the first
    // server's grid and expected of the second too.
    const QStringList parts = firstCheck1.split(QLatin1Char('/'));
    ASSERT_EQ(parts.size(), 2) << firstCheck1.toStdString();
    const int n = parts[1].toInt();
    EXPECT_GE(n, 4) << "the demo list's four clips";
    EXPECT_EQ(firstCheck1, QStringLiteral("%1/%1").arg(n));
    EXPECT_EQ(firstCheck2, QStringLiteral("%1/%1").arg(n));
    EXPECT_EQ(result1, done);
    EXPECT_EQ(result2, done);
    // A null QString compares equal to an empty one, so this removes either.
    rowsSeen.erase(QString());  // cleared at the start
    EXPECT_GE(rowsSeen.size(), 2u) << "the rows moved while copying";
    // The same total as before but nothing left to copy, against n/n when the servers were still
    // empty.
    EXPECT_EQ(lastCheck1, QStringLiteral("0/%1").arg(n));
    EXPECT_EQ(lastCheck2, QStringLiteral("0/%1").arg(n));
    for (const char* host : {"127.0.0.2", "127.0.0.3"})
        for (int clip = 1; clip <= 4; ++clip) {
            const std::string name = "Demo0" + std::to_string(clip) + ".mpg";
            EXPECT_EQ(airvane_test::ReadFileBytes(run / "servers" / host / "Media" / name),
                      airvane_test::ReadFileBytes(run / "Playout" / "Media" / name))
                << host << " " << name;
        }
}

// The playout program on an X display with no window manager, as on a headless playout box (what
// xvfb-run gives): the main window must open at the screen's available size with the default panes
// laid for it, the playlist among them, and the program output window must not cover it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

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

// A playout machine's run folder (RunMode 1: every plug-in in a pane of its own) on the software
// card, whose program output is shown in a window of its own.
void PrepareRunFolder(const QString& folder)
{
    QDir dir(folder);
    for (const char* sub : {"plugin", "Playout/Cuefolio", "Playout/Media", "Switcher"})
        ASSERT_TRUE(dir.mkpath(QString::fromLatin1(sub)));
    for (const char* name : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang", "Vexmira.ini", "plugin/Cuefolio.so",
                             "libReelwick.so", "libShowpipe.so", "Switcher/Others.ini"})
        ASSERT_TRUE(QFile::copy(kRunDir + QLatin1Char('/') + QLatin1String(name), dir.filePath(QLatin1String(name))))
            << name;
    QFile source(kRunDir + QStringLiteral("/Airvane.cfg"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray cfg = source.readAll();
    SetValue(cfg, "RunMode", "1");
    SetValue(cfg, "PlayoutVideoChannel1", "3");
    SetValue(cfg, "PlayoutAudioChannel1", "2");
    SetValue(cfg, "SynchPort", QByteArray::number(FreePort()));
    SetValue(cfg, "UpdateCuefolioPort", QByteArray::number(FreePort()));
    SetValue(cfg, "PlayControlPort", QByteArray::number(FreePort()));
    QFile out(dir.filePath(QStringLiteral("Airvane.cfg")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(cfg);
}

TEST(AirvaneWindow, WithoutAWindowManagerTheWindowFillsTheScreenAndTheOutputLeavesTheListFree)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrepareRunFolder(dir.path());
    if (HasFatalFailure())
        return;

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The X and font libraries keep what they allocate to the end of the process.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x900x24 -nolisten tcp"),
                          QStringLiteral(AIRVANE_WINDOW_PROBE), dir.path()});
    ASSERT_TRUE(probe.waitForStarted(30000));
    ASSERT_TRUE(probe.waitForFinished(300000)) << "the program did not close";
    const QString error = QString::fromLocal8Bit(probe.readAllStandardError());
    ASSERT_EQ(probe.exitCode(), 0) << error.toStdString();
    // Nothing is logged into the void once the day's log has closed with the frame.
    EXPECT_FALSE(error.contains(QStringLiteral("No appenders could be found"))) << error.toStdString();

    std::map<QString, QRect> rects;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 5)
            rects[QString::fromLatin1(parts[0])] = QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
    }
    ASSERT_TRUE(rects.count(QStringLiteral("screen"))) << error.toStdString();
    const QRect screen = rects[QStringLiteral("screen")];
    const QRect frame = rects[QStringLiteral("frame")];
    EXPECT_EQ(screen.size(), QSize(1600, 900));
    // The screen's available area, less the strip the program output window takes beside it.
    EXPECT_EQ(frame.topLeft(), screen.topLeft()) << "the main window opened at " << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.height(), screen.height()) << "the main window opened " << frame.height() << " pixels high";
    EXPECT_GE(frame.width(), screen.width() / 2) << "the main window opened " << frame.width() << " pixels wide";

    ASSERT_TRUE(rects.count(QStringLiteral("playlist"))) << "no playlist pane is shown";
    const QRect list = rects[QStringLiteral("playlist")];
    EXPECT_GE(list.height(), 200) << "the playlist pane is " << list.height() << " pixels high";
    EXPECT_GE(list.width(), 800) << "the playlist pane is " << list.width() << " pixels wide";
    EXPECT_TRUE(frame.contains(list));

    ASSERT_TRUE(rects.count(QStringLiteral("output"))) << "the card shows its program output in a window";
    const QRect output = rects[QStringLiteral("output")];
    EXPECT_TRUE(screen.contains(output));
    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_FALSE(output.intersects(list)) << "the program output window (" << text(output)
                                          << ") covers the playlist (" << text(list) << ")";
    EXPECT_FALSE(output.intersects(frame)) << "the program output window (" << text(output)
                                           << ") covers the main window (" << text(frame) << ")";
    EXPECT_EQ(output.left(), frame.right() + 1) << "beside the main window";
}

}  // namespace

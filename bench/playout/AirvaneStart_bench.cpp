// Start to ready of the playout program: from the call into the program until its window shows
// with the plug-ins loaded, offscreen on a copy of the run folder with the software card. The
// operator restarts the program on air after a fault, so this is time the output runs unwatched.
//
// The caption plug-in is loaded too, on a cold render service: each round starts the service anew
// (the plug-in's Load waits for its port) and stops it after the round. Load's own time, and the
// service start within it, are reported apart.
//
// Result check: every round started, loaded the playlist and caption plug-ins and closed with exit
// code 0. Goal: median start to ready <= 2000 ms.
#include "Airvane/AirvaneMain.h"
#include "BenchVerdict.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <QWidget>

#include <csignal>
#include <cstdio>
#include <thread>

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
    if (at < 0)
        return;
    const qsizetype end = cfg.indexOf('"', at + start.size());
    cfg.replace(at + start.size(), end - at - start.size(), value);
}

bool PrepareFolder(const QString& path)
{
    QDir dir(path);
    if (!dir.mkpath(QStringLiteral("plugin")) || !dir.mkpath(QStringLiteral("Playout/Cuefolio")) ||
        !dir.mkpath(QStringLiteral("Glyphos")))
        return false;
    for (const char* name : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang", "Vexmira.ini", "plugin/Cuefolio.so",
                             "plugin/Capsway.so", "Glyphos/Glyphhost"})
        if (!QFile::copy(kRunDir + QLatin1Char('/') + QLatin1String(name), dir.filePath(QLatin1String(name))))
            return false;
    QFile source(kRunDir + QStringLiteral("/Airvane.cfg"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray cfg = source.readAll();
    SetValue(cfg, "SynchPort", QByteArray::number(FreePort()));
    SetValue(cfg, "UpdateCuefolioPort", QByteArray::number(FreePort()));
    SetValue(cfg, "PlayControlPort", QByteArray::number(FreePort()));
    cfg.replace("</Airvane>", "<GlyphhostPort1 value=\"" + QByteArray::number(FreePort()) + "\"/><GlyphhostPort2 value=\"" +
                                  QByteArray::number(FreePort()) + "\"/><GlyphhostNamePrefix value=\"AirvaneStartBench\"/></Airvane>");
    QFile::setPermissions(dir.filePath(QStringLiteral("Glyphos/Glyphhost")), QFile::ReadOwner | QFile::ExeOwner);
    QFile out(dir.filePath(QStringLiteral("Airvane.cfg")));
    return out.open(QIODevice::WriteOnly) && out.write(cfg) == cfg.size();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LD_LIBRARY_PATH", AIRVANE_RUN_DIR);  // the copied service finds the built libraries
    QApplication app(argc, argv);
    bench::Verdicts verdicts("AirvaneStart_bench");
    QTemporaryDir dir;
    if (!verdicts.CheckResult(dir.isValid() && PrepareFolder(dir.path()), "the run folder copy could not be made"))
        return verdicts.ExitCode();

    constexpr int kRounds = 7;
    std::vector<double> readyMs;
    std::vector<double> loadMs;
    std::vector<double> serviceMs;
    for (int round = 0; round < kRounds; ++round) {
        airvane::AirvaneRunOptions options;
        options.frame.programFolder = dir.path();
        options.frame.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        options.frame.loadListSocket = QStringLiteral("airvane-bench-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        options.frame.showBox = [](const QString&, const QString&, unsigned int) { return 1L; };
        QElapsedTimer started;
        double ready = -1.0;
        bool loaded = false;
        options.onReady = [&](CMainFrame& frame) {
            ready = static_cast<double>(started.nsecsElapsed()) / 1e6;
            loaded = frame.GetPlugFromName(QStringLiteral("Cuefolio.dll")) != nullptr &&
                     frame.GetPlugFromName(QStringLiteral("Capsway.dll")) != nullptr;
            if (auto* view = frame.findChild<QWidget*>(QStringLiteral("CCapswayView"))) {
                loadMs.push_back(view->property("capswayLoadMs").toDouble());
                serviceMs.push_back(view->property("capswayServiceStartMs").toDouble());
            }
            frame.CloseOnSignal();
        };
        started.start();
        const int exitCode = airvane::RunAirvane(argc, argv, options);
        if (!verdicts.CheckResult(exitCode == 0 && loaded && ready >= 0.0,
                                  "round " + std::to_string(round) + " did not start and close cleanly"))
            return verdicts.ExitCode();
        readyMs.push_back(ready);
        // The next round starts the service cold again.
        QFile lock(dir.filePath(QStringLiteral("Glyphos/Glyphhost.lock")));
        if (lock.open(QIODevice::ReadOnly)) {
            const long long pid = lock.readLine().trimmed().toLongLong();
            if (pid > 0) {
                ::kill(pid_t(pid), SIGTERM);
                for (int i = 0; i < 500 && ::kill(pid_t(pid), 0) == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    verdicts.Judge("start to ready ms", readyMs, bench::Better::Lower, 2000.0);
    verdicts.Report("caption plug-in Load ms", loadMs);
    verdicts.Report("render service start within Load ms", serviceMs);
    return verdicts.ExitCode();
}

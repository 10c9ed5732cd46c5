// Glyphhost, the caption render service: eight render channels behind the render link, writing
// their frames into shared memory for the caption plug-in.
#include "CGlyphhostDlg.h"
#include "Glyphhost/GlyphhostLog.h"
#include "PlatformOs/Paths.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLockFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// A second service for a folder that already has one.
constexpr int kExitAlreadyRunning = 3;

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The options first, without an application object: "--help" and a bad option need no display
    // (one that cannot be opened would end the program before it could answer).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("Glyphhost"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The caption render service. It runs hidden (a tray icon when the "
                                                    "desktop has a tray) until \"Exit\", SIGTERM or SIGINT."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption port1(QStringLiteral("port1"), QStringLiteral("First command port (0 picks a free one)."),
                                   QStringLiteral("port"), QStringLiteral("11016"));
    const QCommandLineOption port2(QStringLiteral("port2"), QStringLiteral("Second command port (0 picks a free one)."),
                                   QStringLiteral("port"), QStringLiteral("11018"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder of RuDiz.cfg, Log and the lock, in place of the program's."),
                                    QStringLiteral("dir"));
    const QCommandLineOption prefix(QStringLiteral("name-prefix"),
                                    QStringLiteral("Prefix of every shared-memory block and event name."),
                                    QStringLiteral("prefix"));
    parser.addOptions({port1, port2, folder, prefix});
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "Glyphhost: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("Glyphhost"))),
                   stdout);
        return 0;
    }

    glyphhost::GlyphhostOptions options;
    options.folder = parser.isSet(folder) ? parser.value(folder) : platform::ProgramFolder();
    bool ok1 = false;
    bool ok2 = false;
    options.port1 = parser.value(port1).toInt(&ok1);
    options.port2 = parser.value(port2).toInt(&ok2);
    if (!ok1 || !ok2 || options.port1 < 0 || options.port1 > 65535 || options.port2 < 0 || options.port2 > 65535) {
        std::fprintf(stderr, "Glyphhost: a port must be 0 to 65535\n");
        return 2;
    }
    options.prefix = parser.value(prefix).toStdString();
    if (!QDir().mkpath(options.folder)) {
        std::fprintf(stderr, "Glyphhost: cannot use the folder %s\n", qPrintable(options.folder));
        return 2;
    }

    // One service per folder: a lock a dead run left behind is taken over. A second one says why it
    // stops, on standard error and in the folder's log, and ends with its own exit code.
    QLockFile lock(QDir(options.folder).filePath(QStringLiteral("Glyphhost.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString app;
        lock.getLockInfo(&pid, &host, &app);
        const QString why = QStringLiteral("another service (process %1) runs from %2; this one ends").arg(pid).arg(options.folder);
        std::fprintf(stderr, "Glyphhost: %s\n", qPrintable(why));
        glyphhost::CGlyphhostLogger log;
        if (log.Open(options.folder))
            log.WriteLog(why);
        return kExitAlreadyRunning;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the window only hides; "Exit" ends the service

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    glyphhost::CGlyphhostDlg dialog(options);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &dialog, [&dialog] { dialog.OnExit(); });
    dialog.hide();
    dialog.Start();
    const int result = app.exec();
    lock.unlock();
    return result;
}

// Glyphhost, the caption render service: eight render channels behind the render link, writing
// their frames into shared memory for the caption plug-in.
#include "CGlyphhostDlg.h"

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

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphhost"));
    QApplication::setQuitOnLastWindowClosed(false);  // the window only hides; "Exit" ends the service

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The caption render service."));
    parser.addHelpOption();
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
    parser.process(app);

    glyphhost::GlyphhostOptions options;
    options.folder = parser.isSet(folder) ? parser.value(folder) : QCoreApplication::applicationDirPath();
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

    // One service per folder: a lock a dead run left behind is taken over.
    QLockFile lock(QDir(options.folder).filePath(QStringLiteral("Glyphhost.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "Glyphhost: another service runs from %s\n", qPrintable(options.folder));
        return 0;
    }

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

// Runs the playout program on a prepared run folder and, once the first default layout is laid,
// prints where its windows ended up, then closes it as a signal would:
//   AirvaneWindowProbe <run folder>
// Lines on standard output: "screen x y w h" (the available area), "frame ...", "output ..." (the
// program output window, when there is one) and "playlist ..." (the playlist view), in screen
// coordinates. Meant for a display with no window manager (xvfb-run).
#include "Airvane/AirvaneMain.h"
#include "Airvane/CMainFrame.h"
#include "Airvane/CProgramOutputWindow.h"
#include "Vexmira/VexmiraTest.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstdio>
#include <memory>

namespace {

bool LogContains(const QString& folder, const QByteArray& text)
{
    QDirIterator it(folder, {QStringLiteral("Airvane*.log*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

void Print(const char* name, const QRect& r)
{
    std::printf("%s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <run folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The software card reads its inventory beside the program; this one is the run folder's, whose
    // card shows the program output in a window.
    // (Its lines go to standard error while it reads; the program sets its own logging up after.)
    log4cplus::initialize();
    log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(/*logToStdErr=*/true, /*immediateFlush=*/true));
    log4cplus::Logger::getRoot().addAppender(console);
    const int loaded = VexmiraTest_LoadInventory((folder + QStringLiteral("/Vexmira.ini")).toLocal8Bit().constData());
    log4cplus::Logger::getRoot().removeAppender(console);
    if (loaded != 0) {
        std::fprintf(stderr, "the run folder's Vexmira.ini was refused\n");
        return 3;
    }
    airvane::AirvaneRunOptions options;
    options.frame.programFolder = folder;
    options.frame.settingsFile = folder + QStringLiteral("/settings.ini");
    options.frame.showBox = [](const QString&, const QString&, unsigned int) { return 6L; };  // IDYES
    options.frame.startDetached = [](const QStringList&) { return true; };
    options.editLockPath = folder + QStringLiteral("/edit.lock");
    options.onReady = [folder](CMainFrame& frame) {
        auto* poll = new QTimer(&frame);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        QObject::connect(poll, &QTimer::timeout, &frame, [&frame, poll, waited, folder] {
            // The default layout waits for the window to keep its size; a minute is the bound of a
            // run that never lays it.
            if (!LogContains(folder, "default layout ") && waited->elapsed() < 60000)
                return;
            poll->stop();
            if (const QScreen* screen = frame.screen())
                Print("screen", screen->availableGeometry());
            Print("frame", frame.frameGeometry());
            if (const CProgramOutputWindow* output = frame.ProgramOutputWindow(); output && output->isVisible())
                Print("output", output->frameGeometry());
            if (const QWidget* view = frame.findChild<QWidget*>(QStringLiteral("CuefolioView")); view && view->isVisible())
                Print("playlist", QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
            std::fflush(stdout);
            frame.CloseOnSignal();
        });
        poll->start(100);
    };
    return airvane::RunAirvane(argc, argv, options);
}

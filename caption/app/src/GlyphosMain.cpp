/*
 * Runs the editor from its first log line to its exit code. RunGlyphos sets up the log, makes an
 * application if there is none, loads the panels, creates the main frame and stays in a local
 * event loop until the frame reports that it is closed. The nested scopes fix the order of the
 * teardown: the signal bridge goes first, then the loop and the frame, then the event hooks and
 * the panel registry, and the log last. A termination signal takes the same way out as a user's
 * close.
 */
#include "Glyphos/GlyphosMain.h"

#include "Glyphos/CGlyphosApp.h"
#include "Glyphos/PanelRegistry.h"
#include "PlatformOs/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>

#include <log4cplus/consoleappender.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QSocketNotifier>

#include <functional>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace glyphos {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.app");
}

// Standard error takes the log until Log/Glyphos.log is open (and when it cannot be), as long as
// nothing else receives the lines (a test's set-up may); the day's file then takes over.
class EditorLog {
public:
    EditorLog()
    {
        log4cplus::initialize();
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        // With appenders already in place m_stderr stays null; OpenFile still adds the file beside
        // them.
        if (!root.getAllAppenders().empty())
            return;
        m_stderr = log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(true, true));
        m_stderr->setName(LOG4CPLUS_TEXT("GlyphosStartup"));
        m_stderr->setLayout(std::make_unique<log4cplus::PatternLayout>("%p %c: %m%n"));
        m_stderr->setThreshold(log4cplus::INFO_LOG_LEVEL);
        root.addAppender(m_stderr);
    }
    // The root logger outlives this object. Left in place, the appenders would go on receiving
    // lines, and a second run in the same process would find the root already served.
    ~EditorLog()
    {
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        if (m_file) {
            root.removeAppender(m_file);
            m_file->close();
        }
        if (m_stderr)
            root.removeAppender(m_stderr);
    }
    EditorLog(const EditorLog&) = delete;
    EditorLog& operator=(const EditorLog&) = delete;

    // Opens <folder>/Log/Glyphos.log (appending); standard error stays when it cannot be opened.
    void OpenFile(const QString& programFolder)
    {
        const QString folder = platform::JoinPath(programFolder, QStringLiteral("Log"));
        const QString path = platform::JoinPath(folder, QStringLiteral("Glyphos.log"));
        if (!QDir().mkpath(folder)) {
            LOG4CPLUS_ERROR(Logger(), "cannot make the log folder " << folder.toStdString() << "; logging to standard error");
            return;
        }
        // The first flag flushes after every line, so that the last lines before a crash are in
        // the file.
        m_file = log4cplus::SharedAppenderPtr(
            new log4cplus::FileAppender(LOG4CPLUS_STRING_TO_TSTRING(path.toStdString()), std::ios_base::app, true, true));
        m_file->setName(LOG4CPLUS_TEXT("GlyphosFile"));
        m_file->setLayout(std::make_unique<log4cplus::PatternLayout>("%D{%Y-%m-%d %H:%M:%S.%q} %-5p %c: %m%n"));
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        // The file goes in before standard error comes out, so no line falls between the two.
        root.addAppender(m_file);
        if (m_stderr) {
            root.removeAppender(m_stderr);
            m_stderr = log4cplus::SharedAppenderPtr();
        }
    }

private:
    log4cplus::SharedAppenderPtr m_stderr;
    log4cplus::SharedAppenderPtr m_file;
};

// SIGTERM and SIGINT (a logout, Ctrl+C in the terminal) only write a byte; the GUI thread reads it and
// closes the window the ordinary way, so the edit view can still keep an unsaved page.
int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int)
{
    const char byte = 1;
    // write() is allowed in a signal handler, while logging and Qt calls are not. If the pipe is
    // full the byte is lost without harm, since unread bytes already wake the reader.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

class SignalBridge {
public:
    explicit SignalBridge(std::function<void()> onSignal)
    {
        // O_NONBLOCK lets the reading loop below end once the pipe is empty, and keeps the handler
        // from hanging on a full one. O_CLOEXEC keeps the pipe out of programs started from here.
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            LOG4CPLUS_WARN(Logger(), "no signal pipe; SIGTERM ends the editor without its close");
            return;
        }
        // The notifier works through the event loop of the thread that makes it, so the
        // application has to exist by now.
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [onSignal = std::move(onSignal)] {
            char buffer[16];
            // Empties the pipe, so several signals that came in before the loop got here lead to
            // one call of onSignal.
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            onSignal();
        });
        // The handlers are installed only now that the pipe and its reader stand; the old ones are
        // kept for the destructor.
        struct sigaction action {};
        action.sa_handler = OnTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &m_oldTerm);
        sigaction(SIGINT, &action, &m_oldInt);
        m_installed = true;
    }
    // The order counts: the old handlers come back first, so that no signal writes to a closed
    // descriptor, and the notifier goes before the descriptor it watches.
    ~SignalBridge()
    {
        if (m_installed) {
            sigaction(SIGTERM, &m_oldTerm, nullptr);
            sigaction(SIGINT, &m_oldInt, nullptr);
        }
        m_notifier.reset();
        for (int& fd : g_signalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldTerm {};
    struct sigaction m_oldInt {};
    bool m_installed = false;
};

}  // namespace

// Only the first argument counts; further ones are ignored. The bytes are taken in the local
// encoding, and an empty string means that no package was named.
QString CommandLinePackage(int argc, char** argv)
{
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return QString();
    return QString::fromLocal8Bit(argv[1]);
}

int RunGlyphos(int argc, char** argv, GlyphosRunOptions options)
{
    QElapsedTimer started;
    started.start();
    EditorLog log;
    std::optional<QApplication> ownApp;
    // An application that exists already is used and left alive. One made here keeps a reference
    // to argc and takes Qt's own options out of argv, so CommandLinePackage sees only what is
    // left.
    if (QCoreApplication::instance() == nullptr)
        ownApp.emplace(argc, argv);
    // Settings and the docking layout live under Norvale/Glyphos, in INI files.
    QCoreApplication::setOrganizationName(QStringLiteral("Norvale"));
    QCoreApplication::setApplicationName(QStringLiteral("Glyphos"));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    const QString folder = options.programFolder.isEmpty() ? platform::ProgramFolder() : options.programFolder;
    log.OpenFile(folder);
    LOG4CPLUS_INFO(Logger(), "caption editor starting in " << folder.toStdString());

    int exitCode = 0;
    {
        // The hooks and the frame both refer to the registry, so it is declared before them and
        // destroyed after them.
        PanelRegistry registry;
        const int loaded = registry.LoadPanels(folder);
        LOG4CPLUS_INFO(Logger(), loaded << " panel librar" << (loaded == 1 ? "y" : "ies") << " loaded");
        CGlyphosApp hooks(registry);
        QCoreApplication::instance()->installEventFilter(&hooks);
        {
            MainFrameOptions frameOptions = options.frame;
            frameOptions.programFolder = folder;
            CMainFrame frame(registry, std::move(frameOptions));
            if (frame.OnCreate() != 0) {
                LOG4CPLUS_ERROR(Logger(), "the main window cannot be created; the editor ends");
                exitCode = 1;
            } else {
                const QString package = CommandLinePackage(argc, argv);
                if (!package.isEmpty())
                    frame.PostOpenFileRequest(package);  // served by the loop, once the frame shows
                QEventLoop loop;
                // Queued, so that the frame finishes its closing before the loop ends, and so that
                // a close reported before exec() is not lost: quit() has no effect on a loop that
                // is not running yet.
                QObject::connect(&frame, &CMainFrame::Closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
                SignalBridge bridge([&frame] {
                    LOG4CPLUS_INFO(Logger(), "termination signal: closing");
                    frame.close();
                });
                frame.showMaximized();
                frame.RestoreWindowState();
                LOG4CPLUS_INFO(Logger(), "ready in " << started.elapsed() << " ms");
                // Also served from inside the loop. The captured references hold because this
                // function waits in exec() below.
                if (options.onReady)
                    QMetaObject::invokeMethod(&frame, [&] { options.onReady(frame); }, Qt::QueuedConnection);
                loop.exec();
            }
        }
        // The frame is gone by now, so events sent during its teardown still passed through the
        // hooks. The filter comes off before the hooks object is destroyed.
        QCoreApplication::instance()->removeEventFilter(&hooks);
    }
    // No loop runs here any more, so objects given to deleteLater() are deleted now, while the
    // application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LOG4CPLUS_INFO(Logger(), "caption editor ended with " << exitCode);
    return exitCode;
}

}  // namespace glyphos

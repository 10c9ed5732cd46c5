#include "Airvane/AirvaneMain.h"

#include "Airvane/AirvaneStart.h"
#include "Airvane/CAirvaneCfg.h"
#include "Airvane/CEditModeLock.h"
#include "Airvane/CPlugInFilterChain.h"
#include "Corestead/card/CNVCard.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/log/CLogger.h"
#include "PlatformOs/Paths.h"
#ifdef AIRVANE_WITH_KNOBWERK
#include "Knobwerk/ShowKnobwerkDlg.h"
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QSocketNotifier>

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace airvane {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.app");
}

// SIGTERM and SIGINT only write a byte; the GUI thread reads it and closes the window.
int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

class SignalBridge {
public:
    // `onSignal` runs on the GUI thread, in whatever event loop runs then: the main loop, or a
    // start-up box's own.
    explicit SignalBridge(std::function<void()> onSignal)
    {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            LOG4CPLUS_WARN(Logger(), "no signal pipe; SIGTERM ends the program without a clean close");
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [onSignal = std::move(onSignal)] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            onSignal();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &m_oldTerm);
        sigaction(SIGINT, &action, &m_oldInt);
        m_installed = true;
    }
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

// The plug-in libraries are opened, and the configuration read, before the day's log exists: what
// is logged until then goes to standard error instead of nowhere. Only when nothing else receives
// the lines (a test's set-up may). The day's log retires the appender by its name when it opens.
class EarlyLogToStderr {
public:
    EarlyLogToStderr()
    {
        log4cplus::initialize();
        Resume();
    }
    ~EarlyLogToStderr() { Stop(); }
    EarlyLogToStderr(const EarlyLogToStderr&) = delete;
    EarlyLogToStderr& operator=(const EarlyLogToStderr&) = delete;
    // Standard error takes the lines again while nothing else does: before the day's log opens, and
    // after it closed with the frame (the last lines of the run).
    void Resume()
    {
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        // The day's log retires the stand-in by its name when it opens: then it is ours no more.
        if (m_appender && root.getAppender(m_appender->getName()))
            return;
        m_appender = log4cplus::SharedAppenderPtr();
        if (!root.getAllAppenders().empty())
            return;
        m_appender = log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(/*logToStdErr=*/true, /*immediateFlush=*/true));
        m_appender->setName(LOG4CPLUS_TEXT(CLogger::kStandInAppenderName));
        m_appender->setLayout(std::make_unique<log4cplus::PatternLayout>("%p %c: %m%n"));
        m_appender->setThreshold(log4cplus::INFO_LOG_LEVEL);
        root.addAppender(m_appender);
    }
    // When the start-up ends without a day's log (or after it); nothing when it retired already.
    void Stop()
    {
        if (!m_appender)
            return;
        log4cplus::Logger::getRoot().removeAppender(m_appender);
        m_appender = log4cplus::SharedAppenderPtr();
    }

private:
    log4cplus::SharedAppenderPtr m_appender;
};

std::string ThreadName(int tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return std::to_string(tid);
    return std::to_string(tid) + " " + file.readAll().trimmed().toStdString();
}

// Threads the application object starts for itself and joins at its end ("<tid> <name>").
bool IsApplicationServiceThread(const std::string& thread)
{
    // The D-Bus connection, and Qt's picture pool (scaling and converting large pictures for the
    // panes): nothing of ours runs in a thread pool.
    return thread.ends_with(" QDBusConnection") || thread.ends_with(" Thread (pooled)");
}

// Without a display nobody could answer a box: it would hold the program for ever.
bool HasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowStartBox(const AirvaneRunOptions& options, const QString& text)
{
    if (options.frame.showBox) {
        options.frame.showBox(QString(), text, MB_OK);
    } else if (!HasDisplay()) {
        LOG4CPLUS_WARN(Logger(), "no display: \"" << text.toStdString() << "\" is not shown in a box");
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Airvane"), text, QMessageBox::Ok);
        box.exec();
    }
}

// The boxes open before the main frame exists (the second editor's refusal), answered as cancelled.
void CloseStartBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            box->done(QMessageBox::Cancel);
}

// Whether the card library reports at least one card.
bool HasVideoCard(const std::shared_ptr<playout::ICardLibrary>& library)
{
    CNVCard card(library);
    VXTOTEL_PROPERTY property{};
    const int result = card.GetCardProperty(property);
    if (result != 0)
        LOG4CPLUS_WARN(Logger(), "the card library answers the card query with error " << result);
    return result == 0 && property.nCardCount > 0;
}

}  // namespace

std::vector<int> ProcessThreads()
{
    std::vector<int> ids;
    for (const QString& name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.push_back(name.toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

int RunAirvane(int argc, char** argv, AirvaneRunOptions options)
{
    QElapsedTimer started;
    started.start();
    EarlyLogToStderr earlyLog;
    const std::vector<int> threadsAtStart = ProcessThreads();
    std::optional<QApplication> ownApp;
    if (QCoreApplication::instance() == nullptr)
        ownApp.emplace(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norvale"));
    QCoreApplication::setApplicationName(QStringLiteral("Airvane"));

    // Termination signals are taken from here on: one that comes while a start-up box is open
    // answers that box and ends the program once its start-up is over, as a close without asking.
    bool terminating = false;
    CMainFrame* runningFrame = nullptr;
    std::optional<SignalBridge> signalBridge;
    signalBridge.emplace([&] {
        LOG4CPLUS_INFO(Logger(), "termination signal: closing without power-off");
        terminating = true;
        if (runningFrame != nullptr)
            runningFrame->CloseOnSignal();
        else
            CloseStartBoxes();
    });

    const QString folder = options.frame.programFolder.isEmpty() ? platform::ProgramFolder() : options.frame.programFolder;
    options.frame.programFolder = folder;

    long runMode = -1;
    {
        CAirvaneCfg cfg(folder);
        runMode = cfg.GetLongValue(QStringLiteral("RunMode"), QStringLiteral("value"));
    }
    const bool editMode = IsEditRunMode(runMode);
    CEditModeLock editLock;
    if (editMode) {
        const QString lockPath = options.editLockPath.isEmpty() ? CEditModeLock::DefaultPath() : options.editLockPath;
        const EditLockResult locked = editLock.Acquire(lockPath);
        if (locked == EditLockResult::HeldElsewhere) {
            LOG4CPLUS_WARN(Logger(), "an editing instance already runs on this machine (lock "
                                         << lockPath.toStdString() << "); this one ends");
            ShowStartBox(options, QStringLiteral("Cuefolio edit software can only be opened once!"));
            return 1;
        }
        if (locked != EditLockResult::Acquired)
            LOG4CPLUS_WARN(Logger(), "the edit lock could not be taken; starting without it");
    }

    // A card must be there before anything is built on it: its own message, not the base's.
    if (!HasVideoCard(options.frame.cardLibrary)) {
        LOG4CPLUS_ERROR(Logger(), "no video card is reported; the program ends");
        ShowStartBox(options, QStringLiteral("Card can not be found, please check if the SDK installed correctly!"));
        return 1;
    }

    int exitCode = 0;
    {
        CMainFrame frame(options.frame);
        runningFrame = &frame;
        frame.GiveUpEventFilter();  // the program's own fan-out below offers every event once
#ifdef AIRVANE_WITH_KNOBWERK
        frame.m_showSettings = [](CMainFrame& host) { ShowKnobwerkDlg(host.m_hProgramChannel, static_cast<CDCBaseOutFrame*>(&host)); };
#endif
        const PlugInLibraries libraries = LoadPlugInLibraries(frame);
        CAirvaneEventFilter filter(CPlugInFilterChain(libraries.filters), [&frame] { frame.ResetCuefolioTimer(30000); });
        QCoreApplication::instance()->installEventFilter(&filter);

        const int created = frame.OnCreate(libraries.FrameModules());
        earlyLog.Stop();
        // The diagnostic log exists once the base has started.
        frame.LogWriteInfoW(0, QStringLiteral("CAirvaneApp::InitInstance"),
                            QStringLiteral("RunMode %1 taken as %2 mode")
                                .arg(runMode)
                                .arg(editMode ? QStringLiteral("edit") : QStringLiteral("playout")));
        if (created != 0) {
            exitCode = 1;
        } else {
            QEventLoop loop;
            QObject::connect(&frame, &CMainFrame::Closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            if (terminating) {
                // Signalled during the start-up: the close runs now, and no window shows.
                frame.LogWriteInfoW(0, QStringLiteral("CAirvaneApp::InitInstance"),
                                    QStringLiteral("termination signal during the start-up: closing"));
                frame.CloseOnSignal();
            } else {
                frame.ShowOnStart();
                frame.LogWriteInfoW(0, QStringLiteral("CAirvaneApp::InitInstance"),
                                    QStringLiteral("ready in %1 ms").arg(started.elapsed()));
                if (options.onReady)
                    QMetaObject::invokeMethod(&frame, [&] { options.onReady(frame); }, Qt::QueuedConnection);
            }
            loop.exec();
        }
        QCoreApplication::instance()->removeEventFilter(&filter);
        if (exitCode != 0)
            frame.UnLoad();
        runningFrame = nullptr;
    }
    earlyLog.Resume();  // the day's log closed with the frame
    // Let deferred deletions of the closed window run before threads are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The application object owns service threads of its own (the D-Bus connection a desktop
    // session starts with the first window) and joins them when it goes: ours goes first; one that
    // outlives this call (a test's) keeps them, and they are not ours to report.
    const bool appOutlivesRun = !ownApp.has_value();
    signalBridge.reset();  // its notifier goes before the application object
    ownApp.reset();

    std::vector<std::string> leftovers;
    for (int tid : ProcessThreads()) {
        if (std::binary_search(threadsAtStart.begin(), threadsAtStart.end(), tid))
            continue;
        const std::string name = ThreadName(tid);
        if (appOutlivesRun && IsApplicationServiceThread(name))
            continue;
        leftovers.push_back(name);
    }
    for (const std::string& name : leftovers)
        LOG4CPLUS_WARN(Logger(), "thread still running at the end: " << name);
    if (options.leftoverThreads != nullptr)
        *options.leftoverThreads = leftovers;
    return exitCode;
}

}  // namespace airvane

#include "Corestead/log/CLogger.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

constexpr char kAppenderName[] = "Logger";
constexpr char kLoggerName[] = "filelogger";
constexpr char kLayout[] = "[%D{%Y-%m-%d %H:%M:%S.%q}] \t%p\t%m%n";
constexpr int kBackupCount = 10;

bool IsKnownLevel(int level) noexcept
{
    return level == LogLevelNotSet || (level >= 0 && level <= LogLevelOff && level % 10000 == 0);
}

}  // namespace

struct CLogger::State {
    log4cplus::SharedAppenderPtr appender;
    std::unique_ptr<log4cplus::Layout> layout;
    log4cplus::Logger logger;
    // The root's threshold before Open lowered the libraries' verbosity, restored by Close.
    std::optional<log4cplus::LogLevel> rootLevelBefore;
};

CLogger::CLogger() : m_state(std::make_unique<State>())
{
    // log4cplus keeps one process-wide set-up; initialize() may be called any number of times.
    // The process-wide C++ locale is left alone: every text is converted to UTF-8 explicitly.
    log4cplus::initialize();
    log4cplus::helpers::LogLog::getLogLog()->setInternalDebugging(true);
}

CLogger::~CLogger()
{
    // Detaches and closes without writing anything more, so a logger destroyed without Close
    // leaves its file as it is and the libraries' lines stop going there.
    Close();
}

void CLogger::SetFolder(const QString& folder)
{
    m_strFolder = folder;
    if (!m_strFolder.isEmpty() && !m_strFolder.endsWith(u'/'))
        m_strFolder += u'/';
}

QString CLogger::GetFolder() const
{
    return m_strFolder;
}

void CLogger::SetFailureNotifier(FailureNotifier notifier)
{
    m_notifier = std::move(notifier);
}

bool CLogger::Open(const QString& fileName)
{
    Close();

    std::error_code ec;
    const std::filesystem::path folder(m_strFolder.toStdString());
    if (!m_strFolder.isEmpty() && !std::filesystem::create_directory(folder, ec) && ec) {
        if (m_notifier)
            m_notifier(QString::fromUtf8("日志"), QString::fromUtf8("无法创建日志目录"));
        log4cplus::helpers::LogLog::getLogLog()->error(
            "cannot create the log folder " + m_strFolder.toStdString() + ": " + ec.message());
        return false;
    }

    const std::string path = (m_strFolder + fileName).toStdString();
    // Rolling happens at midnight only, not when the program closes the file, so restarts during the
    // day keep appending to the day's file and the ten backups hold ten days.
    m_state->appender = log4cplus::SharedAppenderPtr(new log4cplus::DailyRollingFileAppender(
        path, log4cplus::DAILY, /*immediateFlush=*/true, kBackupCount, /*createDirs=*/false,
        /*rollOnClose=*/false));
    m_state->appender->setName(kAppenderName);
    m_state->layout = std::make_unique<log4cplus::PatternLayout>(kLayout);
    m_state->appender->setLayout(std::move(m_state->layout));

    // The appender hangs on the root, so the libraries' loggers ("common.xml", "net.wirelode",
    // "playout.base", ...) reach the same daily file: their refusals of bad settings, peers and
    // files are what an operator needs to read there. "filelogger" reaches it the same way and
    // keeps its own threshold; the libraries' debug output stays off unless a level is set for it.
    m_state->logger = log4cplus::Logger::getInstance(kLoggerName);
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.addAppender(m_state->appender);
    root.removeAppender(LOG4CPLUS_TEXT(kStandInAppenderName));
    if (root.getLogLevel() < log4cplus::INFO_LOG_LEVEL) {
        m_state->rootLevelBefore = root.getLogLevel();
        root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    SetLogLevel(m_nLevel);
    m_bOpen = true;
    return true;
}

void CLogger::Close()
{
    if (!m_bOpen)
        return;
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    if (m_state->appender) {
        root.removeAppender(m_state->appender);
        m_state->appender->close();
    }
    if (m_state->rootLevelBefore) {
        root.setLogLevel(*m_state->rootLevelBefore);
        m_state->rootLevelBefore.reset();
    }
    m_state->appender = log4cplus::SharedAppenderPtr();
    m_bOpen = false;
}

int CLogger::RoundLogLevel(int level) noexcept
{
    if (level >= LogLevelOff)
        return LogLevelOff;
    if (level < 0)
        return LogLevelNotSet;
    return level - level % 10000;
}

void CLogger::SetLogLevel(int level)
{
    m_nLevel = RoundLogLevel(level);
    log4cplus::Logger::getInstance(kLoggerName).setLogLevel(m_nLevel);
}

bool CLogger::WriteLog(const QString& text, enumLogLevel level)
{
    if (!m_bOpen || !IsKnownLevel(level))
        return false;
    if (level == LogLevelOff)
        return true;
    const log4cplus::LogLevel written = level == LogLevelNotSet ? log4cplus::TRACE_LOG_LEVEL : level;
    if (m_state->logger.isEnabledFor(written))
        m_state->logger.forcedLog(written, text.toStdString());
    return true;
}

#include "Glyphhost/GlyphhostLog.h"

#include "Gearbin/Gearbin.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/spi/loggingevent.h>

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>

namespace glyphhost {

QString FormatLogPageLine(const QString& text, const QDateTime& when)
{
    return QStringLiteral(">>>") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\r\n") +
           text + QStringLiteral("\r\n");
}

QString AppendLogPageLine(const QString& page, const QString& line)
{
    if (page.size() + line.size() <= kLogPageLimit)
        return page + line;
    return line.left(kLogPageLimit);
}

int ReadTextOrderSetting(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    try {
        IXMLDOMDocumentPtr document;
        const IXMLDOMElementPtr root = xmlGetDocElement(path, document);
        if (!root)
            return 0;
        const IXMLDOMElementPtr element = xmlFindElement(root, QStringLiteral("SmalLanID"));
        if (!element)
            return 0;
        return int(xmlGetAttLong(element, QStringLiteral("value"), 0));
    } catch (const std::exception&) {
        return 0;  // an unreadable file leaves text order off, as a missing one does
    }
}

QStringList CRepeatedLineGate::Filter(const QString& text)
{
    std::lock_guard lock(m_mutex);
    if (text == m_last) {
        ++m_repeats;
        return {};
    }
    QStringList lines;
    if (m_repeats > 0)
        lines.push_back(QStringLiteral("(the line before repeated %1 more times)").arg(m_repeats));
    lines.push_back(text);
    m_last = text;
    m_repeats = 0;
    return lines;
}

namespace {

// The daily file, bounded: once a day's file has reached the limit, lines are dropped until the
// file rolls over at midnight. One line says so when the first is dropped.
class BoundedDailyFileAppender final : public log4cplus::DailyRollingFileAppender {
public:
    BoundedDailyFileAppender(const std::string& path, std::uint64_t maxBytes)
        : DailyRollingFileAppender(path, log4cplus::DAILY, /*immediateFlush=*/true, 10, /*createDirs=*/false,
                                   /*rollOnClose=*/false),
          m_maxBytes(maxBytes)
    {
    }
    ~BoundedDailyFileAppender() override { destructorImpl(); }

protected:
    // Called under the appender's own lock.
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        if (event.getTimestamp() >= nextRolloverTime) {
            m_full = false;  // the base rolls the file over before it writes
            DailyRollingFileAppender::append(event);
            return;
        }
        if (m_full)
            return;
        const auto at = out.tellp();
        if (at != std::streampos(-1) && std::uint64_t(std::streamoff(at)) >= m_maxBytes) {
            m_full = true;
            const log4cplus::spi::InternalLoggingEvent note(
                event.getLoggerName(), log4cplus::WARN_LOG_LEVEL,
                "the log file reached " + std::to_string(m_maxBytes) + " bytes today; lines are dropped until it rolls over",
                nullptr, -1);
            DailyRollingFileAppender::append(note);
            return;
        }
        DailyRollingFileAppender::append(event);
    }

private:
    const std::uint64_t m_maxBytes;
    bool m_full = false;
};

}  // namespace

struct CGlyphhostLogger::State {
    log4cplus::SharedAppenderPtr appender;
    log4cplus::Logger logger;
    std::optional<log4cplus::LogLevel> rootLevelBefore;
    bool open = false;
};

CGlyphhostLogger::CGlyphhostLogger() : m_state(std::make_unique<State>())
{
    log4cplus::initialize();
}

CGlyphhostLogger::~CGlyphhostLogger()
{
    Close();
}

bool CGlyphhostLogger::Open(const QString& programFolder, std::uint64_t maxBytesPerDay)
{
    Close();
    const QString folder = QDir(programFolder).filePath(QStringLiteral("Log"));
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(folder.toStdString()), ec);
    if (!QFileInfo(folder).isDir())
        return false;
    const std::string path = QDir(folder).filePath(QStringLiteral("Glyphhost.log")).toStdString();
    m_state->appender = log4cplus::SharedAppenderPtr(new BoundedDailyFileAppender(path, maxBytesPerDay));
    m_state->appender->setName("Logger");
    m_state->appender->setLayout(
        std::make_unique<log4cplus::PatternLayout>("[%D{%Y-%m-%d %H:%M:%S.%q}] \t%p\t%m%n"));
    m_state->logger = log4cplus::Logger::getInstance("filelogger");
    m_state->logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.addAppender(m_state->appender);
    if (root.getLogLevel() < log4cplus::INFO_LOG_LEVEL) {
        m_state->rootLevelBefore = root.getLogLevel();
        root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    m_state->open = true;
    return true;
}

void CGlyphhostLogger::Close()
{
    if (!m_state->open)
        return;
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.removeAppender(m_state->appender);
    m_state->appender->close();
    if (m_state->rootLevelBefore) {
        root.setLogLevel(*m_state->rootLevelBefore);
        m_state->rootLevelBefore.reset();
    }
    m_state->appender = log4cplus::SharedAppenderPtr();
    m_state->open = false;
}

bool CGlyphhostLogger::IsOpen() const noexcept
{
    return m_state->open;
}

void CGlyphhostLogger::WriteLog(const QString& text)
{
    if (!m_state->open || text.isEmpty())
        return;
    // The text is whole already, so the string form; the stream form formats it again through the
    // library's per-thread stream, whose type checks in the sanitizer build read memory through a
    // pipe, and a service at its descriptor limit logs lost connections when it has none to spare.
    LOG4CPLUS_INFO_STR(m_state->logger, text.toUtf8().toStdString());
}

}  // namespace glyphhost

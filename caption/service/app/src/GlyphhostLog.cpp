#include "Glyphhost/GlyphhostLog.h"

#include "Gearbin/Gearbin.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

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

bool CGlyphhostLogger::Open(const QString& programFolder)
{
    Close();
    const QString folder = QDir(programFolder).filePath(QStringLiteral("Log"));
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(folder.toStdString()), ec);
    if (!QFileInfo(folder).isDir())
        return false;
    const std::string path = QDir(folder).filePath(QStringLiteral("Glyphhost.log")).toStdString();
    m_state->appender = log4cplus::SharedAppenderPtr(new log4cplus::DailyRollingFileAppender(
        path, log4cplus::DAILY, /*immediateFlush=*/true, 10, /*createDirs=*/false, /*rollOnClose=*/false));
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
    LOG4CPLUS_INFO(m_state->logger, text.toUtf8().toStdString());
}

}  // namespace glyphhost

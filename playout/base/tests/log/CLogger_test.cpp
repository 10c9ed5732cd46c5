/*
 * Tests the program's log through the files it leaves on disk: the line format, level filtering,
 * reopening, a folder that cannot be made, and the interplay with other log4cplus loggers. A
 * typical test sets a folder under a temporary directory, opens the log, writes, and reads the
 * file back with ReadLines and ExpectLine. The order SetFolder, Open, WriteLog, Close matters,
 * because WriteLog fails while no file is open. log4cplus keeps its loggers for the whole process,
 * so a test that adds an appender must remove it again.
 */
#include "Corestead/log/CLogger.h"

#include "AirvaneTest/TempDir.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Splitting text that ends in a newline yields an empty last element. It is dropped so that the
// size equals the number of lines; an empty file gives an empty list.
QStringList ReadLines(const std::filesystem::path& file)
{
    QStringList lines = QString::fromUtf8(airvane_test::ReadFileBytes(file)).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString Folder(const airvane_test::TempDir& dir, const char* name)
{
    return QString::fromStdString((dir.Path() / name).string());
}

// "[2024-05-01 12:00:00.123] \tINFO\tmessage"
void ExpectLine(const QString& line, const char* level, const QString& message)
{
    // Matches the bracketed time with milliseconds, then a space and a tab. The time itself cannot
    // be predicted, so only its shape is checked.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\t"));
    const QRegularExpressionMatch match = stamp.match(line);
    // A failed ASSERT leaves only this helper, not the calling test, so the caller goes on to its
    // next line.
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // Everything behind the stamp must match exactly, so a tab inside the message has to survive
    // unchanged.
    EXPECT_EQ(line.mid(match.capturedLength()), QString::fromLatin1(level) + u'\t' + message);
}

}  // namespace

TEST(CLogger, WritesOneLinePerLevelInTheExactFormat)
{
    // Declared before the logger and so destroyed after it: the log is gone before its directory
    // object is.
    airvane_test::TempDir dir;
    CLogger logger;
    logger.SetFolder(Folder(dir, "Log"));
    ASSERT_TRUE(logger.Open(QStringLiteral("Airvane.log")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Log"));

    const QString chinese = QString::fromUtf8("正在加载插件:Cuefolio.dll");
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("tag\ttext"), LogLevelInfo));
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("warned"), LogLevelWarn));
    EXPECT_TRUE(logger.WriteLog(chinese, LogLevelError));
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("detail"), LogLevelDebug));
    // LogLevelNotSet is accepted as a level for a message and appears in the file as TRACE.
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("not set"), LogLevelNotSet));

    // Immediate flush: the lines are in the file before it is closed.
    const QStringList lines = ReadLines(dir / "Log" / "Airvane.log");
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    ExpectLine(lines[0], "INFO", QStringLiteral("tag\ttext"));
    ExpectLine(lines[1], "WARN", QStringLiteral("warned"));
    ExpectLine(lines[2], "ERROR", chinese);
    ExpectLine(lines[3], "DEBUG", QStringLiteral("detail"));
    ExpectLine(lines[4], "TRACE", QStringLiteral("not set"));
    logger.Close();
    EXPECT_FALSE(logger.IsOpen());
    EXPECT_TRUE(std::filesystem::exists(dir / "Log" / "Airvane.log"));  // closing does not roll the file
}

TEST(CLogger, RefusesUnknownLevelsAndWritesNothingWhenClosed)
{
    airvane_test::TempDir dir;
    CLogger logger;
    logger.SetFolder(Folder(dir, "Log"));
    EXPECT_FALSE(logger.WriteLog(QStringLiteral("closed"), LogLevelInfo));
    ASSERT_TRUE(logger.Open(QStringLiteral("a.log")));
    // 25000 lies between two levels. WriteLog refuses such a value, whereas SetLogLevel rounds it
    // down.
    EXPECT_FALSE(logger.WriteLog(QStringLiteral("odd"), static_cast<enumLogLevel>(25000)));
    EXPECT_FALSE(logger.WriteLog(QStringLiteral("odd"), static_cast<enumLogLevel>(-2)));

    // A level that filters a message out is not an error: WriteLog returns true although nothing
    // reaches the file. False is left for a closed log or an unknown level.
    logger.SetLogLevel(LogLevelOff);
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("muted"), LogLevelError));
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("off"), LogLevelOff));
    logger.SetLogLevel(LogLevelWarn);
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("below"), LogLevelInfo));
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("kept"), LogLevelWarn));
    logger.Close();
    EXPECT_FALSE(logger.WriteLog(QStringLiteral("after close"), LogLevelError));

    // Of all the calls above only the warning at level Warn may be in the file; the error was
    // written while the level was Off.
    const QStringList lines = ReadLines(dir / "Log" / "a.log");
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    ExpectLine(lines[0], "WARN", QStringLiteral("kept"));
}

TEST(CLogger, LevelsRoundDownToTheEightLevels)
{
    struct Case {
        int given;
        int kept;
    };
    // 35000 drops to 30000 and 59999 to 50000, so a value just below a level does not reach it.
    // Values outside the range stop at its ends: 70000 becomes 60000, and -5 becomes -1.
    for (const Case c : {Case{35000, 30000}, Case{70000, 60000}, Case{-5, -1}, Case{1, 0}, Case{9999, 0},
                         Case{60000, 60000}, Case{20000, 20000}, Case{-1, -1}, Case{0, 0}, Case{59999, 50000}}) {
        CLogger logger;
        logger.SetLogLevel(c.given);
        EXPECT_EQ(logger.GetLogLevel(), c.kept) << c.given;
    }
}

TEST(CLogger, ASecondOpenReplacesTheFirstAppender)
{
    airvane_test::TempDir dir;
    CLogger logger;
    logger.SetFolder(Folder(dir, "Log"));
    ASSERT_TRUE(logger.Open(QStringLiteral("first.log")));
    ASSERT_TRUE(logger.Open(QStringLiteral("second.log")));  // the folder exists already
    EXPECT_TRUE(logger.WriteLog(QStringLiteral("once"), LogLevelInfo));
    // Had the first appender stayed attached, the line would be here too. That second.log has
    // exactly one line shows that it is not written twice either.
    EXPECT_TRUE(ReadLines(dir / "Log" / "first.log").isEmpty());
    EXPECT_EQ(ReadLines(dir / "Log" / "second.log").size(), 1);
}

// The libraries log on loggers of their own; their warnings belong in the product's one daily file,
// their debug detail does not, and the diagnostic log's own lines are written once.
TEST(CLogger, LibraryWarningsReachTheDailyFileButTheirDebugLinesDoNot)
{
    airvane_test::TempDir dir;
    // These loggers are fetched from log4cplus by name and have no link to the CLogger below, so
    // their lines can reach its file only through the logger hierarchy.
    const log4cplus::Logger xml = log4cplus::Logger::getInstance("common.xml");
    const log4cplus::Logger linkDebug = log4cplus::Logger::getInstance("playout.link.debug");
    {
        CLogger logger;
        logger.SetFolder(Folder(dir, "Log"));
        ASSERT_TRUE(logger.Open(QStringLiteral("Airvane.log")));
        LOG4CPLUS_WARN(xml, "save of /srv/a.cfg failed");
        LOG4CPLUS_DEBUG(linkDebug, "frame 42 sent");
        EXPECT_TRUE(logger.WriteLog(QStringLiteral("own line"), LogLevelInfo));
        logger.Close();
        // Close must also cut off the libraries. The warning here and the one after the logger's
        // destruction must both stay out of the file, hence the two lines expected below.
        LOG4CPLUS_WARN(xml, "after close");
    }
    LOG4CPLUS_WARN(xml, "after the logger is gone");
    const QStringList lines = ReadLines(dir / "Log" / "Airvane.log");
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    ExpectLine(lines[0], "WARN", QStringLiteral("save of /srv/a.cfg failed"));
    ExpectLine(lines[1], "INFO", QStringLiteral("own line"));
}

// A program's stand-in (its standard error until the day's log exists) stops taking lines when the
// day's log opens: from then on the lines are in the file only, not twice.
TEST(CLogger, OpeningRetiresTheStandInAppender)
{
    airvane_test::TempDir dir;
    const std::filesystem::path early = dir / "early.log";
    log4cplus::SharedAppenderPtr standIn(new log4cplus::FileAppender(early.string()));
    standIn->setName(LOG4CPLUS_TEXT(CLogger::kStandInAppenderName));
    // Only the message and a line end, without a time, so the early file can be compared with an
    // exact text.
    standIn->setLayout(std::make_unique<log4cplus::PatternLayout>("%m%n"));
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Attached to the root because loggers such as playout.app pass their events up to it by
    // default.
    root.addAppender(standIn);
    const log4cplus::Logger app = log4cplus::Logger::getInstance("playout.app");
    LOG4CPLUS_WARN(app, "before the log");
    {
        CLogger logger;
        logger.SetFolder(Folder(dir, "Log"));
        ASSERT_TRUE(logger.Open(QStringLiteral("Airvane.log")));
        EXPECT_FALSE(root.getAppender(LOG4CPLUS_TEXT(CLogger::kStandInAppenderName)));
        LOG4CPLUS_WARN(app, "after the log");
    }
    root.removeAppender(standIn);  // were it still there, the next tests would write into it
    standIn->close();
    // Just the first warning: the one logged after Open must be missing here and be the sole line
    // of the daily file.
    EXPECT_EQ(ReadLines(early), QStringList{QStringLiteral("before the log")});
    const QStringList lines = ReadLines(dir / "Log" / "Airvane.log");
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    ExpectLine(lines[0], "WARN", QStringLiteral("after the log"));
}

TEST(CLogger, AFolderThatCannotBeCreatedIsReportedOnce)
{
    airvane_test::TempDir dir;
    airvane_test::WriteFileBytes(dir / "file", "x");  // a file where the folder's parent should be
    CLogger logger;
    int notices = 0;
    QString caption, text;
    // Counts the calls and keeps the texts, so the test can tell one notice from several and check
    // what the user would be shown.
    logger.SetFailureNotifier([&](const QString& c, const QString& t) {
        ++notices;
        caption = c;
        text = t;
    });
    // The path runs through a regular file, so the directory cannot be created, whatever rights
    // the test runs with.
    logger.SetFolder(Folder(dir, "file") + QStringLiteral("/Log"));
    EXPECT_FALSE(logger.Open(QStringLiteral("Airvane.log")));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(caption, QString::fromUtf8("日志"));
    EXPECT_EQ(text, QString::fromUtf8("无法创建日志目录"));
    // A failed Open leaves the logger closed, and later writes are refused like those before a
    // first Open.
    EXPECT_FALSE(logger.IsOpen());
    EXPECT_FALSE(logger.WriteLog(QStringLiteral("lost"), LogLevelError));
}

#pragma once
// The playout product's diagnostic log: one daily rolling text file (appender "Logger" on the
// log4cplus logger "filelogger", ten backups, every line flushed at once so the log survives a crash).
// A line reads "[2024-05-01 12:00:00.123] \tINFO\tmessage"; messages are written as UTF-8.
//
// Threads: Open, Close, SetFolder and SetFailureNotifier on the GUI thread at start-up and shutdown;
// WriteLog from any thread (log4cplus locks the appender).
#include "Corestead/log/LogLevel.h"

#include <QString>

#include <functional>
#include <memory>

class CLogger {
public:
    // Shown when the log folder cannot be created (caption, text); the frame passes it to its
    // OnMessageBox so the box appears on the GUI thread.
    using FailureNotifier = std::function<void(const QString& caption, const QString& text)>;

    CLogger();
    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // The folder of the log file; a trailing "/" is added when missing. Set before Open.
    void SetFolder(const QString& folder);
    QString GetFolder() const;
    void SetFailureNotifier(FailureNotifier notifier);

    // A program may log to a stand-in (standard error) until the day's log exists: an appender of
    // this name on the root logger, which Open removes once its own appender takes the lines.
    static constexpr char kStandInAppenderName[] = "until the day's log opens";

    // Closes an earlier file, creates the folder (one level) and attaches a new appender on
    // folder + fileName, retiring the stand-in. False, with the notifier called once, when the
    // folder cannot be created.
    bool Open(const QString& fileName);
    void Close();
    bool IsOpen() const noexcept { return m_bOpen; }

    // Stores and applies a threshold. The eight levels of enumLogLevel are kept; any other value is
    // rounded down to the next lower level (above 60000 is 60000, below -1 is -1).
    void SetLogLevel(int level);
    int GetLogLevel() const noexcept { return m_nLevel; }

    // False when the logger is closed or `level` is not one of the eight; otherwise writes the text
    // when that level is enabled and returns true (level -1 is written as trace; 60000 writes nothing).
    bool WriteLog(const QString& text, enumLogLevel level);

    // The level rounding of SetLogLevel, for callers that keep a level of their own.
    static int RoundLogLevel(int level) noexcept;

private:
    struct State;
    std::unique_ptr<State> m_state;  // log4cplus appender, layout and logger
    bool m_bOpen = false;
    QString m_strFolder;
    int m_nLevel = LogLevelTrace;
    FailureNotifier m_notifier;
};

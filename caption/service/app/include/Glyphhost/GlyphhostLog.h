#pragma once
// The render service's log: the lines its log page shows and the daily file every line goes to.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

namespace glyphhost {

// The log page holds at most this many characters.
inline constexpr qsizetype kLogPageLimit = 65535;

// The page's line for a text: ">>>" and the local time, then the text, each ending in "\r\n".
QString FormatLogPageLine(const QString& text, const QDateTime& when);

// The page's text after adding line. A page that would pass the limit is emptied and then shows
// the line (cut to the limit when it alone is longer), so the line that did not fit is not lost.
QString AppendLogPageLine(const QString& page, const QString& line);

// "SmalLanID"'s "value" under the root of the caption editor's configuration at path; 0 when the
// file, its root or the element is missing or unreadable.
int ReadTextOrderSetting(const QString& path);

// Folds a run of one line repeated into that line and, once the run is over, one line counting
// the repeats: a caller that floods the service with one bad command writes two lines, not a
// million. Any thread.
class CRepeatedLineGate {
public:
    // The lines to write for text, in order: nothing while text repeats the line before; else the
    // count of the run that ended (when it repeated) and text itself.
    QStringList Filter(const QString& text);

private:
    std::mutex m_mutex;
    QString m_last;              // guarded by m_mutex
    std::uint64_t m_repeats = 0; // guarded by m_mutex
};

// A day's log file stops growing at this size; the rest of the day's lines are dropped, with one
// line saying so. Ten days of backups then take at most about half a gigabyte.
inline constexpr std::uint64_t kMaxLogBytesPerDay = 50ULL * 1024 * 1024;

// The service's own diagnostic log: "Glyphhost.log" in "Log" under the given folder, one file a day
// with ten backups, on the playout log's appender, logger and layout; every line at INFO. The
// libraries' own lines (render, transport) reach the same file through the root logger. A day's
// file holds at most maxBytesPerDay bytes (and the line that says it is full).
// Threads: Open and Close on the GUI thread; WriteLog from any thread.
class CGlyphhostLogger {
public:
    CGlyphhostLogger();
    ~CGlyphhostLogger();
    CGlyphhostLogger(const CGlyphhostLogger&) = delete;
    CGlyphhostLogger& operator=(const CGlyphhostLogger&) = delete;

    // False when the "Log" folder cannot be created (nothing is then written).
    bool Open(const QString& programFolder, std::uint64_t maxBytesPerDay = kMaxLogBytesPerDay);
    void Close();
    bool IsOpen() const noexcept;
    // Nothing before Open.
    void WriteLog(const QString& text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace glyphhost

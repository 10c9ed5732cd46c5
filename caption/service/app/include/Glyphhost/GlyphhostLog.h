#pragma once
// The render service's log: the lines its log page shows and the daily file every line goes to.
#include <QDateTime>
#include <QString>

#include <memory>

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

// The service's own diagnostic log: "Glyphhost.log" in "Log" under the given folder, one file a day
// with ten backups, on the playout log's appender, logger and layout; every line at INFO. The
// libraries' own lines (render, transport) reach the same file through the root logger.
// Threads: Open and Close on the GUI thread; WriteLog from any thread.
class CGlyphhostLogger {
public:
    CGlyphhostLogger();
    ~CGlyphhostLogger();
    CGlyphhostLogger(const CGlyphhostLogger&) = delete;
    CGlyphhostLogger& operator=(const CGlyphhostLogger&) = delete;

    // False when the "Log" folder cannot be created (nothing is then written).
    bool Open(const QString& programFolder);
    void Close();
    bool IsOpen() const noexcept;
    // Nothing before Open.
    void WriteLog(const QString& text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace glyphhost

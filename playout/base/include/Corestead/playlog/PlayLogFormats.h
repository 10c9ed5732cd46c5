#pragma once
// What the as-run play log does without a logger object: day-file names and their dates,
// the texts of the report cells, and HTML escaping. CPlayLogger builds on them; they are public so
// that report tools and tests can use them alone.
//
// Day files are "CuefolioLog_<year>-<month>-<day>.xml" (no leading zeros) in the play-log folder;
// each has its view beside it under the same name with ".html". Nothing else in that folder is the
// log's: listing and pruning look only at names of that form.
//
// Plain functions: any thread, never throw.
#include "PlatformOs/FileTime.h"

#include <QString>

#include <cstdint>
#include <vector>

// ---- Day files -----------------------------------------------------------------------------------

// The local calendar date of the clock's time minus `seconds`, "%d-%d-%d" (year, month, day, no
// leading zeros): the date in a day-file name. "1601-1-1" for a time before the calendar.
QString GetLogDateText(const platform::IWallClock& clock, std::int64_t seconds);

// Compares two "year-month-day" texts: 0 when the texts are equal, else the years, the months and
// the days as decimal numbers (a field that is no number counts as 0): 1 when a is later, -1 when a
// is earlier, 0 when all three are equal.
int CompareLogFileDates(const QString& a, const QString& b);

// Fills `list` with the names (no folder) of the day files in `folder`, newest first; names of the
// same date in name order. Other files, folders and names that only look similar are left out. 0 on
// success, with an empty list when there is no day file; otherwise the errno of the failed read,
// with `list` unchanged.
int ListLogFiles(const QString& folder, std::vector<QString>& list);

// Creates the folder and any missing parents. Failures are logged and otherwise ignored; TRUE.
bool CreateFolderTree(const QString& folder);

// The view of a day file: the text up to the last "." followed by ".html"; empty for an empty path.
QString GetViewFilePath(const QString& dayFilePath);

namespace playout {

inline constexpr char kPlayLogFilePrefix[] = "CuefolioLog_";

// "CuefolioLog_" + date + ".xml"
QString PlayLogFileName(const QString& dateText);
// True for "CuefolioLog_Y-M-D.xml" with a year of 1 to 4 digits, a month 1 to 12 and a day 1 to 31
// (each with or without a leading zero); the prefix and ".xml" in any letter case.
bool IsPlayLogDayFileName(const QString& name);
// The date in a day-file name: the text between its first "_" and its last "."; the whole name
// without extension when it has no "_".
QString PlayLogDateOfName(const QString& name);

// ---- Cell texts ----------------------------------------------------------------------------------

// Colours of a cell in the Windows byte order 0x00BBGGRR, as the report cells keep them.
inline constexpr std::uint32_t kCellColorNone = 0;
inline constexpr std::uint32_t kCellColorBlue = 0xFF0000;
inline constexpr std::uint32_t kCellColorRed = 0x0000FF;

// A stored number: optional blanks and sign, then decimal digits up to the first other character;
// no digits give 0; values beyond 32 bits are clamped.
std::int32_t ParseLogNumber(const QString& text);

// The date of an entry: "%m月%d日" ("03月05日") for languages 0 and 1, else the English month
// name and the day without leading zero ("March 5"), whatever the system locale. Empty for a time
// before the calendar.
QString PlayLogDateText(platform::LocalFileTime date, int language);

// Milliseconds since midnight as "hh:mm:ss"; hours are not limited to one day; negatives count as 0.
QString PlayLogClockText(std::int64_t ms);

// A packed time code as "hh:mm:ss"; the frame byte is dropped.
QString PlayLogTimeCodeText(std::uint32_t timeCode);

// The played length of an entry at 25 frames per second: break point minus in point (0 when the
// break point is not later), as "hh:mm:ss". Coloured when it differs from the media length by more
// than one second (25 frames): blue when the item was cut by a timed insert or a relative insert
// (break types 2 and 3), red otherwise.
struct PlayedLengthCell {
    QString text;
    std::uint32_t color = kCellColorNone;
};
PlayedLengthCell PlayLogPlayedLength(std::uint32_t inPoint, std::uint32_t breakPoint, std::uint32_t mediaLength,
                                     int breakType);

// ---- HTML ----------------------------------------------------------------------------------------

// Text made safe for an HTML or XML page: & < > " ' become references, and characters XML cannot
// carry become U+FFFD, so the page stays well-formed whatever a file name holds.
QString HtmlEscape(const QString& text);

// Text that a day file can carry: characters XML cannot carry become U+FFFD.
QString XmlSafeText(const QString& text);

}  // namespace playout

// One cell of a day view.
struct PlayLogItemType {
    int row = 0;         // 1 for the title row, n + 1 for entry n
    int column = 0;      // 1 to 12
    std::uint32_t color = playout::kCellColorNone;
    bool bold = false;
    int width = 0;       // in report units; the page width is six times it
    QString text;        // plain text; escaped when written
};

namespace playout {
// The markup of one cell: "<td ", the attributes (each with a leading blank: class 'boldfont' when
// bold, the width times 6 when not 0, class 'bluefont' or 'redfont' for a colour), ">", the escaped
// text and "</td>". Empty for a row or column below 1.
QString FormatHtmlCell(const PlayLogItemType& cell);
}  // namespace playout

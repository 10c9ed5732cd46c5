/*
 * Converts between the log's stored values and the texts shown or used as names, and keeps no
 * state between calls. GetLogDateText makes the date that PlayLogFileName builds into a file name;
 * ListLogFiles goes the other way, accepting names, taking out the date and sorting by it.
 * ParseLogNumber reads stored numbers back for the cell functions to format. Text for a page
 * passes through FormatHtmlCell and HtmlEscape, which, like XmlSafeText, replaces what XML cannot
 * carry.
 */
#include "Corestead/playlog/PlayLogFormats.h"

#include "Corestead/card/PackedTimeCode.h"

#include <QDir>
#include <QRegularExpression>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base.playlog");
}

QString TwoDigits(std::int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString HoursMinutesSeconds(std::int64_t hours, std::int64_t minutes, std::int64_t seconds)
{
    return TwoDigits(hours) + u':' + TwoDigits(minutes) + u':' + TwoDigits(seconds);
}

// The three numbers of a "year-month-day" text: before the first "-", between the first and the
// last "-", after the last "-".
struct DateNumbers {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
};

// A part that is missing or has no digits counts as 0; a text without "-" is read as a year alone.
DateNumbers SplitDate(const QString& date)
{
    const qsizetype first = date.indexOf(u'-');
    const qsizetype last = date.lastIndexOf(u'-');
    DateNumbers n;
    n.year = playout::ParseLogNumber(first < 0 ? date : date.left(first));
    n.month = first < 0 ? 0 : playout::ParseLogNumber(date.mid(first + 1, last - first - 1));
    n.day = last < 0 ? 0 : playout::ParseLogNumber(date.mid(last + 1));
    return n;
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Walks the text by code point; `sink` gets each valid code point's UTF-16 units, or U+FFFD for a
// lone surrogate or a code point XML cannot carry.
template <class Sink>
void ForEachSafeCodePoint(const QString& text, Sink sink)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // The two halves go to the sink as one piece. No range check is needed, since a proper
        // pair decodes to 0x10000 or above, which XML allows.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            sink(QStringView(text).mid(i, 2), QChar::surrogateToUcs4(ch, text[i + 1]));
            ++i;
            continue;
        }
        if (ch.isSurrogate() || !IsXmlChar(ch.unicode())) {
            static const QChar replacement(QChar::ReplacementCharacter);
            sink(QStringView(&replacement, 1), char32_t(QChar::ReplacementCharacter));
            continue;
        }
        sink(QStringView(text).mid(i, 1), char32_t(ch.unicode()));
    }
}

}  // namespace

// ---- Day files -----------------------------------------------------------------------------------

QString GetLogDateText(const platform::IWallClock& clock, std::int64_t seconds)
{
    // `seconds` counts back from now. The ticks are local time, so 86400 gives the calendar day
    // before at the same wall-clock time. Month and day have no leading zeros, and the index page
    // compares these texts exactly.
    const platform::LocalFileTime now = clock.NowLocal();
    const platform::LocalFileTime then{now.ticks - seconds * platform::kFileTimeTicksPerSecond};
    const auto calendar = platform::CalendarFromLocalFileTime(then);
    if (!calendar)
        return QStringLiteral("1601-1-1");
    return QStringLiteral("%1-%2-%3").arg(calendar->year).arg(calendar->month).arg(calendar->day);
}

// Compares by number, part by part: as text, month 10 would sort before month 9. Texts that differ
// in leading zeros alone, such as day 07 and day 7, give 0.
int CompareLogFileDates(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const DateNumbers x = SplitDate(a);
    const DateNumbers y = SplitDate(b);
    for (const auto& [p, q] : {std::pair{x.year, y.year}, std::pair{x.month, y.month}, std::pair{x.day, y.day}}) {
        if (p > q)
            return 1;
        if (p < q)
            return -1;
    }
    return 0;
}

int ListLogFiles(const QString& folder, std::vector<QString>& list)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    std::vector<QString> found;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // An error on one entry goes into its own variable: that entry is skipped and the listing
        // goes on.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        if (playout::IsPlayLogDayFileName(name))
            found.push_back(name);
    }
    if (error) {
        LOG4CPLUS_WARN(Logger(), "cannot list the play-log folder " << folder.toStdString() << ": " << error.message());
        return error.value() != 0 ? error.value() : EIO;
    }
    // Position 0 is the newest; the index page and the pruning count from there. The name decides
    // between equal dates, so the result does not depend on the order in the folder.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        const int order = CompareLogFileDates(playout::PlayLogDateOfName(a), playout::PlayLogDateOfName(b));
        return order != 0 ? order > 0 : a < b;
    });
    // Replaced on success only; after an error the caller keeps its former list.
    list = std::move(found);
    return 0;
}

bool CreateFolderTree(const QString& folder)
{
    if (folder.isEmpty() || QDir(folder).exists())
        return true;
    if (!QDir().mkpath(folder))
        LOG4CPLUS_WARN(Logger(), "cannot create the folder " << folder.toStdString());
    return true;
}

// Swaps the extension, so ".xml" becomes ".html" and the view lies beside its day file. An empty
// path stays empty, which HtmlFileBegin treats as a failure.
QString GetViewFilePath(const QString& dayFilePath)
{
    if (dayFilePath.isEmpty())
        return QString();
    const qsizetype dot = dayFilePath.lastIndexOf(u'.');
    return (dot < 0 ? dayFilePath : dayFilePath.left(dot)) + QStringLiteral(".html");
}

namespace playout {

QString PlayLogFileName(const QString& dateText)
{
    return QLatin1String(kPlayLogFilePrefix) + dateText + QStringLiteral(".xml");
}

// Decides what pruning may delete, since ListLogFiles passes on just the names accepted here.
// Index.html and files set aside do not match. The numbers are checked by range alone, so day 31
// passes in any month.
bool IsPlayLogDayFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^CuefolioLog_(\\d{1,4})-(\\d{1,2})-(\\d{1,2})\\.xml$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Takes the text between the first "_" and the last ".", so the file prefix can hold no "_" before
// its last character. A name without "_" gives everything before the extension.
QString PlayLogDateOfName(const QString& name)
{
    const qsizetype underscore = name.indexOf(u'_');
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype end = dot < 0 ? name.size() : dot;
    if (underscore < 0)
        return name.left(end);
    return underscore < end ? name.mid(underscore + 1, end - underscore - 1) : QString();
}

// ---- Cell texts ----------------------------------------------------------------------------------

std::int32_t ParseLogNumber(const QString& text)
{
    // Reads the leading number and ignores the rest: " 12ab" gives 12, an empty text 0.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    // One past the largest int32, so that the smallest one can be reached with a minus sign.
    // Capping at every digit keeps the value far below the int64 limit: "99999999999" stops at
    // 2147483648, and the last clamp makes it 2147483647.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - u'0'), kLimit);
    if (negative)
        value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

QString PlayLogDateText(platform::LocalFileTime date, int language)
{
    static const std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                        "May",     "June",     "July",      "August",
                                                        "September", "October", "November", "December"};
    const auto calendar = platform::CalendarFromLocalFileTime(date);
    if (!calendar)
        return QString();
    // Month 3, day 7 becomes "03月07日" for languages 0 and 1 and "March 7" for the others. The year
    // is left to the file name.
    if (language == 0 || language == 1)
        return TwoDigits(calendar->month) + QString::fromUtf8("月") + TwoDigits(calendar->day) +
               QString::fromUtf8("日");
    return QLatin1String(kMonths[static_cast<std::size_t>(calendar->month - 1)]) + u' ' +
           QString::number(calendar->day);
}

QString PlayLogClockText(std::int64_t ms)
{
    // Negative input counts as 0 and the fraction is cut: 3725999 ms is 3725 s, shown as
    // "01:02:05".
    const std::int64_t s = std::max<std::int64_t>(ms, 0) / 1000;
    return HoursMinutesSeconds(s / 3600, s / 60 % 60, s % 60);
}

QString PlayLogTimeCodeText(std::uint32_t timeCode)
{
    const TimeCodeFields f = UnpackTimeCode(timeCode);
    return HoursMinutesSeconds(f.hours, f.minutes, f.seconds);
}

// The played length runs from in point to break point and is compared with the full media length.
// An entry still open has break point 0, which gives a length of 0 and not a negative one.
PlayedLengthCell PlayLogPlayedLength(std::uint32_t inPoint, std::uint32_t breakPoint, std::uint32_t mediaLength,
                                     int breakType)
{
    // The report counts at 25 frames per second whatever the clip's rate: it is a minute-and-second
    // overview, and a one-second tolerance absorbs the difference for 30-frame clips.
    constexpr int kFps = 25;
    const std::int64_t in = TimeCodeFramesAt(inPoint, kFps);
    const std::int64_t stop = TimeCodeFramesAt(breakPoint, kFps);
    const std::int64_t played = stop > in ? stop - in : 0;
    PlayedLengthCell cell;
    // 90000 and 1500 are the frames in an hour and a minute: 3070 frames give 0 h, 2 min and 122 -
    // 120 = 2 s, so "00:02:02".
    cell.text = HoursMinutesSeconds(played / 90000, played / 1500 % 60, played / 25 - played / 1500 * 60);
    const std::int64_t difference = TimeCodeFramesAt(mediaLength, kFps) - played;
    // A difference of 25 frames either way keeps the plain colour, 26 gets one: blue for break
    // types 2 and 3, red for the others.
    if (difference > kFps || difference < -kFps)
        cell.color = (breakType == 2 || breakType == 3) ? kCellColorBlue : kCellColorRed;
    return cell;
}

// ---- HTML ----------------------------------------------------------------------------------------

QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One walk over the original text, so the "&" of an entity written here is not escaped again.
    ForEachSafeCodePoint(text, [&out](QStringView units, char32_t c) {
        switch (c) {
        case U'&': out += QLatin1String("&amp;"); break;
        case U'<': out += QLatin1String("&lt;"); break;
        case U'>': out += QLatin1String("&gt;"); break;
        case U'"': out += QLatin1String("&quot;"); break;
        case U'\'': out += QLatin1String("&#39;"); break;  // &apos; is not HTML 4
        default: out += units; break;
        }
    });
    return out;
}

QString XmlSafeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    ForEachSafeCodePoint(text, [&out](QStringView units, char32_t) { out += units; });
    return out;
}

QString FormatHtmlCell(const PlayLogItemType& cell)
{
    if (cell.row < 1 || cell.column < 1)
        return QString();
    QString attributes;
    QString colorClass;
    if (cell.color == kCellColorBlue)
        colorClass = QStringLiteral("bluefont");
    else if (cell.color != kCellColorNone)
        colorClass = QStringLiteral("redfont");
    // One class attribute only: a bold coloured cell would otherwise carry the attribute twice,
    // which no XML reader accepts.
    if (cell.bold)
        attributes += colorClass.isEmpty() ? QStringLiteral(" class='boldfont'")
                                           : QStringLiteral(" class='boldfont %1'").arg(colorClass);
    // A width of 0 leaves the attribute out; 10 gives width 60. Widening before the product keeps
    // large widths from overflowing.
    if (cell.width != 0)
        attributes += QStringLiteral(" width='%1'").arg(static_cast<qint64>(cell.width) * 6);
    if (!cell.bold && !colorClass.isEmpty())
        attributes += QStringLiteral(" class='%1'").arg(colorClass);
    // The text is joined on and not passed through arg(), so a "%1" in a file name stays as it is.
    return QStringLiteral("<td ") + attributes + u'>' + HtmlEscape(cell.text) + QStringLiteral("</td>");
}

}  // namespace playout

// The HTML side of the play log: one view per day file and the index page over them. Every text
// that reaches a page is escaped, so file names with markup characters neither break a view (which
// is read back as XML to see whether it is current) nor put markup into the operator's browser.
// Pages are UTF-8 without byte-order mark, LF line ends, and replace the old page only once
// complete.
#include "Corestead/playlog/CPlayLogger.h"
#include "PlatformOs/Paths.h"

#include <QFileInfo>
#include <QSaveFile>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base.playlog");
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// AddItem stores the values under keys of this same shape; if the two functions differ, the views
// no longer find them.
QString ItemPrefix(int n)
{
    return QStringLiteral("PlayLogger.Item%1.").arg(n, 4, 10, QLatin1Char('0'));
}

// Without a "/", lastIndexOf gives -1 and the whole text is the name.
QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The row-writing code can ignore the result: QSaveFile remembers a failed write, and its commit()
// then returns false and keeps the old file.
bool WriteUtf8Text(QSaveFile& file, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

// The index frame must never be written as "<iframe/>": an HTML reader takes that as an open frame
// whose content runs to the end of the page. A no-break space keeps it an element with content
// through every read and save.
const QString kFrameFallback = QString(QChar(0x00A0));

}  // namespace

// ---- Day views -----------------------------------------------------------------------------------

bool CPlayLogger::LogFileBegin()
{
    // The view's name comes from the open day document, so OpenOrLoadXmlFile must have run before.
    // HtmlFileBegin opens m_strViewFile, while m_strCurViewFile is what ConvertXmlToViewFile
    // returns.
    m_strCurViewFile = GetViewFilePath(m_strCurXmlFile);
    m_strViewFile = m_strCurViewFile;
    return HtmlFileBegin();
}

// A view written through a temporary file whose rename a kill prevented leaves the temporary: the
// next write of that view removes it.
static void RemoveStaleViewTemporaries(const QString& path)
{
    if (path.isEmpty())
        return;
    for (const QString& stale : platform::RemoveStaleSaveTemporaries(path))
        LOG4CPLUS_INFO(Logger(), "removed " << Utf8(stale) << ", left by a view that was not finished");
}

bool CPlayLogger::HtmlFileBegin()
{
    // Must come before the new QSaveFile opens, whose own temporary would otherwise be within
    // reach of the clean-up.
    RemoveStaleViewTemporaries(m_strViewFile);
    // Stays open over many calls: the cells are written through it until ConvertXmlToViewFile
    // commits. If opening fails it is reset, and SetSingleHtmlItem takes the null pointer as "no
    // view open".
    m_viewFile = std::make_unique<QSaveFile>(m_strViewFile);
    if (m_strViewFile.isEmpty() || !m_viewFile->open(QIODevice::WriteOnly)) {
        LOG4CPLUS_ERROR(Logger(), "cannot create the view " << Utf8(m_strViewFile) << ": "
                                                           << Utf8(m_viewFile->errorString()));
        m_viewFile.reset();
        return false;
    }
    // The markup has to be well-formed XML, hence the closed meta tag, because IsXmlListViewMatch
    // loads the page with CXmlParser. The table and body are left open here and closed by
    // ConvertXmlToViewFile.
    const QString head =
        QStringLiteral("<html><head>\t\t\t\t <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>"
                       "\n\t\t\t\t <title>Airvane") +
        playout::HtmlEscape(m_arrPageText.value(2)) +
        QStringLiteral("</title>\n\t\t\t\t <style type='text/css'>\t\t\t\t .table{font-family:'") + QString::fromUtf8("微软雅黑") +
        QStringLiteral("';font:12px;color:#000000;background-color:#ffffff;width:90%;border:1px solid black;"
                       "border-collapse:collapse;text-align:center;cellpadding:0;cellspacing:0}"
                       "\t\t\t\t .boldfont{font-weight:bold;}\t\t\t\t .redfont{color:red;}"
                       "\t\t\t\t .bluefont{color:blue;}\t\t\t\t </style></head>\n\t\t\t\t "
                       "<body><table class='table' id='logtable' align='center' border='1px'>");
    return WriteUtf8Text(*m_viewFile, head);
}

bool CPlayLogger::SetSingleHtmlItem(const PlayLogItemType& cell)
{
    const QString markup = playout::FormatHtmlCell(cell);
    if (markup.isEmpty() || !m_viewFile)
        return false;
    return WriteUtf8Text(*m_viewFile, markup);
}

QString CPlayLogger::BreakTypeText(int breakType) const
{
    // A type without a name of its own still gets a cell: its number.
    if (breakType >= 0 && breakType < m_arrBreakTypeText.size() && !m_arrBreakTypeText[breakType].isEmpty())
        return m_arrBreakTypeText[breakType];
    return QString::number(breakType);
}

// Writes the view of one day from its XML document, a header row and then one row per entry, and
// returns its path, or an empty text on failure. It makes this day the open document and uses the
// shared view members, so the caller holds m_csLock.
QString CPlayLogger::ConvertXmlToViewFile(const QString& path)
{
    if (!OpenOrLoadXmlFile(path)) {
        LOG4CPLUS_ERROR(Logger(), "no view for " << Utf8(path) << ": the day file cannot be read or created");
        return QString();
    }
    if (!LogFileBegin())
        return QString();

    WriteUtf8Text(*m_viewFile, QStringLiteral("<tr>"));
    // Rows and columns count from 1 in the cells: the header is row 1, so entry n stands in row n
    // + 1.
    for (int c = 0; c < kColumnCount; ++c)
        SetSingleHtmlItem(PlayLogItemType{1, c + 1, playout::kCellColorNone, true,
                                          m_nColumnWidth[static_cast<std::size_t>(c)], m_arrColumnTitle.value(c)});
    WriteUtf8Text(*m_viewFile, QStringLiteral("</tr>"));

    QString countText;
    FileGetValue(QStringLiteral("PlayLogger.ItemCount"), countText);
    const int count = std::clamp(playout::ParseLogNumber(countText), 0, kMaxEntriesPerDay);
    for (int n = 1; n <= count; ++n) {
        const QString prefix = ItemPrefix(n);
        auto text = [&](const char* key) {
            QString value;
            FileGetValue(prefix + QLatin1String(key), value);
            return value;
        };
        auto number = [&](const char* key) { return playout::ParseLogNumber(text(key)); };
        auto timeCode = [&](const char* key) { return static_cast<std::uint32_t>(number(key)); };

        const int mode = number("PlayMode");
        // An entry still playing has an empty BreakType, which parses as 0, so its cell shows the
        // text of type 0.
        const int breakType = number("BreakType");
        const playout::PlayedLengthCell played =
            playout::PlayLogPlayedLength(timeCode("InPoint"), timeCode("BreakPoint"), timeCode("MediaLength"), breakType);
        // The order must follow the column titles read in Start. The played length is at position
        // 9, which the loop below picks out for its colour.
        const std::array<QString, kColumnCount> cells = {
            QString::number(n),
            text("Date"),
            playout::PlayLogClockText(number("StartTime")),
            playout::PlayLogClockText(number("PlayTime")),
            mode >= 0 && mode < m_arrPlayModeText.size() ? m_arrPlayModeText[mode] : QString(),
            text("MediaPath"),
            playout::PlayLogTimeCodeText(timeCode("MediaLength")),
            playout::PlayLogTimeCodeText(timeCode("InPoint")),
            playout::PlayLogTimeCodeText(timeCode("BreakPoint")),
            played.text,
            BreakTypeText(breakType),
            text("AudioChannel"),
        };
        WriteUtf8Text(*m_viewFile, QStringLiteral("<tr>"));
        for (int c = 0; c < kColumnCount; ++c)
            SetSingleHtmlItem(PlayLogItemType{n + 1, c + 1, c == 9 ? played.color : playout::kCellColorNone, false,
                                              m_nColumnWidth[static_cast<std::size_t>(c)],
                                              cells[static_cast<std::size_t>(c)]});
        WriteUtf8Text(*m_viewFile, QStringLiteral("</tr>"));
    }
    WriteUtf8Text(*m_viewFile, QStringLiteral("</table></body></html>"));

    // On failure the former view stays in place, and the empty result tells the caller not to show
    // it as new.
    const bool committed = m_viewFile->commit();
    if (!committed)
        LOG4CPLUS_ERROR(Logger(), "cannot write the view " << Utf8(m_strViewFile) << ": "
                                                          << Utf8(m_viewFile->errorString()));
    m_viewFile.reset();
    return committed ? m_strCurViewFile : QString();
}

// Tells whether a view can be shown as it is. Without `full`, an existing file is enough. With it,
// the page must have one row per entry and the last entry must still be open: 8 entries need 9
// "tr" elements, header included. A closed last entry gives false, so such a view is written again
// each time it is asked for. `view` is set even when the answer is false.
bool CPlayLogger::IsXmlListViewMatch(const QString& path, QString& view, bool full)
{
    view = GetViewFilePath(path);
    if (!QFileInfo::exists(view))
        return false;
    if (!full)
        return true;
    CXmlParser page;
    const long rows = page.LoadXmlFile(view) ? page.GetCountWithTag(QStringLiteral("tr")) - 1 : 0;
    // From here the day is the open document and m_nItemCount is its count; the comparison below
    // would otherwise use another day's number.
    if (!OpenOrLoadXmlFile(path))
        return false;
    QString breakType;
    FileGetValue(ItemPrefix(m_nItemCount) + QStringLiteral("BreakType"), breakType);
    // A view stays current until its last entry is closed; then it is written again to show that.
    return rows == m_nItemCount && breakType.isEmpty();
}

// ---- Index page ----------------------------------------------------------------------------------

bool CPlayLogger::WriteIndexSkeleton(const QString& indexPath) const
{
    using playout::HtmlEscape;
    // The ids "myol", "ifcnt" and "days" are how ConvertAllXmlToHtmlViewF finds the places to
    // fill, and the frame name "showframe" is the target of its links, so both sides must change
    // together. The text has to be well-formed XML too, because it is loaded back through
    // CXmlParser.
    const QString text =
        QStringLiteral("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n"
                       "<title>Airvane") +
        HtmlEscape(m_arrPageText.value(1)) +
        QStringLiteral("</title>\n<style type=\"text/css\">\n"
                       "div#container{ background-color:#ffff99; text-align:center; }\n"
                       "div#header{ background-color:#99bbbb; }\n"
                       "div#menu{ background-color:#fff68f; height:1200; width:240px;font-family:'") +
        QString::fromUtf8("微软雅黑") +
        QStringLiteral("'; float:left; overflow-y:scroll; overflow-x:hidden; text-overflow:ellipsis; text-align:left;}\n"
                       "div#content{ margin-left:240px; background-color:#EEEEEE; height:1200;}\n"
                       "#content iframe{width:100% ; border:none;}\n"
                       "div#footer{background-color:#99bbbb; clear:both; text-align:center;}\n"
                       "h1{ margin-bottom:0;}\n"
                       "h2{ margin-bottom:0; font-size:15px;}\n"
                       "#menu ul{margin:0; height:1200; width:200px;}\n"
                       "#menu ol{margin:0; height:1200; width:200px;}\n"
                       "li{list-style:none; height:24px; width:150;}\n"
                       "a:link {color: #000000;text-decoration:underline;}\n"
                       "a:visited{color: #d90a81}\n"
                       "a:hover{color: #99bbbb}\n"
                       "a:active{color: #99bbbb}\n"
                       "</style>\n</head>\n<body>\n<div id=\"container\">\n<div id=\"header\"><h1>") +
        HtmlEscape(m_arrPageText.value(2)) +
        QStringLiteral("</h1></div>\n<div id=\"menu\"><h2 id=\"days\">") + HtmlEscape(m_arrPageText.value(4)) +
        QStringLiteral("</h2><hr/><ol id=\"myol\"></ol></div>\n"
                       "<div id=\"content\"><iframe src=\"\" height=\"100%\" frameBorder=\"0\" id=\"ifcnt\" "
                       "name=\"showframe\">") +
        kFrameFallback +
        QStringLiteral("</iframe></div>\n<div id=\"footer\">") + HtmlEscape(m_arrPageText.value(3)) +
        QStringLiteral("</div>\n</div>\n</body>\n</html>\n");

    RemoveStaleViewTemporaries(indexPath);
    QSaveFile file(indexPath);
    if (!file.open(QIODevice::WriteOnly) || !WriteUtf8Text(file, text) || !file.commit()) {
        LOG4CPLUS_ERROR(Logger(), "cannot write the index page " << Utf8(indexPath) << ": " << Utf8(file.errorString()));
        return false;
    }
    return true;
}

// Writes an index without days, reads it back as a document and adds one linked line per kept day
// that has a file. On the way it writes day views that are missing and brings today's up to date.
// It takes m_csLock itself, so it is called without that lock.
QString CPlayLogger::ConvertAllXmlToHtmlViewF()
{
    const QString folder = GetLogFolder();
    if (folder.isEmpty())
        return QString();
    const QString indexPath = folder + QStringLiteral("Index.html");
    CreateFolderTree(folder);
    if (!WriteIndexSkeleton(indexPath))
        return QString();

    CXmlParser page;
    IXMLDOMNodePtr list;
    if (!page.LoadXmlFile(indexPath) ||
        !page.FindNodesWithTagAndID(list, QStringLiteral("ol"), QStringLiteral("myol"))) {
        LOG4CPLUS_ERROR(Logger(), "the index page " << Utf8(indexPath) << " cannot be read back");
        return QString();
    }
    const QString today = GetLogDateText(m_clock, 0);
    int days = 0;
    {
        // The skeleton needs nothing that changes after Start, so the lock begins here; it covers
        // the file list, the parser and the view members until the last day is done.
        std::lock_guard lock(m_csLock);
        m_strLogDir = folder;
        InsertCurXmlToFilelist();
        // Putting today in front can make the list one longer than the limit until the converter
        // prunes it.
        const std::size_t taken = std::min<std::size_t>(m_vecLogFiles.size(), kKeptDayFiles);
        for (std::size_t i = 0; i < taken; ++i) {
            const QString name = m_vecLogFiles[i];
            const QString dayPath = folder + name;
            m_strViewFile = GetViewFilePath(dayPath);
            const QString label = playout::PlayLogDateOfName(name);
            // Today is listed from midnight on but may have no file yet; it then gets no link and
            // is not counted.
            if (label.isEmpty() || !QFileInfo::exists(dayPath))
                continue;
            ++days;
            const QString viewName = FileNameOf(m_strViewFile);
            std::map<std::wstring, std::wstring> none;
            const IXMLDOMElementPtr item = page.InsertElement(list, QStringLiteral("li"), QString(), none);
            // The view lies in the same folder as the index, so its bare name is enough for the
            // link and the folder can be moved as a whole.
            std::map<std::wstring, std::wstring> link = {{L"href", viewName.toStdWString()},
                                                         {L"target", L"showframe"}};
            page.InsertElement(item, QStringLiteral("a"), label, link);

            const bool isToday = label == today;
            // An earlier day's existing view is taken without a look inside; today's is checked,
            // because its entries still change.
            if (QFileInfo::exists(m_strViewFile) && !isToday)
                continue;
            if (isToday) {
                IXMLDOMNodePtr frame;
                if (page.FindNodesWithTagAndID(frame, QStringLiteral("iframe"), QStringLiteral("ifcnt"))) {
                    std::map<std::wstring, std::wstring> source = {{L"src", viewName.toStdWString()}};
                    // The fallback text is passed along with the new src so that the frame keeps
                    // its content. The index thus opens with today's view; with no file for today,
                    // src stays empty.
                    page.SetElementValue(IXMLDOMElementPtr(frame), kFrameFallback, source);
                }
            }
            QString view;
            if (!IsXmlListViewMatch(dayPath, view, true) && ConvertXmlToViewFile(dayPath).isEmpty())
                LOG4CPLUS_ERROR(Logger(), "the view of " << Utf8(dayPath) << " could not be written");
        }
    }
    IXMLDOMNodePtr heading;
    if (page.FindNodesWithTagAndID(heading, QStringLiteral("h2"), QStringLiteral("days"))) {
        std::map<std::wstring, std::wstring> none;
        // Shows the number of lines added above, which can be smaller than the length of the file
        // list.
        page.SetElementValue(IXMLDOMElementPtr(heading), m_arrPageText.value(0) + QString::number(days), none);
    }
    return indexPath;
}

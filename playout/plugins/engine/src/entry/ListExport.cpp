/*
 * Writes the list as one HTML page in UTF-8. ExportListHtml puts a head chosen by language, a
 * table built from the rows and the closing tags into a QSaveFile, so the target file is replaced
 * only once all parts have been written.
 */
#include "Cuefolio/entry/ListExport.h"

#include <QSaveFile>

namespace playout {
namespace {

// The template as the page has always looked; language 0 changes only the title.
const QString kHeadTemplate = QStringLiteral(
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "<title>Airvane</title>"
    "<style type=\"text/css\">"
    ".table{font-family:'微软雅黑';font-size:12px;color:black;background-color:white;width:90%;"
    "border:1px solid black;border-collapse:collapse;text-align:center;cellpadding:0;cellspacing:0;}"
    ".boldfont{font-weight:bold;}.redfont{color:red;}.bluefont{color:blue;}"
    "</style></head><body>");

}  // namespace

QString MakeListExportHead(int language)
{
    // A working copy; the replacements below leave the shared template as it is.
    QString head = kHeadTemplate;
    // Must match the template letter for letter, as do the font names below: replace does nothing,
    // and reports nothing, when the text is not found.
    const QString title = QStringLiteral("<title>Airvane</title>");
    switch (language) {
    case 0:
        head.replace(title, QStringLiteral("<title>Airvane 播表</title>"));
        break;
    case 1:
        head.replace(title, QStringLiteral("<title>Airvane 播表</title>"));
        head.replace(QStringLiteral("'微软雅黑'"), QStringLiteral("'微軟正黑體'"));
        break;
    case 2:
        head.replace(title, QStringLiteral("<title>Airvane Cuefolio</title>"));
        head.replace(QStringLiteral("'微软雅黑'"), QStringLiteral("'Georgia'"));
        break;
    // An unknown language keeps the template's own title and font.
    default:
        break;
    }
    return head;
}

QString MakeListExportTable(const std::vector<QStringList>& rows)
{
    QString table = QStringLiteral("<table class='table' id='logtable' align='center' border='1px'>\n");
    for (const QStringList& row : rows) {
        table += QStringLiteral("<TR>");
        // Escaping keeps characters such as < and & in a cell from being read as markup. Rows may
        // differ in length, and an empty list still gives a valid empty table.
        for (const QString& cell : row)
            table += QStringLiteral("<TD>") + cell.toHtmlEscaped() + QStringLiteral("</TD>");
        table += QStringLiteral("</TR>\n");
    }
    table += QStringLiteral("</TABLE>\n");
    return table;
}

bool WriteUtf8Text(QIODevice& file, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Compares bytes, not characters, as one Chinese character takes three bytes in UTF-8. A short
    // write and the -1 for an error both count as failure.
    return file.write(bytes) == bytes.size();
}

bool ExportListHtml(const QString& path, int language, const std::vector<QStringList>& rows, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    }
    const bool written = WriteUtf8Text(file, MakeListExportHead(language)) &&
                         WriteUtf8Text(file, MakeListExportTable(rows)) &&
                         WriteUtf8Text(file, QStringLiteral("</body></html>"));
    // commit moves the finished temporary file into place, so it must come last; until then an
    // earlier export at this path stays intact.
    if (!written || !file.commit()) {
        // Read before cancelWriting, while the message still belongs to the failed step.
        if (error != nullptr)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace playout

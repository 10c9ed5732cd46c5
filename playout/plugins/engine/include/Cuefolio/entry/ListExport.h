#pragma once
// The playlist's HTML page (BASEFRAME_EXPORT_HTML): a fixed head whose title and font follow the
// interface language, the grid's rows as a table, and the closing tags. Cell texts are escaped, so
// a remark or a file name holding markup shows as text.
#include <QString>
#include <QStringList>

#include <vector>

class QIODevice;

namespace playout {

// The page head for the language (0, 1, 2; any other keeps the template's title and font).
QString MakeListExportHead(int language);
// The rows as the table of the page: the title row first, every cell HTML-escaped.
QString MakeListExportTable(const std::vector<QStringList>& rows);
// Writes the text as UTF-8 without a byte-order mark or terminator; false when the device refuses.
bool WriteUtf8Text(QIODevice& file, const QString& text);
// Head, table and "</body></html>" into `path` through a temporary file renamed over it. False (the
// old file untouched) when the file cannot be written; the reason goes to `error`.
bool ExportListHtml(const QString& path, int language, const std::vector<QStringList>& rows,
                    QString* error = nullptr);

}  // namespace playout

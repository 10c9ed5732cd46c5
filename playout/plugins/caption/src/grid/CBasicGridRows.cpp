/*
 * Holds the rows of an editable grid in memory, numbers them, and records whether the user has
 * changed them. A caller takes a snapshot with BeginEdit before an edit; the edit handlers store
 * the new cell and compare it with that snapshot to decide on m_modified. Imports take the same
 * route, but fill the content from the chosen file: its name in picture mode, its cleaned text
 * otherwise. Bulk loading and reading go through SetAllRows and GetAllRows, which use parallel
 * lists matched by index.
 */
#include "Capsway/grid/CBasicGridRows.h"

#include "PlatformOs/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace capsway {

bool CBasicGridRows::IsEditable(int mode, int column)
{
    switch (column) {
    case kGridColumnContent:
        return mode != kGridModePicture;  // a picture's name comes from its file only
    case kGridColumnValue:
        return true;
    default:
        return false;  // the number is the position; the import path is set by the browse button
    }
}

void CBasicGridRows::AddEmptyRow()
{
    AddContentRow(QString(), QString(), NewRowValue(m_mode));
}

void CBasicGridRows::AddContentRow(const QString& content, const QString& importPath, int value)
{
    GridRow row;
    row.number = QString::number(Count() + 1);
    row.content = content;
    row.importPath = importPath;
    row.value = value;
    m_rows.push_back(std::move(row));
}

void CBasicGridRows::SetAllRows(const QStringList& contents, const QStringList& importPaths,
                                const std::vector<int>& values)
{
    m_rows.clear();
    // The contents list sets the row count. A shorter path or value list is padded with an empty
    // path or 0, and surplus entries are ignored.
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        AddContentRow(contents[i], i < importPaths.size() ? importPaths[i] : QString(),
                      index < values.size() ? values[index] : 0);
    }
}

GridRows CBasicGridRows::GetAllRows(bool skipEmpty) const
{
    GridRows out;
    // The values array keeps the full row count even when rows are skipped, while the two string
    // lists shrink. Rows "A"/5, ""/7, "B"/9 with skipEmpty give contents A, B and values 5, 9, 0,
    // so readers must take the length from contents.
    out.values.assign(m_rows.size(), 0);
    std::size_t next = 0;
    for (const GridRow& row : m_rows) {
        if (skipEmpty && row.content.isEmpty())
            continue;
        out.contents.append(row.content);
        out.importPaths.append(row.importPath);
        out.values[next++] = row.value;
    }
    return out;
}

bool CBasicGridRows::DeleteRow(int row)
{
    if (!RemoveRow(row))
        return false;
    // Removal leaves a gap in the stored numbers. Deleting index 1 of four rows leaves 1, 3, 4;
    // renumbering from index 1 turns that into 1, 2, 3, and the rows above need no change.
    RenumberRows(row);
    return true;
}

bool CBasicGridRows::RemoveRow(int row)
{
    if (!ValidRow(row))
        return false;
    m_rows.erase(m_rows.begin() + row);
    m_modified = true;
    return true;
}

void CBasicGridRows::RenumberRows(int first)
{
    for (int i = std::max(first, 0); i < Count(); ++i)
        At(i).number = QString::number(i + 1);
}

// The snapshot is shared by the whole grid, so it describes one row at a time. An invalid row
// leaves the previous snapshot in place.
void CBasicGridRows::BeginEdit(int row)
{
    if (!ValidRow(row))
        return;
    const GridRow& r = Row(row);
    m_snapshot = GridEditSnapshot{r.number, r.content, r.importPath, r.value};
}

bool CBasicGridRows::OnContentEdited(int row, const QString& text)
{
    if (!ValidRow(row))
        return false;
    At(row).content = text;
    // The flag is sticky: typing the old text back does not clear it, and the return value reports
    // earlier changes to the grid as well as this one.
    if (text != m_snapshot.content)
        m_modified = true;
    return m_modified;
}

bool CBasicGridRows::OnValueEdited(int row, int value)
{
    if (!ValidRow(row))
        return false;
    At(row).value = value;
    if (value != m_snapshot.value)
        m_modified = true;
    return m_modified;
}

bool CBasicGridRows::OnImportChosen(int row, const QString& path)
{
    if (!ValidRow(row))
        return false;
    GridRow& r = At(row);
    r.importPath = path;
    if (!QFileInfo::exists(path))
        return false;
    if (m_mode == kGridModePicture) {
        // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole string;
        // "C:/art/logo.png" gives "logo.png".
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        // The snapshot takes the new name too, so in this mode the path comparison below decides
        // whether the import counts as a change.
        m_snapshot.content = name;
        r.content = name;
        if (path != m_snapshot.importPath)
            m_modified = true;
    } else {
        QString text;
        // A file that cannot be read empties the row's content instead of leaving text from an
        // earlier import beside the new path.
        if (!LoadTextFile(text, path))
            text.clear();
        r.content = text;
        if (text != m_snapshot.content)
            m_modified = true;
    }
    return m_modified;
}

bool CBasicGridRows::LoadTextFile(QString& text, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte past the limit lets the decoder see a character that the limit would cut.
    const QByteArray bytes = file.read(static_cast<qint64>(kImportTextMaxBytes) + 1);
    // An empty file is a valid import and yields empty text; an empty read with an error set is a
    // failure, and the caller's text stays untouched.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return false;
    QString decoded =
        platform::DecodeTextFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                 kImportTextMaxBytes)
            .text;
    // Line breaks and tabs go as well, so a file holding "ab", CR, LF, "cd" becomes the single
    // line "abcd".
    RemoveControlChars(decoded);
    text = decoded;
    return true;
}

// The result tells whether there was any text to process, not whether something was removed.
// Characters from 32 upwards stay, so spaces survive.
bool CBasicGridRows::RemoveControlChars(std::wstring& text)
{
    if (text.empty())
        return false;
    std::erase_if(text, [](wchar_t c) { return static_cast<std::uint32_t>(c) < 32; });
    return true;
}

bool CBasicGridRows::RemoveControlChars(QString& text)
{
    if (text.isEmpty())
        return false;
    text.removeIf([](QChar c) { return c.unicode() < 32; });
    return true;
}

}  // namespace capsway

#pragma once
// The rows of a layer dialog's content list without a window: a crawl's or roll's texts (text list)
// or a corner logo's pictures (picture list), each with its import file and its repeat count or
// duration. It keeps the edit snapshot and the modified flag that tell the dialog whether the
// operator changed anything since its last apply, and reads imported text files.
//
// Threads: the owning dialog's (GUI) thread only.
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace capsway {

// The grid's modes; fixed when the view sets the grid up.
inline constexpr int kGridModeText = 0;     // crawls and rolls: column 1 is the row's text
inline constexpr int kGridModePicture = 1;  // corner logos: column 1 is the picture's file name

inline constexpr int kGridColumnNumber = 0;
inline constexpr int kGridColumnContent = 1;
inline constexpr int kGridColumnImport = 2;
inline constexpr int kGridColumnValue = 3;
inline constexpr int kGridColumnCount = 4;

// An imported text file is read up to this many bytes (the rest is left out, never a split character).
inline constexpr std::size_t kImportTextMaxBytes = 2048;

struct GridRow {
    QString number;      // the row's 1-based position as text
    QString content;     // text, or the picture's file name
    QString importPath;  // full path of the chosen import file, empty when none
    int value = 0;       // repeat count (text list) or duration (picture list)
};

// Rows as they travel to and from the dialogs and the settings: index i of each list is one row.
struct GridRows {
    QStringList contents;
    QStringList importPaths;
    std::vector<int> values;
};

// The values of the row whose edit began last.
struct GridEditSnapshot {
    QString number;
    QString content;
    QString importPath;
    int value = 0;
};

class CBasicGridRows {
public:
    int Mode() const noexcept { return m_mode; }
    // Any value other than kGridModePicture is the text list.
    void SetMode(int mode) noexcept { m_mode = mode == kGridModePicture ? kGridModePicture : kGridModeText; }

    static bool IsEditable(int mode, int column);
    // The value of a new row: 1 pass in a text list, duration 0 in a picture list.
    static int NewRowValue(int mode) { return mode == kGridModePicture ? 0 : 1; }

    int Count() const noexcept { return static_cast<int>(m_rows.size()); }
    const GridRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    // Appending rows neither sets the modified flag nor asks for the notice.
    void AddEmptyRow();
    void AddContentRow(const QString& content, const QString& importPath, int value);
    // Replaces every row; a missing import path reads as empty and a missing value as 0.
    void SetAllRows(const QStringList& contents, const QStringList& importPaths, const std::vector<int>& values);
    // Every row, or with skipEmpty the rows with a non-empty column 1 only. The value list always
    // has one entry per row of the grid: the kept rows' values first, then zeros.
    GridRows GetAllRows(bool skipEmpty) const;
    // Removes a row, sets the modified flag and renumbers the rows behind it; false (and nothing
    // changed) for an index outside the grid.
    bool DeleteRow(int row);
    // The same without the renumbering, for an owner that must announce the removal before the
    // numbers change.
    bool RemoveRow(int row);
    // Column 0 of every row from first on becomes its index + 1.
    void RenumberRows(int first);

    bool IsModified() const noexcept { return m_modified; }
    void ClearModified() noexcept { m_modified = false; }

    // An edit of the row begins: keep its values to compare the edit's result with.
    void BeginEdit(int row);
    const GridEditSnapshot& Snapshot() const noexcept { return m_snapshot; }

    // The edits. Each stores the new value and answers whether the dialog must be told (the
    // modified flag is set, by this edit or an earlier one not yet cleared).
    bool OnContentEdited(int row, const QString& text);  // column 1
    bool OnValueEdited(int row, int value);               // column 3
    // Column 2: a file was chosen. The path is kept; when the file has vanished by now nothing else
    // happens and the dialog is not told. Text list: the file's text replaces column 1 (empty when
    // the file cannot be read). Picture list: the file name after the last "/" becomes column 1.
    bool OnImportChosen(int row, const QString& path);

    // Reads an import text file: regular files only, at most kImportTextMaxBytes, in the encoding
    // its editor wrote (mark, UTF-8 or GBK), control characters removed so lines join without a
    // separator. False and text untouched when the file is missing or cannot be read.
    static bool LoadTextFile(QString& text, const QString& path);
    // Erases every character below 32; false for an empty text.
    static bool RemoveControlChars(std::wstring& text);
    static bool RemoveControlChars(QString& text);

private:
    bool ValidRow(int row) const noexcept { return row >= 0 && row < Count(); }
    GridRow& At(int row) { return m_rows[static_cast<std::size_t>(row)]; }

    int m_mode = kGridModeText;
    std::vector<GridRow> m_rows;
    GridEditSnapshot m_snapshot;
    bool m_modified = false;
};

}  // namespace capsway

#pragma once
// The rows of the attributes panel's content list grid, without a window: the shown object's kind
// and identity, one row per text or picture the object cycles through, and what Apply makes of
// them. The grid window (CControlGrid) shows these rows through ContentGridModel.
//
// Cells hold the texts the designer sees and types; the numbers of columns 1 and 4 are read only
// when Apply builds the list, so a cell typed wrong is found there. Column 0 is the row's number,
// kept running 1 to the row count by every change of the rows.
//
// Plain value type; GUI thread in the panel.
#include "Figmora/CgEditRecords.h"

#include <QString>

#include <optional>
#include <vector>

namespace propwell {

inline constexpr int kRowModeText = 1;     // the row's file is a text file whose text is the content
inline constexpr int kRowModePicture = 2;  // the row's file is a picture (pictures and animations)

// True for the kinds whose content list counts passes (fly, crawl, roll, roll-screen text); the
// others count seconds.
bool CountsRepeats(int kind);

struct ContentRow {
    int number = 0;    // column 0
    QString interval;  // column 1: seconds before the item
    QString content;   // column 2: the text
    QString path;      // column 3: text file or picture (the CFileItem cell)
    QString value;     // column 4: repeat count or duration
    int mode = kRowModeText;
    QString fileText;       // text last read from a file chosen with the row's browse button
    int fileTextBytes = 0;  // and how many of the file's bytes it stands for
    bool operator==(const ContentRow&) const = default;
};

// What Apply does with the rows.
struct ApplyDecision {
    enum class Action {
        Invalid = 0,
        Nothing,       // no object shown yet, or every row is empty
        AskDelete,     // no rows: the object goes only if the designer says so (identity)
        SendList,      // hand the list to the host (list)
        BadCell,       // a number cell is not an integer (badRow, badColumn): nothing is sent
    };
    Action action = Action::Invalid;
    Obj_TimeControl list;
    CgObjInfo identity;
    int badRow = -1;
    int badColumn = -1;
};

class ContentGridRows {
public:
    enum Column { ColNumber = 0, ColInterval, ColContent, ColPath, ColValue, ColumnCount };

    // The header text number of a column for an object kind: column 4 counts passes for the moving
    // texts and seconds for the others.
    static unsigned int HeaderTextId(int column, int kind);

    // The object the next rows belong to: its kind and a copy of its identity (info may be null, or
    // carry no identity: the copy is then dropped).
    void SetObjectKind(int kind, const CommonAttrInfo* info);
    int Kind() const noexcept { return m_kind; }
    const std::optional<CgObjInfo>& Identity() const noexcept { return m_identity; }

    int RowCount() const noexcept { return static_cast<int>(m_rows.size()); }
    const ContentRow& Row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    // The text a cell shows; column 0 is the row number.
    QString Cell(int row, int column) const;
    // A typed cell; false for column 0 or a cell outside the grid.
    bool SetCell(int row, int column, const QString& text);

    // Removes rows from the end until count remain.
    void TrimRows(int count);
    // Fills row index from one content entry (a row past the end is appended). A picture row takes
    // the text as its picture path; a text row with fromFile takes it as its text file's path and
    // shows the file's text on one line; otherwise the text is the content.
    void SetItemRow(int index, int interval, const QString& text, int value, int mode, bool fromFile);
    // Appends an empty row of the mode, numbered after the last, with interval 0 and the value in
    // column 4.
    void AddItemRow(int value, int mode);
    // Removes the selected row, or the last one without a selection; the rows after it move up and
    // take the next numbers. The removed row's place, or -1 when there was none.
    int DeleteSelectedRow(std::optional<int> selected);
    // The two steps of a delete, for a view that must hear of each: the row goes, then the numbers
    // from its place on are set again.
    bool RemoveRow(int row);
    void RenumberFrom(int row);
    // The rows of an object's content list, by the kind set last: one per entry, a negative interval
    // shown as 0, column 4 the repeat count for the moving texts and the duration otherwise,
    // pictures as picture rows.
    void FillFromList(const Obj_TimeControl& list);
    // The browse button of a row chose a file: its path goes into column 3; for a text row the text
    // read from it (line breaks kept) goes into column 2, unless it could not be read. False when
    // the file was a text file that could not be read.
    bool ChooseFile(int row, const QString& path);

    // Apply: the list the rows make, or why nothing is sent. Every row with a content or a path
    // gives one entry in grid order; a path wins over the content and sets the from-file flag.
    ApplyDecision ApplyContent() const;

private:
    ContentRow& At(int row) { return m_rows.at(static_cast<std::size_t>(row)); }

    int m_kind = 0;
    std::optional<CgObjInfo> m_identity;
    std::vector<ContentRow> m_rows;
};

// The browse dialog's filter for a row mode; both letter cases, as file names here keep them.
QString BrowseFilter(int mode);

// The integer a number cell holds: optional blanks, an optional sign and decimal digits, within 32
// bits; nothing else.
std::optional<int> ParseCellInteger(const QString& text);

}  // namespace propwell

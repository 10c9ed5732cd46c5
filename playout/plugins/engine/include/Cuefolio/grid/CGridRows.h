#pragma once
// The playlist grid's rows without a window: one row per row of the controller's flat list,
// separators included, so a row number means the same everywhere. Each row keeps its cell texts,
// colours and editable flags, computed once per row message; readers only read.
//
// A row's group is the nearest separator above it, so the group structure holds by construction;
// folding a separator hides the item rows up to the next separator. Item numbers (column 1) run
// over item rows only and are renumbered from the changed row on.
//
// Threads: the grid's (GUI) thread only.
#include "Cuefolio/grid/GridRules.h"

#include <array>
#include <functional>
#include <vector>

namespace playout::grid {

struct GridCell {
    QString text;
    std::uint32_t back = kNoColor;
    std::uint32_t fore = kNoColor;
    bool editable = false;
};

struct GridRow {
    int kind = 0;  // mediatype
    int playmode = -1;
    platform::OleDate date;
    bool folded = false;  // separators only
    std::array<GridCell, kColumnCount> cells;
};

// Rows whose cells changed, lo..hi; lo = -1 when none.
struct RowSpan {
    int lo = -1;
    int hi = -1;
    void Add(int a, int b);
};

class CGridRows {
public:
    CGridRows(GridTexts texts, std::function<platform::OleDate()> baseDate);

    int Count() const { return static_cast<int>(m_rows.size()); }
    const GridRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    bool IsSeparator(int row) const { return row >= 0 && row < Count() && Row(row).kind == kMediaTypeSeparator; }
    // The separator that holds row, or -1.
    int GroupOf(int row) const;
    // Rows hidden because a separator above them is folded.
    bool IsHidden(int row) const;

    // The message handlers. Each answers the rows whose cells changed (beyond inserted rows).
    RowSpan InsertRow(int row, const ItemInfo& item);  // insert and load
    RowSpan RemoveRow(int row);
    RowSpan UpdateRow(int row, const ItemInfo& item);  // replace
    RowSpan SetRowState(int row, const ItemInfo& item);
    RowSpan SetRowTimes(int row, const ItemInfo& item);
    RowSpan SetPlayTimeCell(int row, int playtime);
    RowSpan SetCaptionCell(int row, const ItemInfo& item);
    void Clear();
    // Folds or unfolds a separator; false when row is no separator.
    bool SetFolded(int row, bool folded);
    // A cell's text as an edit left it.
    void SetCellText(int row, int column, const QString& text);
    // The name of the next list when the last row is one, else empty.
    QString TrailingNextListName() const;

    const GridTexts& Texts() const { return m_texts; }

private:
    void Fill(GridRow& row, const ItemInfo& item);
    void ApplyColors(GridRow& row, const ItemInfo& item);
    void ApplyModeEditRules(int row);
    void ApplyItemEditRules(GridRow& row, const ItemInfo& item);
    RowSpan ApplyFirstItemRule(int row);
    RowSpan Renumber(int from);

    GridTexts m_texts;
    std::function<platform::OleDate()> m_baseDate;
    std::vector<GridRow> m_rows;
};

}  // namespace playout::grid

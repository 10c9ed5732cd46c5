/*
 * Keeps the grid's rows: cell texts, colours and edit flags derived from an ItemInfo. Inserting,
 * removing and updating change the row first, then reapply the rule for the first item and
 * renumber from there, and the returned RowSpan tells the caller which rows to redraw. Smaller
 * setters touch only a row's state, its times or a single cell. A separator heads the rows down to
 * the next separator and carries their fold flag. Out-of-range rows are ignored, except by
 * InsertRow, which clamps them.
 */
#include "Cuefolio/grid/CGridRows.h"

#include "Cuefolio/helpers/ListHelpers.h"

#include <algorithm>

namespace playout::grid {

// Widens the span to one range that includes a to b, gaps too: 2 to 4 plus 6 to 7 gives 2 to 7. A
// reversed pair is ignored, and a negative lo means that nothing has been added yet.
void RowSpan::Add(int a, int b)
{
    if (a > b)
        return;
    lo = lo < 0 ? a : std::min(lo, a);
    hi = std::max(hi, b);
}

CGridRows::CGridRows(GridTexts texts, std::function<platform::OleDate()> baseDate)
    : m_texts(std::move(texts)), m_baseDate(std::move(baseDate))
{
}

// Finds the nearest separator above the row, never the row itself, or -1 if there is none. With
// separators at 0 and 4, row 6 gives 4 and row 4 gives 0.
int CGridRows::GroupOf(int row) const
{
    for (int r = std::min(row, Count()) - 1; r >= 0; --r)
        if (IsSeparator(r))
            return r;
    return -1;
}

// Derived from the group's fold flag on each call, so no row stores its own hidden state.
// Separators stay visible even when folded, and so do rows above the first separator.
bool CGridRows::IsHidden(int row) const
{
    if (IsSeparator(row))
        return false;
    const int group = GroupOf(row);
    return group >= 0 && Row(group).folded;
}

void CGridRows::ApplyColors(GridRow& row, const ItemInfo& item)
{
    const RowColors colors = ComputeRowColors(item);
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        row.cells[c].back = colors.back[c];
        row.cells[c].fore = colors.text[c];
    }
}

void CGridRows::Fill(GridRow& row, const ItemInfo& item)
{
    // The loop below wipes all cells, but the number belongs to Renumber and does not come from
    // the item, so it is saved and put back for rows that are not separators.
    const QString number = row.cells[1].text;
    for (GridCell& cell : row.cells)
        cell = GridCell{};
    row.kind = item.mediatype;
    row.playmode = item.playmode;
    const RowTexts texts = BuildRowTexts(item, m_baseDate ? m_baseDate() : platform::OleDate(), m_texts);
    if (item.mediatype == kMediaTypeSeparator) {
        row.cells[0].text = texts.texts[0];
        row.cells[6].text = texts.texts[0];
        row.cells[0].editable = true;
    } else {
        row.cells[1].text = number;
        row.date = texts.date;
        row.cells[2].text = texts.date.Format(QStringLiteral("%Y-%m-%d"));
        // Columns 1 and 2 are taken by number and date, so text 0 goes to column 3, text 1 to
        // column 4 and so on.
        for (std::size_t i = 0; i < texts.texts.size(); ++i)
            row.cells[i + 3].text = texts.texts[i];
        row.cells[5].editable = true;
        row.cells[7].editable = true;
        row.cells[13].editable = true;
        row.cells[8].editable = item.mediatype == kMediaTypeSwitcher || item.mediatype == kMediaTypeCapture;
        if (item.timeerror == 1)
            row.cells[3].fore = kRed;
    }
    ApplyColors(row, item);
}

// Modes 0 and 1 allow both date and start time to be edited, mode 5 only the time. Row 0 keeps its
// time editable in any mode.
void CGridRows::ApplyModeEditRules(int row)
{
    GridRow& r = m_rows[static_cast<std::size_t>(row)];
    if (r.kind == kMediaTypeSeparator)
        return;
    const int m = r.playmode;
    r.cells[3].editable = m == 0 || m == 1 || m == 5 || row == 0;
    r.cells[2].editable = m == 0 || m == 1;
}

// Looks at the item alone and not at its position, so it may lock the date and time of the first
// item. Callers therefore run ApplyFirstItemRule afterwards.
void CGridRows::ApplyItemEditRules(GridRow& row, const ItemInfo& item)
{
    if (item.mediatype == kMediaTypeSeparator)
        return;
    row.cells[5].editable = true;
    row.cells[13].editable = true;
    row.cells[3].editable = item.playmode == 0 || item.playmode == 1 || item.playmode == 5;
    row.cells[8].editable = item.mediatype == kMediaTypeSwitcher || item.mediatype == kMediaTypeCapture;
    row.cells[2].editable = item.playmode == 0 || item.playmode == 1;
}

// The first item row carries the list's base date and start: its date and time stay editable,
// and the row after it loses them unless it is timed itself.
RowSpan CGridRows::ApplyFirstItemRule(int row)
{
    RowSpan span;
    int first = 0;
    while (first < Count() && IsSeparator(first))
        ++first;
    // A change among the leading separators counts as a change at the first item. With separators
    // at 0 and 1, row 0 becomes 2 and the rule runs for row 2, while row 3 changes nothing.
    if (row < first)
        row = first;
    if (first >= Count() || first != row)
        return span;
    GridRow& r = m_rows[static_cast<std::size_t>(first)];
    r.cells[2].editable = r.cells[3].editable = true;
    span.Add(first, first);
    int next = first + 1;
    while (next < Count() && IsSeparator(next))
        ++next;
    if (next < Count()) {
        GridRow& n = m_rows[static_cast<std::size_t>(next)];
        // Items in modes 0 and 1 carry their own time, so they stay editable wherever they stand.
        if (n.playmode != 0 && n.playmode != 1) {
            n.cells[2].editable = n.cells[3].editable = false;
            span.Add(next, next);
        }
    }
    return span;
}

// Numbers the items from this row down and skips separators. Counting goes on from the nearest
// item above: after "002" and a separator the next item gets "003". Only rows whose text really
// changes enter the span.
RowSpan CGridRows::Renumber(int from)
{
    RowSpan span;
    from = std::max(from, 0);
    int n = 0;
    for (int r = from - 1; r >= 0; --r)
        if (!IsSeparator(r)) {
            n = Row(r).cells[1].text.toInt();
            break;
        }
    for (int r = from; r < Count(); ++r) {
        GridRow& row = m_rows[static_cast<std::size_t>(r)];
        if (row.kind == kMediaTypeSeparator)
            continue;
        // Pads to three digits but does not cut longer numbers: 7 gives "007" and 1000 gives
        // "1000".
        const QString text = QString::asprintf("%03d", ++n);
        if (row.cells[1].text != text) {
            row.cells[1].text = text;
            span.Add(r, r);
        }
    }
    return span;
}

RowSpan CGridRows::InsertRow(int row, const ItemInfo& item)
{
    // Count() is allowed and appends at the end.
    row = std::clamp(row, 0, Count());
    GridRow fresh;
    Fill(fresh, item);
    m_rows.insert(m_rows.begin() + row, std::move(fresh));
    // Must run before ApplyFirstItemRule: for an item in mode 2 at row 0 it locks the date, which
    // the rule then opens again.
    ApplyModeEditRules(row);
    RowSpan span = ApplyFirstItemRule(row);
    const RowSpan numbers = Renumber(row);
    span.Add(numbers.lo, numbers.hi);
    return span;
}

RowSpan CGridRows::RemoveRow(int row)
{
    RowSpan span;
    if (row < 0 || row >= Count())
        return span;
    m_rows.erase(m_rows.begin() + row);
    // After the erase, this index names the row that moved up, or equals Count() if the last one
    // was removed; both helpers cope with that.
    span = ApplyFirstItemRule(row);
    const RowSpan numbers = Renumber(row);
    span.Add(numbers.lo, numbers.hi);
    return span;
}

RowSpan CGridRows::UpdateRow(int row, const ItemInfo& item)
{
    RowSpan span;
    if (row < 0 || row >= Count())
        return span;
    GridRow& r = m_rows[static_cast<std::size_t>(row)];
    // Must be worked out before Fill, which overwrites r.kind.
    const bool kindChanged = (r.kind == kMediaTypeSeparator) != (item.mediatype == kMediaTypeSeparator);
    // The fold flag survives only when a separator is updated by another separator.
    const bool folded = r.folded && item.mediatype == kMediaTypeSeparator;
    Fill(r, item);
    r.folded = folded;
    ApplyItemEditRules(r, item);
    span.Add(row, row);
    const RowSpan first = ApplyFirstItemRule(row);
    span.Add(first.lo, first.hi);
    // A separator that stays one leaves all numbers as they were. If item "003" turns into a
    // separator, the former "004" becomes "003".
    if (kindChanged || r.kind != kMediaTypeSeparator) {
        const RowSpan numbers = Renumber(row);
        span.Add(numbers.lo, numbers.hi);
    }
    return span;
}

RowSpan CGridRows::SetRowState(int row, const ItemInfo& item)
{
    RowSpan span;
    if (row < 0 || row >= Count())
        return span;
    GridRow& r = m_rows[static_cast<std::size_t>(row)];
    ApplyItemEditRules(r, item);
    if (r.kind == kMediaTypeSeparator && item.mediatype != kMediaTypeSeparator)
        return span;  // a state for a row that has become something else waits for its update
    const bool timeRed = r.cells[3].fore == kRed;
    ApplyColors(r, item);
    if (timeRed && item.timeerror != 1)
        r.cells[3].fore = kNoColor;
    span.Add(row, row);
    const RowSpan first = ApplyFirstItemRule(row);
    span.Add(first.lo, first.hi);
    return span;
}

RowSpan CGridRows::SetRowTimes(int row, const ItemInfo& item)
{
    RowSpan span;
    if (row < 0 || row >= Count() || item.mediatype == kMediaTypeSeparator || IsSeparator(row))
        return span;
    GridRow& r = m_rows[static_cast<std::size_t>(row)];
    int days = 0;
    r.cells[3].text = FormatClockTime(static_cast<std::uint32_t>(item.starttime), &days);
    // FormatClockTime reports whole days through its second argument, and these move the date on
    // from the list's base date: one day after April 30 shows May 1.
    r.date = (m_baseDate ? m_baseDate() : platform::OleDate()) + platform::OleDateSpan(static_cast<double>(days));
    r.cells[2].text = r.date.Format(QStringLiteral("%Y-%m-%d"));
    r.cells[3].fore = item.timeerror == 1 ? kRed : kNoColor;
    // A playtime of -1 means no value and leaves the cell blank.
    r.cells[4].text = item.playtime == -1 ? QString() : FormatClockTime(static_cast<std::uint32_t>(item.playtime), nullptr);
    span.Add(row, row);
    return span;
}

RowSpan CGridRows::SetPlayTimeCell(int row, int playtime)
{
    RowSpan span;
    if (row < 0 || row >= Count())
        return span;
    m_rows[static_cast<std::size_t>(row)].cells[4].text =
        playtime == -1 ? QString() : FormatClockTime(static_cast<std::uint32_t>(playtime), nullptr);
    span.Add(row, row);
    return span;
}

RowSpan CGridRows::SetCaptionCell(int row, const ItemInfo& item)
{
    RowSpan span;
    if (row < 0 || row >= Count())
        return span;
    m_rows[static_cast<std::size_t>(row)].cells[9].text = CaptionText(item, m_texts);
    span.Add(row, row);
    return span;
}

void CGridRows::Clear()
{
    m_rows.clear();
}

// Sets the flag only; IsHidden draws the result from it. Returns false if the row is not a
// separator.
bool CGridRows::SetFolded(int row, bool folded)
{
    if (!IsSeparator(row))
        return false;
    m_rows[static_cast<std::size_t>(row)].folded = folded;
    return true;
}

// Returns no span, so the caller has to announce the changed cell itself.
void CGridRows::SetCellText(int row, int column, const QString& text)
{
    if (row >= 0 && row < Count() && column >= 0 && column < kColumnCount)
        m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)].text = text;
}

// Only a list file in the very last row names a next list; anything else there, or an empty grid,
// gives an empty string.
QString CGridRows::TrailingNextListName() const
{
    if (m_rows.empty() || m_rows.back().kind != kMediaTypeListFile)
        return {};
    return m_rows.back().cells[6].text;
}

}  // namespace playout::grid

/*
 * Keeps the shown object's content list as rows of editable text and builds a list from them again
 * on Apply. SetObjectKind has to come before FillFromList, because the kind decides whether an
 * item becomes a picture or a text row and which of its numbers is shown. Edits store raw text;
 * ApplyContent parses it and returns a decision for the caller to carry out, leaving the rows
 * unchanged. A row's number is its position plus one, so a removal must be followed by
 * RenumberFrom.
 */
#include "Propwell/ContentGridRows.h"

#include "Propwell/LoadTextFileContent.h"
#include "Propwell/PropwellTexts.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <limits>

namespace propwell {
namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.propwell"));
    return logger;
}

}  // namespace

// For these kinds the last column is an item's playCount, for others its liveTime. The heading,
// the fill and Apply all ask here, so a value returns to the field it came from.
bool CountsRepeats(int kind) { return kind >= 4 && kind <= 7; }

unsigned int ContentGridRows::HeaderTextId(int column, int kind)
{
    switch (column) {
    case ColNumber: return IDS_COLUMN_NUMBER;
    case ColInterval: return IDS_COLUMN_INTERVAL;
    case ColContent: return IDS_COLUMN_CONTENT;
    case ColPath: return IDS_COLUMN_PATH;
    case ColValue: return CountsRepeats(kind) ? IDS_COLUMN_COUNT : IDS_COLUMN_DURATION;
    default: return 0;
    }
}

void ContentGridRows::SetObjectKind(int kind, const CommonAttrInfo* info)
{
    m_kind = kind;
    // Kept by value, so that a later Apply can still name the object to delete once the record is
    // gone.
    if (info && info->info)
        m_identity = *info->info;
    else
        m_identity.reset();
}

QString ContentGridRows::Cell(int row, int column) const
{
    if (row < 0 || row >= RowCount())
        return QString();
    const ContentRow& r = Row(row);
    switch (column) {
    case ColNumber: return QString::number(r.number);
    case ColInterval: return r.interval;
    case ColContent: return r.content;
    case ColPath: return r.path;
    case ColValue: return r.value;
    default: return QString();
    }
}

bool ContentGridRows::SetCell(int row, int column, const QString& text)
{
    if (row < 0 || row >= RowCount())
        return false;
    ContentRow& r = At(row);
    switch (column) {
    case ColInterval: r.interval = text; return true;
    case ColContent: r.content = text; return true;
    case ColPath: r.path = text; return true;
    case ColValue: r.value = text; return true;
    default: return false;
    }
}

void ContentGridRows::TrimRows(int count)
{
    const auto keep = static_cast<std::size_t>(std::max(count, 0));
    // Without this test, resize would add blank rows for a count above the present one.
    if (m_rows.size() > keep)
        m_rows.resize(keep);
}

void ContentGridRows::SetItemRow(int index, int interval, const QString& text, int value, int mode, bool fromFile)
{
    if (index < 0)
        return;
    // An index past the end appends just one row: index 7 with 3 rows fills row 3, numbered 4. A
    // fill therefore has to go upwards from 0.
    if (index >= RowCount()) {
        m_rows.emplace_back();
        index = RowCount() - 1;
    }
    ContentRow& r = At(index);
    r.number = index + 1;
    r.mode = mode;
    // Rows are reused from the object shown before, so each branch also resets the field it does
    // not fill. A leftover path would make ApplyContent send a text row as a file.
    if (mode == kRowModePicture) {
        r.path = text;
        r.content.clear();
    } else if (fromFile) {
        r.path = text;
        QString fileText;
        if (!LoadTextFileContent(fileText, text, nullptr, false))
            fileText.clear();  // logged; the row still names the file the object reads
        r.content = fileText;
    } else {
        r.path.clear();
        r.content = text;
    }
    r.interval = QString::number(interval);
    r.value = QString::number(value);
}

void ContentGridRows::AddItemRow(int value, int mode)
{
    // Content and path start empty, and ApplyContent skips the row until one of them is filled.
    ContentRow r;
    r.number = RowCount() + 1;
    r.mode = mode;
    r.interval = QStringLiteral("0");
    r.value = QString::number(value);
    m_rows.push_back(r);
}

int ContentGridRows::DeleteSelectedRow(std::optional<int> selected)
{
    if (m_rows.empty())
        return -1;
    int row = RowCount() - 1;
    if (selected) {
        if (*selected < 0 || *selected >= RowCount())
            return -1;
        row = *selected;
    }
    RemoveRow(row);
    RenumberFrom(row);
    return row;
}

bool ContentGridRows::RemoveRow(int row)
{
    if (row < 0 || row >= RowCount())
        return false;
    m_rows.erase(m_rows.begin() + row);
    return true;
}

void ContentGridRows::RenumberFrom(int row)
{
    for (int r = std::max(row, 0); r < RowCount(); ++r)
        At(r).number = r + 1;
}

void ContentGridRows::FillFromList(const Obj_TimeControl& list)
{
    const int count = list.GetCount();
    // Surplus rows go first, then the rest are overwritten in place: 5 old rows and 3 items drop
    // rows 3 and 4 and refill 0 to 2.
    TrimRows(count);
    const bool pictures = m_kind == 8 || m_kind == 9;
    for (int i = 0; i < count; ++i) {
        const Obj_TimeControlItem& item = *list.GetItem(i);
        // A negative interval shows as 0, and an Apply then sends 0.
        const int interval = std::max(item.interval, 0);
        const int value = CountsRepeats(m_kind) ? item.playCount : item.liveTime;
        SetItemRow(i, interval, item.text, value, pictures ? kRowModePicture : kRowModeText,
                   !pictures && item.fromFile != 0);
    }
}

bool ContentGridRows::ChooseFile(int row, const QString& path)
{
    if (row < 0 || row >= RowCount())
        return false;
    ContentRow& r = At(row);
    if (r.mode == kRowModePicture) {
        r.path = path;
        return true;
    }
    QString text;
    int bytes = 0;
    // A file that cannot be read leaves the row's text as it was; the path is taken all the same,
    // so that the designer sees which file was meant.
    r.path = path;
    if (!LoadTextFileContent(text, path, &bytes, true))
        return false;
    r.fileText = text;
    r.fileTextBytes = bytes;
    r.content = text;
    return true;
}

ApplyDecision ContentGridRows::ApplyContent() const
{
    ApplyDecision out;
    // An empty grid means deletion only if an object is known; the caller has to ask first.
    if (m_rows.empty()) {
        if (!m_identity) {
            out.action = ApplyDecision::Action::Nothing;
            return out;
        }
        out.action = ApplyDecision::Action::AskDelete;
        out.identity = *m_identity;
        return out;
    }
    for (int row = 0; row < RowCount(); ++row) {
        const ContentRow& r = Row(row);
        // Skipped before its numbers are parsed, so a bad number in a blank row does not stop
        // Apply.
        if (r.content.isEmpty() && r.path.isEmpty())
            continue;
        const std::optional<int> interval = ParseCellInteger(r.interval);
        const std::optional<int> value = ParseCellInteger(r.value);
        if (!interval || !value) {
            // Drops the items gathered from earlier rows, so that no partial list leaves with the
            // error. If both cells are bad, the interval is the one reported.
            out = ApplyDecision{};
            out.action = ApplyDecision::Action::BadCell;
            out.badRow = row;
            out.badColumn = interval ? ColValue : ColInterval;
            LOG4CPLUS_WARN(Logger(), "content list not applied: row " << row + 1 << " column " << out.badColumn
                                                                     << " is not a whole number");
            return out;
        }
        Obj_TimeControlItem item;
        // The path wins over the content: for a file row, the text in the content cell is not
        // sent.
        if (!r.path.isEmpty()) {
            item.text = r.path;
            item.fromFile = 1;
        } else {
            item.text = r.content;
            item.fromFile = 0;
        }
        item.interval = *interval;
        if (CountsRepeats(m_kind))
            item.playCount = *value;
        else
            item.liveTime = *value;
        out.list.AddItem(item);
    }
    // Rows that are all blank end in Nothing, not in AskDelete, which is kept for a grid without
    // rows.
    out.action = out.list.GetCount() > 0 ? ApplyDecision::Action::SendList : ApplyDecision::Action::Nothing;
    return out;
}

QString BrowseFilter(int mode)
{
    return mode == kRowModePicture ? QStringLiteral("text file (*.tga *.png *.TGA *.PNG)")
                                   : QStringLiteral("text file (*.txt *.TXT)");
}

// Strict, unlike LeadingInteger: " 12 " gives 12, but "12a" and an empty cell give no value. The
// range is tested on the 64-bit number, so 3000000000 is refused instead of being cut down to an
// int.
std::optional<int> ParseCellInteger(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace propwell

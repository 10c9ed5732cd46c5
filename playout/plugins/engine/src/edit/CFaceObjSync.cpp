// CFaceObj: mirroring the engine's list changes, the undo history, copy and paste.
#include "Cuefolio/edit/CFaceObj.h"

#include "PlatformOs/TextCodec.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <set>
#include <string>

using namespace playout;

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio.edit");
}

// Appends the value low byte first, whatever the machine's byte order: 258 goes in as 02 01 00 00.
// The cast to unsigned keeps the shifts well defined for negative values.
void PutInt(std::string& buffer, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        buffer.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Counts a mirroring in progress for as long as it runs, whatever way it leaves.
class MirrorScope {
public:
    explicit MirrorScope(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~MirrorScope() { --m_count; }
    // A copy would count the mirroring down twice for a single count up.
    MirrorScope(const MirrorScope&) = delete;
    MirrorScope& operator=(const MirrorScope&) = delete;

private:
    std::atomic<int>& m_count;
};

}  // namespace

// A CRC over the fields whose change calls for a whole-row replacement. Play state, times, caption
// path and the state flags are left out on purpose: RefreshRows compares those one by one and
// posts a smaller message for them. A field added here turns its changes into full replacements.
std::uint32_t CFaceObj::ComputeFingerprint(const ItemInfo& item) const
{
    std::string buffer;
    buffer.reserve(96);
    for (std::int32_t v : {item.mediatype, item.totallen, item.inpoint, item.outpoint, item.mediawidth,
                           item.mediaheight, item.mediafps, item.playmode})
        PutInt(buffer, v);
    // Text that cannot be converted counts as empty, so the fingerprint is still computed.
    buffer += platform::ToAnsi(item.mediapath).value_or(std::string());
    buffer += platform::ToAnsi(item.remark).value_or(std::string());
    PutInt(buffer, item.audiochannel);
    PutInt(buffer, item.CountDownState);
    return m_crc.Update(0, reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
}

// The running flag alone is not enough: a change reported on another thread while a command runs
// here is still a foreign one, so the thread must match too.
bool CFaceObj::InOwnCommand() const
{
    return m_commandRunning.load() && std::this_thread::get_id() == m_commandThreadId.load();
}

// Applies one engine list change to the edited rows and tells the grid, returning 0 without
// touching anything when there is no grid or no list. The edited rows are changed first, then
// brought into line with the engine's list. The undo history survives an insert, a delete or code
// 104 only if it came from our own command; codes 103, 105 and 106 clear it in any case.
int CFaceObj::SynLogicData(const ListChange& change)
{
    IRowMessageSink* grid = m_pGrid.load();
    if (grid == nullptr || change.list == nullptr)
        return 0;
    MirrorScope mirroring(m_mirroring);
    const QString tag = QStringLiteral("CFaceObj::SynLogicData");
    m_host.LogInfo(0, tag, QStringLiteral("开始同步数据"));
    // Kept for Undo, which leaves the row at this index alone when it restores updated items.
    m_nResumeRow = m_engine.GetResumeIndex();
    if (IsBackup())
        ClearSelectRows();
    const std::vector<ItemInfo>& list = *change.list;
    // Steps address items the operator's own commands touched; a change nobody here asked for (the
    // backup following the master) leaves them pointing at other rows, so they go.
    const bool own = InOwnCommand();
    switch (change.code) {
    case 100: {
        const int index = std::max(0, change.index);
        const int count = std::max(0, change.count);
        // Taken before the loop, which adds rows and would hide whether the insert was at the end.
        const int before = GetRowCount();
        for (int i = 0; i < count; ++i) {
            const int row = index + i;
            if (row >= static_cast<int>(list.size()))
                break;
            ItemInfo item = list[static_cast<std::size_t>(row)];
            item.index = row;
            InsertRowData(row, item);
            Post(row, &item, kRowInsert);
        }
        const int cur = m_nCurRow.load();
        // An insert at the end puts the cursor on the last new row: 5 rows, index 5, count 2 gives
        // row 6. An insert at or above the cursor shifts it with its item: cursor 3, index 1,
        // count 2 gives 5. A cursor of -1 stays -1.
        if (index >= before && count > 0)
            m_nCurRow = index + count - 1;
        else if (cur >= index)
            m_nCurRow = cur + count;
        RefreshRows(list);
        Post(index + count - 1, nullptr, kRowDropDone);
        if (!own)
            ClearUndo();
        break;
    }
    case 101: {
        DeleteRowData(change.index);
        // The cursor goes to the row that moved up into the gap, or to the new last row: deleting
        // row 4 of 5 gives min(4, 3) = 3, and emptying the list gives -1. No cursor (-1) stays
        // that way, which DeleteAndRecord relies on.
        if (m_nCurRow.load() != -1)
            m_nCurRow = std::min(change.index, GetRowCount() - 1);
        Post(change.index, nullptr, kRowDelete);
        RefreshRows(list);
        if (!own)
            ClearUndo();
        break;
    }
    case 103:
        ReloadAllProgram(list);
        {
            std::lock_guard lock(m_csList);
            if (!HasTrailingNextList())
                grid->ShowNextListName(QString());
        }
        grid->ShowListFileName(change.path);
        ClearUndo();
        break;
    case 104:
        m_nCurRow = change.index - 1;
        RefreshRows(list);
        if (!own)
            ClearUndo();
        break;
    case 105:
        // The engine has already stopped (it reports this after clearing); only our copy goes.
        ClearEditedList();
        Post(0, nullptr, kRowClear);
        ClearUndo();
        break;
    case 106:
        ReplaceRowsFrom(list, change.index);
        {
            std::lock_guard lock(m_csList);
            if (!HasTrailingNextList())
                grid->ShowNextListName(QString());
        }
        // An empty path keeps the file name already shown.
        if (!change.path.isEmpty())
            grid->ShowListFileName(change.path);
        ClearUndo();
        break;
    default:  // 102 and others: states and times; the history stays valid
        RefreshRows(list);
        break;
    }
    // Must come after the refresh: RefreshRows reads this flag to resend the times of every row,
    // and clearing it earlier would lose that.
    m_engine.ClearBaseDateSet();
    m_host.LogInfo(0, tag, QStringLiteral("同步数据完成"));
    Post(0, nullptr, kRowReselect);
    return 1;
}

// A row outside the current list, including one equal to the row count, is appended instead.
void CFaceObj::InsertRowData(int row, const ItemInfo& item)
{
    std::lock_guard lock(m_csList);
    EditedRow edited{item, ComputeFingerprint(item)};
    if (row >= 0 && row < RowCountLocked())
        m_rows.insert(m_rows.begin() + row, std::move(edited));
    else
        m_rows.push_back(std::move(edited));
}

void CFaceObj::DeleteRowData(int row)
{
    bool nextListGone = false;
    {
        std::lock_guard lock(m_csList);
        if (row < 0 || row >= RowCountLocked())
            return;
        // Decided before the erase, while the last row is still there to be looked at. The grid is
        // called after the lock is released.
        nextListGone = row == RowCountLocked() - 1 && HasTrailingNextList();
        m_rows.erase(m_rows.begin() + row);
    }
    if (nextListGone)
        if (auto* grid = m_pGrid.load())
            grid->ShowNextListName(QString());
}

// Compares the edited rows with the engine's list one by one and posts the smallest message that
// covers each difference. This works by position, so inserts and deletes must already have been
// applied; if the lengths still differ, the whole list is taken over through ReplaceRowsFrom.
void CFaceObj::RefreshRows(const std::vector<ItemInfo>& list)
{
    const int onAir = m_engine.GetOnAirIndex();
    const int wait = m_engine.GetWaitIndex();
    const bool baseDateSet = m_engine.IsBaseDateSet();
    m_nOnAirRow = onAir;
    {
        std::lock_guard lock(m_csList);
        if (list.size() != m_rows.size()) {
            // Lengths that differ mean rows came or went without their own message: take the
            // engine's rows over rather than leave the grid stale.
            LOG4CPLUS_WARN(Logger(), "[edit] edited list has " << m_rows.size() << " rows, engine " << list.size()
                                                               << ": taking the engine's rows");
        } else {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const int row = static_cast<int>(i);
                ItemInfo engine = list[i];
                engine.index = row;
                // Play state follows the engine's on-air and waiting indices rather than the
                // item's own field; on air wins if both name the same row.
                if (row == onAir)
                    engine.playstate = 0;
                else if (row == wait)
                    engine.playstate = 1;
                const std::uint32_t fp = ComputeFingerprint(engine);
                EditedRow& mine = m_rows[i];
                // A different soleid means another item sits in this row even if its content is
                // equal. The replacement carries everything, so the finer comparisons below are
                // skipped.
                if (fp != mine.fingerprint || engine.soleid != mine.item.soleid) {
                    mine = EditedRow{engine, fp};
                    Post(row, &engine, kRowReplace);
                    continue;
                }
                ItemInfo& item = mine.item;
                // The on-air and waiting rows get a state message on every refresh, even when
                // nothing differs.
                if (item.enablestate != engine.enablestate || item.timeerror != engine.timeerror ||
                    item.fileexist != engine.fileexist || item.StopLineState != engine.StopLineState ||
                    item.IsCountDown != engine.IsCountDown || item.playstate != engine.playstate || row == onAir ||
                    row == wait) {
                    item.enablestate = engine.enablestate;
                    item.timeerror = engine.timeerror;
                    item.fileexist = engine.fileexist;
                    item.StopLineState = engine.StopLineState;
                    item.IsCountDown = engine.IsCountDown;
                    item.playstate = engine.playstate;
                    Post(row, &item, kRowState);
                }
                if (item.cgpath != engine.cgpath) {
                    item.cgpath = engine.cgpath;
                    Post(row, &item, kRowCaption);
                }
                // A new base date resends the times even when the start time is equal. Otherwise a
                // changed play time alone gets the narrower message.
                if (item.starttime != engine.starttime || baseDateSet) {
                    item.starttime = engine.starttime;
                    item.playtime = engine.playtime;
                    Post(row, &item, kRowTimes);
                } else if (item.playtime != engine.playtime) {
                    item.playtime = engine.playtime;
                    Post(row, &item, kRowPlayTime);
                }
                // Rows behind an insert or delete have a new number; it is stored without a
                // message of its own.
                item.index = row;
            }
            return;
        }
    }
    // Reached with the lock released, as ReplaceRowsFrom takes it itself.
    ReplaceRowsFrom(list, 0);
}

// Empties the grid and loads it anew, bracketed by kRowRemoveAll and kRowLoadDone. On a backup or
// without a grid it returns at once and leaves the edited rows as they are.
void CFaceObj::ReloadAllProgram(const std::vector<ItemInfo>& list)
{
    IRowMessageSink* grid = m_pGrid.load();
    if (grid == nullptr || IsBackup())
        return;
    m_host.LogInfo(0, QStringLiteral("CFaceObj::ReloadAllProgram"), QStringLiteral("正在加载播表"));
    m_host.WriteTheNotifyinfo(m_host.LoadText(17140));
    Post(0, nullptr, kRowRemoveAll);
    const int onAir = m_engine.GetOnAirIndex();
    const int wait = m_engine.GetWaitIndex();
    {
        std::lock_guard lock(m_csList);
        m_rows.clear();
        m_rows.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            ItemInfo item = list[i];
            const int row = static_cast<int>(i);
            item.index = row;
            if (row == onAir)
                item.playstate = 0;
            else if (row == wait)
                item.playstate = 1;
            m_rows.push_back(EditedRow{item, ComputeFingerprint(item)});
            Post(row, &item, kRowLoad);
            // With several such items, the name of the last one stays on show.
            if (item.mediatype == kMediaTypeListFile)
                grid->ShowNextListName(item.mediapath);
        }
    }
    Post(0, nullptr, kRowLoadDone);
}

// Takes over the engine's rows from first onward: rows that exist are overwritten, further ones
// appended, surplus ones dropped. A negative first counts as 0.
void CFaceObj::ReplaceRowsFrom(const std::vector<ItemInfo>& list, int first)
{
    // first == size is allowed: a list that became shorter (or empty) still drops the surplus rows.
    if (m_pGrid.load() == nullptr || first > static_cast<int>(list.size()))
        return;
    const int onAir = m_engine.GetOnAirIndex();
    const int wait = m_engine.GetWaitIndex();
    std::lock_guard lock(m_csList);
    std::size_t row = static_cast<std::size_t>(std::max(first, 0));
    for (; row < list.size(); ++row) {
        ItemInfo item = list[row];
        item.index = static_cast<int>(row);
        if (item.index == onAir)
            item.playstate = 0;
        else if (item.index == wait)
            item.playstate = 1;
        EditedRow edited{item, ComputeFingerprint(item)};
        if (row < m_rows.size()) {
            m_rows[row] = std::move(edited);
            Post(item.index, &item, kRowReplace);
        } else {
            m_rows.push_back(std::move(edited));
            Post(item.index, &item, kRowInsert);
        }
    }
    // Dropped from the end, so each posted number is that of the row just removed: 5 rows against
    // a list of 3 posts deletes for 4, then 3.
    while (m_rows.size() > list.size()) {
        m_rows.pop_back();
        Post(static_cast<int>(m_rows.size()), nullptr, kRowDelete);
    }
}

// ---- undo ---------------------------------------------------------------------------------------

void CFaceObj::ClearUndo()
{
    m_undo.Clear();
    RefreshUndoButton();
}

void CFaceObj::RefreshUndoButton()
{
    m_host.EnableUndoButton(m_undo.GetCount() > 0);
}

// Call it after the engine has inserted the rows, since it reads them back through GetProgram.
// Rows that cannot be read are left out of the step.
void CFaceObj::RecordUndoInsert(int /*editCode*/, int row, int count)
{
    // The rows as the engine numbered them: undo finds them again by soleid.
    m_undo.BeginStep(UNDO_INSERT);
    for (int i = 0; i < count; ++i) {
        ItemInfo item;
        if (GetProgram(row + i, item))
            m_undo.AddSnapshot(UNDO_INSERT, item);
    }
    RefreshUndoButton();
}

// Call it before the update is applied: the snapshots are the values Undo writes back. With a
// selection, row is ignored and the selected rows go into one step.
void CFaceObj::RecordUndoUpdate(int /*editCode*/, int row, int selection)
{
    m_undo.BeginStep(UNDO_UPDATE);
    const std::vector<int> rows = selection ? GetSelectRows() : std::vector<int>{row};
    for (int r : rows) {
        ItemInfo item;
        if (GetProgram(r, item))
            m_undo.AddSnapshot(UNDO_UPDATE, item);
    }
    RefreshUndoButton();
}

// Only records; the engine is not asked to move anything here. For code 44 the snapshot is of the
// item above, so row 5 records the item in row 4; for other codes it is row itself. An unreadable
// row opens no step.
void CFaceObj::MoveAndRecord(int editCode, int row)
{
    const int kind = editCode == 44 ? UNDO_MOVE_DOWN : UNDO_MOVE_UP;
    ItemInfo item;
    if (!GetProgram(editCode == 44 ? row - 1 : row, item))
        return;
    m_undo.BeginStep(kind);
    m_undo.AddSnapshot(kind, item);
    RefreshUndoButton();
}

void CFaceObj::RecordUndoDate(int /*editCode*/, int /*row*/, const platform::OleDate& old)
{
    m_undo.BeginStep(UNDO_BASE_DATE);
    // A new step carries the time of its creation, so without this Undo would set that moment as
    // the start date.
    m_undo.SetNewestTime(UNDO_BASE_DATE, old);
    RefreshUndoButton();
}

void CFaceObj::DeleteAndRecord(int /*editCode*/, int row, int selection)
{
    if (!selection) {
        ItemInfo item;
        if (GetProgram(row, item) && m_engine.DeleteData(row)) {
            m_undo.BeginStep(UNDO_DELETE);
            m_undo.AddSnapshot(UNDO_DELETE, item);
            RefreshUndoButton();
        }
        return;
    }
    // Collected as soleids first, because each delete shifts the row numbers behind it.
    std::vector<int> soleIds;
    for (int r : GetSelectRows()) {
        ItemInfo item;
        if (GetProgram(r, item))
            soleIds.push_back(item.soleid);
    }
    ClearSelectRows();
    m_nCurRow = -1;
    const int resume = m_engine.GetResumeSoleId();
    bool begun = false;
    for (int id : soleIds) {
        if (id == resume)
            continue;
        const int index = m_engine.FindRowBySoleId(id);
        ItemInfo item;
        if (index < 0 || !GetProgram(index, item))
            continue;
        if (!m_engine.DeleteData(index))
            continue;
        // The step is opened at the first delete that succeeds, so a selection where nothing could
        // be deleted leaves no empty step behind.
        if (!begun) {
            m_undo.BeginStep(UNDO_DELETE);
            begun = true;
        }
        m_undo.AddSnapshot(UNDO_DELETE, item);  // index as it was when deleted: undone last-first
    }
    RefreshUndoButton();
}

// Takes back the newest step by sending the opposite edits to the engine. Items are found by
// soleid, since their rows may have changed since; those no longer in the list are skipped. The
// step is used up even if nothing could be restored.
void CFaceObj::Undo()
{
    // Taken out whole: a list change on an engine thread may clear the history while we work.
    std::optional<UndoStep> newest = m_undo.TakeNewest();
    if (!newest)
        return;
    const int kind = newest->m_kind;
    std::vector<ItemInfo> items;
    for (ItemInfo item; newest->PopItem(item);)
        items.push_back(item);  // newest first
    const platform::OleDate date = newest->m_time;
    RefreshUndoButton();

    const int resumeId = m_engine.GetResumeSoleId();
    auto find = [this](const ItemInfo& item) {
        const int row = m_engine.FindRowBySoleId(item.soleid);
        if (row < 0)
            LOG4CPLUS_WARN(Logger(), "[edit] undo: item " << item.soleid << " ("
                                                          << item.mediapath.toStdString() << ") is gone, skipped");
        return row;
    };
    switch (kind) {
    case UNDO_INSERT:
        for (const ItemInfo& item : items) {
            if (item.soleid == resumeId)
                continue;
            if (const int row = find(item); row >= 0)
                m_engine.DeleteData(row);
        }
        break;
    case UNDO_DELETE:
        // Newest first puts the rows back in order: A and B deleted from rows 2 and 3 were both
        // recorded at index 2, so B goes in at 2, then A at 2 pushes B to 3.
        for (const ItemInfo& item : items)
            m_engine.InSertData(item.index, std::vector<ItemInfo>{item});
        break;
    case UNDO_MOVE_UP:
        for (const ItemInfo& item : items)
            if (const int row = find(item); row >= 0 && row + 1 < GetRowCount())
                m_engine.MoveData(row + 1, 0);
        break;
    case UNDO_MOVE_DOWN:
        for (const ItemInfo& item : items)
            if (const int row = find(item); row > 0)
                m_engine.MoveData(row, 1);
        break;
    case UNDO_UPDATE:
        for (const ItemInfo& item : items) {
            const int row = find(item);
            if (row < 0 || row == m_nResumeRow.load())
                continue;
            // The item on air plays as it is: changing its caption under it would change the air.
            if (row == m_engine.GetOnAirIndex())
                continue;
            ItemInfo now;
            // The caption flag is set only if the row's present caption path differs from the
            // snapshot's.
            const bool captionDiffers = GetProgram(row, now) && now.cgpath != item.cgpath;
            m_engine.UpdateData(row, item, 1, captionDiffers ? 1 : 0, 0);
        }
        break;
    case UNDO_BASE_DATE:
        m_engine.SetStartDate(date, 1);
        break;
    default:
        break;
    }
}

// ---- copy and paste -----------------------------------------------------------------------------

void CFaceObj::CopyRows()
{
    std::lock_guard lock(m_csCopy);
    m_copyRows.clear();
    const std::vector<int> selected = GetSelectRows();
    // With one row selected or none, the cursor's row is copied, not the selected one.
    if (selected.size() < 2) {
        ItemInfo item;
        if (GetProgram(m_nCurRow.load(), item))
            m_copyRows.push_back(item);
        return;
    }
    if (static_cast<int>(selected.size()) > GetRowCount())
        return;
    // The set puts the rows in list order and drops duplicates: 5, 2, 2 is copied as 2, 5.
    for (int row : std::set<int>(selected.begin(), selected.end())) {
        ItemInfo item;
        if (GetProgram(row, item))
            m_copyRows.push_back(item);
    }
}

void CFaceObj::PasteRows(int row)
{
    std::lock_guard lock(m_csCopy);
    if (m_copyRows.empty())
        return;
    // Recorded only once the engine accepts the rows, as the snapshots are read from their new
    // places. The copied rows are kept, so they can be pasted again.
    if (m_engine.InSertData(row, m_copyRows))
        RecordUndoInsert(17, row, static_cast<int>(m_copyRows.size()));
}

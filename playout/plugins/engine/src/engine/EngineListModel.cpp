// The engine's list model: regrouping, the edits and their mirror to the store, every change's
// notice, the lookups, the planned times, and a whole list received over the playlist link.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/edit/CUndoHistory.h"
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include <algorithm>
#include <mutex>

using playout::engine::Debug;
using playout::engine::Log;

namespace {

// Covers the two modes that start by the clock. CheckTimedOverlap compares new heads only with
// groups headed by one of these, so sequence groups never count as an overlap.
bool IsTimedMode(int mode)
{
    return mode == PLAYMODE_TIMED || mode == PLAYMODE_TIMED_INSERT;
}

// The modes that open a new group. Keep this set equal to the cases in CreateGroup: BuildGroups
// calls it for every mode accepted here and puts the result into m_groups without a null check.
bool IsGroupHeadMode(int mode)
{
    return mode == PLAYMODE_TIMED || mode == PLAYMODE_TIMED_INSERT || mode == PLAYMODE_SEQUENCE;
}

}  // namespace

// ---- regrouping -------------------------------------------------------------------------------------------

std::unique_ptr<CProgramObj> CQXLogicControl::CreateGroup(const ItemInfo& item)
{
    std::unique_ptr<CProgramObj> group;
    switch (item.playmode) {
    case PLAYMODE_SEQUENCE:
        group = std::make_unique<CSequenceGroup>(item);
        break;
    case PLAYMODE_TIMED:
        group = std::make_unique<CTimingGroup>(item);
        break;
    case PLAYMODE_TIMED_INSERT:
        group = std::make_unique<CTimingInsertGroup>(item);
        break;
    default:
        return nullptr;
    }
    // The head is held twice, as m_head and as the element of m_items with the same index, so both
    // copies have to be enabled. The match goes by index, which is why BuildGroups numbers an item
    // before it creates the group.
    if (group->m_head.enablestate != ENABLE_USER_OFF)
        group->m_head.enablestate = ENABLE_ON;
    for (ItemInfo& element : group->m_items)
        if (element.index == item.index)
            element.enablestate = ENABLE_ON;
    return group;
}

// Returns 1 when the item may open a group after group `position`, and 0, with timeerror set, when
// it collides. Going backwards, it passes over sequence groups and empty slots; the nearest timed
// or timed-insert group alone decides.
int CQXLogicControl::CheckTimedOverlap(int position, ItemInfo& item)
{
    // A position of -1 means that no group stands before the item, so there is nothing to collide
    // with. Sequence heads are not checked at all.
    if (position < 0 || position >= static_cast<int>(m_groups.size()) || item.playmode == PLAYMODE_SEQUENCE)
        return 1;
    // Start times are read as unsigned and widened to 64 bits, so adding a length below cannot
    // wrap round.
    const std::int64_t itemStart = static_cast<std::uint32_t>(item.starttime);
    for (int k = position; k >= 0; --k) {
        CProgramObj* group = m_groups[static_cast<std::size_t>(k)].get();
        if (group == nullptr || !IsTimedMode(group->m_head.playmode))
            continue;
        const std::int64_t groupStart = static_cast<std::uint32_t>(group->m_head.starttime);
        // An equal start already counts as an overlap: after a group starting at 1000, an item at
        // 1000 is refused and one at 1001 passes this test.
        bool overlaps = groupStart >= itemStart;
        // Between two inserts the earlier one must also have ended. With a group start of 1000 and
        // GetEndTime(0) giving 500, an insert at 1400 is refused and one at 1500 is accepted.
        if (!overlaps && item.playmode == PLAYMODE_TIMED_INSERT && dynamic_cast<CTimingInsertGroup*>(group) != nullptr)
            overlaps = itemStart < groupStart + static_cast<std::int64_t>(group->GetEndTime(0));
        if (!overlaps)
            return 1;
        item.timeerror = 1;
        return 0;
    }
    return 1;
}

// Sorts a run of rows into groups behind group `position`; -1 puts them ahead of all groups. Rows
// are numbered from firstRow, and the caller's vector is left empty. Groups already behind the
// insertion point keep their old numbers, so a change in the row count needs RenumberItems
// afterwards.
int CQXLogicControl::BuildGroups(int position, std::vector<ItemInfo>* items, int firstRow)
{
    // The edits call this while they hold m_csList themselves, so the mutex has to allow the same
    // thread to lock it again.
    std::lock_guard lock(m_csList);
    // The run may be m_flatItems itself (a full rebuild): take it out first.
    std::vector<ItemInfo> run;
    if (items != nullptr) {
        run = std::move(*items);
        items->clear();
    }
    if (position >= static_cast<int>(m_groups.size())) {
        // Nothing may be lost: the run stays in the list as flat rows and the fault is logged.
        LOG4CPLUS_ERROR(playout::engine::Logger(), "[engine] regroup after group " << position << " of "
                                                                                  << m_groups.size());
        m_flatItems.insert(m_flatItems.end(), run.begin(), run.end());
        return 0;
    }
    // `current` is the group before the insertion point, `lastCreated` the newest one built from
    // this run, and `following` the group that already stood behind it. `pending` holds rows still
    // waiting for a group, in row order; `flats` collects those that end up outside any group.
    std::size_t insertPos = 0;
    CProgramObj* current = nullptr;
    CProgramObj* following = nullptr;
    CProgramObj* lastCreated = nullptr;
    std::vector<ItemInfo> pending;
    std::vector<ItemInfo> flats;
    if (position < 0) {
        following = m_groups.empty() ? nullptr : m_groups.front().get();
    } else {
        current = m_groups[static_cast<std::size_t>(position)].get();
        insertPos = static_cast<std::size_t>(position) + 1;
        if (insertPos < m_groups.size())
            following = m_groups[insertPos].get();
        // Rows handed back by the group come first in pending, ahead of the run. They can then be
        // offered to a timing group created from the run, or be appended again if none takes them.
        current->TakeTrailingMode4Items(pending);
    }
    // Offers the waiting rows from the last one backwards and stops at the first refusal, so the
    // rows taken are an unbroken block directly before the group. With rows 4, 5 and 6 waiting and
    // 5 refused, only 6 joins; 4 and 5 stay pending.
    auto offerLeadIns = [&pending](CProgramObj* timing) {
        while (!pending.empty()) {
            if (!timing->AcceptFiller(pending.back()))
                break;
            pending.pop_back();
        }
    };
    // Adds the waiting rows front to back, which keeps their row order, then clears them so that
    // no row is added twice.
    auto appendPending = [&pending](CProgramObj* group) {
        for (const ItemInfo& p : pending)
            group->AddItem(p, 1);
        pending.clear();
    };
    for (ItemInfo item : run) {
        item.index = firstRow++;
        // An overlap found in an earlier regrouping may be gone by now, so the mark is cleared and
        // CheckTimedOverlap decides afresh.
        item.timeerror = 0;
        const bool separator = item.mediatype == playout::kMediaTypeSeparator;
        // The range test relies on the valid play modes being numbered without a gap from
        // PLAYMODE_TIMED to PLAYMODE_INSERT_POINT. Separators are exempt, as their play mode has
        // no meaning here.
        if (!separator && (item.playmode < PLAYMODE_TIMED || item.playmode > PLAYMODE_INSERT_POINT)) {
            // Kept as a row that cannot play: dropping it would lose it from the grid and from the
            // next save of the list.
            Log("CQXLogicControl::BuildGroups",
                QString::fromUtf8("第%1条播出方式无效(%2)，不参与播出").arg(item.index).arg(item.playmode));
            item.enablestate = ENABLE_MISPLACED;
            pending.push_back(item);
            continue;
        }
        // Separators and rows switched off by the user keep their enable state. They open no group
        // even if their mode is a head mode, and only travel along with their neighbours.
        if (separator || item.enablestate == ENABLE_USER_OFF) {
            pending.push_back(item);
            continue;
        }
        if (IsGroupHeadMode(item.playmode)) {
            // insertPos - 1 is the group directly before the insertion point, including one
            // created earlier in this run. A head that collides waits as a misplaced row, and
            // sequential items after it join the earlier group instead.
            if (!CheckTimedOverlap(static_cast<int>(insertPos) - 1, item)) {
                item.enablestate = ENABLE_MISPLACED;
                pending.push_back(item);
                continue;
            }
            std::unique_ptr<CProgramObj> group = CreateGroup(item);
            CProgramObj* created = group.get();
            const bool timing = dynamic_cast<CTimingGroup*>(created) != nullptr;
            if (current == nullptr) {
                current = created;
                if (timing)
                    offerLeadIns(created);
            } else {
                // Moves `current` on to the previously created group, so that rows waiting before
                // a sequence head are appended to the group directly in front of it and not to an
                // older one.
                if (lastCreated != nullptr)
                    current = lastCreated;
                lastCreated = created;
                if (timing)
                    offerLeadIns(created);
                else
                    appendPending(current);
            }
            flats.insert(flats.end(), pending.begin(), pending.end());
            pending.clear();
            m_groups.insert(m_groups.begin() + static_cast<std::ptrdiff_t>(std::min(insertPos, m_groups.size())),
                            std::move(group));
            // Steps past the new group, so further heads of the run are inserted behind it and the
            // groups keep row order.
            ++insertPos;
            continue;
        }
        // A filler has no place of its own. It waits as misplaced until a timing group behind it
        // accepts it through offerLeadIns, or until it is appended to a group as a waiting row.
        if (item.playmode == PLAYMODE_FILLER) {
            item.enablestate = ENABLE_MISPLACED;
            pending.push_back(item);
            continue;
        }
        // Sequential items and insert points join the group before them.
        CProgramObj* target = lastCreated != nullptr ? lastCreated : current;
        // Before the first group of the list there is nothing to join, so the row cannot play and
        // waits with the others.
        if (target == nullptr) {
            item.enablestate = ENABLE_MISPLACED;
            pending.push_back(item);
            continue;
        }
        // Rows waiting before this item have to enter the group first, otherwise the item would
        // overtake them.
        appendPending(target);
        target->AddItem(item, 0);
    }
    m_flatItems.insert(m_flatItems.end(), flats.begin(), flats.end());
    // Rows left at the end of the run are offered to the timing group behind them first, since
    // they may be its lead-in. The rest joins the last group before them, and only when there is
    // none do the rows stay flat.
    if (!pending.empty()) {
        if (following != nullptr && dynamic_cast<CTimingGroup*>(following) != nullptr)
            offerLeadIns(following);
        if (!pending.empty() && current != nullptr)
            appendPending(lastCreated != nullptr ? lastCreated : current);
        m_flatItems.insert(m_flatItems.end(), pending.begin(), pending.end());
    }
    return 1;
}

// Takes the groups from `position` to the end out of the list and appends their rows to `out` in
// row order. A negative position takes them all. Flat rows are not touched.
void CQXLogicControl::TakeGroupsFrom(int position, std::vector<ItemInfo>& out)
{
    std::lock_guard lock(m_csList);
    if (position < 0)
        position = 0;
    while (static_cast<int>(m_groups.size()) > position) {
        std::unique_ptr<CProgramObj> group = std::move(m_groups[static_cast<std::size_t>(position)]);
        // Erasing moves the next group into the same slot, so `position` is never advanced.
        m_groups.erase(m_groups.begin() + position);
        if (group) {
            group->AppendItems(out);
            // The rows have to be copied out by AppendItems before the group is emptied.
            group->ClearChildren();
        }
    }
}

// ---- edits ----------------------------------------------------------------------------------------------

int CQXLogicControl::InSertData(int row, std::vector<ItemInfo>& items)
{
    if (row < 0)
        return 0;
    std::unique_lock lock(m_csList);
    // A row equal to the item count is allowed and means an append at the end.
    if (row > GetItemCount() || items.empty())
        return 0;
    const int count = static_cast<int>(items.size());
    // Only a machine that is not the backup numbers the items: starting from 500, three items get
    // 500, 501 and 502, and 503 is stored as the next id. On the backup the items keep the ids
    // they came with.
    if (!IsBackup()) {
        const int first = GetGlobalID();
        Debug(QStringLiteral("Airvane-ID-CQXLogicControl-InSertData ,全局ID,%1").arg(first));
        int id = first;
        for (ItemInfo& item : items)
            item.soleid = id++;
        SetGlobalID(id);
    }
    // The store gets the items as they stand at their rows.
    std::vector<ItemInfo> forStore = items;
    for (int k = 0; k < count; ++k)
        forStore[static_cast<std::size_t>(k)].index = row + k;
    const int flatCount = static_cast<int>(m_flatItems.size());
    // An insert among the flat rows can change which of them belong to a group, so all flat rows
    // are run through BuildGroups again. Without groups every insert takes this path, including an
    // append.
    if (row < flatCount || m_groups.empty()) {
        const auto at = m_flatItems.begin() + std::min(row, flatCount);
        m_flatItems.insert(at, items.begin(), items.end());
        items.clear();
        BuildGroups(-1, &m_flatItems, 0);
    } else {
        // `running` is the first row of the group being asked, and a group that answers
        // GROUP_AFTER has moved it past its own rows. With 2 flat rows and groups of 3 and 4, it
        // goes 2, 5, 9. groupFirst saves the value from before the call.
        int running = flatCount;
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            CProgramObj* group = m_groups[i].get();
            if (group == nullptr)
                continue;
            const int groupFirst = running;
            const int code = group->InsertItems(row, &running, items);
            if (code == GROUP_AFTER) {
                if (i + 1 == m_groups.size() && row == running) {
                    // An append at the end of the list belongs to the last group.
                    BuildGroups(static_cast<int>(i), &items, row);
                    break;
                }
                continue;
            }
            ApplyGroupResult(code, group, static_cast<int>(i), groupFirst);
            break;
        }
    }
    // The indices follow their items: inserting 3 rows at row 5 moves an on-air row 5 to 8, while
    // row 4 stays. An index of -1 is never reached, as row is at least 0.
    const int onAir = m_nOnAirIndex.load();
    if (onAir >= row)
        m_nOnAirIndex = onAir + count;
    const int waiting = m_nWaitIndex.load();
    if (waiting >= row)
        m_nWaitIndex = waiting + count;
    WakeForwardPass();
    if (!IsBackup() && m_pStorage != nullptr)
        for (ItemInfo& item : forStore)
            m_pStorage->InsertItem(item);
    DealListChange({playout::kListInserted, row, true, true, QString(), count, false});
    RefreshOnAir();
    // CheckCountDown runs only after this hold of the list lock has ended; the other edits keep
    // the same order.
    lock.unlock();
    CheckCountDown(1, 1);
    return 1;
}

// Exchanges `row` with the row above it, so row 0 is refused. `up` has no effect on the exchange
// and only selects the row reported in the notice.
int CQXLogicControl::MoveData(int row, int up)
{
    if (row <= 0)
        return 0;
    std::unique_lock lock(m_csList);
    if (row >= GetItemCount())
        return 0;
    const int flatCount = static_cast<int>(m_flatItems.size());
    if (row < flatCount) {
        // Both rows flat: swap the records, each row keeps its index.
        std::swap(m_flatItems[static_cast<std::size_t>(row)], m_flatItems[static_cast<std::size_t>(row - 1)]);
        // The first swap carried the indices along with the records; this one puts them back.
        // DealListChange does not renumber after a move, so they must be right here.
        std::swap(m_flatItems[static_cast<std::size_t>(row)].index, m_flatItems[static_cast<std::size_t>(row - 1)].index);
    } else {
        int running = flatCount;
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            CProgramObj* group = m_groups[i].get();
            if (group == nullptr)
                continue;
            const int groupFirst = running;
            const int code = group->MoveItem(row, &running);
            if (code == GROUP_AFTER)
                continue;
            // GROUP_BEFORE means the row is the group's first, so its partner lies outside the
            // group. The other codes are handled for this group alone.
            if (code != GROUP_BEFORE) {
                ApplyGroupResult(code, group, static_cast<int>(i), groupFirst);
                break;
            }
            // The group's first row moves into the block before it: regroup both blocks.
            if (i == 0) {
                // The row above is the last flat row. The first group is dissolved into the flat
                // rows, the two are exchanged, and everything is grouped again from row 0.
                std::unique_ptr<CProgramObj> owned = std::move(m_groups.front());
                m_groups.erase(m_groups.begin());
                owned->AppendItems(m_flatItems);
                owned->ClearChildren();
                std::swap(m_flatItems[static_cast<std::size_t>(row)], m_flatItems[static_cast<std::size_t>(row - 1)]);
                BuildGroups(-1, &m_flatItems, 0);
            } else {
                const int from = static_cast<int>(i) - 1;
                int runFirst = 0;
                std::vector<ItemInfo> run;
                // If the block before is the very first group, the flat rows join the run too,
                // because the exchange may change what belongs to them. BuildGroups refills
                // m_flatItems from that run.
                if (from == 0) {
                    run = std::move(m_flatItems);
                    m_flatItems.clear();
                } else {
                    runFirst = flatCount;
                    // Finds the list row at which the run begins. With 2 flat rows and groups of
                    // 3, 4 and 5, moving row 9 dissolves the last two groups: runFirst is 2 + 3 =
                    // 5 and the row sits at place 4 of the run.
                    for (int k = 0; k < from; ++k)
                        if (m_groups[static_cast<std::size_t>(k)])
                            runFirst += static_cast<int>(m_groups[static_cast<std::size_t>(k)]->m_items.size());
                }
                // Takes out two neighbouring groups; after the first erase the second stands in
                // the same slot.
                for (int k = 0; k < 2; ++k) {
                    std::unique_ptr<CProgramObj> owned = std::move(m_groups[static_cast<std::size_t>(from)]);
                    m_groups.erase(m_groups.begin() + from);
                    if (owned) {
                        owned->AppendItems(run);
                        owned->ClearChildren();
                    }
                }
                const std::size_t swapAt = static_cast<std::size_t>(row - runFirst);
                if (swapAt >= 1 && swapAt < run.size())
                    std::swap(run[swapAt], run[swapAt - 1]);
                BuildGroups(from - 1, &run, runFirst);
            }
            break;
        }
    }
    // The row on air can be either of the two exchanged rows, and its index has to follow the
    // item. The waiting row below is treated the same way.
    const int onAir = m_nOnAirIndex.load();
    if (onAir == row)
        m_nOnAirIndex = row - 1;
    else if (onAir == row - 1)
        m_nOnAirIndex = row;
    const int waiting = m_nWaitIndex.load();
    if (waiting == row)
        m_nWaitIndex = row - 1;
    else if (waiting == row - 1)
        m_nWaitIndex = row;
    WakeForwardPass();
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->MoveItemUp(row);
    DealListChange({playout::kListMoved, up ? row : row + 1, true, true, QString(), 0, false});
    RefreshOnAir();
    lock.unlock();
    CheckCountDown(1, 1);
    return 1;
}

// Removes one row. The row on air is refused, as its clip is still playing from it.
int CQXLogicControl::DeleteData(int row)
{
    if (row < 0 || row == m_nOnAirIndex.load())
        return 0;
    std::unique_lock lock(m_csList);
    if (row >= GetItemCount())
        return 0;
    // Checked again under the lock: the row may have gone on air while this thread waited for it.
    if (row == m_nOnAirIndex.load()) {
        Log("CQXLogicControl::DeleteData", QString::fromUtf8("删除在播节目"));
        return 0;
    }
    const int flatCount = static_cast<int>(m_flatItems.size());
    if (row < flatCount) {
        m_flatItems.erase(m_flatItems.begin() + row);
    } else {
        int running = flatCount;
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            CProgramObj* group = m_groups[i].get();
            if (group == nullptr)
                continue;
            const int groupFirst = running;
            const int code = group->DeleteItem(row, &running);
            if (code == GROUP_AFTER)
                continue;
            ApplyGroupResult(code, group, static_cast<int>(i), groupFirst);
            break;
        }
    }
    // Rows behind the deleted one move up by one, so with row 3 deleted an on-air row 7 becomes 6.
    const int onAir = m_nOnAirIndex.load();
    if (onAir > row)
        m_nOnAirIndex = onAir - 1;
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->DeleteItem(row);
    DealListChange({playout::kListDeleted, row, true, true, QString(), 0, false});
    RefreshOnAirNumber();
    lock.unlock();
    if (row == 0)
        RectifyStartDate(1);
    CheckCountDown(1, 1);
    return 1;
}

int CQXLogicControl::UpdateData(const playout::UpdateDataArgs& args)
{
    const int row = args.row;
    if (row < 0)
        return 0;
    std::unique_lock lock(m_csList);
    if (row >= GetItemCount())
        return 0;
    ItemInfo item = args.item;
    // The row addressed by the call counts, whatever index the caller's item carries.
    item.index = row;
    const int flatCount = static_cast<int>(m_flatItems.size());
    if (row < flatCount) {
        // `old` refers to the slot that is overwritten below, so the id and play state have to be
        // taken from it before the assignment.
        const ItemInfo& old = m_flatItems[static_cast<std::size_t>(row)];
        item.soleid = old.soleid;
        if (!args.newPlayState)
            item.playstate = old.playstate;
        m_flatItems[static_cast<std::size_t>(row)] = item;
        if (args.regroup)
            BuildGroups(-1, &m_flatItems, 0);
    } else {
        int running = flatCount;
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            CProgramObj* group = m_groups[i].get();
            if (group == nullptr)
                continue;
            const int groupFirst = running;
            const int code = group->UpdateItem(row, &running, &item, args.regroup ? 1 : 0, 1, 0,
                                               args.newPlayState ? 1 : 0);
            if (code == GROUP_AFTER)
                continue;
            ApplyGroupResult(code, group, static_cast<int>(i), groupFirst);
            break;
        }
    }
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->UpdateItem(item);
    DealListChange({playout::kListChanged, row, true, true, QString(), 0, false});
    RefreshOnAir();
    lock.unlock();
    // If the row is on air its caption file is opened at once, after the list lock has been
    // released.
    if (args.caption && row == m_nOnAirIndex.load())
        OpenCGFile(item.cgpath);
    CheckCountDown(1, 1);
    return 1;
}

// Gives several rows the content of one item. Each row keeps its own id, play mode, times, remark
// and states, and its caption too unless withCaption is set.
int CQXLogicControl::UpdateSelectData(const playout::UpdateSelectArgs& args)
{
    if (args.rows.empty())
        return 0;
    std::unique_lock lock(m_csList);
    const int count = GetItemCount();
    // All rows are checked before the first is changed, so one bad row leaves the whole list as it
    // was.
    for (int row : args.rows)
        if (row < 0 || row >= count)
            return 0;
    for (int row : args.rows) {
        ItemInfo present;
        if (!GetItemByRow(row, &present))
            continue;
        ItemInfo item = args.item;
        item.index = row;
        item.soleid = present.soleid;
        item.playmode = present.playmode;
        item.starttime = present.starttime;
        item.playtime = present.playtime;
        item.remark = present.remark;
        item.playstate = present.playstate;
        item.enablestate = present.enablestate;
        item.audiochannel = present.audiochannel;
        item.timeerror = present.timeerror;
        if (!args.withCaption)
            item.cgpath = present.cgpath;
        // Read anew for each row, since regrouping for the row before can change how many rows are
        // flat.
        const int flatCount = static_cast<int>(m_flatItems.size());
        if (row < flatCount) {
            m_flatItems[static_cast<std::size_t>(row)] = item;
            BuildGroups(-1, &m_flatItems, 0);
        } else {
            int running = flatCount;
            for (std::size_t i = 0; i < m_groups.size(); ++i) {
                CProgramObj* group = m_groups[i].get();
                if (group == nullptr)
                    continue;
                const int groupFirst = running;
                const int code = group->UpdateItem(row, &running, &item, 1, args.withCaption ? 1 : 0, 1, 0);
                if (code == GROUP_AFTER)
                    continue;
                ApplyGroupResult(code, group, static_cast<int>(i), groupFirst);
                break;
            }
        }
        if (!IsBackup() && m_pStorage != nullptr)
            m_pStorage->UpdateItem(item);
    }
    // One notice serves the whole batch and names the last row given.
    DealListChange({playout::kListChanged, args.rows.back(), true, true, QString(), 0, false});
    lock.unlock();
    CheckCountDown(1, 1);
    return 1;
}

int CQXLogicControl::CheckAllFileExist()
{
    std::lock_guard lock(m_csList);
    for (ItemInfo& item : m_flatItems)
        item.fileexist = IsItemSourceAvailable(item.mediatype, item.mediapath);
    bool changed = false;
    // The loop does not stop at the first change: each group has to refresh its own items, and a
    // single notice follows for all of them.
    for (const auto& group : m_groups)
        if (group && group->CheckFileExist())
            changed = true;
    if (changed)
        DealListChange({playout::kListChanged, 0, true, true, QString(), 0, false});
    return 1;
}

// Carries every list change to the rest of the engine while holding the list lock. The order
// matters: rows are renumbered first, then the waiting item and the times are worked out, and only
// then is the list copied for the display and the play-state file.
void CQXLogicControl::DealListChange(const playout::ListChangeRecord& record)
{
    std::lock_guard lock(m_csList);
    // Only these two codes shift rows under existing groups. A move keeps its indices itself, and
    // a replaced list is numbered from 0 by BuildGroups.
    if (record.code == playout::kListInserted || record.code == playout::kListDeleted)
        RenumberItems();
    if ((record.code == playout::kListLoaded || record.code == playout::kListReplaced) && m_pUndoHistory != nullptr) {
        // Steps address rows of the list they were taken on.
        m_pUndoHistory->Clear();
    }
    if (!IsBackup() && record.refreshWaiting) {
        // Set only for a loaded list whose path does not contain the temporary list's name; every
        // other change passes 0.
        const bool noLoop = record.code == playout::kListLoaded &&
                            !record.listPath.contains(QString::fromLatin1(playout::kTempListName));
        UpdateWaitPrg(noLoop ? 1 : 0, record.listStart ? 1 : 0);
    }
    if (record.recomputeTimes) {
        TimeCheck();
        MarkTimedGroupGaps();
    }
    CheckCountDownState();
    // A timed item added, moved or re-timed while the timed-item pass sleeps is looked at now.
    WakeTimingPass();
    // Copied after TimeCheck, so that the receivers get the newly computed start times.
    std::vector<ItemInfo> items;
    GetListData(items);
    if (m_pFaceObj != nullptr)
        m_pFaceObj->SynLogicData(record.code, items, record.row, record.listPath, record.count);
    if (!IsBackup())
        UpdateXmlPlayState(items);
    CalTimingProgramCountDown();
}

void CQXLogicControl::TimeCheck()
{
    std::lock_guard lock(m_csList);
    std::uint32_t running = 0;
    // The clock starts at the first group. A timing group can have lead-in rows ahead of its head,
    // so its first item is used; other groups start at the head. Without groups it stays 0.
    if (!m_groups.empty() && m_groups.front()) {
        CProgramObj* first = m_groups.front().get();
        running = static_cast<std::uint32_t>(dynamic_cast<CTimingGroup*>(first) != nullptr && !first->m_items.empty()
                                                 ? first->m_items.front().starttime
                                                 : first->m_head.starttime);
    }
    int row = static_cast<int>(m_flatItems.size());
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        CProgramObj* group = m_groups[i].get();
        if (group == nullptr)
            continue;
        // Both counters run through all groups: each group leaves the next free row and its end
        // time for the one after it. AdjustInsertStarts then moves that time on for inserts that
        // break into the group.
        group->CalcStartTimes(&row, &running, group->m_items);
        AdjustInsertStarts(static_cast<int>(i), static_cast<std::uint32_t>(group->m_head.starttime), &running);
    }
    WakeTimingPass();  // start times may have moved
    // AdjustInsertStarts has marked the inserts it counted with 0 or 2. Back at 1, they are
    // counted again in the next calculation.
    for (const auto& group : m_groups)
        if (auto* insert = dynamic_cast<CTimingInsertGroup*>(group.get()))
            insert->m_timedState = 1;
    Log("TimeCheck", QString::fromUtf8("计算播放时间"));
}

// Looks on both sides of the group, as far as the nearest timing group, for timed inserts that
// start while it runs, and moves the running time on by each one found.
void CQXLogicControl::AdjustInsertStarts(int position, std::uint32_t start, std::uint32_t* runningTime)
{
    if (runningTime == nullptr)
        return;
    // The window is fixed before any insert is added. For a group from 1000 to 2000, an insert at
    // 1500 that takes the time to 2300 counts, but one at 2200 does not. A start at 1000 is
    // outside the window and one at 2000 inside.
    const std::uint32_t end = *runningTime;
    for (int k = position - 1; k >= 0; --k) {
        CProgramObj* group = m_groups[static_cast<std::size_t>(k)].get();
        if (group == nullptr)
            continue;
        if (dynamic_cast<CTimingGroup*>(group) != nullptr)
            break;
        auto* insert = dynamic_cast<CTimingInsertGroup*>(group);
        if (insert == nullptr)
            continue;
        // An insert marked 0 was already counted by an earlier backward search, and the search
        // ends there.
        if (insert->m_timedState == 0)
            break;
        const std::uint32_t insertStart = static_cast<std::uint32_t>(insert->m_head.starttime);
        if (insertStart > start && insertStart <= end) {
            *runningTime = insert->GetEndTime(*runningTime);
            insert->m_timedState = 0;
        }
    }
    for (std::size_t k = static_cast<std::size_t>(position) + 1; k < m_groups.size(); ++k) {
        CProgramObj* group = m_groups[k].get();
        if (group == nullptr)
            continue;
        if (dynamic_cast<CTimingGroup*>(group) != nullptr)
            break;
        auto* insert = dynamic_cast<CTimingInsertGroup*>(group);
        // Going forwards, an insert that was already counted is passed over, so it does not
        // lengthen a second group.
        if (insert == nullptr || insert->m_timedState != 1)
            continue;
        const std::uint32_t insertStart = static_cast<std::uint32_t>(insert->m_head.starttime);
        if (insertStart > start && insertStart <= end) {
            *runningTime = insert->GetEndTime(*runningTime);
            insert->m_timedState = 2;
        }
    }
}

// ---- lookups ----------------------------------------------------------------------------------------------

int CQXLogicControl::GetListData(std::vector<ItemInfo>& out)
{
    std::lock_guard lock(m_csList);
    // The assignment discards what `out` held. Flat rows come first and the groups follow in
    // order, so the place in the vector is the list row.
    out = m_flatItems;
    for (const auto& group : m_groups)
        if (group)
            group->AppendItems(out);
    return 1;
}

int CQXLogicControl::GetItemByRow(int row, ItemInfo* out)
{
    if (row < 0 || out == nullptr)
        return 0;
    std::lock_guard lock(m_csList);
    if (row < static_cast<int>(m_flatItems.size())) {
        *out = m_flatItems[static_cast<std::size_t>(row)];
        return 1;
    }
    // Each group that does not hold the row moves `running` past its own rows, as in the edits.
    int running = static_cast<int>(m_flatItems.size());
    for (const auto& group : m_groups)
        if (group && group->GetItem(row, &running, out))
            return 1;
    return 0;
}

// Searches the flat rows and then the groups, and stops at the first match. `out` may be null when
// only the existence of the id matters.
int CQXLogicControl::FindItemBySoleId(int soleid, ItemInfo* out)
{
    std::lock_guard lock(m_csList);
    for (const ItemInfo& item : m_flatItems) {
        if (item.soleid == soleid) {
            if (out != nullptr)
                *out = item;
            return 1;
        }
    }
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        for (const ItemInfo& item : group->m_items) {
            if (item.soleid == soleid) {
                if (out != nullptr)
                    *out = item;
                return 1;
            }
        }
    }
    return 0;
}

// The resume point is kept as an id because rows shift with every edit. It is turned into a row
// here; -1 means that none is set or its item has left the list.
int CQXLogicControl::GetResumeIndex()
{
    const int soleid = m_nResumeSoleId.load();
    if (soleid == -1)
        return -1;
    ItemInfo item;
    return FindItemBySoleId(soleid, &item) ? item.index : -1;
}

// On a flat row only the state is stored and playtime is ignored. For a row of 0 or more the
// result is 1 even if no group answers GROUP_OK, so it does not prove that the row was found.
int CQXLogicControl::SetItemPlayState(int row, int playstate, int playtime)
{
    if (row < 0)
        return 0;
    std::lock_guard lock(m_csList);
    if (row < static_cast<int>(m_flatItems.size())) {
        m_flatItems[static_cast<std::size_t>(row)].playstate = playstate;
        return 1;
    }
    int running = static_cast<int>(m_flatItems.size());
    for (const auto& group : m_groups)
        if (group && group->SetPlayInfo(row, &running, playstate, playtime) == GROUP_OK)
            break;
    return 1;
}

// Makes each index equal to the list row again. With 2 flat rows and groups of 3 and 4, the groups
// are numbered from 2 and from 5.
int CQXLogicControl::RenumberItems()
{
    std::lock_guard lock(m_csList);
    for (std::size_t i = 0; i < m_flatItems.size(); ++i)
        m_flatItems[i].index = static_cast<int>(i);
    int running = static_cast<int>(m_flatItems.size());
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        group->Renumber(running);
        running += static_cast<int>(group->m_items.size());
    }
    return 1;
}

// Empties the model without a notice or a change to the store; the caller has to raise the change
// once the list is filled again.
int CQXLogicControl::ClearList()
{
    std::lock_guard lock(m_csList);
    while (!m_groups.empty()) {
        std::unique_ptr<CProgramObj> group = std::move(m_groups.back());
        m_groups.pop_back();
        if (group)
            group->ClearChildren();
    }
    m_flatItems.clear();
    return 1;
}

void CQXLogicControl::ClearPlayStates()
{
    std::lock_guard lock(m_csList);
    for (ItemInfo& item : m_flatItems) {
        item.playstate = PLAYSTATE_NOT_PLAYED;
        item.playtime = -1;
    }
    for (const auto& group : m_groups)
        if (group)
            group->SetPlayState(PLAYSTATE_NOT_PLAYED, group->m_items, 1);
}

// Sets the on-air row again so that its details follow an edit. The edits call this while holding
// the list lock, so code holding m_csOnAir must not go on to take m_csList, or the two could block
// each other.
void CQXLogicControl::RefreshOnAir()
{
    std::uint32_t position = 0;
    {
        std::lock_guard lock(m_csOnAir);
        position = m_nPlayPos;
    }
    SetOnAirIndex(m_nOnAirIndex.load(), position);
    RefreshOnAirNumber();
}

// ---- a list from the editing station ---------------------------------------------------------------------

int CQXLogicControl::UpdateCuefolio(std::vector<ItemInfo>& received)
{
    Log("CQXLogicControl::UpdateCuefolio", QString::fromUtf8("准备刷新播表"));
    if (received.empty())
        return playout::kUpdateEmpty;
    if (IsBackup()) {
        // The backup takes its list from the master only; applying one here would come back through
        // the store's mirrored notices and the two machines would part.
        Log("CQXLogicControl::UpdateCuefolio", QString::fromUtf8("备播机不接收播表"));
        return playout::kUpdateOnBackup;
    }
    // The last row that the new list must leave as it is: the row on air or the resume row,
    // whichever is later. At -1 every row may be replaced.
    int keep = -1;
    if (IsPlayoutMachine(HostRunMode())) {
        const int onAir = m_nOnAirIndex.load();
        if (onAir >= 0) {
            std::uint32_t remaining = 0;
            {
                std::lock_guard lock(m_csOnAir);
                remaining = m_onAirInfo.timeCode;
            }
            // The remaining time is a packed time code at 25 frames. With exactly one minute left,
            // 60,000 ms, the list is already refused.
            if (TimeCodeToMs(remaining, 25) <= 60'000)
                return playout::kUpdateTooLate;
            keep = onAir;
        }
        std::lock_guard lock(m_csList);
        ItemInfo resume;
        if (m_nResumeSoleId.load() != -1 && FindItemBySoleId(m_nResumeSoleId.load(), &resume))
            keep = std::max(keep, resume.index);
    } else {
        // The station takes the master's list as it comes: its name and on-air row first, so the
        // row the master plays is the one marked here.
        if (m_link != nullptr)
            m_link->ApplyReceivedHeader();
        EditPlayingItemSwitch();
    }
    const int receivedCount = static_cast<int>(received.size());
    // At least one row has to follow the protected ones: with keep at 4, five received rows are
    // refused and six are accepted.
    if (keep >= receivedCount - 1)
        return playout::kUpdateRefused;
    std::vector<ItemInfo> current;
    GetListData(current);
    if (keep >= static_cast<int>(current.size()))
        return playout::kUpdateRefused;
    for (int row = 0; row <= keep; ++row) {
        const ItemInfo& a = current[static_cast<std::size_t>(row)];
        const ItemInfo& b = received[static_cast<std::size_t>(row)];
        // A difference in one of these fields refuses the whole list before anything is written.
        // Other fields may differ, but the protected rows keep their present content.
        if (a.index != b.index || a.mediatype != b.mediatype || a.playmode != b.playmode ||
            a.mediapath != b.mediapath || a.enablestate != b.enablestate || a.StopLineState != b.StopLineState)
            return playout::kUpdateRefused;
    }
    const int common = std::min(receivedCount, static_cast<int>(current.size()));
    // Rows after the protected ones are overwritten in place and keep the id of the row they
    // replace, so the store needs an update and not a delete and an insert.
    for (int row = keep + 1; row < common; ++row) {
        ItemInfo item = received[static_cast<std::size_t>(row)];
        item.soleid = current[static_cast<std::size_t>(row)].soleid;
        item.index = row;
        current[static_cast<std::size_t>(row)] = item;
        if (m_pStorage != nullptr)
            m_pStorage->UpdateItem(item);
    }
    if (receivedCount < static_cast<int>(current.size())) {
        // Deleted from the end, so the rows still to be removed keep their numbers in the store.
        while (static_cast<int>(current.size()) > receivedCount) {
            const int row = static_cast<int>(current.size()) - 1;
            current.pop_back();
            if (m_pStorage != nullptr)
                m_pStorage->DeleteItem(row);
        }
    } else if (receivedCount > static_cast<int>(current.size())) {
        std::lock_guard idLock(m_csGlobalId);
        int id = GetGlobalID();
        // Only the rows beyond the old length get new ids. With 6 present rows, 8 received and a
        // next id of 500, rows 6 and 7 get 500 and 501, and 502 is stored.
        for (int row = static_cast<int>(current.size()); row < receivedCount; ++row) {
            ItemInfo item = received[static_cast<std::size_t>(row)];
            item.index = row;
            item.soleid = id++;
            if (m_pStorage != nullptr)
                m_pStorage->InsertItem(item);
            current.push_back(item);
        }
        SetGlobalID(id);
        Debug(QStringLiteral("Airvane-ID-CQXLogicControl-SetGlobalID ,%1").arg(id));
    }
    // Taken: the list's name, date and ids are this machine's before anyone hears of the change.
    if (m_link != nullptr)
        m_link->ApplyReceivedHeader();
    {
        // One hold of the list lock: no other thread may see the list empty in between.
        std::lock_guard lock(m_csList);
        // The old groups have to go first: BuildGroups with -1 puts the new rows ahead of whatever
        // groups are still there. It also empties `current`.
        ClearList();
        BuildGroups(-1, &current, 0);
        DealListChange({playout::kListReplaced, keep, true, true, GetListFilePath(m_strListName), 1, false});
    }
    // The received rows bring the file marks of the sending machine, so the files are looked up
    // again here. This can raise a second notice after the one for the replaced list.
    CheckAllFileExist();
    return playout::kUpdateApplied;
}

/*
 * Plays a head clip that can be cut open at insert points: the clip runs to an offset, the items
 * of the insert play, and the clip resumes where it was cut. m_items holds the rows in list order,
 * while m_head and the groups in m_inserts are working copies made from those rows by Rebuild and
 * AddItem. An insert point's start time is an offset into the head clip, so its clock time is the
 * head start plus that offset plus the lengths of the inserts before it. CalcStartTimes must set
 * the head start before GetEndTime and FindFrom can give times that fit the list.
 */
#include "Cuefolio/groups/CSequenceGroup.h"

#include "Cuefolio/helpers/ListHelpers.h"

CSequenceGroup::CSequenceGroup(const ItemInfo& item) : CProgramObj(item)
{
    m_items.push_back(item);
}

CSequenceGroup::~CSequenceGroup()
{
    // For a CTimingGroup the derived destructor has already done its own clearing by now; with
    // m_inserts empty this call does nothing more.
    CSequenceGroup::ClearChildren();
}

// The offset must lie strictly inside the head clip and strictly after the last accepted insert
// point, which keeps m_inserts in ascending order. With a 60000 ms clip and an insert at 20000, an
// offset of 30000 passes, while 0, 20000 and 60000 fail.
bool CSequenceGroup::IsValidInsertPoint(const ItemInfo& item) const
{
    const std::uint32_t length = TimeCodeToMs(static_cast<std::uint32_t>(m_head.totallen), m_head.mediafps);
    const std::uint32_t offset = WrapToOneDay(static_cast<std::uint32_t>(item.starttime));
    if (item.starttime == 0 || offset >= length)
        return false;
    if (!m_inserts.empty() &&
        offset <= WrapToOneDay(static_cast<std::uint32_t>(m_inserts.back()->m_head.starttime)))
        return false;
    return true;
}

// Sorts one row behind the head. A result of 0 lets the caller's loop go on; a rebuild code stops
// it, since a timed or sequence item starts a group of its own. The caller clears timeerror first,
// because this method only ever sets it.
int CSequenceGroup::PlaceBehindHead(ItemInfo& item, CInsertGroup*& current)
{
    if (item.enablestate == ENABLE_USER_OFF)
        return 0;
    if (item.playmode == PLAYMODE_TIMED || item.playmode == PLAYMODE_TIMED_INSERT)
        return GROUP_REBUILD_REST;
    if (item.playmode == PLAYMODE_SEQUENCE)
        return GROUP_REBUILD;
    if (item.playmode == PLAYMODE_INSERT_POINT) {
        if (!IsValidInsertPoint(item)) {
            item.enablestate = ENABLE_MISPLACED;
            item.timeerror = 1;
            return 0;
        }
        item.enablestate = ENABLE_ON;
        m_inserts.push_back(std::make_unique<CInsertGroup>(item));
        current = m_inserts.back().get();
        return 0;
    }
    // Rows go to the latest valid insert point. Before the first one current is still null, so an
    // item there is marked misplaced.
    if (current != nullptr)
        item.enablestate = current->AddItem(item, 0) ? ENABLE_ON : ENABLE_MISPLACED;
    else
        item.enablestate = ENABLE_MISPLACED;
    return 0;
}

// Makes the head and the inserts anew from m_items. If the first row is no longer an enabled
// sequence item, the children are left as they were and the caller is told to regroup.
int CSequenceGroup::Rebuild(int firstIndex)
{
    if (m_items.empty())
        return GROUP_REBUILD;
    ItemInfo& first = m_items.front();
    first.index = firstIndex;
    if (first.playmode != PLAYMODE_SEQUENCE || first.enablestate != ENABLE_ON)
        return (first.playmode == PLAYMODE_TIMED || first.playmode == PLAYMODE_TIMED_INSERT) ? GROUP_REBUILD_REST
                                                                                             : GROUP_REBUILD;
    m_head = first;
    // The old inserts must go before the loop, since IsValidInsertPoint compares with the last one
    // and would reject the same offsets again. m_head is set earlier because that check also reads
    // its length.
    ClearChildren();
    int answer = GROUP_OK;
    CInsertGroup* current = nullptr;
    for (std::size_t i = 1; i < m_items.size(); ++i) {
        ItemInfo& item = m_items[i];
        item.index = firstIndex + static_cast<int>(i);
        item.timeerror = 0;
        if (const int stop = PlaceBehindHead(item, current); stop != 0) {
            answer = stop;
            break;
        }
    }
    // Trailing fillers belong to the next timed item.
    if (m_items.back().playmode == PLAYMODE_FILLER)
        answer = GROUP_REBUILD;
    if (answer == GROUP_OK)
        m_head.index = m_items.front().index;
    return answer;
}

// nextIndex is a running row counter: it is compared for the head, stepped past it, and then
// shared with the inserts, which receive it by pointer.
int CSequenceGroup::UpdateHead(int index, int* nextIndex, const ItemInfo& item)
{
    if (index == *nextIndex) {
        m_head = item;
        return GROUP_OK;
    }
    ++*nextIndex;
    for (auto& ins : m_inserts)
        if (ins->UpdateHead(index, nextIndex, item) == GROUP_OK)
            break;
    return GROUP_OK;
}

int CSequenceGroup::SetFileExist(int index, int value)
{
    if (index == m_head.index) {
        m_head.fileexist = value;
        return GROUP_OK;
    }
    for (auto& ins : m_inserts)
        if (ins->SetFileExist(index, value) == GROUP_OK)
            break;
    return GROUP_OK;
}

int CSequenceGroup::SetCountDown(int index, int value)
{
    if (index == m_head.index) {
        m_head.IsCountDown = value;
        return GROUP_OK;
    }
    for (auto& ins : m_inserts)
        if (ins->SetCountDown(index, value) == GROUP_OK)
            break;
    return GROUP_OK;
}

// Writes either the state or the time: a nonzero playstate wins and playtime is then ignored. The
// row in m_items is updated as well as the head or insert copy, because Rebuild makes new copies
// from the rows.
int CSequenceGroup::SetPlayInfo(int index, int* nextIndex, int playstate, int playtime)
{
    const int count = static_cast<int>(m_items.size());
    // With 4 rows and *nextIndex at 10, index 14 lies behind the group, so the counter moves on to
    // 14 for the next group. Index 12 is inside and gives pos 2.
    if (index >= *nextIndex + count) {
        *nextIndex += count;
        return GROUP_AFTER;
    }
    const int pos = index - *nextIndex;
    if (pos >= 0) {
        ItemInfo& item = m_items[static_cast<std::size_t>(pos)];
        if (playstate != 0)
            item.playstate = playstate;
        else
            item.playtime = playtime;
    }
    if (index == m_head.index) {
        if (playstate != 0)
            m_head.playstate = playstate;
        else
            m_head.playtime = playtime;
        return GROUP_OK;
    }
    ++*nextIndex;
    for (auto& ins : m_inserts)
        if (ins->SetPlayInfo(index, nextIndex, playstate, playtime) == GROUP_OK)
            break;
    return GROUP_OK;
}

int CSequenceGroup::GetHeadByIndex(int index, int* nextIndex, ItemInfo* out)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *nextIndex + count) {
        *nextIndex += count;
        return GROUP_AFTER;
    }
    if (index == m_head.index) {
        GetHeadItem(out);
        return GROUP_OK;
    }
    ++*nextIndex;
    for (auto& ins : m_inserts)
        if (ins->GetHeadByIndex(index, nextIndex, out) == GROUP_OK)
            return GROUP_OK;
    // The index falls before the end of the group, but neither the head nor an insert answered for
    // it, as with a misplaced row.
    return GROUP_BEFORE;
}

int CSequenceGroup::ClearChildren()
{
    while (!m_inserts.empty()) {
        m_inserts.back()->ClearChildren();
        m_inserts.pop_back();
    }
    return 1;
}

// User-off, insert point and inserted rows are kept in m_items even if they find no place, and
// enablestate records the outcome. Other kinds are stored only when force is set, and then as
// misplaced.
int CSequenceGroup::AddItem(const ItemInfo& item, int force)
{
    if (item.enablestate == ENABLE_USER_OFF) {
        m_items.push_back(item);
        return 0;
    }
    if (item.playmode == PLAYMODE_INSERT_POINT) {
        ItemInfo copy = item;
        copy.timeerror = 0;
        if (IsValidInsertPoint(copy)) {
            copy.enablestate = ENABLE_ON;
            m_inserts.push_back(std::make_unique<CInsertGroup>(copy));
        } else {
            copy.timeerror = 1;
            copy.enablestate = ENABLE_MISPLACED;
        }
        m_items.push_back(copy);
        return 1;
    }
    if (item.playmode == PLAYMODE_INSERTED) {
        ItemInfo copy = item;
        copy.enablestate = ENABLE_MISPLACED;
        if (!m_inserts.empty() && m_inserts.back()->AddItem(item, 0))
            copy.enablestate = ENABLE_ON;
        m_items.push_back(copy);
        return 0;
    }
    if (force) {
        ItemInfo copy = item;
        copy.enablestate = ENABLE_MISPLACED;
        m_items.push_back(copy);
        return 1;
    }
    return 0;
}

void CSequenceGroup::Renumber(int firstIndex)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].index = firstIndex + static_cast<int>(i);
    // The rows are numbered before this, because the head and the inserts are handed m_items to
    // bring their own index into line.
    CProgramObj::SyncIndex(m_items);
    for (auto& ins : m_inserts)
        ins->SyncIndex(m_items);
}

int CSequenceGroup::MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items)
{
    // Saved before MarkGroupEdges gets the counter by pointer and may move it; the inserts count
    // from this value.
    const int first = *nextIndex;
    if (const std::optional<int> outside = MarkGroupEdges(onAirIndex, finishedIndex, nextIndex))
        return *outside;
    m_head.playstate = PLAYSTATE_NOT_PLAYED;  // the head clip is still to be resumed
    int childIndex = first;
    for (auto& ins : m_inserts)
        ins->MarkPlayed(onAirIndex, finishedIndex, &childIndex, items);
    Mirror(items, &ItemInfo::playstate);
    return onAirIndex == m_head.index ? GROUP_OK : GROUP_BEFORE;
}

void CSequenceGroup::SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime)
{
    m_head.playstate = state;
    Mirror(m_items, &ItemInfo::playstate);
    // With clearPlayTime set, all rows of m_items are reset, including misplaced and user-off ones
    // that have no child group.
    if (clearPlayTime) {
        m_head.playtime = -1;
        for (ItemInfo& item : m_items) {
            item.playstate = state;
            item.playtime = -1;
        }
    }
    for (auto& ins : m_inserts)
        ins->SetPlayState(state, items, clearPlayTime);
}

// Turns offsets into clock times. base grows by the length of each insert placed, as it delays the
// rest of the clip. With a head start of 100000, a 5000 ms insert at offset 10000 starts at
// 110000, and one at offset 20000 starts at 125000.
void CSequenceGroup::ScheduleInserts(int* itemCount, std::vector<ItemInfo>& items)
{
    std::uint32_t base = static_cast<std::uint32_t>(m_head.starttime);
    for (auto& ins : m_inserts) {
        std::uint32_t clock = WrapToOneDay(static_cast<std::uint32_t>(ins->m_head.starttime)) + base;
        ins->CalcStartTimes(itemCount, &clock, items);
        base += ins->GetEndTime(0);
    }
}

int CSequenceGroup::CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items)
{
    // The head starts where the content before it ends. This comes before ScheduleInserts and
    // GetEndTime, which both count from it.
    m_head.starttime = static_cast<std::int32_t>(*clock);
    Mirror(items, &ItemInfo::starttime);
    Mirror(items, &ItemInfo::playtime);
    if (itemCount)
        ++*itemCount;
    ScheduleInserts(itemCount, items);
    *clock = GetEndTime(0);
    return 0;
}

// The argument is ignored: the end is counted from the head's own start, and the inserts then
// extend it in turn.
std::uint32_t CSequenceGroup::GetEndTime(std::uint32_t) const
{
    std::uint32_t end = static_cast<std::uint32_t>(m_head.starttime) + HeadLength();
    for (const auto& ins : m_inserts)
        end = ins->GetEndTime(end);
    return end;
}

// Chooses what follows the item at index. After the head comes an insert still ahead; after an
// insert's item comes the rest of that insert, and then the head again.
int CSequenceGroup::NextFromHeadOrInserts(int index, std::uint32_t positionMs, ItemInfo* out,
                                          std::vector<ItemInfo>& items)
{
    if (index == m_head.index) {
        // The head clip is on air: the next insert point ahead of the play position.
        for (auto& ins : m_inserts) {
            if (ins->m_head.playstate == PLAYSTATE_PLAYED)
                continue;
            // positionMs is a place in the clip, not a clock time: at 12000 an insert at 10000 is
            // behind and one at 20000 is next.
            if (WrapToOneDay(static_cast<std::uint32_t>(ins->m_head.starttime)) <= positionMs)
                continue;
            const int available = IsItemSourceAvailable(ins->m_head.mediatype, ins->m_head.mediapath);
            // When a source has appeared or vanished, the insert's copy and the caller's list are
            // both updated. An unavailable insert is passed over and the next one is tried.
            if (available != ins->m_head.fileexist) {
                ins->m_head.fileexist = available;
                SetItemFileExist(ins->m_head.index, available, items);
            }
            if (!available)
                continue;
            ins->GetHeadItem(out);
            return NEXT_FOUND;
        }
        return NEXT_END;
    }
    if (m_inserts.empty())
        return NEXT_END;
    for (auto& ins : m_inserts) {
        const int answer = ins->GetNextPlayable(index, positionMs, out, items, 0);
        if (answer == NEXT_NOT_HERE)
            continue;
        if (answer != NEXT_END)
            return answer;
        // The insert point has ended: the head clip resumes where it was cut.
        const int available = IsItemSourceAvailable(m_head.mediatype, m_head.mediapath);
        if (available != m_head.fileexist) {
            SetItemFileExist(m_head.index, available, items);
            m_head.fileexist = available;
        }
        if (!available)
            return NEXT_END;
        // The break point counts frames at the head's own rate: a 25-frame time code would resume a
        // 50-frame clip at half the offset.
        HeadAtOffset(out, WrapToOneDay(static_cast<std::uint32_t>(ins->m_head.starttime)));
        return NEXT_FOUND;
    }
    return NEXT_NOT_HERE;
}

int CSequenceGroup::GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out,
                                    std::vector<ItemInfo>& items, std::uint32_t)
{
    if (m_head.playstate == PLAYSTATE_PLAYED)
        return NEXT_END;
    return NextFromHeadOrInserts(index, positionMs, out, items);
}

int CSequenceGroup::GetLastIndex() const
{
    return m_inserts.empty() ? m_head.index : m_inserts.back()->GetLastIndex();
}

// Finds what plays at clock time t. base moves by the length of each insert passed, so t - base is
// a place in the head clip. With start 100000 and a 5000 ms insert at offset 10000, t = 112000
// falls in the insert, while t = 117000 gives 117000 - 105000 = 12000 in the clip.
int CSequenceGroup::FindFrom(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start)
{
    // The end is exclusive and counted from m_head.starttime, so start is expected to be that same
    // time.
    if (t < start || t >= GetEndTime(0))
        return 0;
    std::uint32_t base = start;
    for (auto& ins : m_inserts) {
        const std::uint32_t offset = WrapToOneDay(static_cast<std::uint32_t>(ins->m_head.starttime));
        if (t < base + offset) {
            HeadAtOffset(out, t - base);
            return 1;
        }
        if (ins->FindAtTime(t, out, interrupted, base + offset, 0, 0))
            return 1;
        base += ins->GetEndTime(0);
    }
    HeadAtOffset(out, t - base);
    return 1;
}

int CSequenceGroup::FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                               std::uint32_t, std::uint32_t)
{
    return FindFrom(t, out, interrupted, start);
}

/*
 * Handles an item with a fixed start time that breaks into the content around it, together with
 * the inserted items that play after it. The head is row 0 of m_items, and enabled inserted rows
 * behind it get an entry in m_subGroups, while other rows stay in the list without one. Scheduling
 * times the sub groups from the head's fixed start and pushes the shared clock only when the
 * content before has reached the insert. m_timedState carries that decision between scheduling
 * calls, so that the length is counted once.
 */
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include "Cuefolio/helpers/ListHelpers.h"

CTimingInsertGroup::CTimingInsertGroup(const ItemInfo& item) : CInsertGroup(item)
{
    // Rebuild relies on the head being the front row of this list.
    m_items.push_back(item);
}

CTimingInsertGroup::~CTimingInsertGroup() = default;

int CTimingInsertGroup::Rebuild(int firstIndex)
{
    if (m_items.empty())
        return GROUP_REBUILD;
    ItemInfo& first = m_items.front();
    first.index = firstIndex;
    // Checked before m_head is overwritten, so that a changed start time is noticed and leads to
    // regrouping.
    if (first.playmode != PLAYMODE_TIMED_INSERT || first.enablestate != ENABLE_ON ||
        first.starttime != m_head.starttime)
        return GROUP_REBUILD_REST;
    m_head = first;
    ClearChildren();
    int answer = GROUP_OK;
    for (std::size_t i = 1; i < m_items.size(); ++i) {
        ItemInfo& item = m_items[i];
        item.index = firstIndex + static_cast<int>(i);
        item.timeerror = 0;
        if (item.enablestate == ENABLE_USER_OFF)
            continue;
        if (item.playmode == PLAYMODE_TIMED || item.playmode == PLAYMODE_TIMED_INSERT) {
            answer = GROUP_REBUILD_REST;
            break;
        }
        if (item.playmode == PLAYMODE_SEQUENCE) {
            answer = GROUP_REBUILD;
            break;
        }
        if (item.playmode == PLAYMODE_INSERTED) {
            item.enablestate = ENABLE_ON;
            m_subGroups.push_back(std::make_unique<CProgramObj>(item));
        } else {
            // Insert points and fillers have no place behind a timed insert: they keep their row
            // but get no sub group.
            item.enablestate = ENABLE_MISPLACED;
        }
    }
    if (m_items.back().playmode == PLAYMODE_FILLER)
        answer = GROUP_REBUILD;
    if (answer == GROUP_OK)
        m_head.index = m_items.front().index;
    return answer;
}

int CTimingInsertGroup::GetHeadByIndex(int index, int* nextIndex, ItemInfo* out)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *nextIndex + count) {
        *nextIndex += count;
        return GROUP_AFTER;
    }
    return CInsertGroup::GetHeadByIndex(index, nextIndex, out);
}

// A row of another kind is left out and answered with 0, unless force is set; it is then stored as
// misplaced.
int CTimingInsertGroup::AddItem(const ItemInfo& item, int force)
{
    if (item.enablestate == ENABLE_USER_OFF) {
        m_items.push_back(item);
        return 0;
    }
    if (item.playmode == PLAYMODE_INSERTED) {
        ItemInfo copy = item;
        copy.enablestate = ENABLE_ON;
        m_items.push_back(copy);
        m_subGroups.push_back(std::make_unique<CProgramObj>(copy));
        return 1;
    }
    if (item.playmode == PLAYMODE_INSERT_POINT || force) {
        ItemInfo copy = item;
        copy.enablestate = ENABLE_MISPLACED;
        m_items.push_back(copy);
        return 1;
    }
    return 0;
}

void CTimingInsertGroup::Renumber(int firstIndex)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].index = firstIndex + static_cast<int>(i);
    CProgramObj::SyncIndex(m_items);
    for (auto& sub : m_subGroups)
        sub->SyncIndex(m_items);
}

int CTimingInsertGroup::MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items)
{
    // Kept because MarkGroupEdges may move the counter, while the sub groups count from the start
    // of the group.
    const int first = *nextIndex;
    if (const std::optional<int> outside = MarkGroupEdges(onAirIndex, finishedIndex, nextIndex))
        return *outside;
    m_head.playstate = PLAYSTATE_NOT_PLAYED;
    int childIndex = first;
    for (auto& sub : m_subGroups)
        sub->MarkPlayed(onAirIndex, finishedIndex, &childIndex, items);
    Mirror(items, &ItemInfo::playstate);
    return onAirIndex == m_head.index ? GROUP_OK : GROUP_BEFORE;
}

void CTimingInsertGroup::SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime)
{
    m_head.playstate = state;
    Mirror(m_items, &ItemInfo::playstate);
    if (clearPlayTime) {
        m_head.playtime = -1;
        for (ItemInfo& item : m_items) {
            item.playstate = state;
            item.playtime = -1;
        }
    }
    for (auto& sub : m_subGroups)
        sub->SetPlayState(state, items, clearPlayTime);
}

int CTimingInsertGroup::CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items)
{
    Mirror(items, &ItemInfo::starttime);
    Mirror(items, &ItemInfo::playtime);
    if (itemCount)
        ++*itemCount;
    const std::uint32_t headStart = static_cast<std::uint32_t>(m_head.starttime);
    // The sub groups run on a clock of their own from the end of the head, so their times are set
    // whether or not the shared clock moves.
    std::uint32_t own = headStart + HeadLength();
    for (auto& sub : m_subGroups)
        sub->CalcStartTimes(itemCount, &own, items);
    if (m_timedState == 2) {
        // The engine has already pushed the clock by this insert while scheduling an earlier group.
        m_timedState = 0;
        return 0;
    }
    m_timedState = 1;
    // With the insert at 15000, 5000 ms long in all, and the clock at 20000, the clock moves to
    // 25000 and the state returns to 0. With the clock at 10000 the insert is still ahead, so the
    // clock is untouched and the state stays 1.
    if (*clock >= headStart) {
        // The content before runs into the insert: what follows is pushed back by its whole length.
        *clock = GetEndTime(*clock);
        m_timedState = 0;
    }
    return 0;
}

int CTimingInsertGroup::GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out,
                                        std::vector<ItemInfo>& items, std::uint32_t)
{
    if (m_subGroups.empty())
        return NEXT_END;
    std::size_t first = 0;
    // After the head comes sub group 0; after a sub group comes the one behind it.
    if (index != m_head.index) {
        std::size_t k = 0;
        while (k < m_subGroups.size() && m_subGroups[k]->m_head.index != index)
            ++k;
        if (k + 1 >= m_subGroups.size())
            return NEXT_END;  // not one of ours, or the last inserted item has run
        first = k + 1;
    }
    return AskSubGroups(first, index, positionMs, out, items);
}

int CTimingInsertGroup::FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                                   std::uint32_t, std::uint32_t)
{
    // start is expected to equal m_head.starttime, since the offset into the head is counted from
    // start but the head's end from m_head.starttime.
    if (t < start || t >= GetEndTime(start))
        return 0;
    const std::uint32_t headEnd = static_cast<std::uint32_t>(m_head.starttime) + HeadLength();
    if (t < headEnd) {
        HeadAtOffset(out, t - start);
        return 1;
    }
    return FindInSubGroups(t, out, interrupted, headEnd);
}

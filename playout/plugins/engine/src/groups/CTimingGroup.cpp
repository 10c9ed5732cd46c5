/*
 * Plays a loop of fillers in front of a head item with a fixed clock time, and then behaves like
 * the sequence group it derives from. The rows in m_items run from the fillers to the timed item
 * to the insert points and their items, and Rebuild turns them into m_fillers, m_head and
 * m_inserts in that order. Lookups by index therefore ask the fillers first, then the head, then
 * the inserts. Scheduling runs the fillers from the incoming clock but leaves the head's start
 * time alone, and GetNextPlayable compares that time with the current one to choose between
 * another round of fillers and the end of the loop.
 */
#include "Cuefolio/groups/CTimingGroup.h"

#include "Cuefolio/helpers/ListHelpers.h"

CTimingGroup::CTimingGroup(const ItemInfo& item) : CSequenceGroup(item) {}

CTimingGroup::~CTimingGroup()
{
    CTimingGroup::ClearChildren();
}

// answer stays 0 while the rows fit, and another value ends the loop. The old m_head is kept until
// a timed row with the same start time turns up, because that time is what the row is checked
// against. Rows behind it are sorted by PlaceBehindHead.
int CTimingGroup::Rebuild(int firstIndex)
{
    if (m_items.empty())
        return GROUP_REBUILD;
    ClearChildren();
    bool headMet = false;
    int answer = 0;
    CInsertGroup* current = nullptr;
    for (std::size_t i = 0; i < m_items.size() && answer == 0; ++i) {
        ItemInfo& item = m_items[i];
        item.index = firstIndex + static_cast<int>(i);
        item.timeerror = 0;
        // A switched-off row still gets its index, but takes no part in the grouping and cannot
        // serve as the head.
        if (item.enablestate == ENABLE_USER_OFF)
            continue;
        if (headMet) {
            answer = PlaceBehindHead(item, current);
            continue;
        }
        if (item.playmode == PLAYMODE_FILLER) {
            item.enablestate = ENABLE_ON;
            m_fillers.push_back(std::make_unique<CProgramObj>(item));
        } else if (item.playmode == PLAYMODE_TIMED && item.starttime == m_head.starttime) {
            m_head = item;
            headMet = true;
        } else {
            // Another timed item, or the head's time changed: every group behind is regrouped.
            answer = GROUP_REBUILD_REST;
        }
    }
    // Reaching the end without meeting the timed row means the group has lost its head.
    if (answer == 0)
        answer = headMet ? GROUP_OK : GROUP_REBUILD_REST;
    if (m_items.back().playmode == PLAYMODE_FILLER)
        answer = GROUP_REBUILD;
    return answer;
}

int CTimingGroup::UpdateHead(int index, int* nextIndex, const ItemInfo& item)
{
    for (auto& filler : m_fillers)
        if (filler->UpdateHead(index, nextIndex, item) == GROUP_OK)
            return GROUP_OK;
    if (index == m_head.index) {
        m_head = item;
        return GROUP_OK;
    }
    ++*nextIndex;
    for (auto& ins : m_inserts)
        if (ins->UpdateHead(index, nextIndex, item) == GROUP_OK)
            break;
    return GROUP_OK;
}

int CTimingGroup::SetFileExist(int index, int value)
{
    // A filler that answers for the index ends the search; otherwise the base method tries the
    // head and the inserts.
    for (auto& filler : m_fillers)
        if (filler->SetFileExist(index, value) == GROUP_OK)
            return GROUP_OK;
    return CSequenceGroup::SetFileExist(index, value);
}

int CTimingGroup::SetCountDown(int index, int value)
{
    for (auto& filler : m_fillers)
        if (filler->SetCountDown(index, value) == GROUP_OK)
            return GROUP_OK;
    return CSequenceGroup::SetCountDown(index, value);
}

int CTimingGroup::SetPlayInfo(int index, int* nextIndex, int playstate, int playtime)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *nextIndex + count) {
        *nextIndex += count;
        return GROUP_AFTER;
    }
    // Worked out before the fillers are called, because they get the counter by pointer and may
    // move it.
    const int pos = index - *nextIndex;
    if (pos >= 0) {
        ItemInfo& item = m_items[static_cast<std::size_t>(pos)];
        if (playstate != 0)
            item.playstate = playstate;
        else
            item.playtime = playtime;
    }
    for (auto& filler : m_fillers)
        if (filler->SetPlayInfo(index, nextIndex, playstate, playtime) == GROUP_OK)
            return GROUP_OK;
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

int CTimingGroup::GetHeadByIndex(int index, int* nextIndex, ItemInfo* out)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *nextIndex + count) {
        *nextIndex += count;
        return GROUP_AFTER;
    }
    for (auto& filler : m_fillers)
        if (filler->GetHeadByIndex(index, nextIndex, out) == GROUP_OK)
            return GROUP_OK;
    if (index == m_head.index) {
        GetHeadItem(out);
        return GROUP_OK;
    }
    ++*nextIndex;
    for (auto& ins : m_inserts)
        if (ins->GetHeadByIndex(index, nextIndex, out) == GROUP_OK)
            return GROUP_OK;
    return GROUP_BEFORE;
}

int CTimingGroup::ClearChildren()
{
    // The base class knows nothing of the fillers, so they are released here before it clears the
    // inserts.
    ReleaseChildren(m_fillers);
    return CSequenceGroup::ClearChildren();
}

// Rows go in at the front, so a run of fillers has to be offered from last to first: giving B and
// then A leads to A, B, head. A row that is not an enabled filler is stored too, but gets no entry
// in m_fillers. Indexes are not adjusted here; Renumber does that.
int CTimingGroup::AcceptFiller(const ItemInfo& item)
{
    if (item.playmode == PLAYMODE_FILLER && item.enablestate != ENABLE_USER_OFF) {
        ItemInfo filler = item;
        filler.enablestate = ENABLE_ON;
        m_items.insert(m_items.begin(), filler);
        m_fillers.insert(m_fillers.begin(), std::make_unique<CProgramObj>(filler));
    } else {
        m_items.insert(m_items.begin(), item);
    }
    return 1;
}

void CTimingGroup::Renumber(int firstIndex)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].index = firstIndex + static_cast<int>(i);
    CProgramObj::SyncIndex(m_items);
    for (auto& filler : m_fillers)
        filler->SyncIndex(m_items);
    for (auto& ins : m_inserts)
        ins->SyncIndex(m_items);
}

int CTimingGroup::MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items)
{
    const int first = *nextIndex;
    if (const std::optional<int> outside = MarkGroupEdges(onAirIndex, finishedIndex, nextIndex))
        return *outside;
    // The fillers and then the inserts share one counter, so the two loops have to run in list
    // order.
    int childIndex = first;
    for (auto& filler : m_fillers)
        filler->MarkPlayed(onAirIndex, finishedIndex, &childIndex, items);
    m_head.playstate = PLAYSTATE_NOT_PLAYED;
    bool insertOnAir = false;
    // The loop does not stop at the insert on air, since the ones behind it need their state set
    // too.
    for (auto& ins : m_inserts)
        if (ins->MarkPlayed(onAirIndex, finishedIndex, &childIndex, items) == GROUP_OK)
            insertOnAir = true;
    // Once the timed item (or one of its inserts) is on air, its fillers are behind it.
    if (onAirIndex == m_head.index || insertOnAir)
        for (auto& filler : m_fillers)
            filler->SetPlayState(PLAYSTATE_PLAYED, items, 0);
    Mirror(items, &ItemInfo::playstate);
    return GROUP_BEFORE;
}

void CTimingGroup::SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime)
{
    for (auto& filler : m_fillers)
        filler->SetPlayState(state, items, clearPlayTime);
    CSequenceGroup::SetPlayState(state, items, clearPlayTime);
}

// With the clock at 1000, fillers of 4000 ms in total run to 5000. A head fixed at 10000 that
// lasts 3000 ms without inserts then leaves the clock at 13000, wherever the fillers ended.
int CTimingGroup::CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items)
{
    // Fillers fill the time from the end of the content before; the timed item keeps its time.
    for (auto& filler : m_fillers)
        filler->CalcStartTimes(itemCount, clock, items);
    Mirror(items, &ItemInfo::starttime);
    Mirror(items, &ItemInfo::playtime);
    if (itemCount)
        ++*itemCount;
    ScheduleInserts(itemCount, items);
    *clock = GetEndTime(0);
    return 0;
}

// While a filler is on air, the fillers behind it are asked first, and then the loop wraps round.
// With fillers at 3, 4 and 5 and index 4, filler 5 is asked, and then 3, 4 and 5 if the timed item
// is not yet due.
int CTimingGroup::GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out,
                                  std::vector<ItemInfo>& items, std::uint32_t nowMs)
{
    if (m_head.playstate == PLAYSTATE_PLAYED)
        return NEXT_END;
    // The empty test comes first because front() and back() need an element. An index outside the
    // filler range is treated as the head or part of an insert.
    if (m_fillers.empty() || index < m_fillers.front()->m_head.index || index > m_fillers.back()->m_head.index)
        return NextFromHeadOrInserts(index, positionMs, out, items);

    std::size_t current = 0;
    while (current < m_fillers.size() && m_fillers[current]->m_head.index != index)
        ++current;
    // An index within the range can still have no filler, for example a row the user has switched
    // off.
    if (current >= m_fillers.size())
        return NEXT_END;
    // The comparison is strict: at the exact start time the item does not yet count as due.
    const bool due = static_cast<std::uint32_t>(m_head.starttime) < nowMs;
    for (std::size_t k = current + 1; k < m_fillers.size(); ++k) {
        const int answer = m_fillers[k]->GetNextPlayable(index, positionMs, out, items, 0);
        if (answer != NEXT_NOT_HERE)
            return answer;
    }
    // The last filler (or the last playable one) has run: the timed item when its time has come,
    // else the loop of fillers starts over.
    if (due)
        return NEXT_END;
    for (auto& filler : m_fillers) {
        const int answer = filler->GetNextPlayable(index, positionMs, out, items, 0);
        if (answer != NEXT_NOT_HERE)
            return answer;
    }
    // No filler can be found: the first is still given (its open fails and the engine goes on to
    // the timed item), so the channel is never left without a next item before the timed start.
    m_fillers.front()->GetHeadItem(out);
    return NEXT_FOUND;
}

// The start argument is ignored, since the head has its own fixed time. A time in the filler
// stretch gives the first filler from its beginning, whichever filler the schedule has there.
int CTimingGroup::FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t,
                             std::uint32_t, std::uint32_t)
{
    const std::uint32_t headStart = static_cast<std::uint32_t>(m_head.starttime);
    if (!m_fillers.empty() && t >= static_cast<std::uint32_t>(m_fillers.front()->m_head.starttime) && t < headStart) {
        m_fillers.front()->GetHeadItem(out);
        return 1;
    }
    // A time before headStart gives 0 here, which also covers a group without fillers.
    return FindFrom(t, out, interrupted, headStart);
}

// Searches the fillers, not the inserts, and gives the first one whose source is available,
// refreshing fileexist on the way. With no such filler, or none at all, the answer is NEXT_END.
int CTimingGroup::GetFirstPlayableInsert(ItemInfo* out)
{
    for (auto& filler : m_fillers) {
        const int available = IsItemSourceAvailable(filler->m_head.mediatype, filler->m_head.mediapath);
        if (available != filler->m_head.fileexist) {
            filler->m_head.fileexist = available;
            SetItemFileExist(filler->m_head.index, available, m_items);
        }
        if (available) {
            filler->GetHeadItem(out);
            return NEXT_FOUND;
        }
    }
    return NEXT_END;
}

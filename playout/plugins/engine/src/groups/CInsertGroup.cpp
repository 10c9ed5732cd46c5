/*
 * Keeps a head item together with the inserted items that play behind it, each held as a child
 * program object of its own. The setters first judge from the stored indexes whether a row can lie
 * in this group, then serve the head themselves and hand other rows to the children. Times run as
 * a chain: the head's length comes first, and each child starts where the one before it ends.
 * AddItem fills the child list in playing order, and SyncIndex has to follow when rows shift,
 * because the searches compare the indexes stored in the head and children.
 */
#include "Cuefolio/groups/CInsertGroup.h"

#include "Cuefolio/helpers/ListHelpers.h"

CInsertGroup::CInsertGroup(const ItemInfo& item) : CProgramObj(item) {}

CInsertGroup::~CInsertGroup()
{
    ReleaseChildren(m_subGroups);
}

// For a timed insert the object's items are its own m_items, so its last index counts from the head
// (or, for SetPlayInfo, from the running index); an insert point's last element is its last child.
int CInsertGroup::LastIndexForSearch(int running, bool fromRunning) const
{
    // With the head at 4 and three own items, the last index is 4 + 3 - 1 = 6.
    if (m_head.playmode == PLAYMODE_TIMED_INSERT)
        return (fromRunning ? running : m_head.index) + static_cast<int>(m_items.size()) - 1;
    return m_subGroups.empty() ? m_head.index : m_subGroups.back()->m_head.index;
}

int CInsertGroup::UpdateHead(int index, int* nextIndex, const ItemInfo& item)
{
    // The running index has already passed the head, so the row is not searched for here and the
    // running index stays as it is.
    if (m_head.index < *nextIndex)
        return GROUP_BEFORE;
    const int last = LastIndexForSearch(*nextIndex, false);
    // Moving the running index behind the group lets the next group carry on the search. With a
    // head at 4 and children at 5 and 6, a search for 9 leaves it at 7.
    if (index > last) {
        *nextIndex = last + 1;
        return GROUP_AFTER;
    }
    if (index == m_head.index) {
        m_head = item;
        return GROUP_OK;
    }
    ++*nextIndex;
    // A child that answers GROUP_AFTER passes the search on, and any other answer ends it. The
    // group then reports GROUP_OK even if no child matched, so that answer means the search stops
    // here, not that a row was changed.
    for (auto& sub : m_subGroups)
        if (sub->UpdateHead(index, nextIndex, item) != GROUP_AFTER)
            break;
    return GROUP_OK;
}

int CInsertGroup::SetFileExist(int index, int value)
{
    // There is no running index in this search, so the range is measured from the head's own
    // index.
    if (index > LastIndexForSearch(0, false))
        return GROUP_AFTER;
    if (index == m_head.index) {
        m_head.fileexist = value;
        return GROUP_OK;
    }
    for (auto& sub : m_subGroups)
        if (sub->SetFileExist(index, value) != GROUP_AFTER)
            break;
    return GROUP_OK;
}

int CInsertGroup::SetCountDown(int index, int value)
{
    if (index > LastIndexForSearch(0, false))
        return GROUP_AFTER;
    if (index == m_head.index) {
        m_head.IsCountDown = value;
        return GROUP_OK;
    }
    for (auto& sub : m_subGroups)
        if (sub->SetCountDown(index, value) != GROUP_AFTER)
            break;
    return GROUP_OK;
}

int CInsertGroup::SetPlayInfo(int index, int* nextIndex, int playstate, int playtime)
{
    if (m_head.index < *nextIndex)
        return GROUP_BEFORE;
    // The range counts from the running index here, which must therefore stand on the group's
    // first row when the call is made.
    const int last = LastIndexForSearch(*nextIndex, true);
    if (index > last) {
        *nextIndex = last + 1;
        return GROUP_AFTER;
    }
    if (m_head.playmode == PLAYMODE_TIMED_INSERT) {
        // The position in m_items is relative to the running index: with 10 running, index 11 is
        // position 1. This has to be worked out before the increment further down.
        const int pos = index - *nextIndex;
        if (pos >= 0 && pos < static_cast<int>(m_items.size())) {
            ItemInfo& item = m_items[static_cast<std::size_t>(pos)];
            // A non-zero playstate is stored and playtime is ignored; zero means that playtime is
            // the value to store.
            if (playstate != 0)
                item.playstate = playstate;
            else
                item.playtime = playtime;
        }
    }
    // The first row exists both in m_items and as m_head, so the head is updated as well to keep
    // the two copies equal.
    if (index == m_head.index) {
        if (playstate != 0)
            m_head.playstate = playstate;
        else
            m_head.playtime = playtime;
        return GROUP_OK;
    }
    ++*nextIndex;
    for (auto& sub : m_subGroups)
        if (sub->SetPlayInfo(index, nextIndex, playstate, playtime) != GROUP_AFTER)
            break;
    return GROUP_OK;
}

int CInsertGroup::GetHeadByIndex(int index, int* nextIndex, ItemInfo* out)
{
    if (index == m_head.index) {
        GetHeadItem(out);
        return GROUP_OK;
    }
    ++*nextIndex;
    // Only an exact hit ends this loop, unlike in the setters, and a miss in the whole group is
    // answered with GROUP_BEFORE.
    for (auto& sub : m_subGroups)
        if (sub->GetHeadByIndex(index, nextIndex, out) == GROUP_OK)
            return GROUP_OK;
    return GROUP_BEFORE;
}

int CInsertGroup::ClearChildren()
{
    ReleaseChildren(m_subGroups);
    return 1;
}

int CInsertGroup::AddItem(const ItemInfo& item, int)
{
    // Refused items return 0 and leave the group unchanged, so the caller can tell that the row
    // was not taken.
    if (item.playmode != PLAYMODE_INSERTED || item.enablestate == ENABLE_USER_OFF)
        return 0;
    // The child gets a copy that is switched on; the caller's item keeps its own enable state. New
    // children go to the back, so items must be added in list order for the last child to hold the
    // highest index.
    ItemInfo head = item;
    head.enablestate = ENABLE_ON;
    m_subGroups.push_back(std::make_unique<CProgramObj>(head));
    return 1;
}

void CInsertGroup::SyncIndex(const std::vector<ItemInfo>& items)
{
    CProgramObj::SyncIndex(items);
    for (auto& sub : m_subGroups)
        sub->SyncIndex(items);
}

int CInsertGroup::MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items)
{
    int answer;
    if (onAirIndex > m_head.index) {
        m_head.playstate = PLAYSTATE_PLAYED;
        answer = GROUP_BEFORE;
    } else {
        m_head.playstate = PLAYSTATE_NOT_PLAYED;
        answer = onAirIndex == m_head.index ? GROUP_OK : GROUP_BEFORE;
    }
    // The loop does not stop at a hit, because the children behind the item on air need their
    // state refreshed too. With the head at 4, children at 5 and 6 and row 5 on air, the head
    // becomes played, 5 and 6 not played, and the answer is GROUP_OK.
    for (auto& sub : m_subGroups) {
        if (sub->MarkPlayed(onAirIndex, finishedIndex, nextIndex, items) == GROUP_OK) {
            // An inserted item on air means the insert point has been reached.
            m_head.playstate = PLAYSTATE_PLAYED;
            answer = GROUP_OK;
        }
    }
    // Mirrored after the loop, since a child on air can still change the head's state.
    Mirror(items, &ItemInfo::playstate);
    return answer;
}

void CInsertGroup::SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime)
{
    CProgramObj::SetPlayState(state, items, clearPlayTime);
    for (auto& sub : m_subGroups)
        sub->SetPlayState(state, items, clearPlayTime);
}

// The whole-day part of the clock comes from integer division, which drops the time of day: a
// clock at two days and three hours with an offset of one hour gives two days and one hour. The
// clock itself advances by the head's length from its old value, not from that start time, and the
// children continue from there. A null itemCount skips the counting.
int CInsertGroup::CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items)
{
    // The insert point keeps its offset into the head clip, on the day the clock has reached.
    m_head.starttime = static_cast<std::int32_t>(WrapToOneDay(static_cast<std::uint32_t>(m_head.starttime)) +
                                                 *clock / playout::kDayMs * playout::kDayMs);
    Mirror(items, &ItemInfo::starttime);
    Mirror(items, &ItemInfo::playtime);
    *clock += HeadLength();
    if (itemCount)
        ++*itemCount;
    for (auto& sub : m_subGroups)
        sub->CalcStartTimes(itemCount, clock, items);
    return 1;
}

std::uint32_t CInsertGroup::GetEndTime(std::uint32_t start) const
{
    std::uint32_t end = start + HeadLength();
    for (const auto& sub : m_subGroups)
        end = sub->GetEndTime(end);
    return end;
}

// Returns the first answer other than NEXT_NOT_HERE, starting at child number first. A first equal
// to the number of children asks nobody and yields NEXT_NOT_HERE.
int CInsertGroup::AskSubGroups(std::size_t first, int index, std::uint32_t positionMs, ItemInfo* out,
                               std::vector<ItemInfo>& items)
{
    for (std::size_t k = first; k < m_subGroups.size(); ++k) {
        const int answer = m_subGroups[k]->GetNextPlayable(index, positionMs, out, items, 0);
        if (answer != NEXT_NOT_HERE)
            return answer;
    }
    return NEXT_NOT_HERE;
}

int CInsertGroup::GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items,
                                  std::uint32_t)
{
    const int last = m_subGroups.empty() ? m_head.index : m_subGroups.back()->m_head.index;
    if (index > last)
        return NEXT_NOT_HERE;
    if (index < m_head.index || m_subGroups.empty())
        return NEXT_END;
    std::size_t first = 0;
    // Playing the head means starting with child 0, while playing a child means starting with the
    // one behind it. With children at 5, 6 and 7, index 5 is found at k = 0, so the search begins
    // at child 1, which is row 6.
    if (index != m_head.index) {
        std::size_t k = 0;
        while (k < m_subGroups.size() && m_subGroups[k]->m_head.index != index)
            ++k;
        if (k >= m_subGroups.size())
            return NEXT_END;
        first = k + 1;
    }
    // The current item is ours: when nothing behind it can play, this insert point has ended and the
    // head clip resumes at our offset. Answering "not here" would let the next insert point resume
    // the head at its own, later offset and skip the clip between.
    const int answer = AskSubGroups(first, index, positionMs, out, items);
    return answer == NEXT_NOT_HERE ? NEXT_END : answer;
}

int CInsertGroup::GetLastIndex() const
{
    return m_subGroups.empty() ? m_head.index : m_subGroups.back()->GetLastIndex();
}

int CInsertGroup::FindInSubGroups(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t from)
{
    std::uint32_t start = from;
    for (auto& sub : m_subGroups) {
        if (sub->FindAtTime(t, out, interrupted, start, 0, 0))
            return 1;
        // The end time for a start of 0 is the child's length, so this moves start to the
        // beginning of the next child.
        start += sub->GetEndTime(0);
    }
    return 0;
}

// Spans include their start and exclude their end, so neighbours never both claim a moment. With
// start 1000, a head of 500 ms and one child of 2000 ms, t = 1200 is 200 ms into the head, t =
// 1500 is the first moment of the child, and t = 3500 is behind the group.
int CInsertGroup::FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                             std::uint32_t, std::uint32_t)
{
    if (t >= GetEndTime(start))
        return 0;
    const std::uint32_t headEnd = start + HeadLength();
    if (t >= start && t < headEnd) {
        HeadAtOffset(out, t - start);
        return 1;
    }
    return FindInSubGroups(t, out, interrupted, headEnd);
}

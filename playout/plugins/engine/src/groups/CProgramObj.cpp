/*
 * Supplies the default behaviour of a program object, which stands for one head item and may also
 * own a run of playlist rows in m_items. The virtual operations answer for the head alone, and
 * groups with children override them. The plain operations edit m_items, turning a playlist index
 * into a position by subtracting the running first index; when the index lies behind the group
 * they advance that running index by the group's size, so the caller can offer the same index to
 * the next group. The head is a copy of its row, which is why changes to it are mirrored back into
 * the list the caller passes.
 */
#include "Cuefolio/groups/CProgramObj.h"

#include "Cuefolio/helpers/ListHelpers.h"

#include <algorithm>

// The in and out points are time codes, so the item's frame rate is needed to turn the span
// between them into milliseconds.
std::uint32_t ItemLengthMs(const ItemInfo& item)
{
    return TimeCodeDurationMs(static_cast<std::uint32_t>(item.outpoint), static_cast<std::uint32_t>(item.inpoint),
                              static_cast<unsigned int>(item.mediafps));
}

void SetItemFileExist(int index, int value, std::vector<ItemInfo>& items)
{
    // Only the first row with this index is changed, and an index that is not in the list changes
    // nothing.
    for (ItemInfo& item : items) {
        if (item.index == index) {
            item.fileexist = value;
            return;
        }
    }
}

void ReleaseChildren(std::vector<ProgramObjPtr>& children)
{
    // Children go from back to front, and each one drops its own children before it is destroyed.
    // An empty list is fine, so a second call does nothing.
    while (!children.empty()) {
        children.back()->ClearChildren();
        children.pop_back();
    }
}

CProgramObj::CProgramObj(const ItemInfo& item) : m_head(item) {}

CProgramObj::~CProgramObj() = default;

std::uint32_t CProgramObj::HeadLength() const
{
    return ItemLengthMs(m_head);
}

// Settles the cases where the item on air lies outside this group and returns nullopt when it lies
// inside, which leaves the row-by-row marking to the caller. With first 10 and three items, last
// is 12 and the running index becomes 13; row 13 on air marks the group played, row 9 marks it not
// played.
std::optional<int> CProgramObj::MarkGroupEdges(int onAirIndex, int finishedIndex, int* nextIndex)
{
    const int first = *nextIndex;
    const int last = first + static_cast<int>(m_items.size()) - 1;
    // In an empty group last is first - 1, so this range test cannot succeed and m_items is not
    // accessed.
    if (finishedIndex >= first && finishedIndex <= last)
        m_items[static_cast<std::size_t>(finishedIndex - first)].playstate = PLAYSTATE_PLAYED;
    // The running index always moves behind the group, so the groups after it see their own first.
    *nextIndex = last + 1;
    if (onAirIndex > last) {
        SetPlayState(PLAYSTATE_PLAYED, m_items, 0);
        return GROUP_AFTER;
    }
    // The empty test has to come first, because front() needs at least one item.
    if (m_items.empty() || onAirIndex < m_items.front().index) {
        SetPlayState(PLAYSTATE_NOT_PLAYED, m_items, 0);
        return GROUP_AFTER;
    }
    return std::nullopt;
}

// Copies one field of the head, chosen by member pointer, into the first row with the head's
// index. The index must be in step with the list, so SyncIndex has to run after rows move.
void CProgramObj::Mirror(std::vector<ItemInfo>& items, std::int32_t ItemInfo::*field) const
{
    for (ItemInfo& item : items) {
        if (item.index == m_head.index) {
            item.*field = m_head.*field;
            return;
        }
    }
}

int CProgramObj::RefreshHeadAvailability(std::vector<ItemInfo>& items)
{
    const int available = IsItemSourceAvailable(m_head.mediatype, m_head.mediapath);
    // The list is only searched and written when the result differs from the stored flag.
    if (available != m_head.fileexist) {
        m_head.fileexist = available;
        Mirror(items, &ItemInfo::fileexist);
    }
    return available;
}

void CProgramObj::HeadAtOffset(ItemInfo* out, std::uint32_t offsetMs) const
{
    // GetHeadItem also fills in the head's stored breakpoint, so the new one has to be written
    // afterwards. The offset counts from the start of playing; the in point is not added.
    GetHeadItem(out);
    out->breakpoint = static_cast<std::int32_t>(MsToTimeCode(offsetMs, m_head.mediafps));
}

// ---- virtual operations ----

int CProgramObj::Rebuild(int)
{
    // A plain object has no grouping of its own to renew, so it reports that a rebuild is needed,
    // and the editing methods pass this answer to their caller.
    return GROUP_REBUILD;
}

int CProgramObj::UpdateHead(int index, int* nextIndex, const ItemInfo& item)
{
    // The object takes up one row, so the running index moves on whether or not the index matches.
    // Callers that do not track it may pass null.
    if (nextIndex)
        ++*nextIndex;
    const int answer = CompareHead(index);
    if (answer == GROUP_OK)
        m_head = item;
    return answer;
}

int CProgramObj::SetFileExist(int index, int value)
{
    const int answer = CompareHead(index);
    if (answer == GROUP_OK)
        m_head.fileexist = value;
    return answer;
}

int CProgramObj::SetCountDown(int index, int value)
{
    const int answer = CompareHead(index);
    if (answer == GROUP_OK)
        m_head.IsCountDown = value;
    return answer;
}

int CProgramObj::SetPlayInfo(int index, int* nextIndex, int playstate, int playtime)
{
    if (nextIndex)
        ++*nextIndex;
    const int answer = CompareHead(index);
    if (answer == GROUP_OK) {
        // Zero selects playtime instead of being stored as a state, so one call changes one of the
        // two fields.
        if (playstate != 0)
            m_head.playstate = playstate;
        else
            m_head.playtime = playtime;
    }
    return answer;
}

int CProgramObj::GetHeadByIndex(int index, int* nextIndex, ItemInfo* out)
{
    if (nextIndex)
        ++*nextIndex;
    // Any index other than the head's own gives GROUP_AFTER, even a smaller one, so a caller goes
    // on to the next object.
    if (index != m_head.index)
        return GROUP_AFTER;
    GetHeadItem(out);
    return GROUP_OK;
}

int CProgramObj::ClearChildren()
{
    return 1;
}

int CProgramObj::AcceptFiller(const ItemInfo&)
{
    return 0;
}

int CProgramObj::AddItem(const ItemInfo&, int)
{
    return 0;
}

void CProgramObj::Renumber(int) {}

void CProgramObj::SyncIndex(const std::vector<ItemInfo>& items)
{
    // Rows are matched by soleid because the index is the very value that may be out of date. A
    // head whose row is gone gets index -1.
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const ItemInfo& item) { return item.soleid == m_head.soleid; });
    m_head.index = it != items.end() ? it->index : -1;
}

int CProgramObj::MarkPlayed(int onAirIndex, int, int*, std::vector<ItemInfo>& items)
{
    // Fillers loop, so none of them is ever "behind" the item on air.
    m_head.playstate = (onAirIndex > m_head.index && m_head.playmode != PLAYMODE_FILLER) ? PLAYSTATE_PLAYED
                                                                                          : PLAYSTATE_NOT_PLAYED;
    Mirror(items, &ItemInfo::playstate);
    // The item on air itself is still marked not played: with the head at 5, row 5 on air gives
    // GROUP_OK, while row 7 on air marks the head played and gives GROUP_AFTER.
    return onAirIndex == m_head.index ? GROUP_OK : GROUP_AFTER;
}

void CProgramObj::SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime)
{
    m_head.playstate = state;
    Mirror(items, &ItemInfo::playstate);
    if (clearPlayTime) {
        // A playtime of -1 stands for a cleared one, and the list row gets the same value.
        m_head.playtime = -1;
        Mirror(items, &ItemInfo::playtime);
    }
}

int CProgramObj::CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items)
{
    const int mode = m_head.playmode;
    // Timed items, timed inserts and insert points keep their own start time, while other modes
    // start where the clock stands. The clock is then set to the end of this item: from 1000, a
    // normal item of 2000 ms moves it to 3000, but a timed one starting at 5000 moves it to 7000.
    if (mode != PLAYMODE_TIMED && mode != PLAYMODE_TIMED_INSERT && mode != PLAYMODE_INSERT_POINT)
        m_head.starttime = static_cast<std::int32_t>(*clock);
    Mirror(items, &ItemInfo::starttime);
    Mirror(items, &ItemInfo::playtime);
    *clock = static_cast<std::uint32_t>(m_head.starttime) + HeadLength();
    if (itemCount)
        ++*itemCount;
    return 1;
}

std::uint32_t CProgramObj::GetEndTime(std::uint32_t start) const
{
    return start + HeadLength();
}

int CProgramObj::GetNextPlayable(int, std::uint32_t, ItemInfo* out, std::vector<ItemInfo>& items, std::uint32_t)
{
    // A played inserted item is not repeated; a filler is, as long as its timed item waits.
    if (m_head.playstate == PLAYSTATE_PLAYED && m_head.playmode != PLAYMODE_FILLER)
        return NEXT_NOT_HERE;
    // Availability is checked again at the moment of asking, so a source that has come or gone
    // since the last check is noticed and the list row corrected.
    if (!RefreshHeadAvailability(items))
        return NEXT_NOT_HERE;
    GetHeadItem(out);
    return NEXT_FOUND;
}

int CProgramObj::GetLastIndex() const
{
    return m_head.index;
}

int CProgramObj::FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo*, std::uint32_t start, std::uint32_t,
                            std::uint32_t)
{
    // The end is excluded, so the moment t = start + length belongs to the item that follows. An
    // item of zero length is never found.
    if (t < start || t >= start + HeadLength())
        return 0;
    HeadAtOffset(out, t - start);
    return 1;
}

// ---- plain operations ----

void CProgramObj::GetHeadItem(ItemInfo* out) const
{
    // Fields are copied one by one, so those not named here, such as audiochannel and IsCountDown,
    // keep whatever value out had before.
    out->soleid = m_head.soleid;
    out->index = m_head.index;
    out->mediatype = m_head.mediatype;
    out->totallen = m_head.totallen;
    out->inpoint = m_head.inpoint;
    out->outpoint = m_head.outpoint;
    out->breakpoint = m_head.breakpoint;
    out->mediawidth = m_head.mediawidth;
    out->mediaheight = m_head.mediaheight;
    out->mediafps = m_head.mediafps;
    out->starttime = m_head.starttime;
    out->playtime = m_head.playtime;
    out->playmode = m_head.playmode;
    out->mediapath = m_head.mediapath;
    out->cgpath = m_head.cgpath;
    out->remark = m_head.remark;
    out->playstate = m_head.playstate;
    out->enablestate = m_head.enablestate;
    out->timeerror = m_head.timeerror;
    out->fileexist = m_head.fileexist;
    out->StopLineState = m_head.StopLineState;
}

int CProgramObj::InsertItems(int index, int* firstIndex, std::vector<ItemInfo>& items)
{
    const int count = static_cast<int>(m_items.size());
    // An index right behind the last row belongs to the next group: with first 10 and three rows,
    // 13 is passed on. The items stay untouched in that case, so the next group can still take
    // them.
    if (index >= *firstIndex + count) {
        *firstIndex += count;
        return GROUP_AFTER;
    }
    // An index before the group is clamped to the front, so the new rows then become its first
    // ones.
    const int pos = std::max(0, index - *firstIndex);
    m_items.insert(m_items.begin() + pos, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
    return Rebuild(*firstIndex);
}

// Moves a row up by swapping it with the one before it inside the same group.
int CProgramObj::MoveItem(int index, int* firstIndex)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *firstIndex + count) {
        *firstIndex += count;
        return GROUP_AFTER;
    }
    // The first row has no neighbour above it in this group, so nothing is swapped here and
    // GROUP_BEFORE tells the caller that the move crosses the group's edge.
    if (index == *firstIndex)
        return GROUP_BEFORE;
    const int pos = index - *firstIndex;
    if (pos < 1 || pos >= count)
        return GROUP_BAD_POSITION;
    std::swap(m_items[static_cast<std::size_t>(pos)], m_items[static_cast<std::size_t>(pos - 1)]);
    return Rebuild(*firstIndex);
}

int CProgramObj::DeleteItem(int index, int* firstIndex)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *firstIndex + count) {
        *firstIndex += count;
        return GROUP_AFTER;
    }
    // An index before the group belongs to an earlier one: removing our first item instead would
    // delete a row the operator never chose.
    if (index < *firstIndex)
        return GROUP_BEFORE;
    const auto at = m_items.begin() + (index - *firstIndex);
    // The mode is read before the erase, which invalidates the iterator.
    const int mode = at->playmode;
    m_items.erase(at);
    // Losing a timed row affects more than this group, so the answer asks for the rest to be
    // rebuilt instead of calling Rebuild here.
    if (mode == PLAYMODE_TIMED || mode == PLAYMODE_TIMED_INSERT)
        return GROUP_REBUILD_REST;
    return Rebuild(*firstIndex);
}

int CProgramObj::UpdateItem(int index, int* firstIndex, ItemInfo* item, int regroup, int newCaption,
                            int keepRowFields, int newPlaystate)
{
    const int count = static_cast<int>(m_items.size());
    if (index >= *firstIndex + count) {
        *firstIndex += count;
        return GROUP_AFTER;
    }
    const int pos = index - *firstIndex;
    if (pos < 0)
        return GROUP_NOT_FOUND;
    ItemInfo& stored = m_items[static_cast<std::size_t>(pos)];
    // The stored values are written into the caller's item before it replaces the row, so the
    // caller ends up with the merged item as well. Fields not listed, among them index, mediapath
    // and the in and out points, come from the new item, so its index must already be right.
    if (keepRowFields) {
        item->soleid = stored.soleid;
        item->playmode = stored.playmode;
        item->starttime = stored.starttime;
        item->playtime = stored.playtime;
        item->remark = stored.remark;
        item->enablestate = stored.enablestate;
        item->audiochannel = stored.audiochannel;
        item->timeerror = stored.timeerror;
        item->StopLineState = stored.StopLineState;
        if (!newCaption)
            item->cgpath = stored.cgpath;
        if (!newPlaystate)
            item->playstate = stored.playstate;
    }
    stored = *item;
    if (regroup)
        return Rebuild(*firstIndex);
    // Without regrouping, the head or child that holds a copy of this row still has to receive the
    // new values, and UpdateHead searches for it from the group's first index.
    return UpdateHead(index, firstIndex, *item);
}

int CProgramObj::GetItem(int index, int* firstIndex, ItemInfo* out) const
{
    const int count = static_cast<int>(m_items.size());
    // Both misses return 0, but only an index behind the group moves the running index on.
    if (index >= *firstIndex + count) {
        *firstIndex += count;
        return 0;
    }
    const int pos = index - *firstIndex;
    if (pos < 0)
        return 0;
    *out = m_items[static_cast<std::size_t>(pos)];
    return 1;
}

void CProgramObj::AppendItems(std::vector<ItemInfo>& out) const
{
    out.insert(out.end(), m_items.begin(), m_items.end());
}

void CProgramObj::TakeTrailingMode4Items(std::vector<ItemInfo>& out)
{
    while (!m_items.empty() && m_items.back().playmode == PLAYMODE_FILLER) {
        // Taking from the back and inserting at the front keeps the order: rows A, F1, F2 with two
        // fillers leave A here and put F1, F2 ahead of whatever out already held. The first row
        // that is not a filler ends the loop.
        out.insert(out.begin(), std::move(m_items.back()));
        m_items.pop_back();
    }
}

int CProgramObj::CheckFileExist()
{
    int changed = 0;
    for (ItemInfo& item : m_items) {
        const int available = IsItemSourceAvailable(item.mediatype, item.mediapath);
        if (available != item.fileexist) {
            item.fileexist = available;
            // The head and any children hold their own copies of the flag, so they are updated
            // through the virtual setter along with the row. That lookup goes by item.index, which
            // therefore has to be current.
            SetFileExist(item.index, available);
            changed = 1;
        }
    }
    return changed;
}

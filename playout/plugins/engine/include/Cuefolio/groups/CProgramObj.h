#pragma once
// One element of the engine's list model, and the base of every program group. On its own it stands
// for an inserted item or a filler inside a group; the groups derived from it hold the items that
// depend on their head (insert points with their inserted items, fillers before a timed item).
//
// The model holds no lock and starts no thread: the engine calls it under its list lock. Its only
// outside question is IsItemSourceAvailable. Children are owned and released last first.
//
// Index-addressed operations take `firstIndex`/`nextIndex`: a pointer to the list index of the
// object's first item, which the engine passes group after group; an object that finds the index
// behind itself moves it past its items and answers GROUP_AFTER. Answers are those of GroupCodes.h.
//
// Query operations take `items`: the item vector of the top-level group being asked (the engine
// passes the group's own m_items); copies of head fields are mirrored into the item of `items`
// whose index equals the head's index.
#include "Corestead/playlist/ItemInfo.h"
#include "Cuefolio/groups/GroupCodes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CProgramObj {
public:
    // m_head = item; m_items empty.
    explicit CProgramObj(const ItemInfo& item);
    virtual ~CProgramObj();
    CProgramObj(const CProgramObj&) = delete;
    CProgramObj& operator=(const CProgramObj&) = delete;

    // ---- virtual operations, in table order ----
    // Renumbers from firstIndex, re-derives head and children from m_items, answers whether the
    // group still holds. A lone element does not rebuild itself: GROUP_REBUILD.
    virtual int Rebuild(int firstIndex);
    virtual int UpdateHead(int index, int* nextIndex, const ItemInfo& item);
    virtual int SetFileExist(int index, int value);
    virtual int SetCountDown(int index, int value);
    // Sets playstate when it is nonzero, else playtime.
    virtual int SetPlayInfo(int index, int* nextIndex, int playstate, int playtime);
    virtual int GetHeadByIndex(int index, int* nextIndex, ItemInfo* out);
    // Deletes the children, last first, each after its own ClearChildren. 1.
    virtual int ClearChildren();
    // A timing group takes a filler (or another kept-back item) in front of its items; others 0.
    virtual int AcceptFiller(const ItemInfo& item);
    // Appends an item behind the group's items during the engine's regrouping; 1 taken, 0 refused.
    virtual int AddItem(const ItemInfo& item, int force);
    virtual void Renumber(int firstIndex);
    // head index = index of the item in `items` with the head's soleid, -1 when none.
    virtual void SyncIndex(const std::vector<ItemInfo>& items);
    virtual int MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items);
    virtual void SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime);
    virtual int CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items);
    virtual std::uint32_t GetEndTime(std::uint32_t start) const;
    virtual int GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items,
                                std::uint32_t nowMs);
    virtual int GetLastIndex() const;
    virtual int FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                           std::uint32_t interruptStart, std::uint32_t interruptLength);

    // ---- plain operations ----
    QString GetMediaPath() const { return m_head.mediapath; }
    // Copies the head's identity, media, time, mode, path and state fields into out; the others of
    // out keep their values.
    void GetHeadItem(ItemInfo* out) const;
    // Inserts the items at index - *firstIndex (front when 0 or less), then Rebuild. GROUP_AFTER
    // when index lies behind the group. `items` is emptied.
    int InsertItems(int index, int* firstIndex, std::vector<ItemInfo>& items);
    // Swaps the item with the one before it, then Rebuild. GROUP_AFTER behind; GROUP_BEFORE for the
    // group's first item; GROUP_BAD_POSITION before the group.
    int MoveItem(int index, int* firstIndex);
    // Removes the item; GROUP_REBUILD_REST without a rebuild for a timed item, else Rebuild.
    // GROUP_AFTER behind; GROUP_BEFORE (nothing removed) for an index before the group.
    int DeleteItem(int index, int* firstIndex);
    // Replaces the item (see the flags), then Rebuild (regroup) or UpdateHead. GROUP_AFTER behind;
    // GROUP_NOT_FOUND before.
    int UpdateItem(int index, int* firstIndex, ItemInfo* item, int regroup, int newCaption, int keepRowFields,
                   int newPlaystate);
    // 1 with a copy of the item; 0 when it is not in the group (behind it: *firstIndex advanced).
    int GetItem(int index, int* firstIndex, ItemInfo* out) const;
    void AppendItems(std::vector<ItemInfo>& out) const;
    // Moves the group's trailing fillers, in list order, to the front of out.
    void TakeTrailingMode4Items(std::vector<ItemInfo>& out);
    // Refreshes every item's fileexist; nonzero when anything changed.
    int CheckFileExist();

    std::vector<ItemInfo> m_items;  // the list items the object owns, in list order
    ItemInfo m_head;                // copy of the item that heads the object

protected:
    // The head's length: TimeCodeDurationMs of out and in point at its rate.
    std::uint32_t HeadLength() const;
    // The part of MarkPlayed every group shares, for a group whose rows start at *nextIndex: marks
    // the finished row played and moves *nextIndex behind the group. A group wholly before or after
    // the item on air is marked played or not played as a whole and GROUP_AFTER returned; nullopt
    // when the item on air is inside the group, which the caller then marks row by row.
    std::optional<int> MarkGroupEdges(int onAirIndex, int finishedIndex, int* nextIndex);
    // Copies one head field into the item of `items` with the head's index.
    void Mirror(std::vector<ItemInfo>& items, std::int32_t ItemInfo::*field) const;
    // The index-search answer of a lone element for a head index `index`.
    int CompareHead(int index) const { return index == m_head.index ? GROUP_OK : (index > m_head.index ? GROUP_AFTER : GROUP_BEFORE); }
    // Asks the source check for the head and stores a change in the head and `items`. 1 available.
    int RefreshHeadAvailability(std::vector<ItemInfo>& items);
    // out = the head with its break point at `offsetMs` into the clip, at the head's own rate.
    void HeadAtOffset(ItemInfo* out, std::uint32_t offsetMs) const;
};

// Length of an item: TimeCodeDurationMs of its out and in point at its rate.
std::uint32_t ItemLengthMs(const ItemInfo& item);

// Sets fileexist of the item with that index in items.
void SetItemFileExist(int index, int value, std::vector<ItemInfo>& items);

using ProgramObjPtr = std::unique_ptr<CProgramObj>;
// Releases children last first: ClearChildren on each, then deletes it.
void ReleaseChildren(std::vector<ProgramObjPtr>& children);

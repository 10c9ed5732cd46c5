#pragma once
// A group headed by a sequential item (play mode 3): the head clip, its valid insert points (one
// CInsertGroup each) and the items inserted there. m_items starts with the head.
#include "Cuefolio/groups/CInsertGroup.h"

class CSequenceGroup : public CProgramObj {
public:
    // m_head = item; m_items = {item}.
    explicit CSequenceGroup(const ItemInfo& item);
    ~CSequenceGroup() override;

    int Rebuild(int firstIndex) override;
    int UpdateHead(int index, int* nextIndex, const ItemInfo& item) override;
    int SetFileExist(int index, int value) override;
    int SetCountDown(int index, int value) override;
    int SetPlayInfo(int index, int* nextIndex, int playstate, int playtime) override;
    int GetHeadByIndex(int index, int* nextIndex, ItemInfo* out) override;
    int ClearChildren() override;
    int AddItem(const ItemInfo& item, int force) override;
    void Renumber(int firstIndex) override;
    int MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items) override;
    void SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime) override;
    int CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items) override;
    std::uint32_t GetEndTime(std::uint32_t start) const override;
    int GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items,
                        std::uint32_t nowMs) override;
    int GetLastIndex() const override;
    int FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                   std::uint32_t interruptStart, std::uint32_t interruptLength) override;

    std::vector<std::unique_ptr<CInsertGroup>> m_inserts;  // one per valid insert point, in list order

protected:
    // Step 4 of the rebuild for one item behind the head (index and timeerror already set):
    // 0 go on, or the answer that ends the walk. `current` is the current insert point.
    int PlaceBehindHead(ItemInfo& item, CInsertGroup*& current);
    // Whether an insert point at this item's offset fits the head and follows the last valid one.
    bool IsValidInsertPoint(const ItemInfo& item) const;
    // Steps 2 and 3 of GetNextPlayable (the head is not played).
    int NextFromHeadOrInserts(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items);
    // Schedules the insert points from the head's starttime.
    void ScheduleInserts(int* itemCount, std::vector<ItemInfo>& items);
    // The lookup of FindAtTime from `start`.
    int FindFrom(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start);
};

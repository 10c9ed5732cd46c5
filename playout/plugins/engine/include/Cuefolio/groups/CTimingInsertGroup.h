#pragma once
// A group headed by a timed insert (play mode 1): it interrupts whatever plays at its start time
// with its inserted items (one child each), then the interrupted content resumes. Unlike an insert
// point it owns its items: m_items starts with the head.
#include "Cuefolio/groups/CInsertGroup.h"

class CTimingInsertGroup : public CInsertGroup {
public:
    // m_head = item; m_items = {item}; m_timedState 1.
    explicit CTimingInsertGroup(const ItemInfo& item);
    ~CTimingInsertGroup() override;

    int Rebuild(int firstIndex) override;
    int GetHeadByIndex(int index, int* nextIndex, ItemInfo* out) override;
    int AddItem(const ItemInfo& item, int force) override;
    void Renumber(int firstIndex) override;
    int MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items) override;
    void SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime) override;
    int CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items) override;
    int GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items,
                        std::uint32_t nowMs) override;
    int FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                   std::uint32_t interruptStart, std::uint32_t interruptLength) override;

    // 1 not yet counted into the schedule (construction, after each schedule pass), 0 counted,
    // 2 the engine already added its length while scheduling an earlier group.
    std::int32_t m_timedState = 1;
};

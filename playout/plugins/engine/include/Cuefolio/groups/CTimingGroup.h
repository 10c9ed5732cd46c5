#pragma once
// A group headed by a timed item (play mode 0): the fillers that loop while it waits for its time
// (one child each), then the head with its insert points as in CSequenceGroup. m_items holds the
// fillers first, then the head, then the items behind it.
#include "Cuefolio/groups/CSequenceGroup.h"

class CTimingGroup : public CSequenceGroup {
public:
    explicit CTimingGroup(const ItemInfo& item);
    ~CTimingGroup() override;

    int Rebuild(int firstIndex) override;
    int UpdateHead(int index, int* nextIndex, const ItemInfo& item) override;
    int SetFileExist(int index, int value) override;
    int SetCountDown(int index, int value) override;
    int SetPlayInfo(int index, int* nextIndex, int playstate, int playtime) override;
    int GetHeadByIndex(int index, int* nextIndex, ItemInfo* out) override;
    int ClearChildren() override;
    int AcceptFiller(const ItemInfo& item) override;
    void Renumber(int firstIndex) override;
    int MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items) override;
    void SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime) override;
    int CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items) override;
    int GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items,
                        std::uint32_t nowMs) override;
    int FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                   std::uint32_t interruptStart, std::uint32_t interruptLength) override;

    // The first filler whose source is available (each filler's fileexist refreshed, a change also
    // stored in m_items): NEXT_FOUND with its head in out, NEXT_END when none is.
    int GetFirstPlayableInsert(ItemInfo* out);

    std::vector<ProgramObjPtr> m_fillers;  // one per filler before the head, in list order
};

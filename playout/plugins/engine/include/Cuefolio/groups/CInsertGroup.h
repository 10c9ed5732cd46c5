#pragma once
// An insert point (play mode 5) inside a sequence or timing group: it cuts the head clip at the
// offset in its starttime, and its inserted items (one child each) play there. Its items live in
// the m_items of the group that contains it.
#include "Cuefolio/groups/CProgramObj.h"

class CInsertGroup : public CProgramObj {
public:
    explicit CInsertGroup(const ItemInfo& item);
    ~CInsertGroup() override;

    int UpdateHead(int index, int* nextIndex, const ItemInfo& item) override;
    int SetFileExist(int index, int value) override;
    int SetCountDown(int index, int value) override;
    int SetPlayInfo(int index, int* nextIndex, int playstate, int playtime) override;
    int GetHeadByIndex(int index, int* nextIndex, ItemInfo* out) override;
    int ClearChildren() override;
    int AddItem(const ItemInfo& item, int force) override;
    void SyncIndex(const std::vector<ItemInfo>& items) override;
    int MarkPlayed(int onAirIndex, int finishedIndex, int* nextIndex, std::vector<ItemInfo>& items) override;
    void SetPlayState(int state, std::vector<ItemInfo>& items, int clearPlayTime) override;
    int CalcStartTimes(int* itemCount, std::uint32_t* clock, std::vector<ItemInfo>& items) override;
    std::uint32_t GetEndTime(std::uint32_t start) const override;
    int GetNextPlayable(int index, std::uint32_t positionMs, ItemInfo* out, std::vector<ItemInfo>& items,
                        std::uint32_t nowMs) override;
    int GetLastIndex() const override;
    int FindAtTime(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t start,
                   std::uint32_t interruptStart, std::uint32_t interruptLength) override;

    std::vector<ProgramObjPtr> m_subGroups;  // one per inserted item, in list order

protected:
    // The list index of the object's last element, for the index search (see the .cpp).
    int LastIndexForSearch(int running, bool fromRunning) const;
    // Asks the sub-groups from `first` on; the first answer other than NEXT_NOT_HERE.
    int AskSubGroups(std::size_t first, int index, std::uint32_t positionMs, ItemInfo* out,
                     std::vector<ItemInfo>& items);
    // Sub-groups' FindAtTime from `from` on, each starting where the one before ends.
    int FindInSubGroups(std::uint32_t t, ItemInfo* out, ItemInfo* interrupted, std::uint32_t from);
};

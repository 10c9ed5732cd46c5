#pragma once
// A list store for engine tests: keeps the list in memory, records every call that changes or mirrors
// something as one line of a journal ("InsertItem(3)", "SaveFile(/x/TempList.ply)",
// "SendCommand(24,2)"), and answers the engine's questions from fields the test sets: the play
// clock (a manual wall clock), the base date, the consult result, the master's time stamp.
//
// Threads: any; every member is guarded by one lock. No call notifies anyone (the engine's backup
// mirror is tested against the real store).
#include "Corestead/playlist/CCuefolioStorageObjectBase.h"
#include "PlatformOs/FileTime.h"

#include <QStringList>

#include <functional>
#include <mutex>

namespace engine_test {

class RecordingStore final : public CCuefolioStorageObjectBase {
public:
    // The play clock is `clock` (kept by reference).
    explicit RecordingStore(const platform::IWallClock& clock) : m_clock(clock) {}

    // ---- what the test reads and sets
    QStringList Journal() const;
    void ClearJournal();
    // Journal lines that start with `prefix`.
    QStringList JournalOf(const QString& prefix) const;
    void SetItems(std::vector<ItemInfo> items);
    // Publishes the role as the store's consult watcher does: the hook is called.
    void SetConsultResult(int result);
    void SetTimeStamp(int playId, int timeCode);  // what GetTimeStamp answers
    void SetBaseDateValue(platform::OleDate date);
    void SetSaveResult(bool ok);
    int SavedCount() const;

    // ---- CCuefolioStorageObjectBase
    bool NotifyPeerMessage(int type, const int* data, int len) override;
    bool InsertItem(ItemInfo& item) override;
    bool DeleteItem(int index) override;
    bool UpdateItem(const ItemInfo& item) override;
    bool MoveItemUp(int index) override;
    bool MoveItemDown(int index) override;
    bool ClearItems() override;
    bool ResetCuefolio() override;
    bool NewList(const QString& path) override;
    bool SaveList(const QString& path) override;
    bool SyncPlay(int playId, int timeCode) override;
    bool SyncPause(int playId, int timeCode) override;
    bool SyncEmergencySwitch() override;
    bool SyncSeek(int playId, int timeCode) override;
    bool SyncPlayStatus(int op, int count, const int* pairs) override;
    int GetGlobalID() override;
    void SetGlobalID(int id) override;
    bool IsCuefolioFile(const QString& path) override;
    bool LoadFile(const QString& path) override;
    bool SaveFile(const QString& path) override;
    bool ImportOldFile(const char* path) override;
    bool SaveImportedFile(const QString& path) override;
    int GetItemCount() override;
    ItemInfo GetItem(int index) override;
    std::uint32_t GetListCrc() override;
    std::vector<ItemInfo> GetItems() override;
    bool SetInPlay(int playId, int timeCode) override;
    bool SetWaitPlay(int id) override;
    int GetInPlay() override;
    int GetWaitPlay() override;
    bool SendCommand(int op, const void* data, int len) override;
    bool SendItem(int op, const ItemInfo& item) override;
    bool SendValue(int op, int value) override;
    bool SendPair(int op, int a, int b) override;
    void SetTimeStamp(int timeCode, int kind, int c, int playId) override;
    platform::LocalFileTime GetPlaybackTime() override;
    void GetTimeStamp(int rec[2]) override;
    std::int64_t GetPeerClock() override;
    std::string GetIP() override;
    std::string GetPort() override;
    platform::OleDate GetBaseDate() override;
    bool SetBaseDate(platform::OleDate date) override;
    int GetConsultResult() override;
    void SetConsultChangedHook(std::function<void()> hook) override;
    int SwitchHottoBackup() override;
    bool GetFileSoleId(int soleid, int& fileSoleId) override;

private:
    void Record(const QString& line);
    void Renumber();

    const platform::IWallClock& m_clock;
    mutable std::mutex m_lock;
    QStringList m_journal;
    std::vector<ItemInfo> m_items;
    int m_globalId = 0;
    int m_inPlay = -1;
    int m_waitPlay = -1;
    int m_consult = 0;
    std::function<void()> m_consultChanged;  // m_hookLock, held while it runs
    std::mutex m_hookLock;
    int m_stamp[2] = {-1, 0};
    platform::OleDate m_baseDate{0.0};
    bool m_saveResult = true;
    int m_saved = 0;
};

}  // namespace engine_test

#pragma once
// The playlist store of a playout program (one per process, created by the host frame).
//
// On the master (role CONSULT_RESULT_HOST) each change is applied to the local list and queued for
// the peer on the link's data-out queue. On the backup (CONSULT_RESULT_BACKUP) the data worker
// replays the messages of the data-in queue on the same operations, and each operation, seeing the
// backup role, tells the playlist plug-in through the host's SendMsg.
//
// With RunMode 0 the store has no dealers and no threads, and every send is refused.
//
// Locks, in the order they may be taken: m_fileMutex, m_listMutex, m_sendMutex, then the small leaf
// locks (m_csConsult, m_csState) and the queue locks. No lock is held while the host's SendMsg runs.
// List files are read and written under m_fileMutex alone: the list lock is held only to take a
// copy of the list or to put a loaded one in place, never during disk work, so the engine's threads
// are not held up by a save of a long list.
// The store must be destroyed before Uninit_globals_for_modules_communication and before the host.
#include "Corestead/playlist/CCuefolioStorageObjectBase.h"
#include "PlatformOs/FileTime.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace platform {
class Event;
}
class CNorvaleMsg;
class IPlaybackTimeDealer;
class IStorageHost;
class ITimeStampDealer;
struct LinkState;

class CCuefolioStorageObject final : public CCuefolioStorageObjectBase {
public:
    // `frame` and `consultState` may be null (no host: nothing is notified; no consult record: the
    // role stays 0) and must outlive the store. The dealers are kept only when the host's RunMode
    // is not 0; the store then gives them role 0 and the channel name, and starts the consult
    // watcher and the data worker. `clock` gives "today" and the play clock without a dealer.
    CCuefolioStorageObject(IStorageHost* frame, LinkState* consultState,
                           std::unique_ptr<IPlaybackTimeDealer> playbackTimeDealer = nullptr,
                           std::unique_ptr<ITimeStampDealer> timeStampDealer = nullptr,
                           const platform::IWallClock& clock = platform::SystemWallClock::Instance());
    ~CCuefolioStorageObject() override;
    CCuefolioStorageObject(const CCuefolioStorageObject&) = delete;
    CCuefolioStorageObject& operator=(const CCuefolioStorageObject&) = delete;

    bool NotifyPeerMessage(int type, const int* data, int len) override;
    void SetConsultChangedHook(std::function<void()> hook) override;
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
    int SwitchHottoBackup() override;
    bool GetFileSoleId(int soleid, int& fileSoleId) override;

    // Fingerprint of one record (stored in item.crc) and of the whole list (m_dwListCrc).
    void ComputeItemCrc(ItemInfo& item) const;

    // One step of the data worker: replays one received message. Malformed messages are logged and
    // dropped. Public so that a caller without the worker (and tests) can replay synchronously.
    void ReplayMessage(const CNorvaleMsg& msg);

private:
    // A notification for the playlist plug-in, collected under the store's locks and delivered after
    // they are released. The payload is owned here, so wParam stays valid for the whole call.
    struct Notice {
        short id = 0;
        long value = 0;  // wParam when there is no payload
        std::variant<std::monostate, SyncItemRecord, SyncPlayMark, SyncPlayStatusArgs, platform::OleDate> payload;
    };
    using Notices = std::vector<Notice>;

    int Role();
    bool SendRaw(int op, const void* data, int len);
    bool SendItemImpl(int op, const ItemInfo& item, Notices& notices);
    bool SendValueImpl(int op, int value, Notices& notices);
    bool MirrorListPath(int op, short notice, const QString& path);
    bool SyncMark(int op, short notice, const char* logName, int playId, int timeCode);
    void ComputeListCrc();  // m_listMutex held
    void Deliver(Notices& notices);
    void DebugLog(const QString& text);
    void WatchConsultResult();
    void DealDataMsg();
    // List files (CCuefolioStorageFiles.cpp).
    struct ListHeader;
    bool WriteListFile(const QString& path, const ListHeader& header, const std::vector<ItemInfo>& items);

    std::vector<ItemInfo> m_vecItems;        // m_listMutex
    // Per soleid given by the last LoadFile, the soleid the item had in the file; m_listMutex.
    std::vector<std::optional<int>> m_fileSoleIds;
    std::vector<ItemInfo> m_vecImport;       // m_fileMutex; the list read by ImportOldFile
    // m_fileMutex; the room of the list a load replaced, emptied, for the next load to read into:
    // a list of thousands of items is megabytes, fresh memory to fault in page by page otherwise.
    std::vector<ItemInfo> m_spareItems;
    std::mutex m_fileMutex;                  // one list file operation at a time
    const ItemInfo m_emptyItem;
    std::atomic<std::uint32_t> m_dwListCrc{0};  // written under m_listMutex
    QString m_strVersion = QStringLiteral("1.0");      // m_csState
    platform::OleDate m_baseDate;                     // m_csState
    QString m_strStorageDate = QStringLiteral("SaveDate");  // m_csState
    SyncItemRecord m_syncRecord;                      // m_csState
    std::mutex m_csState;
    int m_nConsultResult = 0;                         // CONSULT_RESULT_*; m_csConsult
    std::mutex m_csConsult;
    std::function<void()> m_consultChanged;           // m_csConsultHook, held while it runs
    std::mutex m_csConsultHook;
    LinkState* const m_pConsultState;
    platform::Event* const m_pConsultEvent;  // the record's event, taken once: the watcher waits on it
    std::atomic<int> m_nInPlayID{0};
    std::atomic<int> m_nWaitPlayID{0};
    std::atomic<int> m_nGlobalID{0};
    IStorageHost* const m_pFrame;
    const platform::IWallClock& m_clock;
    const int m_nRunMode;
    std::mutex m_listMutex;
    std::mutex m_sendMutex;
    std::unique_ptr<IPlaybackTimeDealer> m_pPlaybackTimeDealer;
    std::unique_ptr<ITimeStampDealer> m_pTimeStampDealer;

    std::atomic<bool> m_bWatchRun{false};
    std::atomic<bool> m_bDataRun{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeData;  // ends the data worker's 40 ms pause early at shutdown
    // Last members: stopped and joined first, explicitly, in the destructor.
    std::jthread m_watchThread;
    std::jthread m_dataThread;
};

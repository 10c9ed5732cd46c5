#pragma once
// The playout sequencing engine of the playlist plug-in. It keeps its own copy of the playlist (flat
// items before the first group, then the program groups), the item on air and the waiting item; it
// drives the card's two decks through the host frame's card wrapper; it tells the other plug-ins
// through the host frame's SendMsg; it mirrors what it does to the backup machine through the host's
// list store; and it runs eight worker threads.
//
// One class, one header; its operations live in sources split by concern:
//   EngineSetup.cpp      construction, InitHandle, work paths, break point, SetupLink, unload
//   EngineThreads.cpp    the worker threads and their passes (time code, forward open, auto-save,
//                        timed items, next item, save hook, stuck clip, consult, link notify)
//   EngineListModel.cpp  the list model, its edits and lookups, UpdateCuefolio
//   EngineBestPosition.cpp  joining the list at the best position
//   EngineSequencing.cpp the waiting item, the time base, gap marks, count-downs
//   EngineOnAir.cpp      opening and switching items, the end of an item
//   EngineCommands.cpp   transport, backup mirroring, manual play, emergency list
//   EngineFiles.cpp      list files; EngineAsRun.cpp as-run entries
//   EngineBackup.cpp     machine roles and the backup's mirror
//
// Host: the plug-in's module-wide host frame pointer (playout::GetHostFrame); every call on the host
// is skipped while it is not set.
//
// Locks (all recursive: an operation under m_csList may reach another that takes it again). Order:
// m_csList before m_csOnAir and before m_csWaiting; m_csWaiting before m_csSwitched and m_csOpened;
// the others last. None is held while waiting for a thread to stop. SendMsg calls that leave under
// a lock send copies taken under it, after releasing it.
//
// Time: the play clock is the store's GetPlaybackTime; play-clock milliseconds since the base date's
// midnight are 64-bit (an int would overflow 24.8 days after the base date). Every pause of a worker
// goes through the pacer of EngineEnvironment.
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/playlist/CCuefolioStorageObjectBase.h"
#include "Corestead/playlist/ItemInfo.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "Corestead/config/CIni.h"
#include "Cuefolio/engine/CEngineWorker.h"
#include "Cuefolio/engine/EngineSeams.h"
#include "Cuefolio/groups/CProgramObj.h"
#include "PlatformOs/OleDate.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <stop_token>
#include <vector>

struct _MEDIA_SINGAL_INFO;
class CUndoHistory;
class CDCBaseOutFrame;

namespace playout {

// List-change codes of DealListChange.
inline constexpr int kListInserted = 100;
inline constexpr int kListDeleted = 101;
inline constexpr int kListChanged = 102;
inline constexpr int kListLoaded = 103;
inline constexpr int kListMoved = 104;
inline constexpr int kListEmergency = 105;  // from the emergency-list commands straight to the owner
inline constexpr int kListReplaced = 106;

// UpdateCuefolio's answers (they go back to the editing station).
inline constexpr int kUpdateApplied = 2;
inline constexpr int kUpdateEmpty = 3;
inline constexpr int kUpdateRefused = 4;
inline constexpr int kUpdateTooLate = 5;
inline constexpr int kUpdateOnBackup = 10;  // the backup takes its list from the master only

// What the program output carries (m_nCurSource).
inline constexpr int kSourceMedia = 0;
inline constexpr int kSourceCapture = 1;
inline constexpr int kSourceSwitcher = 2;
inline constexpr int kSourceNone = 3;

// The transport command in progress (m_nCommandState).
inline constexpr int kCommandIdle = 0;
inline constexpr int kCommandPlay = 1;
inline constexpr int kCommandPaused = 2;
inline constexpr int kCommandNext = 4;
inline constexpr int kCommandEmergency = 5;

// The host's playlist play state (m_nCuefolioPlayState).
inline constexpr int kHostPlaying = 1;
inline constexpr int kHostWaitingTimed = 2;
inline constexpr int kHostPaused = 3;
inline constexpr int kHostStopped = 4;
inline constexpr int kHostEmergency = 5;

// The switched media id of a switch started by the waiting item's start time.
inline constexpr int kSwitchByTime = -3;

// Every list change goes through DealListChange with one of these.
struct ListChangeRecord {
    int code = 0;
    int row = 0;
    bool recomputeTimes = true;
    bool refreshWaiting = true;
    QString listPath;
    int count = 0;
    bool listStart = false;
};

// UpdateData's argument.
struct UpdateDataArgs {
    int row = -1;
    ItemInfo item;
    bool regroup = false;
    bool caption = false;
    bool newPlayState = false;
};

// UpdateSelectData's argument: the template applied to each listed row.
struct UpdateSelectArgs {
    ItemInfo item;
    std::vector<int> rows;
    bool withCaption = false;
};

// The files the engine keeps beside the running program (or, when that folder cannot be written,
// in the per-user data folder).
inline constexpr const char* kTempListName = "TempList.ply";
inline constexpr const char* kBackupTempListName = "Backup_TempList.ply";
inline constexpr const char* kBreakPointFileName = "BreakPoint.ini";
inline constexpr const char* kSaveHookName = "savecuefolio.sh";

// The deck position of a seek or mark on `item`: its in point plus `value`, added in frames at the
// item's rate and capped at its out point.
std::uint32_t SeekStartAt(const ItemInfo& item, std::uint32_t value);
// A "转播<n>" item of an old list as the live source it names: n 1-8 switcher row n-1, 9-10 capture
// row n-9. True when the item was converted; other items are left as they are.
bool ConvertRelayListItem(ItemInfo& item);
// The break type of an ending item's as-run entry for AnalyProgramBreakinfo's reason; for reasons 0
// and 6 the starting item decides (a timed item 1, a timed insert 2, both only when the engine did
// not wait for them; an insert point 3; else 9).
int AsRunBreakType(int reason, const ItemInfo& starting, int resumeSoleId, bool timedWaitPending);
// The break type of the as-run entry of an item skipped because its clip could not be opened.
inline constexpr int kAsRunSkipped = 12;

}  // namespace playout

class CQXLogicControl {
public:
    explicit CQXLogicControl(playout::EngineEnvironment environment = {});
    ~CQXLogicControl();
    CQXLogicControl(const CQXLogicControl&) = delete;
    CQXLogicControl& operator=(const CQXLogicControl&) = delete;

    // The engine most recently constructed in this process (the link hook reaches it through this);
    // null once it is destroyed.
    static CQXLogicControl* GetInstance() noexcept;

    // ---- set-up and threads (EngineSetup.cpp, EngineThreads.cpp) -----------------------------------
    // Set-up once the owner exists: settings, store, end callback, workers, first load on an editing
    // station, the base date; returns SetupLink's result.
    int InitHandle(playout::IEngineOwner* owner);
    // The link object, before InitHandle (null: no playlist link).
    void SetLink(playout::IEngineLink* link) { m_link = link; }
    // The edit controller's undo history: its steps address rows, so it is cleared whenever the list
    // is replaced (loaded, received over the link). Null: none.
    void SetUndoHistory(CUndoHistory* history) { m_pUndoHistory = history; }
    // The list store, before InitHandle; without one InitHandle takes the host frame's.
    void SetStorage(CCuefolioStorageObjectBase* storage) { m_pStorage = storage; }
    // Program folder (the running program's) and list folder. The temporary list, its backup copy and
    // the break-point file live in the program folder; when it cannot be written, in the per-user data
    // folder (logged).
    void SetWorkPaths(const QString& programFolder, const QString& listFolder);
    QString GetProgramFolder() const;
    int SaveBreakPoint(const QString& unused, unsigned int soleid, unsigned int timeCode);
    int LoadBreakPoint(const QString& unused, unsigned int* soleid, unsigned int* timeCode);
    // m_nLoopStartMs from BreakPoint.ini (0 when it holds none).
    void LoadLoopStart();
    void ReceiveEndEvent();
    // One pass of the time-code thread: SendTimeCode under m_csOnAir, then the automatic test.
    void TimeCodePass();
    // One time-code pass; the caller holds m_csOnAir.
    void SendTimeCode();
    void SyncClockrun(std::uint32_t* position, int checkGap);
    int OpenForwardWaitFile();
    int AutoSaveList();
    // The pause after a forward pass: 20 ms while a start is watched or an open is due, longer
    // while the pass has nothing to do (until the next auto-save or open window, or a kick).
    std::chrono::milliseconds ForwardPace() const;
    // Kicks the forward worker out of a long pause: the waiting item, its time or its open state
    // changed. Any thread, any lock held.
    void WakeForwardPass();
    // The pause after a timed-item pass: until the last half second before the next timed start
    // (then 200 ms), at most a second, so a moved play clock is seen soon. Worker thread.
    std::chrono::milliseconds TimingPace();
    // Kicks the timed-item worker out of its pause: the list, its start times or the play day
    // changed. Any thread, any lock held.
    void WakeTimingPass();
    // The pause after a stuck-clip pass: until the position it holds is old enough to compare, or
    // 500 ms while it holds none. Stuck worker.
    std::chrono::milliseconds StuckPace() const;
    // Writes the working copy TempList.ply, the list the next start resumes; nothing once the
    // engine is unloading (the list is being emptied and must not replace the last good copy).
    bool SaveTempList();
    // One pass of the timed-item thread.
    void TimingProgramControl();
    int GetDueTimingProgram(ItemInfo* out, int excludeSoleId);
    int PlayNextProgram();
    // One pass of the consult-result thread.
    void AdjustCousultResult();
    // Kicks the consult pass out of its pause: the store published a role, or the peer said it
    // became the backup (m_nPeerBackup). Any thread, any lock held.
    void WakeConsultPass();
    // One pass of the save-hook thread.
    void batFileThread();
    // One pass of the stuck-clip thread.
    void StuckClipPass();
    // One pass of the link-notify thread.
    void LinkNotifyPass();
    int SetupLink();
    int LogicUnload();
    static int EndEventCallback(_MEDIA_SINGAL_INFO* info);

    int StartTimeCodeThread();
    int StopTimeCodeThread();
    int StartForwardThread();
    int StopForwardThread();
    int StartNextThread();
    int StopNextThread();
    int StartBatThread();
    int StopBatThread();
    int StartTimingThread();
    int StopTimingThread();
    int StartStuckThread();
    int StopStuckThread();
    int StartConsultThread();
    int StopConsultThread();
    int StartLinkNotifyThread();
    int StopLinkNotifyThread();

    // ---- commands (EngineCommands.cpp) --------------------------------------------------------------
    int DealPeekairMsg(int code, std::uint32_t value);
    int DealBaseFrameSeekMsg(int code, const SyncPlayMark* mark);
    int DealBaseFrameMsg(const SyncItemRecord* record);
    static void DealRecNotify(int code, int value);
    static void RecNotifyHook(int code, int value);
    int MamualPlayPrograme(int row);
    int PlayProgram(ItemInfo item, int ask);
    void PlayProgramFromBegin();
    int GetFirstPlayableItem(ItemInfo* out);
    void PlayEmergencyCuefolio(const QString& path);
    void PlayNormalCuefolio();
    void ReportWaitingInfo();
    int GetGlobalID();
    void SetGlobalID(int id);
    void SetListHeader(const ItemInfo* header);

    // ---- list model (EngineListModel.cpp) -----------------------------------------------------------
    int InSertData(int row, std::vector<ItemInfo>& items);
    int MoveData(int row, int up);
    int DeleteData(int row);
    int UpdateData(const playout::UpdateDataArgs& args);
    int UpdateSelectData(const playout::UpdateSelectArgs& args);
    int CheckAllFileExist();
    // Runs under the caller's m_csList.
    void DealListChange(const playout::ListChangeRecord& record);
    int GetListData(std::vector<ItemInfo>& out);
    int GetItemByRow(int row, ItemInfo* out);
    int FindItemBySoleId(int soleid, ItemInfo* out);
    int GetResumeIndex();
    int SetItemPlayState(int row, int playstate, int playtime);
    int RenumberItems();
    int ClearList();
    void ClearPlayStates();
    void TakeGroupsFrom(int position, std::vector<ItemInfo>& out);
    int BuildGroups(int position, std::vector<ItemInfo>* items, int firstRow);
    int CheckTimedOverlap(int position, ItemInfo& item);
    std::unique_ptr<CProgramObj> CreateGroup(const ItemInfo& item);
    void TimeCheck();
    void AdjustInsertStarts(int position, std::uint32_t start, std::uint32_t* runningTime);
    // After an edit: the on-air row's position and display number refreshed (SetOnAirIndex,
    // RefreshOnAirNumber).
    void RefreshOnAir();
    int UpdateCuefolio(std::vector<ItemInfo>& received);

    // ---- best position (EngineBestPosition.cpp) -----------------------------------------------------
    int FindBestPositionProgramPlay();
    int PlayBestTimeProgramInTempCuefolio();
    int FindBestPositionItem(ItemInfo* found, ItemInfo* interrupted);
    // The item the plan puts on air at play-clock ms `clock` (FindBestPositionItem's search).
    int FindBestPositionAt(std::uint32_t clock, ItemInfo* found, ItemInfo* interrupted);
    // After loop play wrapped (m_nLoopStartMs): what airs now, counted from the wrap. A list
    // whose first item is timed and waits for the next day loops its lead-in fillers; a list of no
    // timed items repeats at its own length. 0 when neither holds (the plan decides).
    int FindLoopPosition(ItemInfo* found, ItemInfo* interrupted);
    int FindInsertInSpan(std::uint32_t* start, std::uint32_t* span);
    int FindLaterStartedTimedGroup(std::uint32_t clockMs, int firstGroup, ItemInfo* out);
    int PlayBestPositionProgram(ItemInfo item);
    void MarkBestPositionJoin(ItemInfo* found, ItemInfo* interrupted);

    // ---- sequencing (EngineSequencing.cpp) ----------------------------------------------------------
    int GetWaitPlay(ItemInfo* out, int listStart);
    int GetBestTimingProgram(ItemInfo* out, int unused);
    void UpdateWaitPrg(int noLoop, int listStart);
    void SetWaitPrgInfo(ItemInfo item);
    int GetLoopFirstItem(ItemInfo* out);
    void SetLoopPlay(int on);
    int ApplyGroupResult(int code, CProgramObj* group, int position, int count);
    int GetItemCount();
    int GetDisplayNumber(int row);
    int RefreshGroupHeadSource(CProgramObj* group);
    ProgramInfo BuildProgramInfo(const ItemInfo& item) const;
    void GetPlayClock(platform::LocalCalendarTime* out);
    // Play-clock milliseconds since the base date's midnight; 0 before the base date.
    std::int64_t GetPlayClockMs();
    void StartTimeToDate(platform::OleDate* out, std::int64_t ms);
    int SecondsBetween(const platform::OleDate& a, const platform::OleDate& b);
    void FormatClockCompare(QString* out, const platform::OleDate* planned, const platform::OleDate* clock);
    void ResetStartData(int fromStore);
    void GetStartDate(platform::OleDate* out);
    void SetStartDate(platform::OleDate date, int refresh);
    void PushBaseDate();
    void RectifyStartDate(int refresh);
    void ResetLoopPlayDate();
    int GetFirstListItem(ItemInfo* out);
    int ShiftStartTimes(int days);
    void MarkTimedGroupGaps();
    std::uint32_t SumInsertLengths(std::uint32_t from, std::uint32_t to);
    void GetTimingGapText(QString& out, int row);
    void CheckCountDownState();
    void SetItemIsCountDown(int row, int value);
    int CheckCountDown(int force, int send);
    void StartCountDown(int seconds);
    void EndCountDown();
    void CalTimingProgramCountDown();

    // ---- on air (EngineOnAir.cpp) -------------------------------------------------------------------
    void media_file_end_dealer(_MEDIA_SINGAL_INFO* info);
    int PlayingPrgEndManage();
    int OpenProgram(ItemInfo item);
    // An item due now whose clip could not be opened (EngineSkip.cpp): marked played and missing
    // (a file that exists is remembered as unplayable until it changes), one log line, and an
    // as-run entry of its own written with the next one. Takes m_csList.
    void SkipUnopenedItem(const ItemInfo& item);
    int PlayingProgram(ItemInfo item);
    // A timed clip's switch armed on the card for the first frame at or after its planned start, as
    // soon as that start is within kArmLeadMs; dropped when the waiting item is no longer that clip.
    // The forward pass calls it under m_csWaiting (EngineSwitchTiming.cpp).
    void ArmTimedSwitchLocked(std::int64_t plannedMs, bool watchingStart);
    int PlaySwitcher(int row, int keepMedia);
    int PlayCapture(int row, int unused, int keepOutput);
    void SwitchLocalPlay();
    void PrgStartManage();
    void ResetPlayState();
    void OpenCGFile(const QString& cgPath);
    void ClearCGFile();
    void MediaFileTimeCodeException(ItemInfo* onAir);
    void AutoTest_BeginEndSwitch(ItemInfo* onAir, int unused);
    void RestartTimeCodeWatch();
    int StopCuefolio();
    void EditPlayingItemSwitch();
    void SetOnAirIndex(int row, std::uint32_t position);
    void GetOnAirPosition(int* out);
    void RefreshOnAirNumber();

    // ---- list files and as-run (EngineFiles.cpp, EngineAsRun.cpp) -----------------------------------
    int LoadCuefolio(const QString& path, int resume, int listStart);
    int SaveCuefolio(const QString& path);
    void GetCurrentListPath(QString* out);
    int NewCuefolioMsg();
    int AnalyProgramBreakinfo(ItemInfo ending, ItemInfo starting, std::uint32_t breakPoint, int reason,
                              int resumeSoleId);
    // The as-run entries of items skipped since the last entry, each opened and closed with break
    // type kAsRunSkipped; written between the close of the ending item and the start of the next.
    void WriteSkippedAsRun();

    // ---- machine roles and the backup (EngineBackup.cpp) --------------------------------------------
    int SetMachineState(int state);
    void SetPlayProgram(const SyncPlayMark* mark);
    void SetBackupWaitItem(int row);
    void UpdateBackupPlayState(const SyncPlayStatusArgs* update);
    void SetBackupDate(const platform::OleDate* date);
    int RestoreOnAirSource();
    int HostMachineShutDown();
    void SetPlayProgramMsg();
    void UpdateXmlPlayState(std::vector<ItemInfo>& items);
    static QString GetConsultStateText(int state);

    // ---- the switch delay, and what the on-air sources keep for it (EngineOnAir.cpp) ----------------
    // Runs what PlayingProgram left to its caller after a switch: the host's PlayoutMedia (its wait
    // for the card goes through the host's sleep hook), then the switcher's return to this
    // machine's playout route: the wait of SwitchDelayTime (through the pacer), then SwitchLocalPlay.
    // Call it with no engine lock held; nothing happens when nothing is pending.
    void RunPendingLocalPlay();

    // ---- the transport gate and its commands (EngineCommands.cpp) -----------------------------------
    // One compare-and-swap claims the gate for `state` from paused (2) or, unless onlyFromPaused,
    // idle (0); the command releases it the same way to `to`. Threads: any.
    bool ClaimCommand(int state, bool onlyFromPaused);
    void ReleaseCommand(int state, int to);
    // Play, pause and the emergency switch once the gate is claimed; `mark` / `mirrored` for the
    // backup following the master.
    int PlayCommand(const SyncPlayMark* mark);
    void PauseCommand(bool mirrored);
    void EmergencyCommand(bool mirrored);

    // ---- roles (EngineBackup.cpp) ---------------------------------------------------------------------
    // The take-over of SetMachineState when this machine stops being the backup (also through 1).
    void TakeOver();
    // BASEFRAME_PEER_EXIT and BASEFRAME_PEER_AUTO_SHUTDOWN with the sender's state word: they move the
    // router or power the machine off, so they act only on a backup and only when the sender said it
    // was the master (2); anything else is logged and ignored (result 0).
    int OnPeerExit(int senderState);
    int OnPeerAutoShutDown(int senderState);

    // ---- small helpers shared by the sources --------------------------------------------------------
    bool IsBackup() const noexcept { return m_nConsultState.load() == 3; }
    bool IsMaster() const noexcept { return m_nConsultState.load() == 2; }
    // The environment's clocks and pacer (the real ones when not injected).
    const platform::ISteadyClock& SteadyClock() const;
    const platform::IWallClock& WallClock() const;
    playout::IEnginePacer& Pacer() const;
    // A pause of the calling worker through the pacer (false when the worker is being stopped).
    bool EnginePause(std::chrono::milliseconds duration);
    // The host's RunMode: 1 or 3 a playout machine.
    static bool IsPlayoutMachine(int runMode) noexcept { return runMode == 1 || runMode == 3; }
    int HostRunMode() const;
    // The host's SendMsg; 0 without a host frame.
    short SendToPlugIn(const QString& target, short id, long wParam, long lParam);
    // The play clock as the store gives it (local time without a store).
    platform::LocalFileTime PlayClockNow();
    // The save hook "savecuefolio.sh" beside the program, or empty when there is none that may run
    // (not a regular file, or writable by group or others).
    QString SaveHookPath() const;
    // The 64-bit planned start beside the waiting item's 32-bit playtime.
    std::int64_t GetWaitPlannedMs();

    // ---- members, in the order of the engine's table ------------------------------------------------
    std::vector<std::unique_ptr<CProgramObj>> m_groups;  // m_csList
    std::vector<ItemInfo> m_flatItems;                   // m_csList
    std::atomic<int> m_nResumeSoleId{-1};
    std::atomic<std::uint32_t> m_nResumePoint{0};
    std::atomic<int> m_nCurSource{playout::kSourceNone};
    std::atomic<int> m_bLoop{0};
    std::atomic<int> m_bLoopWrapped{0};
    // The play clock (local ms since 1601) when loop play last wrapped, 0 before any wrap of the
    // list on air; kept in BreakPoint.ini so that a restart joins the loop where it stands.
    std::atomic<std::int64_t> m_nLoopStartMs{0};
    int m_nGlobalId = 0;  // m_csGlobalId
    std::recursive_mutex m_csGlobalId;
    QString m_strTempListPath;
    QString m_strListName;
    QString m_strListPath;
    QString m_strBatPath;
    ItemInfo m_onAir;                 // m_csOnAir
    std::uint32_t m_nPlayPos = 0;     // m_csOnAir
    std::atomic<int> m_nTimeCodeReadFailures{0};  // deck status reads failed in a row
    std::atomic<int> m_nTimeCodePaceMs{40};       // pause after a time-code pass: one frame of what is on air
    std::atomic<std::int64_t> m_nOnAirStartMs{0};  // play-clock ms when the count began
    ItemInfo m_waiting;               // m_csWaiting
    std::int64_t m_nWaitPlannedMs = -1;  // m_csWaiting: the waiting item's planned start, 64-bit
    playout::IEngineOwner* m_pFaceObj = nullptr;
    std::atomic<int> m_bManualPlay{0};
    PlayPositionInfo m_playPosInfo{};  // m_csOnAir
    std::atomic<int> m_nOnAirIndex{-1};
    std::atomic<int> m_nWaitIndex{-1};
    std::atomic<int> m_nOnAirNumber{-1};
    std::atomic<int> m_nCommandState{playout::kCommandIdle};
    std::atomic<int> m_bManualNext{0};
    CCuefolioStorageObjectBase* m_pStorage = nullptr;
    std::atomic<int> m_bWaitOpened{1};
    // The soleid of the item whose last open failed (-1 none): its retries open quietly, at most
    // once a second (m_nOpenRetryAtMs, play-clock ms, m_csWaiting), until it opens or is skipped.
    std::atomic<int> m_nOpenFailSoleId{-1};
    std::int64_t m_nOpenRetryAtMs = 0;
    // How long the forward pass may pause for what OpenForwardWaitFile watches, and until the next
    // auto-save, as the last pass found them (ms).
    std::atomic<std::int64_t> m_nForwardOpenIdleMs{20};
    std::atomic<std::int64_t> m_nForwardSaveDueMs{20};
    std::mutex m_csSkipped;
    std::vector<ItemInfo> m_skippedAsRun;  // m_csSkipped: skipped items, playtime the skip's clock
    std::atomic<int> m_bTrackWaitTime{1};
    std::atomic<int> m_bTimedWaitPending{0};
    ProgramInfo m_onAirInfo{};  // m_csOnAir
    ProgramInfo m_waitInfo{};   // m_mtxWaitInfo
    std::recursive_mutex m_mtxWaitInfo;
    std::recursive_mutex m_csList;
    std::recursive_mutex m_csOnAir;
    std::recursive_mutex m_csWaiting;
    std::atomic<int> m_nConsultState{1};
    std::atomic<int> m_nPeerBackup{0};
    std::atomic<int> m_bSourceAvailable{1};
    std::atomic<int> m_bRelayPending{0};
    std::atomic<int> m_bEmergencyOnAir{0};
    CIni m_iniBreakPoint;  // m_csBreakPoint
    std::recursive_mutex m_csBreakPoint;
    std::atomic<int> m_bBestRecoveryPoint{0};
    std::atomic<int> m_bReturnedByCounter{0};
    ItemInfo m_emergencyItem;
    std::atomic<int> m_bEndLogged{0};
    std::atomic<bool> m_bUnloading{false};  // from LogicUnload until the next InitHandle
    std::atomic<int> m_bFirstLoadDone{0};
    std::atomic<int> m_bEndEventPending{0};
    platform::OleDate m_baseDate{0.0};  // m_csBaseDate
    std::recursive_mutex m_csBaseDate;
    playout::IEngineLink* m_link = nullptr;  // not owned
    std::atomic<int> m_nEmergencyBreakSoleId{-1};
    std::atomic<std::uint32_t> m_nEmergencyBreakPoint{0};
    int m_bCountDownOn = 0;        // m_csCountDown
    int m_nCountDownSeconds = 0;   // m_csCountDown
    std::recursive_mutex m_csCountDown;
    int m_nHeaderIndex = -1;   // m_csHeader
    int m_nHeaderLength = 0;   // m_csHeader
    std::recursive_mutex m_csHeader;
    int m_nSwitchedSoleId = 0;   // m_csSwitched
    int m_nSwitchedMediaId = 0;  // m_csSwitched
    std::recursive_mutex m_csSwitched;
    int m_nOpenedSoleId = 0;   // m_csOpened
    int m_nOpenedMediaId = 0;  // m_csOpened
    std::recursive_mutex m_csOpened;
    // Held by an open of the next deck from its card call to its record in m_nOpenedSoleId, and by
    // the switch from its check of that record to the card's switch: what the next deck holds and
    // what the engine says it holds never differ at a switch. The workers open files with no list or
    // waiting-item lock held, so only a switch that meets an open in flight waits (and logs it).
    // Taken after m_csList and m_csWaiting, before m_csOpened.
    std::recursive_mutex m_csDeckOpen;
    std::atomic<int> m_nStuckState{0};
    std::atomic<int> m_bAutoSwitch{0};
    std::atomic<int> m_bBaseDateSet{0};

    // The switcher's return to the playout route after a switch from a switcher item: PlayingProgram
    // leaves it here with its delay in ms (-1 none), so the wait happens with no engine lock held.
    std::atomic<int> m_nPendingLocalPlayMs{-1};
    // Set by a successful MediaSwitch: the host's PlayoutMedia (with its wait for the card) is left
    // to the same caller, before the switcher's return.
    std::atomic<int> m_bPendingPlayoutMedia{0};
    // The position of the outgoing deck read right before the last MediaSwitch: the last frame of the
    // item that left the air (an interrupted item resumes on the frame after it).
    std::optional<std::uint32_t> m_nSwitchOutPos;    // m_csOnAir
    // The switch armed on the card for a timed clip: its soleid (-1 none) and planned start. Set
    // under m_csWaiting by the forward pass; the switch clears them without that lock.
    std::atomic<int> m_nArmedSoleId{-1};
    std::atomic<std::int64_t> m_nArmedPlannedMs{-1};
    // The stuck-clip watch's last played time and the steady clock when it was taken (stuck thread).
    std::int64_t m_nStuckLastPlayedMs = -1;
    std::int64_t m_nStuckLastTickMs = 0;
    bool m_bStuckWatching = false;  // the last pass compared or took a position (stuck thread)
    // The store calls the consult hook set by StartConsultThread until StopConsultThread clears it.
    std::atomic<bool> m_bConsultHooked{false};

    // What the engine's code kept process-wide, as members (a new engine starts clean).
    QString m_strProgramFolder;                      // SetWorkPaths
    std::uint32_t m_nLastReportedPos = 0;            // m_csOnAir: time-code pass
    std::int32_t m_nLastMasterTimeCode = -1;         // SyncClockrun
    std::optional<std::int64_t> m_nLastReseekMs;     // SyncClockrun: steady clock of the last re-seek
    std::optional<std::int64_t> m_nLastAutoSaveMs;   // AutoSaveList: steady clock of the last pass
    std::uint32_t m_nLastListCrc = 0;                // AutoSaveList
    int m_nLastSavedOnAirIndex = -1;                 // AutoSaveList
    // AutoSaveList: the break point it wrote last (soleid, position, loop start); the same again is
    // not written, so a pass that finds nothing changed writes no file.
    std::optional<std::array<std::int64_t, 3>> m_lastAutoBreakPoint;
    // Thread CPU time of every auto-save pass that ran (fingerprint, the list and the break point
    // written when changed), for the benchmarks and diagnostics that set the saves apart.
    std::atomic<std::int64_t> m_nAutoSaveCpuNs{0};
    // A relay end is signalled once per item on air, also with totallen 0: the soleid and the count
    // start of the item it was signalled for.
    int m_nRelayEndSoleId = -1;                      // m_csOnAir
    std::int64_t m_nRelayEndStartMs = -1;            // m_csOnAir
    // What a time-code pass reports, sent by the time-code thread after it released m_csOnAir.
    struct TimeCodeReport {
        ProgramInfo onAirInfo;
        PlayPositionInfo position;
    };
    std::optional<TimeCodeReport> m_pendingTimeCodeReport;  // m_csOnAir
    CUndoHistory* m_pUndoHistory = nullptr;          // not owned
    std::atomic<int> m_bWasBackup{0};                // remembered across state 1 (take-over)
    // The 64-bit planned start of the item GetWaitPlay or GetLoopFirstItem chose last (soleid, ms);
    // SetWaitPrgInfo takes it for that item. m_csList.
    std::optional<std::pair<int, std::int64_t>> m_lastPlanned;

private:
    playout::EngineEnvironment m_env;

public:
    // The worker threads, declared last so they stop before any member they use goes. Each holds the
    // run flag, event and thread of one row of the engine's thread table: m_bTimeCodeRun /
    // m_hTimeCodeEvent is m_timeCodeWorker->IsRunning() / Event(), m_hLoadedEvent the forward
    // worker's event, m_hNextEvent the next-item worker's, and so on. Setting or resetting an event
    // is Set() / Reset() on its worker.
    std::unique_ptr<playout::CEngineWorker> m_timeCodeWorker;   // time code, 20 ms, manual, not set
    std::unique_ptr<playout::CEngineWorker> m_forwardWorker;    // forward open + auto-save, 50 ms
    std::unique_ptr<playout::CEngineWorker> m_nextWorker;       // PlayNextProgram, auto reset
    std::unique_ptr<playout::CEngineWorker> m_batWorker;        // save hook, auto reset
    std::unique_ptr<playout::CEngineWorker> m_timingWorker;     // timed items, until the next start, manual, set
    std::unique_ptr<playout::CEngineWorker> m_stuckWorker;      // stuck clip, until the next compare, manual, not set
    std::unique_ptr<playout::CEngineWorker> m_consultWorker;    // consult, 5 s then on each role published, manual, set
    std::unique_ptr<playout::CEngineWorker> m_linkNotifyWorker; // link notify, auto reset
};

#pragma once
// CFaceObj, the playlist's editing controller: keeps the edited copy of the list that the grid
// shows, the current row, the drop position and the multi-row selection; turns each edit into one
// numbered command that its command thread runs on the engine, records it for undo, and mirrors
// every change the engine reports (SynLogicData) into its copy and the grid.
//
// The admission gate: m_nCommand is -1 when free. A queueing call claims it with one
// compare-and-swap (-1 -> kCommandClaimed), fills the staging data, publishes its code and wakes
// the command thread; a caller that loses returns FALSE having touched nothing. The command thread
// frees the gate (-1) after the command ran. Mirroring (SynLogicData, a list applied over the link)
// is a separate state that queueing refuses on and that never writes m_nCommand, so a queued
// command is never lost and a running one stays alone.
//
// Threads: queueing operations on any thread (GUI, SendMsg senders); commands on the command
// thread; SynLogicData on the engine's threads with the engine's list lock held. Lock order:
// engine list, m_csSelect, m_csList. m_csCopy guards the copy buffer. Row messages are only posted.
#include "Corestead/config/CCrc32.h"
#include "Cuefolio/edit/CUndoHistory.h"
#include "Cuefolio/edit/EditTargets.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CFaceObj {
public:
    static constexpr int kCommandFree = -1;
    static constexpr int kCommandClaimed = 0;  // claimed, staging being filled
    // A relay row's length and out point: 30 minutes, packed.
    static constexpr std::int32_t kRelayLength = 30 << 16;
    // Batches with more files than this are probed behind the host's progress.
    static constexpr int kProbeBatchLimit = 1;

    // A row of the edited list with the controller's own fingerprint beside it (the item's crc
    // field keeps the store's).
    struct EditedRow {
        ItemInfo item;
        std::uint32_t fingerprint = 0;
    };

    CFaceObj(playout::IEditEngine& engine, playout::IEditHost& host, playout::IMediaProbe& probe);
    virtual ~CFaceObj();
    CFaceObj(const CFaceObj&) = delete;
    CFaceObj& operator=(const CFaceObj&) = delete;

    // Keeps the grid, starts the command and sync workers (each once), then the engine's InitHandle.
    void Init(playout::IRowMessageSink* grid);
    // Stop the workers; from the GUI thread they pump events while waiting, so a worker that waits
    // for a box on the GUI thread can finish. Safe to call twice.
    void StopCommandThread();
    void StopSyncThread();

    // ---- queueing operations (TRUE when the command was queued) ----
    int ClearList();  // runs at once
    int QueueLoadList(const QString& path, int flag);
    int SaveListFile(const QString& path);  // runs at once
    int AddCuefolioToEnd(const QString& path);
    int DeleteSelectRows();
    int MoveRowUp();
    int MoveRowDown();
    int PlaySelectRow();
    int AddMediaFile(const FileDropList& paths);
    int InsertMediaFiles(const FileInsertRecord& record);
    int ReplaceMediaFile(const FileInsertRecord& record);
    int ApplyPreviewClip(const ClipRangeInfo& clip);
    int DropMediaFiles(const FileInsertRecord& record);
    int DropCgFile(const FileDropList& paths);
    int AllProgramExist();
    int RemoveCgFile();
    int SetRowEnableState(int state);
    int SetRowStopLine(int value);
    int SetRowPlayMode(int row, int mode);
    int SetRowStartTime(int row, std::int32_t ms, int withDate);
    int SetRowStartDate(int row, const platform::OleDate& date);
    int SetRowDuration(int row, std::int32_t length);
    int SetRowAudioChannel(int row, const QString& text);
    int SetRowRemark(int row, const QString& text);
    int SetRowMediaPath(int row, const QString& path);
    int ToggleRowCountDown(int code, int row, int flag);
    int InsertSeparatorRow();
    int CopyOrPasteProgram(int copy);
    int QueuePlayEmergencyList(const QString& path);
    int QueueReturnNormalList();
    int QueueBestPosition();  // 10, the view's button
    int QueueUndo();          // 12, the view's button
    int QueueCountDown();     // 16, the grid's load-done
    // Claims the gate for a caller that must do something before queueing (the grid empties its
    // rows before a load): Release or QueueClaimedLoad afterwards.
    bool ClaimCommand();
    void ReleaseCommand();
    int QueueClaimedLoad(const QString& path, int flag);

    // ---- row actions that queue nothing ----
    int PreviewCurrentRow();
    int OpenCgFile();
    int ShowSourceInBrowser();
    int ShowCgFileInBrowser();
    int ShowNamedCgFileInBrowser();

    // ---- reads and selection ----
    int GetProgram(int row, ItemInfo& out) const;
    int GetRowCount() const;
    std::vector<ItemInfo> GetRows() const;
    void AddSelectRow(int row);
    void SelectRowRange(int row);
    void ClearSelectRows();
    void SelectSameMediaRows(const QString& text);
    std::vector<int> GetSelectRows() const;
    bool IsBackup() const;
    bool IsMirroring() const { return m_mirroring.load() > 0; }
    int GetPendingCommand() const { return m_nCommand.load(); }
    int GetUndoCount() const { return m_undo.GetCount(); }
    // True when row is the engine's on-air row or the resume row (-1 too while either is -1).
    bool IsProtectedRow(int row) const;

    // ---- mirroring ----
    // Brings the edited list and the grid in step with an engine change. FALSE without a grid.
    int SynLogicData(const playout::ListChange& change);
    // The engine's link-notify thread brackets a list applied over the link with these, so that
    // every edit is refused meanwhile.
    void BeginLinkApply() { ++m_mirroring; }
    void EndLinkApply() { --m_mirroring; }

    // Fingerprint over the fields the grid shows (mediatype, lengths, points, size, rate, play
    // mode, path, remark, audio channel, count-down setting).
    std::uint32_t ComputeFingerprint(const ItemInfo& item) const;

    std::atomic<int> m_nCurRow{-1};
    std::atomic<int> m_nDropRow{-1};
    std::atomic<int> m_nDropPos{-1};  // nonzero: insert before the drop row; 0: after it
    std::atomic<int> m_nOnAirRow{-1}; // the engine's on-air row at the last mirroring
    std::atomic<int> m_nCommand{kCommandFree};

private:
    struct Staging {
        int row = -1;
        ItemInfo item;
        std::vector<ItemInfo> items;
        int regroup = 1;
        int moveUp = 1;
        int captionChanged = 0;
        int withCaption = 0;
        int editCode = -1;
        platform::OleDate baseDate;
        QString path;
        int flag = 0;
    };
    class Gate;

    void Publish(int code);
    // Stages an update of one row (command 4) and publishes it through the held gate.
    int PublishRowUpdate(Gate& gate, int row, const ItemInfo& item, int regroup, int captionChanged, int editCode);
    void CommandLoop(std::stop_token stop);
    void SyncLoop(std::stop_token stop);
    void RunCommand(int code, const Staging& s);
    void StopWorker(std::jthread& thread, std::atomic<bool>& done, std::condition_variable_any& cv,
                    std::mutex& lock);

    bool HasTrailingNextList() const;
    int RowCountLocked() const { return static_cast<int>(m_rows.size()); }
    int FirstItemRow() const;
    int GetInheritedPlayMode(int before) const;
    bool RowEditable(int row);
    bool InsertTarget(int& target);
    bool GetMediaInfo(const QString& path, ItemInfo& item);
    bool ProbeFiles(const QStringList& paths, std::vector<ItemInfo>& items, int playmode);
    bool SelectionHasProtected() const;
    void RefreshSelectionInfo();
    void Post(int row, const ItemInfo* item, int code);

    // mirroring (CFaceObjSync.cpp)
    void InsertRowData(int row, const ItemInfo& item);
    void DeleteRowData(int row);
    void RefreshRows(const std::vector<ItemInfo>& list);
    void ReloadAllProgram(const std::vector<ItemInfo>& list);
    void ReplaceRowsFrom(const std::vector<ItemInfo>& list, int first);
    void ClearEditedList();
    bool InOwnCommand() const;

    // undo, copy and paste (CFaceObjSync.cpp)
    void RecordUndoInsert(int editCode, int row, int count);
    void RecordUndoUpdate(int editCode, int row, int selection);
    void MoveAndRecord(int editCode, int row);
    void DeleteAndRecord(int editCode, int row, int selection);
    void RecordUndoDate(int editCode, int row, const platform::OleDate& old);
    void Undo();
    void CopyRows();
    void PasteRows(int row);
    void ClearUndo();
    void RefreshUndoButton();

    playout::IEditEngine& m_engine;
    playout::IEditHost& m_host;
    playout::IMediaProbe& m_probe;
    std::atomic<playout::IRowMessageSink*> m_pGrid{nullptr};
    CCrc32 m_crc;

    mutable std::mutex m_csList;
    std::vector<EditedRow> m_rows;  // m_csList
    mutable std::mutex m_csSelect;
    std::vector<int> m_selectRows;  // m_csSelect, in the order rows were added
    std::mutex m_csCopy;
    std::vector<ItemInfo> m_copyRows;  // m_csCopy

    Staging m_stage;  // written by the gate's holder before publishing, read by the command thread
    std::atomic<int> m_mirroring{0};
    std::atomic<int> m_nResumeRow{-1};
    std::atomic<std::thread::id> m_commandThreadId{};
    std::atomic<bool> m_commandRunning{false};
    CUndoHistory m_undo;

    std::mutex m_commandLock;
    std::condition_variable_any m_commandCv;
    std::atomic<bool> m_commandDone{true};
    std::mutex m_syncLock;
    std::condition_variable_any m_syncCv;
    bool m_syncWake = false;  // m_syncLock
    std::atomic<bool> m_syncDone{true};
    std::jthread m_syncThread;     // stopped before m_commandThread
    std::jthread m_commandThread;  // last: stopped and joined first
};

#pragma once
// The narrow faces of the objects the playlist plug-in's dispatcher reaches: the playout engine, the
// editing controller, the grid with its view, and the host frame. The real plug-in adapts its
// objects to them; the tests hand in fakes. Each call runs on the thread that sent the message (GUI,
// store workers, play-control threads): implementations guard their own data.
//
// Payload pointers handed to these calls are valid only during the call.
#include "Corestead/playlist/CCuefolioStorageObjectBase.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "PlatformOs/OleDate.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace playout {

// The machine's role as the engine's consult state reports it.
inline constexpr int kRoleNoLink = 0;
inline constexpr int kRoleConsulting = 1;
inline constexpr int kRoleMaster = 2;
inline constexpr int kRoleBackup = 3;

class IDispatchEngine {
public:
    virtual ~IDispatchEngine() = default;
    // The consult state, read atomically (the link threads change it).
    virtual int GetConsultState() const = 0;
    // The current count-down in seconds, computed without starting one.
    virtual int CheckCountDown(int compute, int start) = 0;
    virtual void SetLoopPlay(long loop) = 0;
    // The preview's transport codes: 1 play, 2 pause, 3 seek (value: position), 4 next, 5 emergency.
    virtual void DealPeekairMsg(int code, long value) = 0;
    virtual void DealBaseFrameMsg(const SyncItemRecord& record) = 0;
    virtual void SetPlayProgram(const SyncPlayMark& mark) = 0;
    virtual void SetBackupWaitItem(long row) = 0;
    virtual void UpdateBackupPlayState(const SyncPlayStatusArgs& update) = 0;
    virtual void SaveCuefolio(const QString& path) = 0;
    virtual void SetPeerBackup(int value) = 0;  // m_nPeerBackup
    // The peer's exit and automatic shutdown carry the sender's state word (2: it was the master);
    // the engine acts on them only when it is the backup and the sender was the master.
    virtual void RestoreOnAirSource(long senderState) = 0;
    virtual void SetBackupDate(const platform::OleDate& date) = 0;
    virtual void HostMachineShutDown(long senderState) = 0;
    // The backup's mirrored transport: 1 play, 2 pause, 3 mark, 5 emergency switch (no mark).
    virtual void DealBaseFrameSeekMsg(int code, const SyncPlayMark* mark) = 0;
    virtual void PlayProgramFromBegin() = 0;
    virtual void ReportWaitingInfo() = 0;
    virtual QString GetCurrentListPath() = 0;
};

class IDispatchEditor {
public:
    virtual ~IDispatchEditor() = default;
    virtual void DropMediaFiles(const FileInsertRecord& files) = 0;
    virtual void DropCgFile(const FileDropList& files) = 0;
    virtual void AddMediaFile(const FileDropList& files) = 0;
    virtual void InsertMediaFiles(const FileInsertRecord& files) = 0;
    virtual void ReplaceMediaFile(const FileInsertRecord& files) = 0;
    virtual void ApplyPreviewClip(const ClipRangeInfo& clip) = 0;
    virtual void ClearList() = 0;
    virtual void QueuePlayEmergencyList(const QString& path) = 0;
    virtual void QueueReturnNormalList() = 0;
};

// The grid and the view that holds it. Row notifications go out as queued calls carrying copies.
class IDispatchGrid {
public:
    virtual ~IDispatchGrid() = default;
    virtual void OnDragOver(const ScreenPoint& point) = 0;
    virtual void OnDragRow(const ScreenPoint& point) = 0;
    virtual void ShowOnAirRow() = 0;  // scroll the on-air row into view
    virtual void ClearRows() = 0;     // remove every row and the selection
    // Queues a list load; false when the editor refuses (backup, a command pending).
    virtual bool LoadListFile(const QString& path, int flag) = 0;
    virtual void SetCurrentListPath(const QString& path) = 0;  // the view's current list path
    // Every row's cell texts in column order, the title row first, as the grid shows them.
    virtual std::vector<QStringList> GetExportRows() = 0;
};

// What the dispatcher needs of the host frame.
class IDispatchHost {
public:
    virtual ~IDispatchHost() = default;
    virtual void LogInfo(std::uint32_t number, const QString& tag, const QString& text) = 0;
    virtual QString GetListFolder() = 0;  // m_strCuefolioDir
    virtual int GetLanguage() = 0;        // 0 simplified, 1 traditional Chinese, 2 English
    virtual bool GetShutDownFlag() = 0;   // automatic power-off with the peer
};

}  // namespace playout

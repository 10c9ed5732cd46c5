#pragma once
// The narrow faces of what the editing controller CFaceObj reaches: the playout engine, the grid
// that shows its rows, the host frame, and the media probe. The plug-in adapts the real objects to
// them; the tests hand in fakes.
//
// Threads: IEditEngine is called on the controller's command thread and on the queueing caller's
// thread; IRowMessageSink::PostRowMessage on any thread (it copies and posts); IEditHost on any
// thread (the real host queues what must run on the GUI thread).
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/OleDate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct tagMEDIAFILEINFO;
class CFaceObj;

namespace playout {

// The grid's row message codes (PostRowMessage). Code 16 posts nothing; the window message of a
// code is kGridMessageBase + code, except kRowLoadDone (2142).
inline constexpr int kGridMessageBase = 2125;
inline constexpr int kRowColors = 0;         // WM_GRID_ROW_COLORS
inline constexpr int kRowInsert = 1;         // WM_GRID_INSERT_ROW
inline constexpr int kRowDelete = 2;         // WM_GRID_DELETE_ROW
inline constexpr int kRowReplace = 3;        // WM_GRID_UPDATE_ROW: the whole row replaced
inline constexpr int kRowState = 4;          // WM_GRID_ROW_STATE
inline constexpr int kRowTimes = 5;          // WM_GRID_ROW_TIMES
inline constexpr int kRowPlayTime = 6;       // WM_GRID_PLAY_TIME
inline constexpr int kRowCaption = 7;        // WM_GRID_CAPTION_CELL
inline constexpr int kRowReselect = 8;       // WM_GRID_RESELECT
inline constexpr int kRowRemoveAll = 9;      // WM_GRID_REMOVE_ALL
inline constexpr int kRowLoad = 10;          // WM_GRID_LOAD_ROW
inline constexpr int kRowShowOnAir = 11;     // WM_GRID_SHOW_ON_AIR
inline constexpr int kRowSelectCurrent = 12; // WM_GRID_SELECT_CURRENT
inline constexpr int kRowClear = 13;         // WM_GRID_CLEAR
inline constexpr int kRowDropDone = 14;      // WM_GRID_DROP_DONE
inline constexpr int kRowColumns = 15;       // WM_GRID_COLUMNS
inline constexpr int kRowNone = 16;          // posts nothing
inline constexpr int kRowLoadDone = 17;      // WM_GRID_LOAD_DONE (message 2142)

// The engine's role value of a backup machine (m_nConsultState).
inline constexpr int kConsultBackup = 3;

// One list change as the engine reports it to CFaceObj::SynLogicData. `list` is the engine's whole
// flat list, valid only during the call (the engine holds its list lock meanwhile).
struct ListChange {
    int code = 0;                              // 100 inserted, 101 deleted, 102 refreshed, 103 loaded,
                                               // 104 moved, 105 cleared, 106 replaced from index
    const std::vector<ItemInfo>* list = nullptr;
    int index = 0;
    QString path;
    int count = 0;
};

// What the controller needs of the playout engine CQXLogicControl. Results are the engine's BOOLs.
// The engine reports each list change back through CFaceObj::SynLogicData, on the thread that made
// the change, before the edit call returns.
class IEditEngine {
public:
    virtual ~IEditEngine() = default;
    virtual void InitHandle(CFaceObj* owner) = 0;
    virtual int GetConsultState() const = 0;  // m_nConsultState; 3 = backup
    virtual int GetOnAirIndex() const = 0;    // m_nOnAirIndex, -1 none
    virtual int GetWaitIndex() const = 0;     // m_nWaitIndex, -1 none
    virtual int GetResumeIndex() = 0;         // row of m_nResumeSoleId, -1 none
    virtual int GetResumeSoleId() const = 0;  // m_nResumeSoleId, -1 none
    virtual bool IsBaseDateSet() const = 0;   // m_bBaseDateSet
    virtual void ClearBaseDateSet() = 0;
    // The row of the item with that soleid (flat items first, then every group), -1 when gone.
    virtual int FindRowBySoleId(int soleid) = 0;

    virtual int InSertData(int row, const std::vector<ItemInfo>& items) = 0;
    virtual int MoveData(int row, int up) = 0;  // swaps row with row - 1
    virtual int DeleteData(int row) = 0;
    virtual int UpdateData(int row, const ItemInfo& item, int regroup, int caption, int newPlayState) = 0;
    virtual int UpdateSelectData(const ItemInfo& item, const std::vector<int>& rows, int withCaption) = 0;
    virtual int MamualPlayPrograme(int row) = 0;
    virtual int LoadCuefolio(const QString& path, int flag, int resume) = 0;
    virtual int CheckAllFileExist() = 0;
    virtual void GetTimingGapText(int row) = 0;  // the engine shows it in the host's second status text
    virtual int FindBestPositionProgramPlay() = 0;
    virtual platform::OleDate GetStartDate() = 0;
    virtual int SetStartDate(const platform::OleDate& date, int recompute) = 0;
    virtual void RectifyStartDate(int recompute) = 0;
    virtual int CheckCountDown(int compute, int start) = 0;
    virtual int PlayEmergencyCuefolio(const QString& path) = 0;
    virtual int PlayNormalCuefolio() = 0;
    virtual void StopCuefolio() = 0;
    // Stops the engine's workers and closes the as-run entry of what is on air (the plug-in's unload).
    virtual void LogicUnload() = 0;
    virtual int SaveCuefolio(const QString& path) = 0;
    virtual void NewCuefolioMsg() = 0;
};

// The grid as the controller sees it. PostRowMessage copies the item (null allowed) and queues the
// message for the grid's thread; the others queue a label change for the view.
class IRowMessageSink {
public:
    virtual ~IRowMessageSink() = default;
    virtual void PostRowMessage(int row, const ItemInfo* item, int code) = 0;
    virtual void ShowListFileName(const QString& path) = 0;
    virtual void ShowNextListName(const QString& name) = 0;
};

// Probes one media file (CMediaFileProcess::GetMediaFileInformation); info arrives zeroed.
class IMediaProbe {
public:
    virtual ~IMediaProbe() = default;
    virtual bool GetMediaFileInformation(const QString& path, tagMEDIAFILEINFO& info) = 0;
};

// What the controller needs of the host frame.
class IEditHost {
public:
    virtual ~IEditHost() = default;
    virtual QString LoadText(unsigned int id) = 0;  // interface text
    virtual int GetLanguage() = 0;                  // 0 simplified, 1 traditional Chinese, else English
    virtual void LogInfo(std::uint32_t number, const QString& tag, const QString& text) = 0;
    virtual void WriteTheNotifyinfo(const QString& text) = 0;
    virtual void SetProgramText(int index, const QString& text) = 0;  // m_strProgramText[index]
    virtual long OnMessageBox(const QString& caption, const QString& text, unsigned int type) = 0;
    // SendMsg to another plug-in; the payload lives during the call only.
    virtual void SendMsg(const QString& target, short id, const void* wParam, long lParam) = 0;
    virtual QString GetMediaPhysicalPath(const QString& logical) = 0;
    virtual QString GetPhysicalPath(const QString& logical) = 0;
    virtual int IsItemSourceAvailable(int mediatype, const QString& path) = 0;
    virtual QString GetSwitcherRootName() = 0;  // logical root names of switcher and capture rows
    virtual QString GetCaptureRootName() = 0;
    virtual QString GetProgramFolder() = 0;     // the folder the caption editor lies below
    // The undo button's state; the real host queues it to the GUI thread.
    virtual void EnableUndoButton(bool enable) = 0;
    // Runs step(0..count-1) in order, stopping at the first false; false when a step failed or the
    // operator cancelled. The real host runs long batches off the GUI thread behind a progress
    // dialog; tests run them in place.
    virtual bool RunSteps(int count, const std::function<bool(int)>& step) = 0;
};

}  // namespace playout

#pragma once
// The joints between the playout engine CQXLogicControl and the objects that were built around its
// narrow faces: the edit controller CFaceObj (IEditEngine one way, IEngineOwner the other), the
// settings watcher (view::IWatcherEngine) and the playlist link CCuefolioLinkObject (ILinkEngine one
// way, IEngineLink the other). Each bridge only translates; the engine keeps its own rules and locks.
//
// Lock rules kept here: a bridge takes an engine lock only for a single read and never two at once
// (the engine's order is list before on-air), and holds none while calling the controller, the link
// or the host (the link's notices may ask the operator).
//
// Threads: EditEngineBridge is called on the controller's command thread, the queueing caller's
// thread, the watcher's thread and the engine's workers; EngineLinkBridge on the link's threads and
// the engine's link-notify worker. Both are created and destroyed on the GUI thread.
#include "Cuefolio/edit/EditTargets.h"
#include "Cuefolio/engine/EngineSeams.h"
#include "Cuefolio/link/CCuefolioLinkObject.h"
#include "Cuefolio/view/CSettingsWatcher.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class CQXLogicControl;

namespace playout {

// Serves the controller, the grid, the view and the settings watcher from the engine, and hands the
// engine's owner calls to the controller. Lives at least as long as the engine's workers run.
// Detach (GUI thread, once the controller's and the engine's threads have stopped) lets the engine
// go while the grid and view still exist: from then on every edit is refused and nothing is on air.
class EditEngineBridge final : public IEditEngine, public view::IWatcherEngine, public IEngineOwner {
public:
    explicit EditEngineBridge(CQXLogicControl& engine) : m_engine(&engine) {}
    void Detach() { m_engine.store(nullptr); }
    EditEngineBridge(const EditEngineBridge&) = delete;
    EditEngineBridge& operator=(const EditEngineBridge&) = delete;

    // ---- IEditEngine
    // Keeps the controller, then the engine's set-up with this bridge as its owner.
    void InitHandle(CFaceObj* owner) override;
    int GetConsultState() const override;
    int GetOnAirIndex() const override;
    int GetWaitIndex() const override;
    int GetResumeIndex() override;
    int GetResumeSoleId() const override;
    bool IsBaseDateSet() const override;
    void ClearBaseDateSet() override;
    int FindRowBySoleId(int soleid) override;
    int InSertData(int row, const std::vector<ItemInfo>& items) override;
    int MoveData(int row, int up) override;
    int DeleteData(int row) override;
    int UpdateData(int row, const ItemInfo& item, int regroup, int caption, int newPlayState) override;
    int UpdateSelectData(const ItemInfo& item, const std::vector<int>& rows, int withCaption) override;
    int MamualPlayPrograme(int row) override;
    // The controller's (path, flag, 0) are the engine's (path, resume, listStart).
    int LoadCuefolio(const QString& path, int flag, int resume) override;
    int CheckAllFileExist() override;
    void GetTimingGapText(int row) override;
    int FindBestPositionProgramPlay() override;
    platform::OleDate GetStartDate() override;
    int SetStartDate(const platform::OleDate& date, int recompute) override;
    void RectifyStartDate(int recompute) override;
    int CheckCountDown(int compute, int start) override;
    int PlayEmergencyCuefolio(const QString& path) override;
    int PlayNormalCuefolio() override;
    void StopCuefolio() override;
    void LogicUnload() override;
    int SaveCuefolio(const QString& path) override;
    void NewCuefolioMsg() override;

    // ---- view::IWatcherEngine
    bool GetLoop() override;
    void SetLoopAndRefresh(bool loop) override;
    bool GetReturnedByCounter() override;
    void SetReturnedByCounter(bool value) override;
    bool GetBestRecoveryPoint() override;
    void SetBestRecoveryPoint(bool value) override;

    // ---- IEngineOwner (the engine's calls; nothing happens before InitHandle named the controller)
    void QueueLoadList(const QString& path, int flag) override;
    void SynLogicData(int code, const std::vector<ItemInfo>& items, int row, const QString& path,
                      int count) override;
    // 51 while a list from the link is applied: the controller refuses every edit meanwhile; -1 ends it.
    void SetPendingCommand(int code) override;

private:
    std::atomic<CQXLogicControl*> m_engine;
    std::atomic<CFaceObj*> m_face{nullptr};
    std::atomic<bool> m_linkApplying{false};  // a BeginLinkApply waits for its EndLinkApply
};

// The playlist link as the engine sees it, and the engine as the link sees it. Owns the link object.
// A received list waits here until the engine's link-notify worker takes it; its date, name and next
// id are applied only when the engine accepts it, before the list change is handed on.
class EngineLinkBridge final : public ILinkEngine, public IEngineLink {
public:
    // `allowed`: the stations a playout machine serves (read when the link is set up).
    EngineLinkBridge(CQXLogicControl& engine, LinkLog log, std::function<QStringList()> allowed,
                     const wirelode::Settings& settings = {});
    ~EngineLinkBridge() override;
    EngineLinkBridge(const EngineLinkBridge&) = delete;
    EngineLinkBridge& operator=(const EngineLinkBridge&) = delete;

    CCuefolioLinkObject& Link() { return m_link; }

    // ---- ILinkEngine (the link's threads)
    bool IsBackup() override;
    platform::OleDate GetBaseDate() override;
    ItemInfo GetListHeader() override;
    std::vector<ItemInfo> GetListData() override;
    std::int32_t GetGlobalID() override;
    void OnListReceived(ReceivedList list, void* connection) override;
    void DealRecNotify(int code, void* connection) override;

    // ---- IEngineLink (the engine)
    // A playout machine serves the stations `allowed` names; a station looks for the master among peers.
    bool InitLink(int role, const std::vector<LinkPeer>& peers) override;
    bool StartLinkThread() override;
    void StopLinkThread() override;
    // The link's connections close when the bridge goes (right after the engine's unload).
    void StopServer() override {}
    void DisConnect() override {}
    int GetRole() const override { return m_role.load(); }
    // Takes the waiting list for the engine (empty when none waits).
    std::vector<ItemInfo> GetReceivedItems() override;
    void ApplyReceivedHeader() override;
    // Answers the taken list's sender (playout machine only). Without a taken list nothing is sent.
    bool SendEngineNotify(int result) override;

private:
    struct Pending {
        ReceivedList list;
        void* connection = nullptr;
        bool headerApplied = false;  // ApplyReceivedHeader ran for it
    };

    CQXLogicControl& m_engine;
    std::function<QStringList()> m_allowed;
    std::atomic<int> m_role{0};
    std::mutex m_csReceived;
    std::optional<Pending> m_waiting;   // m_csReceived: arrived, not yet taken
    std::optional<Pending> m_applying;  // m_csReceived: taken by the engine, not yet answered
    CCuefolioLinkObject m_link;         // last: its connections close first
};

}  // namespace playout

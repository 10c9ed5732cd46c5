#pragma once
// The plug-in's adapters between the host frame and the playlist's controller, grid and view, and
// the engine's stand-in until the playout engine joins the plug-in.
//
// Threads: EditHost may be called on any thread; boxes and the progress dialog run on the GUI
// thread (other threads wait for them there).
#include "Cuefolio/edit/EditTargets.h"
#include "Cuefolio/view/CSettingsWatcher.h"

#include <QPointer>

#include <atomic>
#include <mutex>

class CDCBaseOutFrame;
class CCuefolioView;

namespace playout {

class EditHost final : public IEditHost {
public:
    explicit EditHost(CDCBaseOutFrame& host) : m_host(host) {}
    void SetView(CCuefolioView* view);

    QString LoadText(unsigned int id) override;
    int GetLanguage() override;
    void LogInfo(std::uint32_t number, const QString& tag, const QString& text) override;
    void WriteTheNotifyinfo(const QString& text) override;
    void SetProgramText(int index, const QString& text) override;
    long OnMessageBox(const QString& caption, const QString& text, unsigned int type) override;
    void SendMsg(const QString& target, short id, const void* wParam, long lParam) override;
    QString GetMediaPhysicalPath(const QString& logical) override;
    QString GetPhysicalPath(const QString& logical) override;
    int IsItemSourceAvailable(int mediatype, const QString& path) override;
    QString GetSwitcherRootName() override;
    QString GetCaptureRootName() override;
    QString GetProgramFolder() override;
    void EnableUndoButton(bool enable) override;
    // More than one file: probed on a worker behind a progress dialog (cancel stops and fails).
    bool RunSteps(int count, const std::function<bool(int)>& step) override;

private:
    CDCBaseOutFrame& m_host;
    std::mutex m_viewLock;
    QPointer<CCuefolioView> m_view;  // m_viewLock
};

// Answers for the playout engine until it joins the plug-in: the role is the host's consult
// result, the list stays empty and every edit is refused (so nothing is shown that playout would
// not play).
class EngineStandIn final : public IEditEngine, public view::IWatcherEngine {
public:
    explicit EngineStandIn(CDCBaseOutFrame& host) : m_host(host) {}
    void InitHandle(CFaceObj*) override {}
    int GetConsultState() const override;
    int GetOnAirIndex() const override { return -1; }
    int GetWaitIndex() const override { return -1; }
    int GetResumeIndex() override { return -1; }
    int GetResumeSoleId() const override { return -1; }
    bool IsBaseDateSet() const override { return false; }
    void ClearBaseDateSet() override {}
    int FindRowBySoleId(int) override { return -1; }
    int InSertData(int, const std::vector<ItemInfo>&) override { return 0; }
    int MoveData(int, int) override { return 0; }
    int DeleteData(int) override { return 0; }
    int UpdateData(int, const ItemInfo&, int, int, int) override { return 0; }
    int UpdateSelectData(const ItemInfo&, const std::vector<int>&, int) override { return 0; }
    int MamualPlayPrograme(int) override { return 0; }
    int LoadCuefolio(const QString&, int, int) override { return 0; }
    int CheckAllFileExist() override { return 1; }
    void GetTimingGapText(int) override {}
    int FindBestPositionProgramPlay() override { return 0; }
    platform::OleDate GetStartDate() override;
    int SetStartDate(const platform::OleDate&, int) override { return 0; }
    void RectifyStartDate(int) override {}
    int CheckCountDown(int, int) override { return 0; }
    int PlayEmergencyCuefolio(const QString&) override { return 0; }
    int PlayNormalCuefolio() override { return 0; }
    void StopCuefolio() override {}
    int SaveCuefolio(const QString&) override { return 0; }
    void NewCuefolioMsg() override {}

    bool GetLoop() override { return m_loop; }
    void SetLoopAndRefresh(bool loop) override { m_loop = loop; }
    bool GetReturnedByCounter() override { return m_counter; }
    void SetReturnedByCounter(bool value) override { m_counter = value; }
    bool GetBestRecoveryPoint() override { return m_best; }
    void SetBestRecoveryPoint(bool value) override { m_best = value; }

private:
    CDCBaseOutFrame& m_host;
    std::atomic<bool> m_loop{false}, m_counter{false}, m_best{false};
};

}  // namespace playout

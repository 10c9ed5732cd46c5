#include "CCuefolioWnd.h"

#include "CCuefolioView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/PaneFunctions.h"
#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/entry/StartPlayKey.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <QEvent>
#include <QRect>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <mutex>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.cuefolio");
}

std::atomic<CCuefolioWnd*> g_firstFrame{nullptr};

}  // namespace

CCuefolioWnd* GetFirstCuefolioWnd() noexcept
{
    return g_firstFrame.load();
}

// The dispatcher's targets in this build: the host frame, the view, the engine for what it already
// does, and stand-ins for the rest of the engine's commands and for the editing controller.
class CCuefolioWnd::Targets final : public playout::IDispatchHost,
                                    public playout::IDispatchEngine,
                                    public playout::IDispatchEditor,
                                    public playout::IDispatchGrid {
public:
    Targets(CDCBaseOutFrame& host, CCuefolioView* view, CQXLogicControl* engine)
        : m_host(host), m_view(view), m_engine(engine)
    {
    }

    // ---- host
    void LogInfo(std::uint32_t number, const QString& tag, const QString& text) override
    {
        m_host.LogWriteInfoW(number, tag, text);
    }
    QString GetListFolder() override
    {
        std::lock_guard lock(m_host.m_csConfig);
        return m_host.m_strCuefolioDir;
    }
    int GetLanguage() override
    {
        std::lock_guard lock(m_host.m_csConfig);
        return m_host.m_nLanguage;
    }
    bool GetShutDownFlag() override
    {
        std::lock_guard lock(m_host.m_csConfig);
        return m_host.m_bShutDown;
    }

    // ---- engine: the role is the host's consult result; every command goes to the engine
    int GetConsultState() const override
    {
        std::lock_guard lock(m_host.m_consultResult.lock);
        return m_host.m_consultResult.value;
    }
    int CheckCountDown(int compute, int start) override
    {
        return m_engine != nullptr ? m_engine->CheckCountDown(compute, start) : 0;
    }
    void SetLoopPlay(long loop) override
    {
        if (m_engine != nullptr)
            m_engine->SetLoopPlay(loop != 0 ? 1 : 0);
    }
    void DealPeekairMsg(int code, long value) override
    {
        if (m_engine != nullptr)
            m_engine->DealPeekairMsg(code, static_cast<std::uint32_t>(value));
    }
    void DealBaseFrameMsg(const SyncItemRecord& record) override
    {
        if (m_engine != nullptr)
            m_engine->DealBaseFrameMsg(&record);
    }
    void SetPlayProgram(const SyncPlayMark& mark) override
    {
        if (m_engine != nullptr)
            m_engine->SetPlayProgram(&mark);
    }
    void SetBackupWaitItem(long row) override
    {
        if (m_engine != nullptr)
            m_engine->SetBackupWaitItem(static_cast<int>(row));
    }
    void UpdateBackupPlayState(const SyncPlayStatusArgs& update) override
    {
        if (m_engine != nullptr)
            m_engine->UpdateBackupPlayState(&update);
    }
    void SaveCuefolio(const QString& path) override
    {
        if (m_engine != nullptr)
            m_engine->SaveCuefolio(path);
    }
    void SetPeerBackup(int value) override
    {
        if (m_engine != nullptr)
            m_engine->m_nPeerBackup = value;
    }
    void RestoreOnAirSource(long senderState) override
    {
        if (m_engine != nullptr)
            m_engine->OnPeerExit(static_cast<int>(senderState));
    }
    void SetBackupDate(const platform::OleDate& date) override
    {
        if (m_engine != nullptr)
            m_engine->SetBackupDate(&date);
    }
    void HostMachineShutDown(long senderState) override
    {
        if (m_engine != nullptr)
            m_engine->OnPeerAutoShutDown(static_cast<int>(senderState));
    }
    void DealBaseFrameSeekMsg(int code, const SyncPlayMark* mark) override
    {
        if (m_engine != nullptr)
            m_engine->DealBaseFrameSeekMsg(code, mark);
    }
    void PlayProgramFromBegin() override
    {
        if (m_engine != nullptr)
            m_engine->PlayProgramFromBegin();
    }
    void ReportWaitingInfo() override
    {
        if (m_engine != nullptr)
            m_engine->ReportWaitingInfo();
    }
    QString GetCurrentListPath() override { return m_view != nullptr ? m_view->GetCurrentListPath() : QString(); }

    // ---- editing controller stand-in
    void DropMediaFiles(const FileInsertRecord&) override {}
    void DropCgFile(const FileDropList&) override {}
    void AddMediaFile(const FileDropList&) override {}
    void InsertMediaFiles(const FileInsertRecord&) override {}
    void ReplaceMediaFile(const FileInsertRecord&) override {}
    void ApplyPreviewClip(const ClipRangeInfo&) override {}
    void ClearList() override {}
    void QueuePlayEmergencyList(const QString&) override {}
    void QueueReturnNormalList() override {}

    // ---- grid: the view stands in; without an editor no load is accepted
    void OnDragOver(const ScreenPoint&) override {}
    void OnDragRow(const ScreenPoint&) override {}
    void ShowOnAirRow() override {}
    void ClearRows() override {}
    bool LoadListFile(const QString&, int) override { return false; }
    void SetCurrentListPath(const QString& path) override
    {
        if (m_view != nullptr)
            m_view->SetCurrentListPath(path);
    }
    std::vector<QStringList> GetExportRows() override { return {}; }

private:
    CDCBaseOutFrame& m_host;
    CCuefolioView* m_view;
    CQXLogicControl* m_engine;
};

AIRVANE_IMPLEMENT_DYNCREATE(CCuefolioWnd, CDCBaseInFrame)

CCuefolioWnd::CCuefolioWnd()
{
    CCuefolioWnd* none = nullptr;
    g_firstFrame.compare_exchange_strong(none, this);
}

CCuefolioWnd::~CCuefolioWnd()
{
    CCuefolioWnd* self = this;
    g_firstFrame.compare_exchange_strong(self, nullptr);
}

short CCuefolioWnd::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    CDCBaseInFrame::Load(host);
    playout::SetHostFrame(host);

    int runMode = 0;
    {
        std::lock_guard lock(host->m_csConfig);
        runMode = host->m_nRunMode;
    }
    // A playout machine (RunMode neither 0 nor 2) shows the list in its own pane; the editing
    // station puts it into the main tab window.
    QTabWidget* tabs = nullptr;
    if (runMode != 0 && runMode != 2) {
        m_pTabBar = host->uiCreateWnd(m_strCaption, 4096, 32);
        if (m_pTabBar != nullptr) {
            tabs = m_pTabBar->GetTabWnd();
            // The pane stays where the layout put it: no title bar to drag it by.
            m_pTabBar->setTitleBarWidget(new QWidget(m_pTabBar));
        }
    } else {
        tabs = host->GetTabWnd();
    }
    m_pDockTabBar = m_pTabBar;
    if (tabs == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "[Cuefolio] no tab window for the playlist view (RunMode " << runMode << ")");
    } else {
        m_pView = dynamic_cast<CCuefolioView*>(CreateOnlyView(RUNTIME_CLASS(CCuefolioView), tabs, nullptr));
        if (m_pView != nullptr) {
            if (auto* tabWnd = dynamic_cast<CUITabWnd*>(tabs))
                tabWnd->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
            else
                tabs->addTab(m_pView, QString());
            m_pView->OnInitialUpdate();
        }
    }
    {
        std::lock_guard lock(host->m_csConfig);
        host->m_strProgramText[0].clear();
        host->m_strProgramText[1].clear();
    }
    QString listFolder;
    {
        std::lock_guard lock(host->m_csConfig);
        listFolder = host->m_strCuefolioDir;
    }
    m_engine = std::make_unique<CQXLogicControl>();
    m_engine->SetWorkPaths(host->GetProgramFolder(), listFolder);
    m_engine->InitHandle(nullptr);
    m_targets = std::make_unique<Targets>(*host, m_pView, m_engine.get());
    m_dispatcher = std::make_unique<playout::CCuefolioDispatcher>(
        playout::DispatchTargets{m_targets.get(), m_targets.get(), m_targets.get(), m_targets.get()});
    m_activeDispatcher.store(m_dispatcher.get(), std::memory_order_release);
    return 0;
}

short CCuefolioWnd::UnLoad()
{
    // No message may reach the engine while it stops.
    m_activeDispatcher.store(nullptr, std::memory_order_release);
    if (m_engine != nullptr) {
        m_engine->LogicUnload();
        m_engine.reset();  // while the host frame, whose card it leaves, still exists
    }
    // The grid and editor shut down here once they exist; the exit event is not signalled (nobody
    // waits on it).
    WriteInfoLog(1, QStringLiteral("UnLoad"), QStringLiteral("播表模块释放完成"));
    return 0;
}

short CCuefolioWnd::CommDo(unsigned int code, unsigned int /*subCode*/, long wParam, long /*lParam*/)
{
    auto* rect = reinterpret_cast<QRect*>(wParam);
    if (rect == nullptr)
        return 0;
    switch (code) {
    case CUEFOLIO_CMD_DROP_KIND:
        rect->setLeft(2);  // no grid yet, so no current row
        break;
    case CUEFOLIO_CMD_GRID_RECT:
        if (m_pView != nullptr)
            *rect = QRect(m_pView->mapToGlobal(QPoint(0, 0)), m_pView->size());
        break;
    default:
        break;
    }
    return 0;
}

int CCuefolioWnd::_DocProc(int id, long wParam, long lParam)
{
    playout::CCuefolioDispatcher* dispatcher = m_activeDispatcher.load(std::memory_order_acquire);
    if (dispatcher == nullptr)
        return 0;  // before Load has finished
    return dispatcher->DocProc(id, wParam, lParam);
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(CCuefolioWnd);
}

extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent* event)
{
    return playout::HandleStartPlayKey(event, GetFirstCuefolioWnd() != nullptr, playout::GetHostFrame(), [] {
               if (CCuefolioView* view = GetCuefolioView())
                   view->OnBnClickedButtonStartplay();
           })
        ? 1
        : 0;
}

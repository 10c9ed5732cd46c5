/*
 * Builds the playlist frame inside the playout host and wires its parts together. Load creates the
 * pane or tab, the engine with its bridges, the controller and, through BuildGrid, the grid, the
 * view's callbacks and the settings watcher; the dispatcher is published last. From then on
 * _DocProc hands messages to the dispatcher, which calls Targets, and Targets passes them to the
 * host, engine, controller or grid. Host configuration fields are copied out under m_csConfig,
 * since messages arrive on their sender's thread. UnLoad goes in a fixed order: messages off, then
 * watcher, grid, controller threads, and finally link and engine.
 */
#include "CCuefolioWnd.h"

#include "CuefolioAdapters.h"
#include "Cuefolio/wire/EngineWire.h"
#include "Cuefolio/edit/CFaceObj.h"
#include "Cuefolio/edit/MediaProbe.h"
#include "Cuefolio/grid/QXCuefolioCtrl.h"
#include "Cuefolio/view/CCuefolioView.h"
#include "Cuefolio/view/CSettingsWatcher.h"
#include "Cuefolio/view/ViewRules.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/COnePathFileOpenDlg.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/PaneFunctions.h"
#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/entry/StartPlayKey.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <QEvent>
#include <QFileDialog>
#include <QThread>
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

// Written by compare-exchange: the first frame constructed takes the empty slot, later frames
// leave it as it is, and a destructor clears it only if it still holds that very frame.
std::atomic<CCuefolioWnd*> g_firstFrame{nullptr};

}  // namespace

CCuefolioWnd* GetFirstCuefolioWnd() noexcept
{
    return g_firstFrame.load();
}

// The dispatcher's targets: the host frame, the editing controller, the grid with its view, and the
// playout engine for what only it can answer.
class CCuefolioWnd::Targets final : public playout::IDispatchHost,
                                    public playout::IDispatchEngine,
                                    public playout::IDispatchEditor,
                                    public playout::IDispatchGrid {
public:
    // The grid and view are kept in QPointers and turn null when Qt deletes them; the host,
    // controller and engine are held bare. UnLoad therefore withdraws the dispatcher, the path by
    // which these methods are reached, before it destroys the engine.
    Targets(CDCBaseOutFrame& host, CCuefolioView* view, CFaceObj& face, playout::grid::QXCuefolioCtrl* grid,
            CQXLogicControl* engine)
        : m_host(host), m_view(view), m_face(face), m_grid(grid), m_engine(engine)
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

    // ---- engine. The role is the host's consult result, the value the engine's consult worker takes
    // too: read here it has no lag, so a machine that just became the backup refuses edits at once.
    int GetConsultState() const override
    {
        std::lock_guard lock(m_host.m_consultResult.lock);
        return m_host.m_consultResult.value;
    }
    int CheckCountDown(int compute, int start) override
    {
        // With no engine the answer is 0; the void engine calls below then simply return.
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
        if (m_engine != nullptr) {
            // The value is stored before the wake, so the consult pass that is woken finds the new
            // one.
            m_engine->m_nPeerBackup = value;
            m_engine->WakeConsultPass();
        }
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
    // The engine's answer: it saves the list, runs the save hook and tells the backup before the
    // path goes out, so whoever copies the file copies what the operator sees.
    QString GetCurrentListPath() override
    {
        // Stays empty when there is no engine, and that is what the caller gets.
        QString path;
        if (m_engine != nullptr)
            m_engine->GetCurrentListPath(&path);
        return path;
    }

    // ---- editing controller
    void DropMediaFiles(const FileInsertRecord& files) override { m_face.DropMediaFiles(files); }
    void DropCgFile(const FileDropList& files) override { m_face.DropCgFile(files); }
    void AddMediaFile(const FileDropList& files) override { m_face.AddMediaFile(files); }
    void InsertMediaFiles(const FileInsertRecord& files) override { m_face.InsertMediaFiles(files); }
    void ReplaceMediaFile(const FileInsertRecord& files) override { m_face.ReplaceMediaFile(files); }
    void ApplyPreviewClip(const ClipRangeInfo& clip) override { m_face.ApplyPreviewClip(clip); }
    void ClearList() override
    {
        // The controller stops playback and empties its rows first; the grid is then told by a row
        // message to clear its own.
        m_face.ClearList();
        if (m_grid != nullptr)
            m_grid->PostRowMessage(0, nullptr, playout::kRowClear);
    }
    void QueuePlayEmergencyList(const QString& path) override { m_face.QueuePlayEmergencyList(path); }
    void QueueReturnNormalList() override { m_face.QueueReturnNormalList(); }

    // ---- grid: calls from other threads go to the GUI thread and wait there
    void OnDragOver(const ScreenPoint& point) override
    {
        OnGui([this, point] { m_grid->OnDragOver(point); });
    }
    void OnDragRow(const ScreenPoint& point) override
    {
        OnGui([this, point] { m_grid->OnDragRow(point); });
    }
    void ShowOnAirRow() override
    {
        if (m_grid != nullptr)
            m_grid->PostRowMessage(0, nullptr, playout::kRowShowOnAir);
    }
    void ClearRows() override
    {
        if (m_grid != nullptr)
            m_grid->PostRowMessage(0, nullptr, playout::kRowClear);
    }
    bool LoadListFile(const QString& path, int flag) override
    {
        // Starts as false, the answer when the grid is gone and OnGui runs nothing. The lambda may
        // refer to these locals because OnGui returns only after the work has run.
        bool queued = false;
        OnGui([&] { queued = m_grid->LoadListFile(path, flag) != 0; });
        return queued;
    }
    void SetCurrentListPath(const QString& path) override
    {
        if (m_view != nullptr)
            m_view->SetCurrentListPath(path);
    }
    std::vector<QStringList> GetExportRows() override
    {
        std::vector<QStringList> rows;
        OnGui([&] { rows = m_grid->ExportRows(); });
        return rows;
    }

private:
    // Runs work on the grid's thread and returns when it is done. Called on that thread it runs
    // directly, because a blocking queued call to one's own thread would deadlock. Without a grid
    // nothing runs, so results captured by reference keep their initial value.
    template <class F>
    void OnGui(F&& work)
    {
        if (m_grid == nullptr)
            return;
        if (QThread::currentThread() == m_grid->thread())
            work();
        else
            QMetaObject::invokeMethod(m_grid, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    CDCBaseOutFrame& m_host;
    QPointer<CCuefolioView> m_view;
    CFaceObj& m_face;
    QPointer<playout::grid::QXCuefolioCtrl> m_grid;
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
    // A null host leaves the frame unbuilt: the dispatcher stays null, so _DocProc returns 0 for
    // every message.
    if (host == nullptr)
        return 0;
    CDCBaseInFrame::Load(host);
    playout::SetHostFrame(host);

    // Copied out under a short lock: the window calls below run without m_csConfig held, so
    // handlers they trigger may take it.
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
    // Without a tab window the view stays null but loading goes on: the engine, controller and
    // dispatcher are still built, so later code has to test m_pView.
    if (tabs == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "[Cuefolio] no tab window for the playlist view (RunMode " << runMode << ")");
    } else {
        m_pView = dynamic_cast<CCuefolioView*>(CreateOnlyView(RUNTIME_CLASS(CCuefolioView), tabs, nullptr));
        if (m_pView != nullptr) {
            if (auto* tabWnd = dynamic_cast<CUITabWnd*>(tabs))
                tabWnd->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
            else
                tabs->addTab(m_pView, QString());
        }
    }
    QString listFolder;
    {
        std::lock_guard lock(host->m_csConfig);
        listFolder = host->m_strCuefolioDir;
    }
    // The order follows who refers to whom: the bridges take the engine by reference, the
    // controller takes the edit engine, the edit host and the probe, and BuildGrid needs the
    // controller. The link is attached before BuildGrid, since the grid starts the controller and
    // that sets the engine up.
    m_engine = std::make_unique<CQXLogicControl>();
    m_engine->SetWorkPaths(host->GetProgramFolder(), listFolder);
    m_linkBridge = std::make_unique<playout::EngineLinkBridge>(
        *m_engine, [host](const QString& tag, const QString& text) { host->LogWriteInfoW(0, tag, text); },
        [host] {
            // Read afresh at each request, so a changed setting counts without a reload. HasKey
            // goes along so that the parser can tell an absent key from one that is present.
            const QString key = QStringLiteral("UpdateCuefolioAllow");
            return playout::ParseAllowList(host->GetStringValue(key), host->m_cfgDocument.HasKey(key));
        });
    m_engine->SetLink(m_linkBridge.get());
    m_editEngine = std::make_unique<playout::EditEngineBridge>(*m_engine);
    m_editHost = std::make_unique<playout::EditHost>(*host);
    m_probe = std::make_unique<playout::MediaFileProbe>();
    m_face = std::make_unique<CFaceObj>(*m_editEngine, *m_editHost, *m_probe);
    m_editHost->SetView(m_pView);
    BuildGrid(*host, runMode);  // the grid starts the controller, which sets the engine up
    {
        std::lock_guard lock(host->m_csConfig);
        host->m_strProgramText[0].clear();
        host->m_strProgramText[1].clear();
    }
    // Made after BuildGrid because it copies the grid pointer that BuildGrid sets.
    m_targets = std::make_unique<Targets>(*host, m_pView, *m_face, m_grid.data(), m_engine.get());
    // One object fills all four roles of host, engine, editor and grid, hence the same pointer
    // four times.
    m_dispatcher = std::make_unique<playout::CCuefolioDispatcher>(
        playout::DispatchTargets{m_targets.get(), m_targets.get(), m_targets.get(), m_targets.get()});
    // Stored with release order, matched by the acquire load in _DocProc: a sender's thread that
    // sees the pointer also sees everything built before it.
    m_activeDispatcher.store(m_dispatcher.get(), std::memory_order_release);
    return 0;
}

// Gives the grid, view and watcher their access to the host as callbacks. These capture the host
// by reference, so the host must outlive all three. The view is captured through a QPointer, and a
// name update that comes after its deletion does nothing.
void CCuefolioWnd::BuildGrid(CDCBaseOutFrame& host, int runMode)
{
    playout::grid::GridHost gridHost;
    gridHost.log = [&host](const QString& tag, const QString& text) { host.LogWriteInfoW(0, tag, text); };
    gridHost.notify = [&host](const QString& text) { host.WriteTheNotifyinfo(text); };
    gridHost.columnFlags = [&host] {
        std::lock_guard lock(host.m_csConfig);
        return std::array<bool, 4>{host.m_bCuefolioIfDispMemo, host.m_bHideClipInfo, host.m_bHideInOutPoint,
                                   host.m_bHideAudio};
    };
    QPointer<CCuefolioView> view = m_pView;
    gridHost.listName = [view](const QString& path) {
        if (view != nullptr)
            view->SetCurrentListPath(path);
    };
    gridHost.nextListName = [view](const QString& name) {
        if (view != nullptr)
            view->SetNextListName(name);
    };
    gridHost.idleMs = [&host] { return host.GetCuefolioTimer(); };
    gridHost.runMode = runMode;
    gridHost.readLong = [&host](const QString& key) { return host.GetLongValue(key, QStringLiteral("value")); };
    // Puts all values into the settings first and saves once at the end, not once per value.
    gridHost.storeLongs = [&host](const std::vector<std::pair<QString, long>>& values) {
        for (const auto& [key, value] : values)
            host.SetLongValue(key, QStringLiteral("value"), value);
        host.SaveCfg();
    };
    QString fontFace;
    {
        std::lock_guard lock(host.m_csConfig);
        gridHost.mediaRoot = host.m_strMediaDir;
        fontFace = host.m_strFontName;
    }
    auto* grid = new playout::grid::QXCuefolioCtrl(*m_face, *m_editEngine, playout::grid::HostGridTexts(),
                                                   std::move(gridHost), m_pView);
    // gridHost was moved into the constructor above and must not be used from here on.
    m_grid = grid;
    {
        // The host program's colour theme (light text on the dark separator rows among others).
        std::lock_guard lock(host.m_csConfig);
        // A default-built palette counts as no theme set; the grid then keeps the colours it has.
        if (host.m_gridColors != QPalette())
            grid->setPalette(host.m_gridColors);
    }
    grid->InitCtrl(static_cast<int>(host.GetLongValue(QStringLiteral("CuefolioFontsize"), QStringLiteral("value"))),
                   fontFace);
    if (m_pView != nullptr) {
        CCuefolioView::Targets t;
        t.face = m_face.get();
        t.engine = m_editEngine.get();
        // UnLoad destroys the bridge while the view may live on, so a request made after that is
        // answered with false.
        t.linkRequest = [this](int request) {
            return m_linkBridge != nullptr && m_linkBridge->Link().RequestList(request);
        };
        t.grid = grid;
        t.runMode = runMode;
        t.text = [](unsigned int id) { return LoadHostString(id); };
        t.messageBox = [&host](const QString& caption, const QString& text, unsigned int type) {
            return host.OnMessageBox(caption, text, type);
        };
        t.log = [&host](std::uint32_t number, const QString& tag, const QString& text) {
            host.LogWriteInfoW(number, tag, text);
        };
        t.listFolder = [&host] {
            std::lock_guard lock(host.m_csConfig);
            return host.m_strCuefolioDir;
        };
        t.checkLockPassword = [&host](const QString& user, const QString& password) {
            return host.CheckLockPassword(user, password);
        };
        QPointer<CCuefolioView> owner = m_pView;
        t.chooseOpen = [owner](const QString& folder, const QString& title) {
            return QFileDialog::getOpenFileName(owner, title, folder, QStringLiteral("Cuefolio Files (*.ply)"));
        };
        // Load browses the list folder only; append and save use the plain dialogs.
        t.chooseListFile = [owner](const QString& folder) {
            COnePathFileOpenDlg dialog(owner, folder, QStringLiteral("Cuefolio Files (*.ply)"));
            return dialog.OpenFilePath();
        };
        // The view asks its one overwrite question itself.
        t.chooseSave = [owner](const QString& folder, const QString& title, const QString& name) {
            // With folder /lists and name night.ply the dialog starts at /lists/night.ply; without
            // a name it starts in the folder.
            return QFileDialog::getSaveFileName(owner, title, name.isEmpty() ? folder : folder + QLatin1Char('/') + name,
                                                QStringLiteral("Cuefolio Files (*.ply)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
        };
        // Attach comes before OnInitialUpdate so that the view has its callbacks when that call
        // runs.
        m_pView->Attach(std::move(t));
        m_pView->OnInitialUpdate();
    }
    // The three flags are read in one callback under m_csConfig, so they belong to the same
    // moment. The grid is held by a QPointer because the view owns it and may delete it first.
    m_watcher = std::make_unique<playout::view::CSettingsWatcher>(playout::view::WatcherTargets{
        &host.m_hSettingsEvent[1],
        [&host] {
            std::lock_guard lock(host.m_csConfig);
            return playout::view::WatchedFlags{host.m_bCuefolioLoop, host.m_bReturnedByCounter,
                                               host.m_bBestRecoveryPoint};
        },
        [grid = QPointer<playout::grid::QXCuefolioCtrl>(grid)] {
            if (grid != nullptr)
                grid->PostRowMessage(0, nullptr, playout::kRowColumns);
        },
        [&host](int loop) { host.UpdateLoopState(loop); }, m_editEngine.get()});
    m_watcher->Start();
}

short CCuefolioWnd::UnLoad()
{
    // The exit event is not signalled (nobody waits on it).
    m_activeDispatcher.store(nullptr, std::memory_order_release);
    // The watcher stops before the grid and engine, since its callbacks post to the one and it
    // holds the bridge to the other.
    if (m_watcher)
        m_watcher->StopWatcher();
    if (m_grid != nullptr)
        m_grid->UnloadCtrl();
    if (m_face) {
        // Both controller threads end before the engine is destroyed, because queued commands call
        // it through m_editEngine.
        m_face->StopSyncThread();
        m_face->StopCommandThread();
    }
    if (m_engine != nullptr) {
        // LogicUnload runs while the link is still attached; only then is the link taken off and
        // its bridge destroyed.
        m_engine->LogicUnload();
        // The link's connections call into the engine: they close before it goes.
        m_engine->SetLink(nullptr);
        m_linkBridge.reset();
        m_editEngine->Detach();
        m_engine.reset();  // while the host frame, whose card it leaves, still exists
    }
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
        // The drop kind travels in the rectangle's left edge; 2 is the answer when there is no
        // grid.
        rect->setLeft(m_grid != nullptr ? m_grid->GetDropKind() : 2);
        break;
    case CUEFOLIO_CMD_GRID_RECT:
        // The grid's own area on screen, without the view's button band above it.
        if (m_grid != nullptr)
            *rect = QRect(m_grid->mapToGlobal(QPoint(0, 0)), m_grid->size());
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

// The C linkage keeps the name unmangled and the visibility attribute exports it, so the host can
// look it up by name and create the frame from its runtime class.
extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(CCuefolioWnd);
}

extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject*, QEvent* event)
{
    // A locked screen plays nothing, and the only window taking keys then is the password dialog,
    // whose Enter must reach it.
    if (CCuefolioView* view = GetCuefolioView(); view != nullptr && view->IsLocked())
        return 0;
    // The start action looks the view up again when it runs and does nothing without one. A result
    // of 1 reports the key as handled, 0 leaves the event to others.
    return playout::HandleStartPlayKey(event, GetFirstCuefolioWnd() != nullptr, playout::GetHostFrame(), [] {
               if (CCuefolioView* view = GetCuefolioView())
                   view->OnBnClickedButtonStartplay();
           })
        ? 1
        : 0;
}

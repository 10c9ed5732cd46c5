#pragma once
// The playlist plug-in's frame: builds its pane and view in Load, routes every message to
// "Cuefolio.dll" through the dispatcher, answers the CommDo codes and shuts down in UnLoad.
//
// The frame owns the playout engine from Load to UnLoad, with the bridges that let it serve the
// editing controller, grid, view and settings watcher, and the playlist link it owns. The dispatcher
// reaches the controller, the grid and the engine.
//
// Threads: Load, UnLoad, CommDo on the GUI thread; _DocProc on the sender's thread.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Cuefolio/entry/CCuefolioDispatcher.h"

#include <QPointer>

#include <atomic>
#include <memory>

class CCuefolioView;
class CFaceObj;
class CQXLogicControl;

namespace playout {
class EditHost;
class EditEngineBridge;
class EngineLinkBridge;
class MediaFileProbe;
namespace grid {
class QXCuefolioCtrl;
}
namespace view {
class CSettingsWatcher;
}
}  // namespace playout

class CCuefolioWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(CCuefolioWnd)
public:
    CCuefolioWnd();
    ~CCuefolioWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    // 2009 CUEFOLIO_CMD_DROP_KIND and 10001 CUEFOLIO_CMD_GRID_RECT write into the QRect at wParam;
    // other codes and a null rectangle do nothing. Always 0.
    short CommDo(unsigned int code, unsigned int subCode, long wParam, long lParam) override;
    int _DocProc(int id, long wParam, long lParam) override;

    CUIDockingTabBar* m_pTabBar = nullptr;  // the pane on a playout machine; null in edit mode
    CCuefolioView* m_pView = nullptr;       // owned by its tab window

private:
    void BuildGrid(CDCBaseOutFrame& host, int runMode);
    class Targets;
    std::unique_ptr<CQXLogicControl> m_engine;                // stopped and destroyed in UnLoad, after the controller
    std::unique_ptr<playout::EngineLinkBridge> m_linkBridge;  // the engine's link; destroyed in UnLoad before it
    std::unique_ptr<playout::EditEngineBridge> m_editEngine;  // detached in UnLoad: the grid and view keep it
    std::unique_ptr<playout::EditHost> m_editHost;
    std::unique_ptr<playout::MediaFileProbe> m_probe;
    std::unique_ptr<CFaceObj> m_face;                     // stopped in UnLoad, before the engine goes
    QPointer<playout::grid::QXCuefolioCtrl> m_grid;       // owned by the view
    std::unique_ptr<playout::view::CSettingsWatcher> m_watcher;
    std::unique_ptr<Targets> m_targets;
    std::unique_ptr<playout::CCuefolioDispatcher> m_dispatcher;
    // Published once Load has built everything: the host registers the frame before Load, so a
    // message from another thread may arrive while Load runs and must then find nothing.
    std::atomic<playout::CCuefolioDispatcher*> m_activeDispatcher{nullptr};
};

// The module-wide first frame (set by the first frame's constructor, cleared by its destructor).
CCuefolioWnd* GetFirstCuefolioWnd() noexcept;

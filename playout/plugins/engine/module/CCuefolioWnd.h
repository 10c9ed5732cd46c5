#pragma once
// The playlist plug-in's frame: builds its pane and view in Load, routes every message to
// "Cuefolio.dll" through the dispatcher, answers the CommDo codes and shuts down in UnLoad.
//
// The playout engine runs from Load to UnLoad; until the editing controller (which will own it) and
// the grid exist, the frame owns it. The dispatcher reaches the engine for the count-down, loop play
// and the peer's backup notice; the role still comes from the host's consult result (the store
// publishes the same value the engine takes), and the transport, mirror and file commands wait for
// their engine operations; edit commands do nothing, and the view answers for the grid.
//
// Threads: Load, UnLoad, CommDo on the GUI thread; _DocProc on the sender's thread.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Cuefolio/entry/CCuefolioDispatcher.h"

#include <atomic>
#include <memory>

class CCuefolioView;
class CQXLogicControl;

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
    class Targets;
    std::unique_ptr<CQXLogicControl> m_engine;
    std::unique_ptr<Targets> m_targets;
    std::unique_ptr<playout::CCuefolioDispatcher> m_dispatcher;
    // Published once Load has built everything: the host registers the frame before Load, so a
    // message from another thread may arrive while Load runs and must then find nothing.
    std::atomic<playout::CCuefolioDispatcher*> m_activeDispatcher{nullptr};
};

// The module-wide first frame (set by the first frame's constructor, cleared by its destructor).
CCuefolioWnd* GetFirstCuefolioWnd() noexcept;

#pragma once
// The caption plug-in's frame: Load builds the caption pane and panel, starts the render service
// (only where the host has a card channel, since without one the link never starts), reads the
// service's address and the playout channel from the configuration, starts the link and pushes the
// layers once; UnLoad shuts the panel down (the service keeps running); _DocProc queues the
// playlist's caption messages onto the panel.
//
// Threads: Load and UnLoad on the GUI thread; _DocProc on the sender's thread (an engine worker):
// it copies the payload into a fixed array and queues a call to the panel, nothing more, and
// before Load has finished (the host registers the frame first) it finds no panel and drops the
// message.
#include "Capsway/view/CapswayMessageRouter.h"
#include "Corestead/frame/CDCBaseInFrame.h"

#include <atomic>
#include <memory>

class CCapswayView;
namespace capsway {
class CCgServiceStarter;
}

class CCapswayWnd : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(CCapswayWnd)
public:
    CCapswayWnd();
    ~CCapswayWnd() override;

    short Load(CDCBaseOutFrame* host) override;
    short UnLoad() override;
    int _DocProc(int id, long wParam, long lParam) override;

    CCapswayView* GetView() const { return m_pView; }
    // How long Load's start of the service took, and Load as a whole (reported by the start-up
    // benchmark).
    long long ServiceStartMs() const { return m_serviceStartMs; }
    long long LoadMs() const { return m_loadMs; }

private:
    CCapswayView* m_pView = nullptr;  // owned by its tab window
    std::unique_ptr<capsway::CCgServiceStarter> m_service;
    capsway::CapswayMessageRouter m_router;  // routes only once Load has built everything
    long long m_serviceStartMs = 0;
    long long m_loadMs = 0;
};

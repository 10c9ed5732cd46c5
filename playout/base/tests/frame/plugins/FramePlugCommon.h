/*
 * Implements a plug-in frame that records how it is used in one state block, which a test reads
 * and sets through FramePlugGetState. GetPlugInRuntimeClass hands out the class to create; Load,
 * _DocProc and UnLoad then update the block, as does DllPreTranslateMessage for the events offered
 * to it. The unnamed namespace gives each library that includes this code its own state and peer.
 */
#pragma once
// The body of the well-behaved test plug-ins. Include after defining FRAME_PLUG_PEER.
#include "FramePlugProtocol.h"

#include "Panes/CCommandEvent.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"
#include "Panes/PaneFunctions.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <thread>

namespace {

frame_test::FramePlugState g_state;
// The comma expression stores the peer name while the library's statics are initialised; g_state
// has to stay defined above it, since initialisation follows definition order.
const bool g_peerSet = (g_state.peer = FRAME_PLUG_PEER, true);

class FramePlugView : public QWidget, public CRuntimeObject {
    AIRVANE_DECLARE_DYNCREATE(FramePlugView)
};
AIRVANE_IMPLEMENT_DYNCREATE(FramePlugView, CRuntimeObject)

class FramePlug : public CDCBaseInFrame {
    AIRVANE_DECLARE_DYNCREATE(FramePlug)
public:
    FramePlug()
    {
        ++g_state.constructed;
        g_state.self = this;
    }
    ~FramePlug() override { ++g_state.destroyed; }

    short Load(CDCBaseOutFrame* host) override
    {
        ++g_state.loads;
        CDCBaseInFrame::Load(host);
        g_state.host = host;
        if (g_state.createPane) {
            m_pDockTabBar = host->uiCreateWnd(m_strCaption, 4096, 32);
            // Stored before the null check, so a test can also see that no pane was created.
            g_state.pane = m_pDockTabBar;
            if (m_pDockTabBar != nullptr) {
                g_state.view = CreateOnlyView(RUNTIME_CLASS(FramePlugView), m_pDockTabBar->GetTabWnd(), nullptr);
                m_pDockTabBar->GetTabWnd()->toAddTab(g_state.view, QString(), static_cast<unsigned int>(-1), 1, 1);
            }
        }
        return 1;
    }

    short UnLoad() override
    {
        // Set before the delay, so a message that arrives while UnLoad sleeps already counts as
        // late.
        g_state.unloaded = true;
        ++g_state.unloads;
        if (const int delay = g_state.unloadDelayMs.load(); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Signalled last, so whoever waits on the event also waits out the delay.
        if (m_hExitEvent != nullptr)
            m_hExitEvent->event.Set();
        return 1;
    }

    int _DocProc(int id, long wParam, long lParam) override
    {
        // Tested on entry and again on exit: a call that starts before UnLoad and ends after it
        // adds 1, one that starts after it adds 2.
        if (g_state.unloaded)
            ++g_state.callsAfterUnload;
        ++g_state.docProcs;
        g_state.lastId = id;
        g_state.lastWParam = wParam;
        g_state.lastLParam = lParam;
        switch (id) {
        case frame_test::kMsgPing: {
            auto* ping = reinterpret_cast<frame_test::Ping*>(wParam);
            ++ping->seenByPing;
            // The peer gets the same Ping address, so both libraries count in one object, which
            // the sender must keep alive until the exchange ends.
            ping->pongResult = m_pOutFrame->SendMsg(QString::fromLatin1(g_state.peer), frame_test::kMsgPong, wParam, 0);
            break;
        }
        case frame_test::kMsgPong:
            ++reinterpret_cast<frame_test::Ping*>(wParam)->seenByPong;
            break;
        case frame_test::kMsgSlow:
        case frame_test::kMsgForward:
            std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
            if (id == frame_test::kMsgForward)
                m_pOutFrame->SendMsg(QString::fromLatin1(g_state.peer), frame_test::kMsgSlow, wParam, 0);
            break;
        default:
            break;
        }
        if (g_state.unloaded)
            ++g_state.callsAfterUnload;
        return 0;
    }
};
AIRVANE_IMPLEMENT_DYNCREATE(FramePlug, CDCBaseInFrame)

}  // namespace

extern "C" const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(FramePlug);
}

extern "C" frame_test::FramePlugState* FramePlugGetState()
{
    return &g_state;
}

extern "C" int DllPreTranslateMessage(QObject*, QEvent* event)
{
    ++g_state.offers;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        ++g_state.buttonOffers;
    // Returning 1 reports the event as consumed; it has already been counted in offers.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == g_state.consumeKey)
        return 1;
    if (event->type() == CCommandEvent::EventType()) {
        const unsigned int command = static_cast<CCommandEvent*>(event)->CommandId();
        // Recorded whether or not the command is then consumed.
        g_state.lastCommand = command;
        return command == g_state.consumeCommand ? 1 : 0;
    }
    return 0;
}

/*
 * Puts the media preview into the host's window and passes playlist clips and key presses on to
 * its view. Load makes the pane, the view and its tab, and opens the gate last, so that a clip
 * sent from another thread meets a view that is ready. _DocProc copies the clip record and posts
 * it through that gate, and UnLoad closes the gate before the view. A global pointer to a live
 * frame lets the exported key hook find the view.
 */
#include "CPeekreelWnd.h"

#include "Peekreel/CPeekreelView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/PaneFunctions.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>

namespace {

std::atomic<CPeekreelWnd*> g_firstFrame{nullptr};
constexpr unsigned kTabText = 15014;

}  // namespace

CPeekreelWnd* GetFirstPeekreelWnd() noexcept
{
    return g_firstFrame.load();
}

AIRVANE_IMPLEMENT_DYNCREATE(CPeekreelWnd, CDCBaseInFrame)

CPeekreelWnd::CPeekreelWnd()
{
    CPeekreelWnd* none = nullptr;
    // The exchange succeeds only while the pointer is null, so a second frame does not replace a
    // first one that still lives.
    g_firstFrame.compare_exchange_strong(none, this);
}

CPeekreelWnd::~CPeekreelWnd()
{
    CPeekreelWnd* self = this;
    // Clears the pointer only if it names this frame; another frame's entry stays.
    g_firstFrame.compare_exchange_strong(self, nullptr);
    m_gate->Close();
    // Comes after the gate is closed, so that no queued clip runs on a deleted view. If the pane
    // has already deleted the view, the QPointer is null and nothing happens.
    delete m_pView.data();  // while the host and its panes still exist
}

short CPeekreelWnd::Load(CDCBaseOutFrame* host)
{
    if (CDCBaseInFrame::Load(host) == 0)
        return 0;
    CUIDockingTabBar* pane = host->uiCreateWnd(m_strCaption, 4096, 0x20);
    m_pDockTabBar = pane;
    if (pane == nullptr || pane->GetTabWnd() == nullptr) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("playout.peekreel"), "no pane for the media preview");
        return 0;
    }
    CUITabWnd* tabs = pane->GetTabWnd();
    auto* view = dynamic_cast<CPeekreelView*>(CreateOnlyView(RUNTIME_CLASS(CPeekreelView), tabs, nullptr));
    if (view == nullptr)
        return 0;
    m_pView = view;
    view->Attach(host, m_gate);
    tabs->toAddTab(view, host->LoadStringW(kTabText), static_cast<unsigned int>(-1), 1, 1);
    view->OnInitialUpdate();
    m_gate->Open(view);
    return 0;
}

short CPeekreelWnd::UnLoad()
{
    m_gate->Close();
    if (m_pView != nullptr)
        m_pView->Close();
    return 0;
}

int CPeekreelWnd::_DocProc(int id, long wParam, long /*lParam*/)
{
    if (id != CUEFOLIO_PREVIEW_CLIP || wParam == 0)
        return 0;
    // The sender's record lives only during the call: the view gets a copy.
    PreviewClipInfo clip = *reinterpret_cast<const PreviewClipInfo*>(wParam);
    m_gate->Post([clip = std::move(clip)](CPeekreelView& view) { view.OpenClip(clip); });
    return 0;
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(CPeekreelWnd);
}

extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject* receiver, QEvent* event)
{
    CPeekreelWnd* frame = GetFirstPeekreelWnd();
    if (frame == nullptr || frame->View() == nullptr)
        return 0;
    return frame->View()->HandleKey(receiver, event) ? 1 : 0;
}

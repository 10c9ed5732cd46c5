/*
 * Ties the preview into its host. Load makes the pane, puts the view in a tab of it, starts the
 * view and only then opens the gate; from then on the engine reports handled in _DocProc are
 * unpacked there and handed to the view through that gate. Closing the gate comes before the
 * preview stops, both in UnLoad and in the destructor. The two exported functions are the host's
 * way in: one names the frame class, the other offers key events to the view of the first frame.
 */
#include "CPeekairWnd.h"

#include "Peekair/CPeekairView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/PaneFunctions.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

std::atomic<CPeekairWnd*> g_firstFrame{nullptr};
constexpr unsigned kTabText = 18008;

}  // namespace

CPeekairWnd* GetFirstPeekairWnd() noexcept
{
    return g_firstFrame.load();
}

AIRVANE_IMPLEMENT_DYNCREATE(CPeekairWnd, CDCBaseInFrame)

CPeekairWnd::CPeekairWnd()
{
    CPeekairWnd* none = nullptr;
    // Succeeds only while no frame is registered, so a second frame leaves the first in place; the
    // destructor's exchange likewise clears only its own entry.
    g_firstFrame.compare_exchange_strong(none, this);
}

CPeekairWnd::~CPeekairWnd()
{
    CPeekairWnd* self = this;
    g_firstFrame.compare_exchange_strong(self, nullptr);
    m_gate->Close();
    // The host destroys its plug-ins while its card and panes still exist: the view goes now, so its
    // own clean-up (preview off when UnLoad never ran) still finds them.
    delete m_pView.data();
}

short CPeekairWnd::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    m_pHost = host;
    m_pOutFrame = host;
    CUIDockingTabBar* pane = host->uiCreateWnd(m_strCaption, 4096, 0x20);
    m_pDockTabBar = pane;
    if (pane == nullptr || pane->GetTabWnd() == nullptr) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("playout.peekair"), "no pane for the output preview");
        return 0;
    }
    CUITabWnd* tabs = pane->GetTabWnd();
    auto* view = dynamic_cast<CPeekairView*>(CreateOnlyView(RUNTIME_CLASS(CPeekairView), tabs, nullptr));
    if (view == nullptr)
        return 0;
    m_pView = view;
    // Must come before OnInitialUpdate, which takes the video mode, button labels and card from
    // the host.
    view->Attach(host, m_strCaption, m_gate);
    tabs->toAddTab(view, host->LoadStringW(kTabText), static_cast<unsigned int>(-1), 1, 1);
    view->OnInitialUpdate();
    m_bClosing = false;
    m_gate->Open(view);  // from here on the engine's reports reach the view
    return 0;
}

short CPeekairWnd::UnLoad()
{
    // The flag turns new reports away at once; the gate, closed next, covers a report already past
    // that check.
    m_bClosing = true;
    m_gate->Close();
    if (m_pView != nullptr)
        m_pView->StopPreview();
    if (m_pHost != nullptr)
        m_pHost->LogWriteInfoW(0, kPeekairSysName, QStringLiteral("退出成功"));
    return 0;
}

int CPeekairWnd::_DocProc(int id, long wParam, long /*lParam*/)
{
    if (m_bClosing.load())
        return 0;
    switch (id) {
    case CUEFOLIO_PLAY_TIMECODE:
        // wParam is the address of the sender's struct, or 0 for none; the position is copied out
        // because the posted call runs later.
        if (const auto* info = reinterpret_cast<const PlayPositionInfo*>(wParam)) {
            const std::uint32_t position = info->position;
            m_gate->Post([position](CPeekairView& view) { view.OnPosition(position); });
        }
        break;
    case CUEFOLIO_PLAY_STATE: {
        // Non-zero is a new item's packed length, 0x00000A05 being 10 s 5 frames; zero is a
        // resume.
        const auto length = static_cast<std::uint32_t>(wParam);
        if (length != 0)
            m_gate->Post([length](CPeekairView& view) { view.OnNewItem(length); });
        else
            m_gate->Post([](CPeekairView& view) { view.OnResumed(); });
        break;
    }
    case CUEFOLIO_PLAY_STOPPED:
        m_gate->Post([](CPeekairView& view) { view.OnStopped(); });
        break;
    case CUEFOLIO_MACHINE_STATE: {
        const int allowed = static_cast<int>(wParam);
        m_gate->Run([allowed](CPeekairView& view) { view.SetCommandAllowed(allowed); });
        break;
    }
    default:
        break;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(CPeekairWnd);
}

extern "C" __attribute__((visibility("default"))) int DllPreTranslateMessage(QObject* receiver, QEvent* event)
{
    CPeekairWnd* frame = GetFirstPeekairWnd();
    if (frame == nullptr || frame->View() == nullptr)
        return 0;
    return frame->View()->HandleKey(receiver, event) ? 1 : 0;
}

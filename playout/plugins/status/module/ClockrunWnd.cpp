#include "ClockrunWnd.h"

#include "Clockrun/view/ClockrunView.h"
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/frame/PaneFunctions.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QPointer>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.clockrun");
}

}  // namespace

// Where the senders' records wait for the GUI thread. It lives on the GUI thread as long as the
// frame, so a call queued to it never outlives its target; the view is reached only from there.
class ClockrunWnd::Inbox final : public QObject {
public:
    Inbox(QPointer<ClockrunView> view, const std::atomic<bool>& closing) : m_view(std::move(view)), m_closing(closing)
    {
    }

    // Any thread. The newest on-air record replaces one not yet shown; a call is queued only when
    // none is waiting.
    void PostOnAir(const ProgramInfo& info)
    {
        {
            std::lock_guard lock(m_lock);
            m_onAir = info;
            if (m_onAirQueued)
                return;
            m_onAirQueued = true;
        }
        QMetaObject::invokeMethod(this, [this] { ShowOnAir(); }, Qt::QueuedConnection);
    }

    // Any thread; each record is shown, in the order posted.
    void PostWaiting(const ProgramInfo& info)
    {
        QMetaObject::invokeMethod(
            this, [this, info] { if (ClockrunView* view = Target()) view->SetWaitProgramInfo(info); },
            Qt::QueuedConnection);
    }
    void PostTimed(const ProgramInfo& info)
    {
        QMetaObject::invokeMethod(
            this, [this, info] { if (ClockrunView* view = Target()) view->SetTimingProgramInfo(info); },
            Qt::QueuedConnection);
    }

private:
    // GUI thread.
    ClockrunView* Target() const { return m_closing.load() ? nullptr : m_view.data(); }

    void ShowOnAir()
    {
        ProgramInfo info;
        {
            // Cleared before the copy: a record arriving from now on queues a call of its own.
            std::lock_guard lock(m_lock);
            m_onAirQueued = false;
            info = m_onAir;
        }
        if (ClockrunView* view = Target())
            view->SetCurrentProgramInfo(info);
    }

    QPointer<ClockrunView> m_view;
    const std::atomic<bool>& m_closing;
    std::mutex m_lock;  // guards m_onAir and m_onAirQueued
    ProgramInfo m_onAir;
    bool m_onAirQueued = false;
};

AIRVANE_IMPLEMENT_DYNCREATE(ClockrunWnd, CDCBaseInFrame)

ClockrunWnd::ClockrunWnd() = default;

ClockrunWnd::~ClockrunWnd() = default;

short ClockrunWnd::Load(CDCBaseOutFrame* host)
{
    if (host == nullptr)
        return 0;
    CDCBaseInFrame::Load(host);  // keeps the host frame for logging
    CUITabWnd* tabs = host->GetTabWnd();
    if (tabs == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "[Clockrun] the host has no main tab window; the time and status strip is not shown");
        return 0;
    }
    m_pView = dynamic_cast<ClockrunView*>(CreateOnlyView(RUNTIME_CLASS(ClockrunView), tabs, nullptr));
    if (m_pView.isNull()) {
        LOG4CPLUS_ERROR(Logger(), "[Clockrun] the strip's view could not be created");
        return 0;
    }
    m_pView->SetHostFrame(host);
    tabs->toAddTab(m_pView, QString(), static_cast<unsigned int>(-1), 1, 1);
    m_pView->OnInitialUpdate();
    m_pView->SetLogCallback([host](std::uint32_t number, const QString& tag, const QString& text) {
        host->LogWriteWarningW(number, tag, text);
    });
    m_inbox = std::make_unique<Inbox>(m_pView, m_bClosing);
    m_bClosing.store(false);
    m_bReady.store(true, std::memory_order_release);
    return 0;
}

short ClockrunWnd::UnLoad()
{
    m_bClosing.store(true);
    if (m_pView != nullptr)
        m_pView->StopTimer();
    if (m_hExitEvent != nullptr)
        m_hExitEvent->event.Set();
    return 0;
}

int ClockrunWnd::_DocProc(int id, long wParam, long /*lParam*/)
{
    if (!m_bReady.load(std::memory_order_acquire) || m_bClosing.load())
        return 0;
    const auto* info = reinterpret_cast<const ProgramInfo*>(wParam);
    if (info == nullptr)
        return 0;
    switch (id) {
    case CUEFOLIO_ONAIR_INFO:
        m_inbox->PostOnAir(*info);
        break;
    case CUEFOLIO_WAITING_INFO:
        m_inbox->PostWaiting(*info);
        break;
    case CUEFOLIO_TIMED_ITEM_INFO:
        m_inbox->PostTimed(*info);
        break;
    default:
        break;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) const CRuntimeClass* GetPlugInRuntimeClass()
{
    return RUNTIME_CLASS(ClockrunWnd);
}

/*
 * Counts seconds on a thread of its own and draws the result as a text object. StartCounting sets
 * value and event under m_countMutex and wakes Run, which formats the value with UpdateTimeString,
 * waits for the next deadline and calls Step. Doit, on the generation thread, compares the
 * formatted text with the text last drawn and paints only when they differ. The two locks are
 * never held together: m_countMutex covers the count and its wakes, m_csLock the texts and the
 * drawing. The end of a count reaches Doit through m_bHidePending.
 */
#include "Figmora/CCgTimeCountingObject.h"

#include "Figmora/CgSurface.h"

#include <PlatformOs/Clock.h>

#include <QPainter>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <system_error>
#include <utility>

FIGMORA_IMPLEMENT_DYNCREATE(CCgTimeCountingObject, CCgTextObject)

namespace {

log4cplus::Logger& CountdownLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.objects.countdown"));
    return logger;
}

}  // namespace

CCgTimeCountingObject::CCgTimeCountingObject() : m_clock(&platform::SystemSteadyClock::Instance())
{
    m_bNeedContent = 0;  // the counter shows no content list
    m_nDragSize = 1000;
}

// The lock is passed as an argument so that it is taken before the base class and the members are
// copied and held until they are done. Locking in the constructor's body would come too late.
CCgTimeCountingObject::CCgTimeCountingObject(const CCgTimeCountingObject& live)
    : CCgTimeCountingObject(live, std::unique_lock(live.m_csLock))
{
}

// Members not named here start from their defaults: the copy has no thread, no pending hide and
// nothing marked as drawn.
CCgTimeCountingObject::CCgTimeCountingObject(const CCgTimeCountingObject& live,
                                             std::unique_lock<figmora::PriorityInheritingRecursiveMutex> /*held*/)
    : CCgTextObject(live),
      m_eCountSeq(live.m_eCountSeq.load()),
      m_eShowFmt(live.m_eShowFmt.load()),
      m_nCountingTime(live.m_nCountingTime.load()),
      m_dwEndImgSpace(live.m_dwEndImgSpace.load()),
      m_bCounting(live.m_bCounting.load()),
      m_nCurValue(live.m_nCurValue.load()),
      m_strFormat(live.m_strFormat),
      m_bHasStar(live.m_bHasStar),
      m_clock(live.m_clock)
{
}

CCgTimeCountingObject& CCgTimeCountingObject::operator=(CCgTimeCountingObject&& staged)
{
    // The count first: a step of the counting thread after it draws the new value in the new form.
    m_eCountSeq = staged.m_eCountSeq.load();
    m_eShowFmt = staged.m_eShowFmt.load();
    m_nCountingTime = staged.m_nCountingTime.load();
    {
        // Step reads the value, changes it and writes it back under this mutex. Without it, a step
        // from 40 could write 39 over a staged value of 90.
        std::lock_guard lock(m_countMutex);  // a step under way never lands on the new value
        m_nCurValue = staged.m_nCurValue.load();
    }
    std::lock_guard lock(m_csLock);
    // Moves only the base class part; the staged template and drawn text are still intact for the
    // swaps below.
    CCgTextObject::operator=(std::move(staged));
    std::swap(m_strFormat, staged.m_strFormat);
    m_bHasStar = staged.m_bHasStar;
    // The record of what was drawn travels with the rendering, so Doit does not paint again when
    // the staged picture already shows the current text.
    std::swap(m_strDrawnText, staged.m_strDrawnText);
    m_bDrawn = staged.m_bDrawn;
    return *this;
}

CCgTimeCountingObject::~CCgTimeCountingObject()
{
    StopThread();
}

void CCgTimeCountingObject::SetCountingSeq(Count_Seq seq)
{
    m_eCountSeq = seq;
    if (seq == COUNT_SEQ_DOWN)
        m_nCurValue = m_nCountingTime.load();
    else if (seq == COUNT_SEQ_UP)
        m_nCurValue = 1;
}

void CCgTimeCountingObject::AutoAdjustTSF()
{
    const int total = m_nCountingTime;
    // The limits belong to the larger form: 59 gives seconds, 60 and 3599 minutes, 3600 hours.
    m_eShowFmt = total < 60 ? COUNTING_SHOW_SECONDS : total >= 3600 ? COUNTING_SHOW_HOURS : COUNTING_SHOW_MINUTES;
}

void CCgTimeCountingObject::SetTheFormatStr(const QString& format)
{
    std::lock_guard lock(m_csLock);
    m_strFormat = format;
    m_bHasStar = format.contains(u'*') ? 1 : 0;
}

QString CCgTimeCountingObject::GetShowText() const
{
    std::lock_guard lock(m_csLock);
    return m_strShowText;
}

// Runs on the counting thread before each wait. The larger units are not capped: 3725 gives
// "01:02:05" as hours, "62:05" as minutes and "3725" as seconds.
void CCgTimeCountingObject::UpdateTimeString()
{
    const int value = m_nCurValue;
    const int total = m_nCountingTime;
    std::lock_guard lock(m_csLock);
    QString text;
    switch (m_eShowFmt.load()) {
    case COUNTING_SHOW_SECONDS:
        text = QString::asprintf("%02d", value);
        break;
    case COUNTING_SHOW_MINUTES:
        text = QString::asprintf("%02d:%02d", value / 60, value % 60);
        break;
    case COUNTING_SHOW_HOURS:
        text = QString::asprintf("%02d:%02d:%02d", value / 3600, (value / 60) % 60, value % 60);
        break;
    default:
        text = value < 1 || value >= total ? QString() : m_strShowText;
        break;
    }
    // Works on a copy, so the template keeps its "*" for the next second: "Starts in *" with the
    // value 5 gives "Starts in 05".
    if (m_bHasStar)
        text = QString(m_strFormat).replace(u'*', text);
    m_strShowText = text;
}

int CCgTimeCountingObject::StartCounting()
{
    const int total = m_nCountingTime;
    if (total <= 0)
        return 0;
    // The thread outlives a count: after the last step it waits in Run for the event, so a later
    // start reuses it.
    if (!m_hCountThread.joinable()) {
        try {
            m_hCountThread = std::jthread([this](std::stop_token stop) { Run(stop); });
        } catch (const std::system_error& e) {
            LOG4CPLUS_ERROR(CountdownLog(), "[countdown " << m_nGlobalID << "] cannot start counting: " << e.what());
            return 0;
        }
    }
    {
        // Under the thread's lock, so a step under way never lands on the new count.
        std::lock_guard lock(m_countMutex);
        m_nCurValue = m_eCountSeq == COUNT_SEQ_DOWN ? total : 1;
        m_bCounting = 1;
        // Tells a thread already waiting for a deadline that its time base is out of date. The
        // event alone would not, since it is already set during a count.
        ++m_nRestarts;
        m_bCountEvent = true;
    }
    m_countWake.notify_all();
    return 1;
}

int CCgTimeCountingObject::PauseCounting()
{
    // No notify is needed: Run looks at the event after the step it is waiting for, so the current
    // second is still completed.
    std::lock_guard lock(m_countMutex);
    m_bCountEvent = false;
    return 1;
}

int CCgTimeCountingObject::StopCounting()
{
    m_bVisible = 0;
    return 1;
}

void CCgTimeCountingObject::SetEndImgTimeSpace(std::uint32_t seconds)
{
    m_dwEndImgSpace = seconds;
    {
        std::lock_guard lock(m_countMutex);
        m_bCountEvent = true;
    }
    m_countWake.notify_all();
}

void CCgTimeCountingObject::OnClockAdvanced()
{
    {
        std::lock_guard lock(m_countMutex);
        ++m_nClockWakes;
    }
    m_countWake.notify_all();
}

void CCgTimeCountingObject::SetStepLength(std::chrono::milliseconds length)
{
    std::lock_guard lock(m_countMutex);
    m_stepLength = length;
}

// Called with m_countMutex held.
void CCgTimeCountingObject::Step()
{
    const int total = m_nCountingTime;
    if (m_eCountSeq == COUNT_SEQ_DOWN) {
        int value = m_nCurValue;
        if (value > 0)
            m_nCurValue = --value;
        if (value <= 0)
            m_bCounting = 0;  // 0 is never shown: the count ends after the second of 1
    } else {
        int value = m_nCurValue;
        if (value <= total)
            m_nCurValue = ++value;
        if (value > total)
            m_bCounting = 0;
    }
}

// Holds m_countMutex except while waiting or formatting. The outer loop waits for the event, the
// inner one makes a step per pass, and the innermost waits for that step's deadline.
void CCgTimeCountingObject::Run(std::stop_token stop)
{
    std::unique_lock lock(m_countMutex);
    while (!stop.stop_requested()) {
        if (!m_countWake.wait(lock, stop, [this] { return m_bCountEvent; }))
            return;
        // A start or a wake: the steps fall on whole seconds from now, so an hour's count ends an
        // hour later however long each step's work took.
        std::uint64_t restarts = m_nRestarts;
        auto base = m_clock->Now();
        std::int64_t k = 0;
        while (m_bCountEvent) {
            // A wake after the count has ended skips display and wait and goes straight to Step,
            // which leads to another hide request.
            if (m_bCounting) {
                // UpdateTimeString takes m_csLock, which the renderer may hold while it draws.
                // Letting go of the count mutex keeps starts and pauses from waiting for that; a
                // restart in this gap is noticed below.
                lock.unlock();
                UpdateTimeString();
                lock.lock();
                // Counted from the base, not from the last step: with one-second steps the third
                // deadline is base + 3 s, even if the second step came late.
                const auto deadline = base + m_stepLength * (++k);
                bool restarted = false;
                for (;;) {
                    if (stop.stop_requested())
                        return;
                    if (m_nRestarts != restarts) {
                        restarted = true;
                        break;
                    }
                    const auto now = m_clock->Now();
                    if (now >= deadline)
                        break;
                    // The clock may be one that a test moves by hand, so the wait also ends when
                    // OnClockAdvanced raises this number, and the loop then reads the clock again.
                    const std::uint64_t wakes = m_nClockWakes;
                    m_countWake.wait_for(lock, stop, deadline - now,
                                         [&] { return m_nClockWakes != wakes || m_nRestarts != restarts; });
                }
                if (restarted) {
                    restarts = m_nRestarts;
                    base = m_clock->Now();
                    k = 0;
                    continue;
                }
            }
            if (m_nRestarts != restarts) {
                // Started again while this step's second ran: the new count begins now.
                restarts = m_nRestarts;
                base = m_clock->Now();
                k = 0;
                continue;
            }
            Step();
            if (!m_bCounting) {
                m_bCountEvent = false;  // stopped: wait for a start or a wake
                m_bHidePending = true;  // the next field hides the counter
            }
            ++m_nSteps;
        }
    }
}

// The caller must hold neither m_countMutex nor m_csLock: the thread may need either one to reach
// its exit, and the join would then wait forever.
void CCgTimeCountingObject::StopThread()
{
    if (!m_hCountThread.joinable())
        return;
    m_hCountThread.request_stop();  // the waits watch the token: this returns at once
    m_hCountThread.join();
    m_hCountThread = std::jthread();
}

int CCgTimeCountingObject::PreviewDo(int immediate)
{
    std::lock_guard lock(m_csLock);
    const int result = CCgTextObject::PreviewDo(immediate);
    // The surface holds the current display now; the pixel array is read from it again.
    m_bDibMapReady = 0;
    // Notes what the surface shows, so the next Doit need not paint the same text again; without a
    // surface it stays marked as not drawn.
    m_strDrawnText = m_strShowText;
    m_bDrawn = m_surface != nullptr;
    return result;
}

int CCgTimeCountingObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    std::lock_guard lock(m_csLock);
    return CCgTextObject::MakeBitmap(dc, x, y);
}

void CCgTimeCountingObject::SetAtr(FontAtrribute& attributes)
{
    std::lock_guard lock(m_csLock);
    m_strText = m_strShowText;  // fitted as the display stands now
    CCgTextObject::SetAtr(attributes);
    // Colours or font may have changed while the text stayed the same, so comparing texts alone
    // would keep the old picture.
    m_bDrawn = false;
}

int CCgTimeCountingObject::Doit()
{
    // Takes and clears the request in one step, so each one hides the counter once and a request
    // made just afterwards is kept for the next call.
    if (m_bHidePending.exchange(false)) {
        m_bVisible = 0;
        return 0;
    }
    std::lock_guard lock(m_csLock);
    // The counter changes once a second: it is drawn again only when its text did, and the text
    // object's Doit then reads and filters the new picture.
    const bool sized = m_surface && m_surface->Width() == m_nWidth && m_surface->Height() == m_nHeight;
    if (!m_bDrawn || !sized || m_strShowText != m_strDrawnText) {
        if (!sized) {
            if (!CreateBitmapDC())
                return 0;
        } else {
            // The surface is reused, and the old digits would otherwise remain under the new ones.
            m_surface->Clear();
        }
        {
            // The inner block ends the painter before the base class's Doit reads the image.
            QPainter painter(&m_surface->Image());
            CgDrawContext context(&painter, m_hMeasureDC);
            MakeBitmap(context, 0, 0);
        }
        m_bDibMapReady = 0;
        m_strDrawnText = m_strShowText;
        m_bDrawn = true;
        ++m_nDraws;
    }
    return CCgTextObject::Doit();
}

void CCgTimeCountingObject::Uninit()
{
    // First, because the base class's Uninit runs here without m_csLock, and a running thread
    // could still be rewriting the shown text.
    StopThread();
    m_bDrawn = false;
    CCgTextObject::Uninit();
}

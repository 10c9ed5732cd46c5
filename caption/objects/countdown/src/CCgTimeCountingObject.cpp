#include "Figmora/CCgTimeCountingObject.h"

#include "Figmora/CCgTextObject.h"
#include "Figmora/CgSurface.h"
#include "Figmora/ICgTextLineDrawer.h"

#include <PlatformOs/Clock.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <system_error>

// The counter is a text object in the page files and in every kind test, so that is its declared
// base. In C++ it stays a plain object: it draws one line through the measurer and needs none of
// the text object's fitting. Nothing may therefore cast it to CCgTextObject; it registers logo
// steps of its own, so the renderer never falls back on the text object's.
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
    if (m_bHasStar)
        text = QString(m_strFormat).replace(u'*', text);
    m_strShowText = text;
}

int CCgTimeCountingObject::StartCounting()
{
    const int total = m_nCountingTime;
    if (total <= 0)
        return 0;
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
        ++m_nRestarts;
        m_bCountEvent = true;
    }
    m_countWake.notify_all();
    return 1;
}

int CCgTimeCountingObject::PauseCounting()
{
    std::lock_guard lock(m_countMutex);
    m_bCountEvent = false;
    return 1;
}

int CCgTimeCountingObject::StopCounting()
{
    Hide();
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

void CCgTimeCountingObject::Hide()
{
    // The renderer reads the flag on its own thread.
    std::atomic_ref<int>(m_bVisible).store(0);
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
            if (m_bCounting) {
                lock.unlock();
                UpdateTimeString();
                lock.lock();
                const auto deadline = base + std::chrono::seconds(++k);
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
                Hide();
            }
            ++m_nSteps;
        }
    }
}

void CCgTimeCountingObject::StopThread()
{
    if (!m_hCountThread.joinable())
        return;
    m_hCountThread.request_stop();  // the waits watch the token: this returns at once
    m_hCountThread.join();
    m_hCountThread = std::jthread();
}

void CCgTimeCountingObject::SizeForText(const QString& text)
{
    auto* drawer = dynamic_cast<ICgTextLineDrawer*>(m_hMeasureDC.get());
    if (!drawer || text.isEmpty())
        return;
    const QSize size = drawer->MeasureLine(m_font, text);
    if (size.width() > 0 && size.height() > 0) {
        m_nWidth = std::min(size.width(), m_nMaxPageWidth);
        m_nHeight = std::min(size.height(), m_nMaxPageHeight);
    }
}

void CCgTimeCountingObject::SetAtr(const FontAtrribute& attributes)
{
    m_font = attributes.font;
    m_textColour = attributes.textColor;
    m_textAlpha = attributes.textAlpha;
    m_bDrawn = false;
    SizeForText(GetShowText());
}

int CCgTimeCountingObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    QPainter* painter = dc.Painter();
    if (!painter)
        return 0;
    const QString text = GetShowText();
    ICgTextMeasurer* measurer = dc.Measurer() ? dc.Measurer().get() : m_hMeasureDC.get();
    if (auto* drawer = dynamic_cast<ICgTextLineDrawer*>(measurer)) {
        drawer->DrawLine(*painter, m_font, m_textColour, m_textAlpha, QPoint(x, y), text);
        return 1;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            LOG4CPLUS_WARN(CountdownLog(), "countdown not drawn: no text measurer and no font system");
        return 0;
    }
    QFont font(m_font.FaceName());
    font.setPixelSize(std::max(1, std::abs(m_font.lfHeight)));
    font.setWeight(m_font.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(m_font.lfItalic != 0);
    painter->setFont(font);
    const std::uint32_t c = m_textColour;
    painter->setPen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), std::clamp(m_textAlpha, 0, 255)));
    painter->drawText(QRect(x, y, m_nWidth, m_nHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    return 1;
}

int CCgTimeCountingObject::PreviewDo(int mode)
{
    m_bDrawn = false;
    return CCgObject::PreviewDo(mode);
}

int CCgTimeCountingObject::Doit()
{
    const QString text = GetShowText();
    if (m_bDrawn && text == m_strDrawnText && HasWholeDibMap())
        return 1;  // nothing changed: the ready pixels go out again
    if (!m_surface || m_surface->Width() != m_nWidth || m_surface->Height() != m_nHeight) {
        if (!CreateBitmapDC())
            return 0;
    } else {
        m_surface->Clear();
    }
    {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        MakeBitmap(context, 0, 0);
    }
    m_bDibMapReady = 0;
    if (!ReadBackDibMap())
        return 0;
    m_strDrawnText = text;
    m_bDrawn = true;
    ++m_nDraws;
    return 1;
}

void CCgTimeCountingObject::Uninit()
{
    StopThread();
    m_bDrawn = false;
    CCgObject::Uninit();
}

#include "Capsway/link/CCaptionPump.h"

#include "Corestead/card/CNVCard.h"
#include "Figmora/wr_share_memory.h"
#include "PlatformOs/NamedEvent.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>
#include <sched.h>

namespace capsway {

namespace {

// How long one wait for a page lasts before the pump looks again for a new channel or a stop.
constexpr std::chrono::milliseconds kPageWaitSlice{50};
constexpr std::chrono::milliseconds kNoBufferPause{5};

std::uint32_t ReadSequence(const void* view)
{
    const auto* p = static_cast<const std::uint8_t*>(view);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The service's generation thread waits for the pump's answer before its next page, so the pump's
// wake-up latency is the channel's: under normal scheduling on a loaded machine a woken pump waits
// behind every busy thread on its core for a scheduler slice (pages then miss their frames). It asks
// for SCHED_FIFO where allowed (root, CAP_SYS_NICE or an RLIMIT_RTPRIO allowance); anything else
// keeps normal scheduling. The outcome is logged once per process, not once per start.
void RequestRealTimeScheduling()
{
    sched_param param{};
    param.sched_priority = CCaptionPump::kRealTimePriority;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    static std::atomic<bool> logged{false};
    if (logged.exchange(true))
        return;
    // The process's own log, as the card's frame clock says its scheduling: not the host's
    // operator log, and no call into the host from the pump thread at every start.
    const auto logger = log4cplus::Logger::getInstance("playout.caption.pump");
    if (rc == 0)
        LOG4CPLUS_INFO(logger, "frame pump: real-time scheduling SCHED_FIFO priority " << CCaptionPump::kRealTimePriority);
    else
        LOG4CPLUS_INFO(logger, "frame pump: normal scheduling (SCHED_FIFO refused: " << std::strerror(rc)
                                   << "; needs root or CAP_SYS_NICE)");
}

}  // namespace

CCaptionPump::CCaptionPump(CNVCard* card, const std::atomic<int>& frameBytes, LinkLogFn log)
    : m_card(card), m_frameBytes(frameBytes), m_log(std::move(log))
{
}

CCaptionPump::~CCaptionPump()
{
    Stop();
}

void CCaptionPump::Log(LinkLogLevel level, const QString& text) const
{
    if (m_log)
        m_log(level, text);
}

bool CCaptionPump::Start()
{
    if (m_thread.joinable())
        return true;
    m_stopEvent.Reset();
    try {
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error& e) {
        Log(LinkLogLevel::Error, QStringLiteral("frame pump could not start: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void CCaptionPump::Stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_stopEvent.Set();
    {
        std::lock_guard lock(m_mutex);
        if (m_channel && m_channel->readEvent)
            m_channel->readEvent->Set();
    }
    m_channelChanged.notify_all();
    m_thread.join();
    m_thread = std::jthread();
}

void CCaptionPump::SetChannel(std::shared_ptr<const CgPumpChannel> channel)
{
    std::shared_ptr<const CgPumpChannel> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_channel, std::move(channel));
    }
    // A pump waiting on the old channel's event looks up at once.
    if (old && old->readEvent)
        old->readEvent->Set();
    m_channelChanged.notify_all();
}

void CCaptionPump::Wake()
{
    std::lock_guard lock(m_mutex);
    if (m_channel && m_channel->readEvent)
        m_channel->readEvent->Set();
}

CgPumpStats CCaptionPump::Stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void CCaptionPump::Run(std::stop_token stop)
{
    RequestRealTimeScheduling();
    // The card library's field event is its own event object, set once per output frame. It is
    // that of the card last named: a number read once at the start would leave a pump started
    // before the link knew its card (the link's own order) unpaced for good, airing every page the
    // service can make and so running the service's frames, and any moving text, far ahead.
    int eventCard = -1;
    void* fieldHandle = nullptr;
    platform::Event* field = nullptr;
    const auto followCard = [&](bool starting) {
        const int card = m_cardNumber.load(std::memory_order_acquire);
        if (!starting && card == eventCard)
            return;
        if (fieldHandle)
            m_card->CloseFieldEvent(fieldHandle, unsigned(eventCard));
        fieldHandle = nullptr;
        field = nullptr;
        eventCard = card;
        if (card < 0) {
            Log(LinkLogLevel::Info, QStringLiteral("frame pump: no card frame event yet (no card named); "
                                                   "pages go to the card as they come"));
            return;
        }
        if (m_card && m_card->InitialFieldEvent(L"CapswayCaptionFrame", fieldHandle, unsigned(card)) == 0 &&
            fieldHandle) {
            field = static_cast<platform::Event*>(fieldHandle);
            if (!starting)
                Log(LinkLogLevel::Info, QStringLiteral("frame pump: paced by the frames of card %1").arg(card));
        } else {
            fieldHandle = nullptr;
            Log(LinkLogLevel::Warning, QStringLiteral("frame pump: no card frame event from card %1; pages go to the "
                                                      "card as they come")
                                           .arg(card));
        }
    };
    followCard(true);

    std::shared_ptr<const CgPumpChannel> channel;
    wr_share_memory reader;
    bool opened = false;
    bool first = true;
    bool havePrevious = false;
    std::uint32_t previous = 0;
    try {
        while (!stop.stop_requested()) {
            {
                std::unique_lock lock(m_mutex);
                if (m_channel != channel) {
                    channel = m_channel;
                    reader.Close();
                    opened = false;
                    first = true;
                    havePrevious = false;
                }
                if (!channel) {
                    // No channel while the link is disconnected: wait for the next one.
                    m_channelChanged.wait(lock, stop, [&] { return m_channel != nullptr; });
                    continue;
                }
            }
            if (!channel->readEvent->Wait(kPageWaitSlice) || stop.stop_requested())
                continue;
            followCard(false);
            if (m_card == nullptr || m_card->GetProgramChannelHandle() == nullptr) {
                Log(LinkLogLevel::Error, QStringLiteral("板卡句柄为空"));
                break;
            }
            reader.Lock();
            if (!opened)
                opened = reader.Open(channel->frameBlockName, 1, kFrameBlockBytes);
            void* view = opened ? reader.BeginRead() : nullptr;
            bool aired = false;
            bool noBuffer = false;
            bool gap = false;
            std::uint32_t gapFrom = 0;
            std::uint32_t gapTo = 0;
            if (view && first) {
                // The block may hold a page of a channel's earlier client: never aired.
                reader.EndRead(view);
                first = false;
            } else if (view) {
                const std::uint32_t seq = ReadSequence(view);
                if (havePrevious && seq != previous + 1u) {
                    gap = true;
                    gapFrom = previous;
                    gapTo = seq;
                }
                previous = seq;
                havePrevious = true;
                const int blockSize = reader.GetSize();
                const std::size_t bytes = std::size_t(std::clamp(
                    std::min({m_frameBytes.load(), blockSize - 16, kCardBufferBytes}), 0, kCardBufferBytes));
                // Frames from here on count: the page handed over now goes out at the next one, and
                // the pump waits for it before it takes another page.
                if (field)
                    field->Reset();
                // The card copies the page straight out of the block, which stays ours (taken, so
                // the service cannot write it) until the call returns: one copy per page.
                if (m_card->UpdateOneCgFrameFrom(static_cast<const std::uint8_t*>(view) + 16, bytes) == 0)
                    aired = true;
                else
                    noBuffer = true;
                reader.EndRead(view);
            }
            reader.Unlock();
            {
                std::lock_guard lock(m_mutex);
                if (!view)
                    ++m_stats.idleWakes;
                else if (aired)
                    ++m_stats.aired;
                else if (noBuffer)
                    ++m_stats.noBuffer;
                else
                    ++m_stats.firstDropped;
                if (gap)
                    ++m_stats.gaps;
            }
            if (gap)
                Log(LinkLogLevel::Error, QStringLiteral("序号不连续：%1,%2").arg(gapFrom).arg(gapTo));
            if (!view)
                continue;  // no page, no answer: the service's clock is the pages we take
            channel->backEvent->Set();
            if (noBuffer)
                std::this_thread::sleep_for(kNoBufferPause);
            if (aired && field) {
                // At most one page per card frame: none is overwritten before it aired.
                std::array<platform::Event*, 2> events{field, &m_stopEvent};
                platform::Event::WaitAny(events);
            }
        }
    } catch (const std::exception& e) {
        Log(LinkLogLevel::Error, QStringLiteral("frame pump ended: ") + QString::fromLocal8Bit(e.what()));
    }
    reader.Close();
    if (fieldHandle)
        m_card->CloseFieldEvent(fieldHandle, unsigned(eventCard));
}

}  // namespace capsway

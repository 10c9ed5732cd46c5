/*
 * Runs a loop of pass, delivery and pause on its own thread. Pass copies the configuration under
 * the host's lock, queries the card without it, and compares the signal state with one log state
 * shared by all pollers in the module. Stop and Wake cut the pause short through the condition
 * variable. The delivery callback runs on the poller thread, so it must not call Stop, which joins
 * that thread.
 */
#include "Peekfeed/CStatusPoller.h"

#include "Peekfeed/PeekfeedRules.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <optional>

namespace peekfeed {
namespace {

// The signal state last logged, one for the whole module: the first pass of any instance logs the
// initial state, later passes of any instance a change against it.
struct StatusLog {
    std::mutex mutex;
    bool firstDone = false;
    bool lastLocked = false;
};

StatusLog& Log()
{
    static StatusLog log;
    return log;
}

const QString kTag = QStringLiteral("Peekfeed.dll");

}  // namespace

void ResetStatusLog()
{
    std::lock_guard lock(Log().mutex);
    Log().firstDone = false;
    Log().lastLocked = false;
}

CStatusPoller::CStatusPoller(CDCBaseOutFrame& host, int captureIndex, std::function<void(const PollTexts&)> deliver,
                             Wait wait)
    : m_host(host), m_index(captureIndex), m_deliver(std::move(deliver)), m_wait(std::move(wait))
{
}

CStatusPoller::~CStatusPoller()
{
    Stop();
}

void CStatusPoller::Start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const PollTexts texts = Pass();
            // A stop that arrives during a pass lets the pass finish, but its texts are neither
            // delivered nor counted.
            if (stop.stop_requested())
                break;
            if (m_deliver)
                m_deliver(texts);
            ++m_passes;
            const bool go = m_wait ? m_wait(stop, kPeriod) : DefaultWait(stop, kPeriod);
            if (!go)
                break;
        }
    });
}

void CStatusPoller::Stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_wakeCv.notify_all();
    m_thread.join();
}

void CStatusPoller::Wake()
{
    {
        std::lock_guard lock(m_wakeMutex);
        // The flag is kept until a pause consumes it, so a wake during a pass makes the next pause
        // end at once. Several wakes before that pause add up to one early pass.
        m_wake = true;
    }
    m_wakeCv.notify_all();
}

bool CStatusPoller::DefaultWait(std::stop_token stop, std::chrono::milliseconds period)
{
    std::unique_lock lock(m_wakeMutex);
    m_wakeCv.wait_for(lock, stop, period, [this] { return m_wake; });
    m_wake = false;
    return !stop.stop_requested();
}

PollTexts CStatusPoller::Pass()
{
    PollTexts texts;
    CaptureChannel channel;
    {
        // Copied under the lock so that the slower card and log calls below do not hold up other
        // users of the configuration.
        std::lock_guard lock(m_host.m_csConfig);
        texts.programme = m_host.m_strRelayProgramName;
        channel = m_host.m_captureChannels[static_cast<std::size_t>(m_index)];
    }
    texts.source = SourceName(channel.videoSource);
    // The instance's own input, in the card wrapper's argument order.
    unsigned status = 0;
    m_host.m_card.GetVideoInputStatus(static_cast<unsigned>(channel.cardNumber), status,
                                      static_cast<unsigned>(channel.videoChannel));
    // Only the value 1 counts as locked; a status left at its initial 0 shows as not locked.
    const bool locked = status == 1;
    texts.status = m_host.LoadStringW(locked ? 14007 : 14006);
    {
        std::unique_lock lock(Log().mutex);
        // An empty tag means there is nothing to log. The states locked, locked, not locked give
        // an initial line, nothing, then a change line. The mutex is released before the host's
        // log is called.
        QString tag;
        if (!Log().firstDone) {
            tag = QStringLiteral("初始状态");
            Log().firstDone = true;
            Log().lastLocked = locked;
        } else if (Log().lastLocked != locked) {
            tag = QStringLiteral("状态变化");
            Log().lastLocked = locked;
        }
        lock.unlock();
        if (!tag.isEmpty())
            m_host.LogWriteInfoW(0, tag, StateText(locked));
    }
    unsigned mode = 0;
    std::optional<unsigned> standard;
    if (m_host.m_card.GetVideoMode(&mode, static_cast<unsigned>(channel.cardNumber),
                                   static_cast<unsigned>(channel.videoChannel)) == 0) {
        standard = mode;
    } else {
        // One flag for the whole process: exchange lets a single caller see false, even if two
        // pollers fail at the same moment. ResetStatusLog does not clear it.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            m_host.LogWriteWarningW(0, kTag,
                                    QStringLiteral("the video standard of card %1 channel %2 cannot be read")
                                        .arg(channel.cardNumber)
                                        .arg(channel.videoChannel));
    }
    texts.standard = StandardName(standard);
    return texts;
}

}  // namespace peekfeed

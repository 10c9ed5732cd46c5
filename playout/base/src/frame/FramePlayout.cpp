// The host frame's playout facade (program output between the decks, the capture inputs and the
// router), the playlist watchdog and the play-control notifications.
#include "Corestead/frame/CDCBaseOutFrame.h"

#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/switcher/CSwitcher.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <condition_variable>

namespace {

// Switches the program output between playlist media, capture inputs and the router, runs a
// watchdog over the playlist, and passes play state to the play-control server. Source changes
// copy their settings under m_csConfig and drive the hardware after releasing it. The watchdog
// thread adds 200 ms per step to a counter that ResetCuefolioTimer puts back to 0; once the
// counter passes its limit, the playlist is sent a refresh message and the watchdog disarms
// itself. The notifications do nothing while there is no play-control object.
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

constexpr std::uint32_t kCuefolioTimerStepMs = 200;
constexpr std::uint32_t kPlayInfoIntervalMs = 1000;
constexpr unsigned kOverlayCapture0 = 288;
constexpr unsigned kOverlayCapture1 = 33;
constexpr unsigned kOverlayMedia = 18;

}  // namespace

// Depends on m_nVideoMode, which Initial reads from the playout channel. Values other than 0 and 1
// all give 1920 x 1080.
void CDCBaseOutFrame::GetVideoMode(int& width, int& height) const
{
    switch (m_nVideoMode) {
    case 0:
        width = 720;
        height = 480;
        break;
    case 1:
        width = 720;
        height = 576;
        break;
    default:
        width = 1920;
        height = 1080;
        break;
    }
}

// Returns 0 for a row that does not exist or is disabled, and 1 otherwise, even when there is no
// driver to switch.
int CDCBaseOutFrame::SwitcherControl(unsigned int row)
{
    std::shared_ptr<CSwitcher> driver;
    int input = 0, output = 0;
    {
        std::lock_guard lock(m_csConfig);
        if (row >= m_switcherRows.size()) {
            LOG4CPLUS_WARN(Logger(), "SwitcherControl: row " << row << " does not exist; nothing switched");
            return 0;
        }
        const SwitcherRow& r = m_switcherRows[row];
        if (r.enabled == 0)
            return 0;
        input = r.input;
        output = r.output;
        // The copied shared pointer keeps this driver alive once the lock is gone, though
        // UpdateConfig may replace m_pSwitcher before the switch has finished.
        driver = m_pSwitcher;
    }
    if (driver) {
        // A separate lock keeps router commands one at a time without holding up readers of the
        // settings.
        std::lock_guard lock(m_csSwitcher);
        driver->Switch(input, output);
    }
    return 1;
}

int CDCBaseOutFrame::SwitcherPlayoutControl()
{
    std::shared_ptr<CSwitcher> driver;
    int input = 0, output = 0;
    {
        std::lock_guard lock(m_csConfig);
        input = m_nPlayoutSwitchInput;
        output = m_nPlayoutSwitchOutput;
        driver = m_pSwitcher;  // kept alive here even if the settings replace it meanwhile
    }
    if (driver) {
        std::lock_guard lock(m_csSwitcher);
        driver->Switch(input, output);
    }
    return 1;
}

int CDCBaseOutFrame::CaptureSourceControl(unsigned int row)
{
    // The row already selected is not sent to the card again. m_nCurCaptureSourceRow is set only
    // at the end, so a refused row leaves the former selection in place.
    if (static_cast<int>(row) == m_nCurCaptureSourceRow)
        return 1;
    CaptureChannel channel{};
    int c = 0;
    {
        std::lock_guard lock(m_csConfig);
        if (row >= m_captureSourceRows.size()) {
            LOG4CPLUS_WARN(Logger(), "CaptureSourceControl: row " << row << " does not exist; nothing switched");
            return 0;
        }
        const CaptureSourceRow& r = m_captureSourceRows[row];
        if (r.enabled == 0)
            return 0;
        c = r.channel;
        if (c < 0 || c >= static_cast<int>(m_captureChannels.size())) {
            LOG4CPLUS_WARN(Logger(), "CaptureSourceControl: row " << row << " names capture channel " << c
                                                                   << ", which does not exist; nothing switched");
            return 0;
        }
        // The row's sources go into the channel table and the current channel changes in the same
        // locked step, so readers under the lock see matching values. The local copy serves the
        // card calls that follow.
        CaptureChannel& entry = m_captureChannels[static_cast<std::size_t>(c)];
        entry.videoSource = r.videoSource;
        entry.audioSource = r.audioSource;
        m_nCaptureChannelNumber = c;
        m_curCapture = entry;
        channel = entry;
    }
    m_card.SetVideoSource(static_cast<unsigned>(channel.cardNumber), static_cast<unsigned>(channel.videoSource),
                          static_cast<unsigned>(channel.videoChannel));
    m_card.SetAudioSource(static_cast<unsigned>(channel.cardNumber), static_cast<unsigned>(channel.audioSource),
                          static_cast<unsigned>(channel.audioChannel));
    // Without a program channel only the capture sources are set. Channels other than 0 and 1
    // leave the overlay mode unchanged.
    if (m_card.GetProgramChannelHandle() != nullptr) {
        if (c == 0)
            m_card.SetVideoOverlayMode(kOverlayCapture0);
        else if (c == 1)
            m_card.SetVideoOverlayMode(kOverlayCapture1);
    }
    m_nCurCaptureSourceRow = static_cast<int>(row);
    return 1;
}

int CDCBaseOutFrame::PlayoutMedia()
{
    // Without a program channel this pause is all that happens, and the result is still 1.
    CardPause(std::chrono::milliseconds(200));
    if (m_card.GetProgramChannelHandle() != nullptr) {
        m_card.SetVideoOverlayMode(kOverlayMedia);
        m_card.SetAudioPlayBackMode(1);
    }
    return 1;
}

int CDCBaseOutFrame::PlayoutCaptureSource()
{
    // MediaStop enables video playback once and stops the deck only when it is not already stopped.
    if (m_card.GetProgramChannelHandle() != nullptr && m_card.IsMediaStopped() == 0)
        m_card.MediaStop();
    int channel = 0;
    {
        std::lock_guard lock(m_csConfig);
        channel = m_nCaptureChannelNumber;
    }
    if (m_card.GetProgramChannelHandle() != nullptr) {
        // With 255, no capture channel, neither branch runs: a playing deck has been stopped, but
        // overlay and audio mode stay as they were.
        if (channel == 0) {
            m_card.SetVideoOverlayMode(kOverlayCapture0);
            m_card.SetAudioPlayBackMode(2);
        } else if (channel == 1) {
            m_card.SetVideoOverlayMode(kOverlayCapture1);
            m_card.SetAudioPlayBackMode(3);
        }
    }
    return 1;
}

int CDCBaseOutFrame::EmergencySourceSwitch()
{
    int type = 0, index = 0;
    {
        std::lock_guard lock(m_csConfig);
        type = m_nEmergencySourceType;
        index = m_nEmergencySourceIndex;
    }
    // LoadConfig stores -1 when no usable row is configured. It is caught here, before the cast to
    // unsigned would turn it into 4294967295.
    if (index < 0 && (type == 0 || type == 1)) {
        LOG4CPLUS_WARN(Logger(), "EmergencySourceSwitch: no emergency source row is configured");
        return 0;
    }
    if (type == 0) {
        SwitcherControl(static_cast<unsigned>(index));
        return 1;
    }
    if (type == 1) {
        // This has to come first: it stores the row's channel in m_nCaptureChannelNumber, which
        // PlayoutCaptureSource reads to pick overlay and audio mode. The 1 returned says that the
        // type was handled, not that the row was accepted.
        CaptureSourceControl(static_cast<unsigned>(index));
        PlayoutCaptureSource();
        return 1;
    }
    return 0;
}

// ---- Playlist watchdog ----------------------------------------------------------------------------

void CDCBaseOutFrame::SetCuefolioTimerPacer(std::function<bool(std::stop_token)> pacer)
{
    // The pacer replaces the timed wait between steps. It is called on the watchdog thread without
    // a lock, so it is set before StartCuefolioTimer; when it returns false, the thread ends.
    m_cuefolioTimerPacer = std::move(pacer);
}

// Returns true on the one step that passes the limit. With a limit of 1000 the count runs 200,
// 400, 600, 800, 1000, which is not yet over it, and the sixth step makes 1200. Disarming there
// keeps the message from repeating every 200 ms.
bool CDCBaseOutFrame::StepCuefolioTimer()
{
    std::lock_guard lock(m_csCuefolioTimer);
    if (!m_bCuefolioTimerEnabled)
        return false;
    m_nCuefolioTimerCount += kCuefolioTimerStepMs;
    if (m_nCuefolioTimerCount <= m_nCuefolioTimerLimit)
        return false;
    m_bCuefolioTimerEnabled = false;
    return true;
}

void CDCBaseOutFrame::IncreaseCuefolioTimer()
{
    // Decided under the lock, sent after it: the playlist's handling may wait for the GUI thread, which
    // takes the same lock on every input message.
    if (StepCuefolioTimer())
        SendMsg(kCuefolioSysName, BASEFRAME_REFRESH_LIST, 0, 0);
}

void CDCBaseOutFrame::RunCuefolioTimer(std::stop_token stop)
{
    auto pace = [this](std::stop_token token) {
        if (m_cuefolioTimerPacer)
            return m_cuefolioTimerPacer(token);
        // Nothing is shared through this mutex; the condition variable needs one to wait. The
        // predicate stays false, so the wait lasts the full step unless a stop request ends it
        // early.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, token, std::chrono::milliseconds(kCuefolioTimerStepMs), [] { return false; });
        return !token.stop_requested();
    };
    while (!stop.stop_requested()) {
        try {
            IncreaseCuefolioTimer();
        } catch (...) {
            // An exception that left the thread function would end the whole program, so it is
            // logged and dropped here.
            LOG4CPLUS_ERROR(Logger(), "the playlist watchdog's message failed; the watchdog goes on");
        }
        if (!pace(stop))
            break;
    }
}

void CDCBaseOutFrame::StartCuefolioTimer()
{
    // A restart asked for by the watchdog's own message would have to join the thread it runs on.
    if (m_cuefolioTimerThread.joinable() && m_cuefolioTimerThread.get_id() == std::this_thread::get_id()) {
        std::lock_guard lock(m_csCuefolioTimer);
        m_bCuefolioTimerEnabled = true;  // the running thread goes on, armed again
        return;
    }
    StopCuefolioTimer();
    {
        std::lock_guard lock(m_csCuefolioTimer);
        m_bCuefolioTimerEnabled = true;
        m_bCuefolioTimerRunning = true;
    }
    try {
        m_cuefolioTimerThread = std::jthread([this](std::stop_token stop) { RunCuefolioTimer(stop); });
    } catch (const std::system_error& e) {
        LOG4CPLUS_ERROR(Logger(), "the playlist watchdog cannot start: " << e.what());
        std::lock_guard lock(m_csCuefolioTimer);
        m_bCuefolioTimerRunning = false;
    }
}

void CDCBaseOutFrame::StopCuefolioTimer()
{
    {
        std::lock_guard lock(m_csCuefolioTimer);
        // Disarming before the stop request means that a step which still runs in between sends no
        // message.
        m_bCuefolioTimerEnabled = false;
        m_bCuefolioTimerRunning = false;
    }
    if (m_cuefolioTimerThread.joinable()) {
        if (m_cuefolioTimerThread.get_id() == std::this_thread::get_id()) {
            // Asked from the watchdog's own message: a thread cannot wait for itself, so it is only
            // disarmed; its owner stops it later.
            return;
        }
        // Waits for the thread to end, however long its last message takes: two never run at once.
        m_cuefolioTimerThread.request_stop();
        m_cuefolioTimerThread.join();
    }
}

void CDCBaseOutFrame::ResetCuefolioTimer(std::uint32_t limit)
{
    std::lock_guard lock(m_csCuefolioTimer);
    m_nCuefolioTimerLimit = limit;
    m_nCuefolioTimerCount = 0;
    m_bCuefolioTimerEnabled = true;
}

// Stays true after the watchdog has fired, since disarming keeps the count; ResetCuefolioTimer
// clears it.
bool CDCBaseOutFrame::IsCuefolioTimerTimeout()
{
    std::lock_guard lock(m_csCuefolioTimer);
    return m_nCuefolioTimerCount > m_nCuefolioTimerLimit;
}

std::uint32_t CDCBaseOutFrame::GetCuefolioTimer()
{
    std::lock_guard lock(m_csCuefolioTimer);
    return m_nCuefolioTimerCount;
}

// ---- Play-control notifications -------------------------------------------------------------------

void CDCBaseOutFrame::UpdatePlayProgramInfo(ProgramInfo info, std::uint32_t timeCode)
{
    if (!m_pPlayControl)
        return;
    const std::uint32_t now = m_pSteadyClock->Tick();
    // Calls that come too soon are dropped, not queued: after a send at tick 5000, one at 6000 is
    // skipped and one at 6001 goes out. m_bPlayInfoSent lets the first call through, when there is
    // no earlier tick to measure from.
    if (m_bPlayInfoSent.load() && platform::TickElapsed(now, m_nLastPlayInfoTick.load()) <= kPlayInfoIntervalMs)
        return;
    m_nLastPlayInfoTick = now;
    m_bPlayInfoSent = true;
    const playout::OnAirRecord record = playout::MakeOnAirRecord(info, timeCode);
    m_pPlayControl->SendPlayProgramInfo(record.data());
}

// Not rate-limited, unlike UpdatePlayProgramInfo: each call is logged and sent if a play-control
// object exists.
void CDCBaseOutFrame::UpdateWaitProgramInfo(ProgramInfo info)
{
    if (!m_pPlayControl)
        return;
    const playout::WaitingRecord record = playout::MakeWaitingRecord(info);
    LogWriteInfoW(0, QStringLiteral("CDCBaseOutFrame::UpdateWaitProgramInfo"), QString::fromUtf8("发送待播节目信息"));
    m_pPlayControl->SendWaitProgramInfo(record.data());
}

void CDCBaseOutFrame::UpdateLoopState(int loop)
{
    if (!m_pPlayControl)
        return;
    LogWriteInfoW(0, QStringLiteral("CDCBaseOutFrame::UpdateLoopState"), QString::fromUtf8("发送循环播状态"));
    m_pPlayControl->SendLoopState(loop);
}

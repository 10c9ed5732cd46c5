#include "output/ProgramChannel.h"

#include "clock/TimeCode.h"

#include "PlatformOs/Event.h"
#include "PlatformOs/StreamCopy.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <sstream>
#include <tuple>
#include <utility>

namespace vexmira {

namespace {

// The peak of each channel of `count` interleaved stereo pairs as a meter level: 0 silence, 255 full
// scale (the most negative sample counts as full scale too).
std::pair<std::uint32_t, std::uint32_t> PeakLevels(const std::int16_t* stereo, int count)
{
    int left = 0, right = 0;
    for (int i = 0; i < count; ++i) {
        left = std::max(left, std::abs(static_cast<int>(stereo[2 * i])));
        right = std::max(right, std::abs(static_cast<int>(stereo[2 * i + 1])));
    }
    const auto scale = [](int peak) { return static_cast<std::uint32_t>(std::min(peak, 32767) * 255 / 32767); };
    return {scale(left), scale(right)};
}

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.card");
}

// Output frames waiting for the delivery thread (composition, previews, sinks, the encoder): 320 ms
// at 25 frames/s. A frame's picture is pinned when its tick puts it out, so a frame composed late
// still shows its own picture; only a delivery thread a whole queue behind loses frames, each one
// logged with its tick.
constexpr std::size_t kDeliveryFrames = 8;
constexpr std::uint32_t kMaxSetting = 255;

// The delivery thread asks for real-time scheduling just below the frame clock's (10), so the clock
// still preempts it. A normal thread waits behind every busy thread on its core before it may copy a
// preview or hand a frame to a sink: on a loaded machine that wait, not the work, made each delivered
// frame late by a millisecond or more. Its work per frame is bounded (compose, scale, copy, call the
// sinks), so it takes a core only as long as that. Where real-time scheduling is refused (no root,
// no CAP_SYS_NICE) the thread keeps normal scheduling; either outcome is logged once per process.
constexpr int kDeliveryPriority = 9;

void RequestDeliveryScheduling()
{
    sched_param param{};
    param.sched_priority = kDeliveryPriority;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    static std::atomic<bool> logged{false};
    if (logged.exchange(true))
        return;
    if (rc == 0)
        LOG4CPLUS_INFO(Logger(), "frame delivery: real-time scheduling SCHED_FIFO priority " << kDeliveryPriority);
    else
        LOG4CPLUS_INFO(Logger(), "frame delivery: normal scheduling (SCHED_FIFO refused: " << std::strerror(rc) << ")");
}

std::uint32_t ToStatus(DeckState state)
{
    switch (state) {
    case DeckState::Ready:
        return NV_STATUS_READY;
    case DeckState::Playing:
        return NV_STATUS_PLAYING;
    case DeckState::Paused:
        return NV_STATUS_PAUSED;
    case DeckState::Ended:
        return NV_STATUS_ENDED;
    default:
        return NV_STATUS_IDLE;
    }
}

bool IsUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0 && rate <= 16.0;
}

}  // namespace

CProgramChannel::CProgramChannel(ChannelConfig config)
    : m_config(std::move(config)),
      m_inputStatus(m_config.inputStatus),
      m_cgBuffer(static_cast<std::size_t>(kMaxWidth) * kMaxHeight * 4)
{
    m_audio.nVolume = 255;
    m_audio.nBaseVolume = 255;
    m_audio.nAudioChannel = 3;
    m_audio.nPlaybackMode = 1;
    m_clock = std::make_unique<CFrameClock>(m_config.mode->rate, m_config.clockMode,
                                            [this](std::int64_t tick) { OnTick(tick); });
}

CProgramChannel::~CProgramChannel()
{
    Shutdown();
}

std::string CProgramChannel::Name() const
{
    std::ostringstream s;
    s << "[card " << m_config.card << " channel " << m_config.videoChannel << "]";
    return s.str();
}

void CProgramChannel::Start()
{
    for (std::size_t i = 0; i < m_captureSources.size(); ++i) {
        const std::string& file = m_config.cardInfo.captureFiles[i];
        if (file.empty() || !m_config.makeFrameSource)
            continue;
        std::shared_ptr<ProbedInput> probed;
        auto probe = ProbeMediaFile(file, m_config.mode->rate, &probed);
        std::shared_ptr<IFrameSource> source;
        if (auto* facts = std::get_if<MediaFacts>(&probe)) {
            DeckClip clip;
            clip.path = file;
            clip.facts = *facts;
            clip.probed = std::move(probed);
            source = m_config.makeFrameSource(clip);
            m_captureLength[i] = facts->frames;
        }
        if (source) {
            source->Cue(0);
            m_captureSources[i] = std::move(source);
            LOG4CPLUS_INFO(Logger(), Name() << " capture input " << i << " shows " << file);
        } else {
            LOG4CPLUS_WARN(Logger(), Name() << " capture input " << i << " cannot show " << file << ": colour bars instead");
        }
    }
    const OutputTarget& output = m_config.cardInfo.output;
    if (output.kind == OutputKind::File || output.kind == OutputKind::Stream) {
        auto encoder = std::make_unique<CProgramEncoder>(*m_config.mode, m_config.clockMode == CFrameClock::Mode::Stepped);
        std::string error;
        if (encoder->Open(output.kind == OutputKind::File ? CProgramEncoder::Target::File : CProgramEncoder::Target::Stream,
                          output.target, error)) {
            LOG4CPLUS_INFO(Logger(), Name() << " program output to " << output.target);
            m_encoder = std::move(encoder);
        } else {
            LOG4CPLUS_ERROR(Logger(), Name() << " program output to " << output.target << " cannot start: " << error);
        }
    } else if (output.kind == OutputKind::Window) {
        LOG4CPLUS_INFO(Logger(), Name() << " program output to a window of the host (the library shows none itself)");
    }
    m_delivery = std::jthread([this](std::stop_token stop) { DeliveryLoop(stop); });
    m_clock->Start();
}

bool CProgramChannel::IsOwnThread() const noexcept
{
    return IsDeliveryThread() || m_clock->IsClockThread();
}

bool CProgramChannel::Shutdown()
{
    if (IsOwnThread())
        return false;
    m_closed = true;
    m_clock->Stop();
    if (m_delivery.joinable()) {
        m_delivery.request_stop();
        m_delivery.join();
    }
    m_queueCv.notify_all();
    if (m_encoder) {
        m_encoder->Close();
        if (const auto dropped = m_encoder->DroppedFrames(); dropped > 0)
            LOG4CPLUS_WARN(Logger(), Name() << " program output dropped " << dropped << " frames its encoder could not take");
        m_encoder.reset();
    }
    return true;
}

// ---- events and callbacks ------------------------------------------------------------------------------

int CProgramChannel::CreateEndOfFileEvent(void** event)
{
    if (!event)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_endEvents.push_back(std::make_unique<platform::Event>(platform::ResetMode::Auto));
    *event = m_endEvents.back().get();
    return NV_OK;
}

template <class Change>
void CProgramChannel::ChangeCallouts(Change&& change)
{
    std::unique_lock lock(m_calloutMutex);
    change(m_callouts);
    int sinks = 0;
    for (auto* s : m_callouts.preview)
        sinks += s ? 1 : 0;
    for (auto* s : m_callouts.capture)
        sinks += s ? 1 : 0;
    for (auto* s : m_callouts.previewLevel)
        sinks += s ? 1 : 0;
    for (auto* s : m_callouts.captureLevel)
        sinks += s ? 1 : 0;
    sinks += m_callouts.program ? 1 : 0;
    sinks += m_callouts.programSound ? 1 : 0;
    sinks += m_callouts.observer ? 1 : 0;
    m_sinkCount = sinks;
    // A callout that started with the old registration may still run; the caller may free what it
    // registered as soon as we return, so wait for it. The delivery thread itself (a callback that
    // changes a registration) cannot wait for its own call.
    if (!IsDeliveryThread())
        m_calloutCv.wait(lock, [this] { return !m_calloutBusy; });
}

int CProgramChannel::SetEndCallback(MediaEndCallback callback, void* user)
{
    ChangeCallouts([&](Callouts& c) {
        c.endCallback = callback;
        c.endUser = user;
    });
    return NV_OK;
}

int CProgramChannel::SetSourceCallback(SourceEventCallback callback, void* user)
{
    ChangeCallouts([&](Callouts& c) {
        c.sourceCallback = callback;
        c.sourceUser = user;
    });
    return NV_OK;
}

int CProgramChannel::SetDefaultScreenOnEnd(std::int32_t a, std::int32_t /*b*/)
{
    std::lock_guard lock(m_mutex);
    m_blackOnEnd = a == 1;
    return NV_OK;
}

void CProgramChannel::NotifyInputStatus(std::uint32_t channel, std::uint32_t status)
{
    if (channel >= m_inputStatus.size())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_inputStatus[channel] == status)
            return;
        m_inputStatus[channel] = status;
    }
    Post(DeliveryItem{DeliveryItem::Kind::Source, 0, channel, status}, std::nullopt);
}

// ---- next deck -----------------------------------------------------------------------------------------

int CProgramChannel::NextOpen(const std::filesystem::path& path, std::uint32_t* mediaId)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_failNextOpen != 0)
            return std::exchange(m_failNextOpen, 0);
    }
    // Probing reads the file: no lock of the channel is held, so the clock and the engine's time-code
    // polling go on meanwhile.
    std::shared_ptr<ProbedInput> probed;
    auto probe = ProbeMediaFile(path, m_config.mode->rate, m_config.makeFrameSource ? &probed : nullptr);
    if (auto* error = std::get_if<std::string>(&probe)) {
        LOG4CPLUS_WARN(Logger(), Name() << " cannot open \"" << path.string() << "\": " << *error);
        return NV_ERR_OPEN_FAILED;
    }
    DeckClip clip;
    clip.mediaId = m_config.nextMediaId();
    clip.path = path;
    clip.facts = std::get<MediaFacts>(probe);
    clip.probed = std::move(probed);
    clip.source = m_config.makeFrameSource ? m_config.makeFrameSource(clip)
                                           : MakeSlateSource(clip.mediaId, clip.facts.frames);
    clip.probed.reset();  // the file stays open in the decoder that took it, not on the deck
    if (!clip.source) {
        // The header was readable but its pictures are not: refused now rather than black on air.
        LOG4CPLUS_WARN(Logger(), Name() << " cannot decode \"" << path.string() << "\"");
        return NV_ERR_OPEN_FAILED;
    }
    const std::uint32_t id = clip.mediaId;
    std::shared_ptr<IFrameSource> replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return NV_ERR_INVALID_HANDLE;
        replaced = m_next.Clip().source;
        m_next.Load(std::move(clip));
        m_switchState = NV_SWITCH_STATE{};  // an armed switch was for the clip this one replaces
    }
    RetireSource(std::move(replaced));
    LOG4CPLUS_DEBUG(Logger(), Name() << " next deck holds media " << id << ": " << path.string());
    if (mediaId)
        *mediaId = id;
    return NV_OK;
}

int CProgramChannel::NextSeek(std::uint32_t start, std::uint32_t end)
{
    std::lock_guard lock(m_mutex);
    if (!m_next.HasClip())
        return NV_ERR_NO_MEDIA;
    const int fps = m_next.NominalFps();
    const auto from = TimeCodeToFrames(start, fps);
    const auto to = TimeCodeToFrames(end, fps);
    if (!from || !to || !m_next.Trim(*from, *to))
        return NV_ERR_INVALID_PARAM;
    return NV_OK;
}

int CProgramChannel::NextPeek(std::uint32_t* start, std::uint32_t* end)
{
    if (!start || !end)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    if (!m_next.HasClip())
        return NV_ERR_NO_MEDIA;
    *start = FramesToTimeCode(m_next.InPoint(), m_next.NominalFps());
    *end = FramesToTimeCode(m_next.OutPoint(), m_next.NominalFps());
    return NV_OK;
}

int CProgramChannel::NextSetRate(double rate)
{
    if (!IsUsableRate(rate))
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_next.rate = rate;
    return NV_OK;
}

int CProgramChannel::NextGetStatus(std::uint32_t* status)
{
    if (!status)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *status = ToStatus(m_next.State());
    return NV_OK;
}

std::uint32_t& CProgramChannel::PictureRef(PictureSettings& settings, PictureField field)
{
    switch (field) {
    case PictureField::Contrast:
        return settings.contrast;
    case PictureField::Brightness:
        return settings.brightness;
    case PictureField::Hue:
        return settings.hue;
    default:
        return settings.saturation;
    }
}

int CProgramChannel::NextSetPicture(PictureField field, std::uint32_t value)
{
    if (value > kMaxSetting)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    PictureRef(m_next.picture, field) = value;
    return NV_OK;
}

int CProgramChannel::NextGetPicture(PictureField field, std::uint32_t* value)
{
    if (!value)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *value = PictureRef(m_next.picture, field);
    return NV_OK;
}

int CProgramChannel::NextSetIndex(DeckIndexField field, std::uint32_t value)
{
    std::lock_guard lock(m_mutex);
    switch (field) {
    case DeckIndexField::DvdAudio:
        m_next.dvdAudioIndex = value;
        break;
    case DeckIndexField::DvdSubPicture:
        m_next.dvdSubPictureIndex = value;
        break;
    default:
        m_next.demultiplexer = value;
        break;
    }
    return NV_OK;
}

int CProgramChannel::FillFileInformation(const CDeck& deck, MEDIA_FILE_INFORMATION* info) const
{
    if (!info)
        return NV_ERR_INVALID_PARAM;
    if (!deck.HasClip())
        return NV_ERR_NO_MEDIA;
    const auto& facts = deck.Clip().facts;
    const int fps = deck.NominalFps();
    MEDIA_FILE_INFORMATION out{};
    out.nMediaId = deck.Clip().mediaId;
    out.nWidth = static_cast<std::uint32_t>(facts.width);
    out.nHeight = static_cast<std::uint32_t>(facts.height);
    out.nFrameRateNum = static_cast<std::uint32_t>(facts.rate.num);
    out.nFrameRateDen = static_cast<std::uint32_t>(facts.rate.den);
    out.nTotalFrames = static_cast<std::uint32_t>(std::min<std::int64_t>(facts.frames, UINT32_MAX));
    out.nDuration = FramesToTimeCode(facts.frames, fps);
    out.nInPoint = FramesToTimeCode(deck.InPoint(), fps);
    out.nOutPoint = FramesToTimeCode(deck.OutPoint(), fps);
    out.nAudioChannels = static_cast<std::uint32_t>(facts.audioChannels);
    out.nAudioSampleRate = static_cast<std::uint32_t>(facts.audioSampleRate);
    *info = out;
    return NV_OK;
}

int CProgramChannel::NextFileInformation(MEDIA_FILE_INFORMATION* info)
{
    std::lock_guard lock(m_mutex);
    return FillFileInformation(m_next, info);
}

// ---- on-air deck ---------------------------------------------------------------------------------------

int CProgramChannel::Switch()
{
    std::uint32_t id = 0;
    std::shared_ptr<IFrameSource> outgoing;
    {
        std::lock_guard lock(m_mutex);
        if (m_failNextSwitch != 0)
            return std::exchange(m_failNextSwitch, 0);
        if (!m_next.HasClip() && m_switchState.bDone) {
            // The switch armed for this clip took place on its frame: this call completes it.
            m_switchState.bDone = 0;
            return NV_OK;
        }
        m_switchState = NV_SWITCH_STATE{};
        if (!m_next.HasClip())
            return NV_ERR_NO_MEDIA;
        RecordOutgoingLocked();
        outgoing = m_onAir.Clip().source;
        m_onAir = std::move(m_next);
        m_next = CDeck{};
        m_onAir.GoOnAir(m_firstFramePause);
        m_firstFramePause = false;
        id = m_onAir.Clip().mediaId;
        m_switchState.nMediaId = id;
    }
    RetireSource(std::move(outgoing));
    LOG4CPLUS_DEBUG(Logger(), Name() << " media " << id << " on air");
    return NV_OK;
}

void CProgramChannel::RecordOutgoingLocked()
{
    m_switchState.nOutMediaId = 0;
    m_switchState.nOutTimeCode = 0;
    if (!m_onAir.HasClip())
        return;
    const std::uint32_t id = m_onAir.Clip().mediaId;
    // The frame the last tick put out; a clip switched in and out between two ticks showed none yet.
    const std::int64_t frame = m_lastShownMediaId == id ? m_lastShownFrame : m_onAir.Position();
    m_switchState.nOutMediaId = id;
    m_switchState.nOutTimeCode = FramesToTimeCode(frame, m_onAir.NominalFps());
}

void CProgramChannel::RetireSource(std::shared_ptr<IFrameSource> source)
{
    // A full queue (a switch every frame for many frames) leaves the source here, closed as this
    // returns: late, but never lost track of.
    m_reaper.Retire(source);
}

int CProgramChannel::SwitchAt(std::uint32_t delayMs, std::int64_t* tick)
{
    std::uint32_t id = 0;
    std::int64_t at = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_next.HasClip())
            return NV_ERR_NO_MEDIA;
        at = m_clock->FirstTickAtOrAfter(std::chrono::milliseconds(delayMs));
        m_switchState = NV_SWITCH_STATE{};
        m_switchState.bArmed = 1;
        m_switchState.nTick = at;
        m_switchState.nMediaId = id = m_next.Clip().mediaId;
    }
    if (tick)
        *tick = at;
    LOG4CPLUS_DEBUG(Logger(), Name() << " media " << id << " goes on air on tick " << at << " (in " << delayMs << " ms)");
    return NV_OK;
}

int CProgramChannel::CancelSwitch()
{
    std::lock_guard lock(m_mutex);
    // Only a switch still waiting: one that took place is completed by the next Switch().
    if (m_switchState.bArmed)
        m_switchState = NV_SWITCH_STATE{};
    return NV_OK;
}

int CProgramChannel::GetSwitchState(NV_SWITCH_STATE* state)
{
    if (!state)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *state = m_switchState;
    return NV_OK;
}

int CProgramChannel::Play()
{
    std::lock_guard lock(m_mutex);
    return m_onAir.Play() ? NV_OK : NV_ERR_NO_MEDIA;
}

int CProgramChannel::Pause()
{
    std::lock_guard lock(m_mutex);
    m_onAir.Pause();
    return NV_OK;
}

int CProgramChannel::Stop()
{
    std::shared_ptr<IFrameSource> stopped;
    {
        std::lock_guard lock(m_mutex);
        m_switchState = NV_SWITCH_STATE{};
        stopped = m_onAir.Clip().source;
        m_onAir.Unload();
    }
    RetireSource(std::move(stopped));
    return NV_OK;
}

int CProgramChannel::Seek(std::uint32_t start, std::uint32_t end)
{
    std::lock_guard lock(m_mutex);
    if (!m_onAir.HasClip())
        return NV_ERR_NO_MEDIA;
    const int fps = m_onAir.NominalFps();
    const auto from = TimeCodeToFrames(start, fps);
    const auto to = TimeCodeToFrames(end, fps);
    if (!from || !to || !m_onAir.Seek(*from, *to))
        return NV_ERR_INVALID_PARAM;
    return NV_OK;
}

int CProgramChannel::Peek(std::uint32_t* position, std::uint32_t* end)
{
    if (!position || !end)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    if (!m_onAir.HasClip())
        return NV_ERR_NO_MEDIA;
    *position = FramesToTimeCode(m_onAir.Position(), m_onAir.NominalFps());
    *end = FramesToTimeCode(m_onAir.OutPoint(), m_onAir.NominalFps());
    return NV_OK;
}

int CProgramChannel::SetFirstFramePause(bool armed)
{
    std::lock_guard lock(m_mutex);
    m_firstFramePause = armed;
    return NV_OK;
}

std::uint32_t CProgramChannel::StatusLocked() const
{
    return ToStatus(m_onAir.State());
}

int CProgramChannel::GetStatus(std::uint32_t* status)
{
    if (!status)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    if (m_failStatus != 0)
        return m_failStatus;
    *status = m_forcedStatus >= 0 ? static_cast<std::uint32_t>(m_forcedStatus) : StatusLocked();
    return NV_OK;
}

int CProgramChannel::GetTimeCode(std::uint32_t* timeCode)
{
    if (!timeCode)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    if (!m_onAir.HasClip())
        return NV_ERR_NO_MEDIA;
    *timeCode = FramesToTimeCode(m_onAir.Position(), m_onAir.NominalFps());
    return NV_OK;
}

int CProgramChannel::SetRate(double rate)
{
    if (!IsUsableRate(rate))
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_onAir.rate = rate;
    return NV_OK;
}

int CProgramChannel::SetOnAirIndex(DeckIndexField field, std::uint32_t value)
{
    std::lock_guard lock(m_mutex);
    if (field == DeckIndexField::DvdAudio)
        m_onAir.dvdAudioIndex = value;
    else
        m_onAir.dvdSubPictureIndex = value;
    return NV_OK;
}

int CProgramChannel::SetDvdSubEnable(int enable)
{
    std::lock_guard lock(m_mutex);
    m_dvdSubEnable = enable;
    return NV_OK;
}

int CProgramChannel::FileInformation(MEDIA_FILE_INFORMATION* info)
{
    std::lock_guard lock(m_mutex);
    return FillFileInformation(m_onAir, info);
}

// ---- output picture ------------------------------------------------------------------------------------

int CProgramChannel::SetPlayback(std::uint32_t n, bool enable)
{
    if (n < 1 || n > 32)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    const std::uint32_t bit = 1u << (n - 1);
    m_playbackEnabled = enable ? (m_playbackEnabled | bit) : (m_playbackEnabled & ~bit);
    return NV_OK;
}

int CProgramChannel::SetOutputPicture(PictureField field, std::uint32_t value)
{
    if (value > kMaxSetting)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    PictureRef(m_outputPicture, field) = value;
    return NV_OK;
}

int CProgramChannel::GetOutputPicture(PictureField field, std::uint32_t* value)
{
    if (!value)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *value = PictureRef(m_outputPicture, field);
    return NV_OK;
}

int CProgramChannel::SetBackgroundPicture(const std::uint32_t* picture)
{
    std::shared_ptr<BgraImage> image;
    if (picture) {
        image = std::make_shared<BgraImage>();
        image->Resize(m_config.mode->width, m_config.mode->height);
        std::memcpy(image->pixels.data(), picture, image->pixels.size());
    }
    std::lock_guard lock(m_mutex);
    m_background = std::move(image);
    return NV_OK;
}

int CProgramChannel::SetDveWindow(bool destination, const std::array<std::uint32_t, 5>& values)
{
    std::lock_guard lock(m_mutex);
    (destination ? m_dveDestination : m_dveSource) = values;
    return NV_OK;
}

int CProgramChannel::SetMosaic(const MOSAIC_RECTANGLE* rects, std::uint32_t count, std::uint32_t b, std::int32_t c)
{
    // A caption package holds at most 100 areas; a larger count is a caller's fault, not a wish.
    if (count > 100 || (count > 0 && !rects))
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_mosaic.assign(rects, rects + count);
    m_mosaicState.nCount = count;
    m_mosaicState.nB = b;
    m_mosaicState.nC = c;
    ++m_mosaicState.nCalls;
    return NV_OK;
}

int CProgramChannel::SetOverlayMode(std::uint32_t mode)
{
    std::lock_guard lock(m_mutex);
    m_overlayMode = mode;
    return NV_OK;
}

int CProgramChannel::SetRatioAutoAdjust(std::uint32_t window, bool enable)
{
    if (window >= m_ratioAutoAdjust.size())
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_ratioAutoAdjust[window] = enable;
    return NV_OK;
}

std::optional<std::uint32_t> CProgramChannel::CaptureInputChannel(std::uint32_t index) const
{
    if (index < m_config.captures.size() && m_config.captures[index])
        return m_config.captures[index]->nVideoChannel;
    if (const auto* input = m_config.cardInfo.FindVideoInput(index))
        return input->sequence;
    return std::nullopt;
}

ProgramSnapshot CProgramChannel::SnapshotLocked(std::int64_t tick) const
{
    ProgramSnapshot s;
    s.tick = tick;
    for (std::size_t i = 0; i < 2; ++i) {
        s.captureSource[i] = m_captureSources[i];
        s.captureFrame[i] = m_captureLength[i] > 0 ? (std::max<std::int64_t>(tick, 1) - 1) % m_captureLength[i] : 0;
    }
    s.videoEnabled = (m_playbackEnabled & 1u) != 0;
    s.overlayMode = m_overlayMode;
    s.clipOnAir = m_onAir.HasClip();
    if (s.clipOnAir) {
        s.mediaId = m_onAir.Clip().mediaId;
        s.frame = m_onAir.Position() >= m_onAir.OutPoint() && m_onAir.OutPoint() > 0 ? m_onAir.OutPoint() - 1
                                                                                    : m_onAir.Position();
        s.source = m_onAir.Clip().source;
        s.timeCode = FramesToTimeCode(m_onAir.Position(), m_onAir.NominalFps());
        s.ended = m_onAir.State() == DeckState::Ended;
    }
    s.blackOnEnd = m_blackOnEnd;
    s.background = m_background;
    s.modeWidth = m_config.mode->width;
    s.modeHeight = m_config.mode->height;
    s.picture = m_outputPicture;
    s.mosaic.reserve(m_mosaic.size());
    for (const MOSAIC_RECTANGLE& r : m_mosaic)
        s.mosaic.push_back(MosaicArea{r.x, r.y, r.width, r.height, r.particle});
    for (std::uint32_t i = 0; i < 2; ++i) {
        const auto input = CaptureInputChannel(i);
        s.captureSignal[i] = input && m_inputStatus[*input] == 1;
    }
    return s;
}

int CProgramChannel::TakeOutputPicture(_PICTURE_INFO* info)
{
    if (!info)
        return NV_ERR_INVALID_PARAM;
    const int w = m_config.mode->width;
    const int h = m_config.mode->height;
    const auto needed = static_cast<std::uint32_t>(w * h * 4);
    if (!info->pBuffer || info->nBufferSize < needed) {
        info->nBufferSize = needed;
        return NV_ERR_BUFFER_TOO_SMALL;
    }
    const std::int64_t tick = m_clock->GetStats().ticks;
    ProgramSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        snapshot = SnapshotLocked(tick);
    }
    {
        std::lock_guard lock(m_cgMutex);
        snapshot.caption = m_cgLatched;
    }
    BgraImage image;
    image.Resize(w, h);
    DrawProgram(snapshot, image);
    std::memcpy(info->pBuffer, image.pixels.data(), needed);
    info->nWidth = static_cast<std::uint32_t>(w);
    info->nHeight = static_cast<std::uint32_t>(h);
    info->nStride = static_cast<std::uint32_t>(w * 4);
    return NV_OK;
}

// ---- previews ------------------------------------------------------------------------------------------

int CProgramChannel::SetPlaybackPreview(int slot, const _PREVIDW_PARAM& param)
{
    if (slot < 0 || slot > 1 || (param.hWnd && !param.hWnd->pfnFrame) ||
        (param.hWnd && param.hAudioWnd && !param.hAudioWnd->pfnLevel))
        return NV_ERR_INVALID_PARAM;
    ChangeCallouts([&](Callouts& c) {
        c.preview[static_cast<std::size_t>(slot)] = param.hWnd;
        c.previewLevel[static_cast<std::size_t>(slot)] = param.hWnd ? param.hAudioWnd : nullptr;
    });
    return NV_OK;
}

int CProgramChannel::SetCapturePreview(std::uint32_t index, const _PREVIDW_PARAM& param)
{
    if (index >= 4 || (param.hWnd && !param.hWnd->pfnFrame) ||
        (param.hWnd && param.hAudioWnd && !param.hAudioWnd->pfnLevel))
        return NV_ERR_INVALID_PARAM;
    if (!CaptureInputChannel(index))
        return NV_ERR_NO_SUCH_CHANNEL;
    ChangeCallouts([&](Callouts& c) {
        c.capture[index] = param.hWnd;
        c.captureLevel[index] = param.hWnd ? param.hAudioWnd : nullptr;
    });
    return NV_OK;
}

// ---- audio ---------------------------------------------------------------------------------------------

int CProgramChannel::SetAudio(AudioField field, std::uint32_t value)
{
    std::lock_guard lock(m_mutex);
    switch (field) {
    case AudioField::Volume:
        if (value > kMaxSetting)
            return NV_ERR_INVALID_PARAM;
        m_audio.nVolume = value;
        break;
    case AudioField::BaseVolume:
        if (value > kMaxSetting)
            return NV_ERR_INVALID_PARAM;
        m_audio.nBaseVolume = value;
        break;
    case AudioField::Channel:
        // The engine passes a playlist item's value straight through, and items carry values the
        // card gives no meaning (0, and anything above 3): keep them, they play both channels.
        m_audio.nAudioChannel = value;
        break;
    default:
        m_audio.nPlaybackMode = value;
        break;
    }
    return NV_OK;
}

int CProgramChannel::GetAudioVolume(std::uint32_t* volume, std::uint32_t* baseVolume)
{
    if (!volume || !baseVolume)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *volume = m_audio.nVolume;
    *baseVolume = m_audio.nBaseVolume;
    return NV_OK;
}

int CProgramChannel::SetAutoAdjust(bool enable, std::int32_t level)
{
    std::lock_guard lock(m_mutex);
    m_audio.bAutoAdjust = enable ? 1 : 0;
    if (enable)
        m_audio.nAutoLevel = level;
    return NV_OK;
}

int CProgramChannel::SetCaptureVolume(std::uint32_t input, std::uint32_t level, std::uint32_t value)
{
    if (input >= 4 || level > kMaxSetting)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_audio.nCaptureLevel[input] = level;
    m_audio.nCaptureValue[input] = value;
    return NV_OK;
}

int CProgramChannel::GetCaptureVolume(std::uint32_t input, std::uint32_t* level, std::uint32_t* value)
{
    if (input >= 4 || !level || !value)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *level = m_audio.nCaptureLevel[input];
    *value = m_audio.nCaptureValue[input];
    return NV_OK;
}

// ---- caption buffer ------------------------------------------------------------------------------------

int CProgramChannel::CgGetBufferAddress(void** buffer)
{
    if (!buffer)
        return NV_ERR_INVALID_PARAM;
    *buffer = m_cgBuffer.data();
    return NV_OK;
}

int CProgramChannel::CgUpdateFrame(void* buffer)
{
    // Only our own buffer: reading a mode-sized frame from any other address could run past the
    // caller's memory.
    if (buffer != m_cgBuffer.data())
        return NV_ERR_INVALID_PARAM;
    LatchCaption(m_cgBuffer.data(), m_cgBuffer.size());
    return NV_OK;
}

int CProgramChannel::CgUpdateFrameFrom(const void* pixels, std::size_t bytes)
{
    if (!pixels && bytes > 0)
        return NV_ERR_INVALID_PARAM;
    LatchCaption(static_cast<const std::uint8_t*>(pixels), bytes);
    return NV_OK;
}

void CProgramChannel::LatchCaption(const std::uint8_t* pixels, std::size_t bytes)
{
    // How many frames may wait for reuse: the one on air, one being composed, the queued ones.
    constexpr std::size_t kMaxFree = 4;
    std::shared_ptr<BgraImage> frame;
    std::shared_ptr<const BgraImage> onAir;
    {
        std::lock_guard lock(m_cgMutex);
        // A free frame is ours alone once no output frame holds it; it leaves the list while it is
        // written, so the compositor never reads a frame being written.
        const auto it = std::find_if(m_cgFree.begin(), m_cgFree.end(), [](const auto& f) { return f.use_count() == 1; });
        if (it != m_cgFree.end()) {
            frame = std::move(*it);
            m_cgFree.erase(it);
        }
        onAir = m_cgLatched;
    }
    if (!frame)
        frame = std::make_shared<BgraImage>();
    // Every byte is written below: a fresh frame is not cleared first.
    frame->ResizeForOverwrite(m_config.mode->width, m_config.mode->height);
    const std::size_t size = frame->pixels.size();
    const std::size_t copied = std::min(bytes, size);
    // The compositor reads the frame on another thread: streamed to memory, not left in this core.
    platform::StreamCopy(frame->pixels.data(), pixels, copied);
    if (copied < size) {
        // A short frame changes only its own bytes: the rest stays as on air (none yet: clear).
        if (onAir && onAir->pixels.size() == size)
            platform::StreamCopy(frame->pixels.data() + copied, onAir->pixels.data() + copied, size - copied);
        else
            std::memset(frame->pixels.data() + copied, 0, size - copied);
    }
    onAir.reset();
    std::lock_guard lock(m_cgMutex);
    std::shared_ptr<BgraImage> old = std::move(m_cgLatched);
    m_cgLatched = std::move(frame);
    ++m_cgCount;
    if (old && m_cgFree.size() < kMaxFree)
        m_cgFree.push_back(std::move(old));
}

// ---- clock and delivery --------------------------------------------------------------------------------

void CProgramChannel::OnTick(std::int64_t tick)
{
    try {
        std::optional<DeliveryItem> ended;
        std::optional<FrameJob> job;
        std::optional<std::uint32_t> armedSwitch;
        std::shared_ptr<IFrameSource> outgoing;
        NV_OUTPUT_ENTRY entry{};
        {
            std::lock_guard lock(m_mutex);
            entry.nTick = tick;
            entry.nOverlayMode = m_overlayMode;
            if (m_switchState.bArmed && tick >= m_switchState.nTick) {
                // The armed switch, just before this frame: as Switch() between the two ticks.
                m_switchState.bArmed = 0;
                if (m_next.HasClip()) {
                    RecordOutgoingLocked();
                    outgoing = m_onAir.Clip().source;
                    m_onAir = std::move(m_next);
                    m_next = CDeck{};
                    m_onAir.GoOnAir(m_firstFramePause);
                    m_firstFramePause = false;
                    m_switchState.bDone = 1;
                    m_switchState.nTick = tick;
                    m_switchState.nMediaId = m_onAir.Clip().mediaId;
                    armedSwitch = m_switchState.nMediaId;
                }
            }
            if (m_onAir.HasClip()) {
                const auto& source = m_onAir.Clip().source;
                if (const auto length = source ? source->DecodedLength() : std::nullopt)
                    m_onAir.Shorten(*length);
                const auto result = m_onAir.Tick(m_config.mode->rate, m_frozen);
                if (source)
                    source->Advance(result.frameShown);
                entry.nMediaId = m_onAir.Clip().mediaId;
                entry.nFrame = static_cast<std::uint32_t>(result.frameShown);
                m_lastShownMediaId = entry.nMediaId;
                m_lastShownFrame = result.frameShown;
                if (result.ended) {
                    ended = DeliveryItem{DeliveryItem::Kind::EndOfMedia, entry.nMediaId, 0, 0};
                    for (auto& e : m_endEvents)
                        e->Set();
                }
            }
            // Looped files on the capture inputs: one picture a tick, back to the start at the end.
            std::array<std::int64_t, 4> captureFrame{};
            for (std::size_t i = 0; i < m_captureSources.size(); ++i) {
                if (!m_captureSources[i] || m_captureLength[i] <= 0)
                    continue;
                captureFrame[i] = (tick - 1) % m_captureLength[i];
                if (captureFrame[i] == 0 && tick > 1)
                    m_captureSources[i]->Cue(0);
                else
                    m_captureSources[i]->Advance(captureFrame[i]);
            }
            entry.nStatus = StatusLocked();
            // Sample-exact sound per tick: 1920 at 25 frames/s, 1601 or 1602 at 29.97.
            const FrameRate rate = m_config.mode->rate;
            const auto soundAt = [&](std::int64_t ticks) {
                return static_cast<std::int64_t>(static_cast<__int128>(ticks) * kSoundRate * rate.den / rate.num);
            };
            const int soundCount = static_cast<int>(soundAt(m_soundTicks + 1) - soundAt(m_soundTicks));
            ++m_soundTicks;
            if (m_sinkCount.load() > 0 || m_encoder) {
                job = FrameJob{};
                job->program = SnapshotLocked(tick);
                if (job->program.source)
                    job->program.pinned = job->program.source->Pin(job->program.frame);
                job->sound.count = soundCount;
                job->sound.outputFirst = soundAt(m_soundTicks - 1);
                job->sound.channel = m_audio.nAudioChannel;
                job->sound.volume = m_audio.nVolume;
                job->sound.baseVolume = m_audio.nBaseVolume;
                job->sound.playing = m_onAir.State() == DeckState::Playing && m_overlayMode == NV_OVERLAY_MEDIA;
                if (job->sound.playing) {
                    job->sound.source = m_onAir.Clip().source;
                    job->sound.first = m_onAir.SoundPosition(kSoundRate);
                }
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const auto input = CaptureInputChannel(i);
                    job->captureSignal[i] = input && m_inputStatus[*input] == 1;
                }
                job->captureFrame = captureFrame;
            }
        }
        // Before the frame is posted: the delivery thread fills in the picture it drew.
        m_outputLog.Add(entry);
        if (job) {
            std::lock_guard lock(m_cgMutex);
            job->program.caption = m_cgLatched;
        }
        RetireSource(std::move(outgoing));
        // Late frames are counted by the clock; say so once a minute at most, never per frame.
        const std::int64_t minute = m_config.mode->rate.num * 60 / m_config.mode->rate.den;
        if (m_config.clockMode == CFrameClock::Mode::RealTime && tick - m_lastSummaryTick >= minute) {
            m_lastSummaryTick = tick;
            const auto late = m_clock->GetStats().lateFrames;
            std::int64_t lost = m_lostEncoderFrames.load();
            {
                std::lock_guard lock(m_queueMutex);
                lost += m_droppedFrames;
            }
            if (late > m_lateAtLastSummary || lost > m_lostAtLastSummary)
                LOG4CPLUS_WARN(Logger(), Name() << " " << late - m_lateAtLastSummary << " late frames and "
                                                << lost - m_lostAtLastSummary << " lost output frames in the last minute");
            m_lateAtLastSummary = late;
            m_lostAtLastSummary = lost;
        }
        if (m_config.onFrame)
            m_config.onFrame();
        if (armedSwitch)
            LOG4CPLUS_DEBUG(Logger(), Name() << " media " << *armedSwitch << " on air on tick " << tick << " (armed)");
        if (ended)
            LOG4CPLUS_DEBUG(Logger(), Name() << " media " << ended->mediaId << " reached its out point");
        Post(ended, std::move(job));
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(Logger(), Name() << " frame " << tick << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), Name() << " frame " << tick << " failed");
    }
}

void CProgramChannel::Post(std::optional<DeliveryItem> item, std::optional<FrameJob> job)
{
    if (!item && !job)
        return;
    {
        std::lock_guard lock(m_queueMutex);
        if (item)
            m_queue.push_back(*item);
        if (job) {
            // The clock never waits for the delivery thread: a full queue gives up its oldest frame,
            // which the delivery thread logs by its tick (logging here could block the clock).
            if (m_frames.size() >= kDeliveryFrames) {
                ++m_droppedFrames;
                m_lostTicks.push_back(m_frames.front().program.tick);
                m_frames.pop_front();
            }
            m_frames.push_back(std::move(*job));
        }
    }
    m_queueCv.notify_all();
}

void CProgramChannel::WaitDeliveryIdle()
{
    std::unique_lock lock(m_queueMutex);
    m_queueCv.wait(lock, [this] { return (m_queue.empty() && m_frames.empty() && !m_deliveryBusy) || m_closed; });
}

void CProgramChannel::DeliveryLoop(std::stop_token stop)
{
    m_deliveryId = std::this_thread::get_id();
    RequestDeliveryScheduling();
    while (true) {
        std::optional<DeliveryItem> item;
        std::optional<FrameJob> job;
        std::vector<std::int64_t> lost;
        {
            std::unique_lock lock(m_queueMutex);
            if (!m_queueCv.wait(lock, stop, [this] { return !m_queue.empty() || !m_frames.empty(); }))
                return;
            if (!m_queue.empty()) {
                item = m_queue.front();
                m_queue.pop_front();
            } else {
                job = std::move(m_frames.front());
                m_frames.pop_front();
            }
            lost.swap(m_lostTicks);
            m_deliveryBusy = true;
        }
        for (const std::int64_t tick : lost)
            LOG4CPLUS_WARN(Logger(), Name() << " output frame " << tick << " lost: the delivery thread was "
                                            << kDeliveryFrames << " frames behind");
        try {
            if (item)
                Deliver(*item);
            else
                DeliverFrame(*job);
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(Logger(), Name() << " delivery failed: " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(Logger(), Name() << " delivery failed");
        }
        {
            std::lock_guard lock(m_queueMutex);
            m_deliveryBusy = false;
        }
        m_queueCv.notify_all();
    }
}

// Marks a callout as running for as long as it lives, so registration changes wait for it; clears the
// mark even when a callback throws.
class CProgramChannel::CalloutScope {
public:
    explicit CalloutScope(CProgramChannel& channel) : m_channel(channel)
    {
        std::lock_guard lock(m_channel.m_calloutMutex);
        callouts = m_channel.m_callouts;
        m_channel.m_calloutBusy = true;
    }
    ~CalloutScope()
    {
        {
            std::lock_guard lock(m_channel.m_calloutMutex);
            m_channel.m_calloutBusy = false;
        }
        m_channel.m_calloutCv.notify_all();
    }
    CalloutScope(const CalloutScope&) = delete;
    CalloutScope& operator=(const CalloutScope&) = delete;

    Callouts callouts;

private:
    CProgramChannel& m_channel;
};

void CProgramChannel::Deliver(const DeliveryItem& item)
{
    CalloutScope scope(*this);
    const Callouts& c = scope.callouts;
    if (item.kind == DeliveryItem::Kind::EndOfMedia && c.endCallback) {
        _MEDIA_SINGAL_INFO info{item.mediaId, c.endUser};
        c.endCallback(&info);
    } else if (item.kind == DeliveryItem::Kind::Source && c.sourceCallback) {
        NV_SOURCE_SIGNAL_INFO info{m_config.card, item.channel, item.status, c.sourceUser};
        c.sourceCallback(&info);
    }
}

void CProgramChannel::NoteDrawn(std::int64_t tick, const DrawnPicture& drawn)
{
    // Before any sink sees the frame: a reader of the log that saw the picture finds it named there.
    if (drawn.late)
        m_latePictures.fetch_add(1, std::memory_order_relaxed);
    m_outputLog.NotePicture(tick, drawn);
}

void CProgramChannel::DeliverFrame(const FrameJob& job)
{
    CalloutScope scope(*this);
    const Callouts& c = scope.callouts;
    const int w = m_config.mode->previewWidth;
    const int h = m_config.mode->previewHeight;
    const bool preview = c.preview[0] || c.preview[1];
    const bool whole = c.program || c.observer || m_encoder;
    if (whole) {
        m_programImage.Resize(m_config.mode->width, m_config.mode->height);
        NoteDrawn(job.program.tick, DrawProgram(job.program, m_programImage));
    }
    if (c.program) {
        NV_VIDEO_FRAME frame{m_programImage.pixels.data(), static_cast<std::uint32_t>(m_programImage.width),
                             static_cast<std::uint32_t>(m_programImage.height), static_cast<std::uint32_t>(m_programImage.Stride()),
                             job.program.tick, job.program.mediaId, job.program.timeCode};
        c.program->pfnFrame(&frame, c.program->pUser);
    }
    if (c.observer) {
        NV_VIDEO_FRAME frame{m_programImage.pixels.data(), static_cast<std::uint32_t>(m_programImage.width),
                             static_cast<std::uint32_t>(m_programImage.height), static_cast<std::uint32_t>(m_programImage.Stride()),
                             job.program.tick, job.program.mediaId, job.program.timeCode};
        c.observer(&frame, c.observerUser);
    }
    if (preview) {
        m_previewImage.Resize(w, h);
        // The previews show the program output itself: scaled from it when it was composed anyway.
        if (whole)
            ScaleImage(m_programImage, m_previewImage);
        else
            NoteDrawn(job.program.tick, DrawProgram(job.program, m_previewImage));
        NV_VIDEO_FRAME frame{m_previewImage.pixels.data(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                             static_cast<std::uint32_t>(w * 4), job.program.tick, job.program.mediaId,
                             job.program.timeCode};
        for (auto* sink : c.preview) {
            if (sink)
                sink->pfnFrame(&frame, sink->pUser);
        }
    }
    const bool previewLevel = c.previewLevel[0] || c.previewLevel[1];
    if ((c.programSound || m_encoder || previewLevel) && job.sound.count > 0) {
        const SoundJob& s = job.sound;
        m_programSound.assign(static_cast<std::size_t>(s.count) * 2, 0);
        if (s.playing && s.source)
            s.source->ReadSound(s.first, s.count, m_programSound.data());
        ApplySoundSettings(m_programSound.data(), s.count, s.channel, s.volume, s.baseVolume);
        if (c.programSound) {
            NV_SOUND_FRAME sound{m_programSound.data(), static_cast<std::uint32_t>(s.count), 2, kSoundRate, job.program.tick,
                                 s.outputFirst};
            c.programSound->pfnSound(&sound, c.programSound->pUser);
        }
        if (previewLevel) {
            // What goes out, after channel and volume: the level a meter beside the picture shows.
            const auto [left, right] = PeakLevels(m_programSound.data(), s.count);
            for (auto* sink : c.previewLevel) {
                if (sink)
                    sink->pfnLevel(left, right, sink->pUser);
            }
        }
    }
    if (m_encoder && !m_encoder->Push(m_programImage, m_programSound.data(), job.sound.count)) {
        ++m_lostEncoderFrames;
        LOG4CPLUS_WARN(Logger(), Name() << " output frame " << job.program.tick
                                        << " lost: the program output's encoder was a whole queue behind");
    }
    DeliverCaptures(c, job);
}

void CProgramChannel::DeliverCaptures(const Callouts& c, const FrameJob& job)
{
    const int w = m_config.mode->previewWidth;
    const int h = m_config.mode->previewHeight;
    for (std::size_t i = 0; i < c.capture.size(); ++i) {
        if (!c.capture[i])
            continue;
        m_captureImage.Resize(w, h);
        const bool fromFile = m_captureSources[i] && job.captureSignal[i];
        if (fromFile)
            m_captureSources[i]->Draw(job.captureFrame[i], m_captureImage);
        else
            DrawCaptureInput(static_cast<int>(i), job.program.tick, job.captureSignal[i], m_captureImage);
        const int fps = m_config.mode->rate.NominalFps();
        NV_VIDEO_FRAME frame{m_captureImage.pixels.data(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                             static_cast<std::uint32_t>(w * 4), job.program.tick, 0,
                             FramesToTimeCode(job.program.tick, fps)};
        c.capture[i]->pfnFrame(&frame, c.capture[i]->pUser);
        if (NV_LEVEL_SINK* level = c.captureLevel[i]) {
            // The looped file's own sound at the picture shown; colour bars carry none.
            std::uint32_t left = 0, right = 0;
            if (fromFile && job.sound.count > 0) {
                const FrameRate rate = m_config.mode->rate;
                const auto first = static_cast<std::int64_t>(static_cast<__int128>(job.captureFrame[i]) * kSoundRate *
                                                             rate.den / rate.num);
                m_captureSound.assign(static_cast<std::size_t>(job.sound.count) * 2, 0);
                m_captureSources[i]->ReadSound(first, job.sound.count, m_captureSound.data());
                std::tie(left, right) = PeakLevels(m_captureSound.data(), job.sound.count);
            }
            level->pfnLevel(left, right, level->pUser);
        }
    }
}

// ---- test hooks ----------------------------------------------------------------------------------------

int CProgramChannel::Advance(std::uint32_t frames)
{
    if (m_clock->GetMode() != CFrameClock::Mode::Stepped)
        return NV_ERR_UNSUPPORTED;
    if (IsOwnThread())
        return NV_ERR_WRONG_THREAD;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (!m_clock->Step())
            return NV_ERR_INVALID_HANDLE;
        WaitDeliveryIdle();
    }
    return NV_OK;
}

int CProgramChannel::SetSteppedTime(std::int64_t nowNs)
{
    if (m_clock->GetMode() != CFrameClock::Mode::Stepped)
        return NV_ERR_UNSUPPORTED;
    m_clock->SetSteppedTime(std::chrono::nanoseconds(nowNs));
    return NV_OK;
}

int CProgramChannel::FailNextOpen(int code)
{
    std::lock_guard lock(m_mutex);
    m_failNextOpen = code;
    return NV_OK;
}

int CProgramChannel::FailNextSwitch(int code)
{
    std::lock_guard lock(m_mutex);
    m_failNextSwitch = code;
    return NV_OK;
}

int CProgramChannel::Freeze(bool freeze)
{
    std::lock_guard lock(m_mutex);
    m_frozen = freeze;
    return NV_OK;
}

int CProgramChannel::ForceStatus(std::int32_t status)
{
    std::lock_guard lock(m_mutex);
    m_forcedStatus = status < 0 ? -1 : status;
    return NV_OK;
}

int CProgramChannel::FailStatus(int code)
{
    std::lock_guard lock(m_mutex);
    m_failStatus = code;
    return NV_OK;
}

int CProgramChannel::GetClockStats(NV_CLOCK_STATS* stats)
{
    if (!stats)
        return NV_ERR_INVALID_PARAM;
    const auto s = m_clock->GetStats();
    NV_CLOCK_STATS out{};
    out.nTicks = s.ticks;
    out.nLateFrames = s.lateFrames;
    out.nMaxLatenessNs = s.maxLatenessNs;
    out.nStartNs = s.startNs;
    {
        std::lock_guard lock(m_queueMutex);
        out.nDroppedPreviewFrames = m_droppedFrames;
    }
    out.nLostEncoderFrames = m_lostEncoderFrames.load();
    out.nLatePictures = m_latePictures.load(std::memory_order_relaxed);
    out.nRateNum = static_cast<std::uint32_t>(m_config.mode->rate.num);
    out.nRateDen = static_cast<std::uint32_t>(m_config.mode->rate.den);
    *stats = out;
    return NV_OK;
}

std::vector<std::int64_t> CProgramChannel::LatenessSamples() const
{
    return m_clock->LatenessSamples();
}

std::vector<NV_OUTPUT_ENTRY> CProgramChannel::OutputLog() const
{
    return m_outputLog.Entries();
}

int CProgramChannel::GetCaptionFrame(std::uint8_t* pixels, std::uint32_t size, NV_CAPTION_STATE* state)
{
    std::shared_ptr<BgraImage> frame;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(m_cgMutex);
        frame = m_cgLatched;
        count = m_cgCount;
    }
    if (pixels) {
        if (!frame)
            return NV_ERR_NO_MEDIA;
        if (size < frame->pixels.size())
            return NV_ERR_BUFFER_TOO_SMALL;
        std::memcpy(pixels, frame->pixels.data(), frame->pixels.size());
    }
    if (state) {
        state->nWidth = frame ? static_cast<std::uint32_t>(frame->width) : 0;
        state->nHeight = frame ? static_cast<std::uint32_t>(frame->height) : 0;
        state->nLatchedFrames = count;
    }
    return NV_OK;
}

int CProgramChannel::GetMosaic(MOSAIC_RECTANGLE* rects, std::uint32_t capacity, NV_MOSAIC_STATE* state)
{
    std::lock_guard lock(m_mutex);
    if (rects) {
        if (capacity < m_mosaic.size())
            return NV_ERR_BUFFER_TOO_SMALL;
        std::copy(m_mosaic.begin(), m_mosaic.end(), rects);
    }
    if (state)
        *state = m_mosaicState;
    return NV_OK;
}

int CProgramChannel::SetProgramSink(NV_FRAME_SINK* video, NV_SOUND_SINK* sound)
{
    if ((video && !video->pfnFrame) || (sound && !sound->pfnSound))
        return NV_ERR_INVALID_PARAM;
    ChangeCallouts([&](Callouts& c) {
        c.program = video;
        c.programSound = sound;
    });
    return NV_OK;
}

int CProgramChannel::SetProgramObserver(NV_FRAME_SINK_PROC observer, void* user)
{
    ChangeCallouts([&](Callouts& c) {
        c.observer = observer;
        c.observerUser = observer ? user : nullptr;
    });
    return NV_OK;
}

int CProgramChannel::GetAudioState(NV_AUDIO_STATE* state)
{
    if (!state)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    *state = m_audio;
    return NV_OK;
}

}  // namespace vexmira

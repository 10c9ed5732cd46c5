/*
 * Runs the control side of a program channel: a clip is opened and trimmed on the next deck, then
 * moved as a whole to the on-air deck by an immediate or a timed switch. Start prepares the
 * capture sources and the encoder before the delivery thread and the clock run; Shutdown stops the
 * clock, then the delivery thread, then closes the encoder. Deck calls work under m_mutex and
 * answer with an NV_ code, while probing a file, building its picture source and retiring an old
 * one happen outside that lock. m_switchState ties SwitchAt, the clock and Switch together, and is
 * reset when the clip or the plan it describes is replaced.
 */
#include "output/ProgramChannel.h"

#include "clock/TimeCode.h"
#include "output/ProgramChannelParts.h"

#include "PlatformOs/Event.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

// The channel's life, its events and callbacks and its two decks. The output picture, previews,
// sound and caption buffer are in ProgramChannelOutput.cpp, the clock and delivery threads in
// ProgramChannelDelivery.cpp, the test hooks in ProgramChannelTestHooks.cpp.

namespace vexmira {

using program_channel::kMaxSetting;
using program_channel::Logger;

namespace {

// States without a case of their own, an empty deck's included, come out as idle.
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

// Accepts rates above 0 up to and including 16: 0.5 and 16.0 pass, while 0, -1, 16.5, NaN and
// infinity are refused.
bool IsUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0 && rate <= 16.0;
}

}  // namespace

// m_config is declared first, so it is filled before the other members; they must read m_config
// and not the parameter, which has been moved from. The cast makes the buffer size a size_t
// product. The clock is only created here: it gets a callback into this object, and Start sets it
// going.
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
    // A capture input that has no file, or no factory to make a source, is passed over and keeps a
    // null source. One whose file cannot be probed or decoded also stays null, but with a warning,
    // and does not stop the channel from starting.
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
            // Cued before it is stored, so the threads started below find the source already at
            // frame 0.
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
            // Kept only once Open has succeeded. A null m_encoder therefore means no encoded
            // output, and the channel still runs after a failed open.
            m_encoder = std::move(encoder);
        } else {
            LOG4CPLUS_ERROR(Logger(), Name() << " program output to " << output.target << " cannot start: " << error);
        }
    } else if (output.kind == OutputKind::Window) {
        LOG4CPLUS_INFO(Logger(), Name() << " program output to a window of the host (the library shows none itself)");
    }
    // The delivery thread starts before the clock, so the first tick already has someone to take
    // its frame. Nothing above this line may move below it: the threads read the capture sources
    // and the encoder without a lock.
    m_delivery = std::jthread([this](std::stop_token stop) { DeliveryLoop(stop); });
    m_clock->Start();
}

bool CProgramChannel::IsOwnThread() const noexcept
{
    return IsDeliveryThread() || m_clock->IsClockThread();
}

bool CProgramChannel::Shutdown()
{
    // Tested before anything is changed, so a refused call leaves the channel running.
    if (IsOwnThread())
        return false;
    // Raised before the threads stop, so that a NextOpen still probing a file on another thread
    // finds it set when it comes to load the deck.
    m_closed = true;
    // The clock goes first because it produces the frames; after it the delivery thread can be
    // joined with no new ticks arriving. Only then may the encoder be closed, since the delivery
    // thread feeds it.
    m_clock->Stop();
    if (m_delivery.joinable()) {
        m_delivery.request_stop();
        m_delivery.join();
    }
    // Wakes callers still waiting on the queue, as no delivery thread is left to signal them.
    m_queueCv.notify_all();
    if (m_encoder) {
        m_encoder->Close();
        // Read after Close, so the count covers the whole run, and before the reset destroys the
        // encoder.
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
    // The channel owns the event and the caller gets a bare pointer to it. The vector holds
    // pointers, so its growth does not move events handed out earlier. Each call adds another
    // event instead of returning an existing one.
    m_endEvents.push_back(std::make_unique<platform::Event>(platform::ResetMode::Auto));
    *event = m_endEvents.back().get();
    return NV_OK;
}

int CProgramChannel::SetEndCallback(MediaEndCallback callback, void* user)
{
    // Function and user pointer change in one step, so a callout cannot pair the new function with
    // the old user pointer.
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
    // Only 1 turns this on; 0, 2 or -1 turn it off.
    m_blackOnEnd = a == 1;
    return NV_OK;
}

void CProgramChannel::NotifyInputStatus(std::uint32_t channel, std::uint32_t status)
{
    if (channel >= m_inputStatus.size())
        return;
    {
        std::lock_guard lock(m_mutex);
        // A repeated status ends here, so the source callback hears of changes only.
        if (m_inputStatus[channel] == status)
            return;
        m_inputStatus[channel] = status;
    }
    // Posted after m_mutex is released, because the queue has a mutex of its own and the two are
    // not nested.
    Post(DeliveryItem{DeliveryItem::Kind::Source, 0, channel, status}, std::nullopt);
}

// ---- next deck -----------------------------------------------------------------------------------------

int CProgramChannel::NextOpen(const std::filesystem::path& path, std::uint32_t* mediaId)
{
    {
        std::lock_guard lock(m_mutex);
        // A code set by the test hook is returned once and cleared by the same exchange, so the
        // following open runs normally.
        if (m_failNextOpen != 0)
            return std::exchange(m_failNextOpen, 0);
    }
    // Probing reads the file: no lock of the channel is held, so the clock and the engine's time-code
    // polling go on meanwhile.
    std::shared_ptr<ProbedInput> probed;
    // The opened input is asked for only when a factory can use it; a slate needs just the frame
    // count.
    auto probe = ProbeMediaFile(path, m_config.mode->rate, m_config.makeFrameSource ? &probed : nullptr);
    if (auto* error = std::get_if<std::string>(&probe)) {
        LOG4CPLUS_WARN(Logger(), Name() << " cannot open \"" << path.string() << "\": " << *error);
        return NV_ERR_OPEN_FAILED;
    }
    DeckClip clip;
    // The id is taken before the source is made, so a clip that then fails to decode uses one up.
    // Ids are unique but may have gaps.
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
    // Copied now because the clip is moved into the deck below, while the log line and the caller
    // still need its id.
    const std::uint32_t id = clip.mediaId;
    std::shared_ptr<IFrameSource> replaced;
    {
        std::lock_guard lock(m_mutex);
        // Shutdown may have run during the probe. The clip is then dropped with the locals, after
        // the lock is released.
        if (m_closed)
            return NV_ERR_INVALID_HANDLE;
        // This reference keeps the replaced source alive through Load, so that it is given up
        // after the lock and not under it.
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
    // Time codes are read at the clip's own nominal rate, which is why a clip must be loaded
    // first. A time code that does not convert and a range that Trim refuses give the same error.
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
    // Needs no clip: the rate belongs to the deck and goes on air with it at the switch.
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

// Returns a reference so that one field mapping serves both reading and writing. Any field not
// listed, Invalid included, lands on saturation, so callers must pass a real field.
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

// Serves both decks; the caller holds m_mutex. The result is built in a local and copied at the
// end, so on an error the caller's structure is left as it was.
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
    // The frame count is 64-bit and the field 32-bit. A count of 5,000,000,000 is reported as
    // 4,294,967,295; a plain cast would wrap it to 705,032,704.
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
        // Lets a caller use SwitchAt and still finish with Switch. Once the armed switch has
        // happened the next deck is empty and bDone is set, so this call succeeds without touching
        // the decks. It also clears bDone, so a second call falls through to NV_ERR_NO_MEDIA.
        if (!m_next.HasClip() && m_switchState.bDone) {
            // The switch armed for this clip took place on its frame: this call completes it.
            m_switchState.bDone = 0;
            return NV_OK;
        }
        // An immediate switch overrides an armed one, which would otherwise stay pending for a
        // clip that has already left the next deck. The reset must come before PutNextOnAirLocked,
        // which writes the outgoing clip's details into this same structure.
        m_switchState = NV_SWITCH_STATE{};
        if (!m_next.HasClip())
            return NV_ERR_NO_MEDIA;
        outgoing = PutNextOnAirLocked();
        // Read from the on-air deck, because the next deck is empty by now.
        id = m_onAir.Clip().mediaId;
        m_switchState.nMediaId = id;
    }
    RetireSource(std::move(outgoing));
    LOG4CPLUS_DEBUG(Logger(), Name() << " media " << id << " on air");
    return NV_OK;
}

std::shared_ptr<IFrameSource> CProgramChannel::PutNextOnAirLocked()
{
    // Must come first, while m_onAir still holds the outgoing clip.
    RecordOutgoingLocked();
    std::shared_ptr<IFrameSource> outgoing = m_onAir.Clip().source;
    m_onAir = std::move(m_next);
    // Gives the following clip a fresh deck, so rate, picture and index settings made for this one
    // do not carry over.
    m_next = CDeck{};
    m_onAir.GoOnAir(m_firstFramePause);
    // The pause holds for one switch only and has to be armed again for the next.
    m_firstFramePause = false;
    return outgoing;
}

void CProgramChannel::RecordOutgoingLocked()
{
    // Cleared first, so a switch onto an empty on-air deck reports media 0 and time code 0 instead
    // of older values.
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
        // Worked out under the lock that also guards the decks, so no deck can change between
        // choosing the tick and arming it.
        at = m_clock->FirstTickAtOrAfter(std::chrono::milliseconds(delayMs));
        // Arming again replaces an earlier plan and clears a bDone left by a switch that has
        // already happened.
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
    // Succeeds even when nothing was armed.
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
    // Play reports an empty deck, whereas Pause and Stop return NV_OK without one.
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
        // Stopping also drops an armed switch; the clip on the next deck stays loaded and can
        // still be switched by hand.
        m_switchState = NV_SWITCH_STATE{};
        // Held past Unload so that the source can be retired once the lock is free.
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
    // Takes effect at the next switch, immediate or armed; the clip now on air is not paused by
    // it.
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
    // A failure code set for tests wins over a forced status, which wins over the deck's real
    // state. Unlike the codes for open and switch, it is not cleared by being returned, and the
    // caller's status is left untouched. A forced status counts from 0 up, so -1 means none.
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
    // Changes the deck now on air; the next switch replaces that deck, and its rate with it.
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

}  // namespace vexmira

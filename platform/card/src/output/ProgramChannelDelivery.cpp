#include "output/ProgramChannel.h"

#include "clock/TimeCode.h"
#include "output/ProgramChannelParts.h"

#include "PlatformOs/Event.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <tuple>
#include <utility>

// The program channel's frame clock tick and its delivery thread: what each frame puts out, and how
// it reaches the previews, sinks and encoder.

namespace vexmira {

using program_channel::Logger;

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

// Output frames waiting for the delivery thread (composition, previews, sinks, the encoder): 320 ms
// at 25 frames/s. A frame's picture is pinned when its tick puts it out, so a frame composed late
// still shows its own picture; only a delivery thread a whole queue behind loses frames, each one
// logged with its tick.
constexpr std::size_t kDeliveryFrames = 8;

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

}  // namespace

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
                    outgoing = PutNextOnAirLocked();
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
                job->program.aired = true;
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

}  // namespace vexmira

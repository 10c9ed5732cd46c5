/*
 * Lets a test drive the channel by hand and read back what it did. Advance steps the clock and
 * waits for delivery after each frame, so a test can inspect results once it returns. The failure
 * setters only store a value under m_mutex, while the getters copy state out under the mutex that
 * guards it. Sink and observer changes go through ChangeCallouts, which holds the caller until a
 * running callout is over.
 */
#include "output/ProgramChannel.h"

#include "output/ProgramChannelParts.h"

#include <algorithm>
#include <cstring>

// The program channel's test hooks: stepping the clock, failures on demand, and what the channel
// put out, read back.

namespace vexmira {

// ---- test hooks ----------------------------------------------------------------------------------------

int CProgramChannel::Advance(std::uint32_t frames)
{
    if (m_clock->GetMode() != CFrameClock::Mode::Stepped)
        return NV_ERR_UNSUPPORTED;
    // The loop waits for delivery after every step, so a thread of the channel itself could end up
    // waiting for work that it has to finish.
    if (IsOwnThread())
        return NV_ERR_WRONG_THREAD;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (!m_clock->Step())
            return NV_ERR_INVALID_HANDLE;
        // Waiting inside the loop keeps the steps apart: Advance(3) is three rounds of step and
        // wait. If the second step fails, the first has already taken effect.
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
    // Negative values all collapse to -1, so -7 is stored as -1; 0 and above are kept as given.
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
    // The shared pointer keeps the latched image alive after the lock is released, so the large
    // copy below does not hold up m_cgMutex. The count is taken under the same lock and so belongs
    // to this image.
    std::shared_ptr<BgraImage> frame;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(m_cgMutex);
        frame = m_cgLatched;
        count = m_cgCount;
    }
    // Either output may be null. With nothing latched, asking for pixels fails before the state is
    // written, while asking for the state alone succeeds and reports 0 x 0.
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
        // The capacity counts rectangles, not bytes. When it is too small, the state is left
        // unwritten as well.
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
    // Null removes a sink, but a sink that is given must carry its function. The check comes
    // first, so a refused call leaves both old registrations in place.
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

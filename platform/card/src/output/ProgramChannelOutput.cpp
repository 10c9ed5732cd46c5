/*
 * Keeps the settings behind the program picture, sound and captions, and turns them into what the
 * delivery thread draws. The setters check their arguments and store values under m_mutex;
 * SnapshotLocked copies the picture state into one ProgramSnapshot, so drawing runs later without
 * that lock. Sinks are registered through ChangeCallouts instead, because DeliverFrame works from
 * its own copy of the callouts. Captions have a separate mutex: LatchCaption prepares a whole
 * frame outside it and then swaps it in as m_cgLatched. A snapshot therefore gets its caption in a
 * second step, after m_mutex has been released.
 */
#include "output/ProgramChannel.h"

#include "clock/TimeCode.h"
#include "output/ProgramChannelParts.h"

#include "PlatformOs/StreamCopy.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>

// The program channel's output picture, previews, sound settings and caption buffer.

namespace vexmira {

using program_channel::kMaxSetting;
using program_channel::Logger;

// ---- output picture ------------------------------------------------------------------------------------

int CProgramChannel::SetPlayback(std::uint32_t n, bool enable)
{
    // Channels count from 1, so this range keeps the shift below within 0 to 31; n = 0 would
    // otherwise wrap to a huge shift count.
    if (n < 1 || n > 32)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    // Channel 1 is bit 0, the bit SnapshotLocked reads as videoEnabled; channel 3 would be bit 2,
    // value 4.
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
    // Built before the lock is taken, so that copying a whole picture doesn't hold up OnTick,
    // which needs m_mutex for each frame. A null picture leaves this pointer empty and so removes
    // the background. Otherwise the caller must supply a full picture of the mode's size, since no
    // length is passed in.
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
    // A count of 0 with null rects is valid and empties the list.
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
    // The mode also governs sound: OnTick marks a frame's sound as playing only while this is
    // NV_OVERLAY_MEDIA and the deck is playing.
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

// The channel configured for an input wins over the one the card information lists. An empty
// result means the input has neither, which callers treat as no signal or no such channel.
std::optional<std::uint32_t> CProgramChannel::CaptureInputChannel(std::uint32_t index) const
{
    if (index < m_config.captures.size() && m_config.captures[index])
        return m_config.captures[index]->nVideoChannel;
    if (const auto* input = m_config.cardInfo.FindVideoInput(index))
        return input->sequence;
    return std::nullopt;
}

// The caller must hold m_mutex, as the deck, sources and settings are read together here. The
// caption is left for the caller to add under m_cgMutex; OnTick also sets the aired mark and the
// pinned picture.
ProgramSnapshot CProgramChannel::SnapshotLocked(std::int64_t tick) const
{
    ProgramSnapshot s;
    s.tick = tick;
    for (std::size_t i = 0; i < 2; ++i) {
        s.captureSource[i] = m_captureSources[i];
        // Ticks count from 1 and the file loops: with a length of 250, tick 1 gives frame 0, tick
        // 250 gives 249 and tick 251 gives 0 again. Tick 0, before the clock's first frame, is
        // treated as tick 1, and a length of 0 must not reach the modulo.
        s.captureFrame[i] = m_captureLength[i] > 0 ? (std::max<std::int64_t>(tick, 1) - 1) % m_captureLength[i] : 0;
    }
    s.videoEnabled = (m_playbackEnabled & 1u) != 0;
    s.overlayMode = m_overlayMode;
    s.clipOnAir = m_onAir.HasClip();
    if (s.clipOnAir) {
        s.mediaId = m_onAir.Clip().mediaId;
        // The out point is exclusive, so a deck standing on it keeps showing the last picture:
        // with an out point of 100, position 100 gives frame 99. An out point of 0 leaves the
        // position as it is, which avoids frame -1.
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
    // Copied by value, so a later SetMosaic doesn't alter a frame already queued.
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
    // A caller can ask for the size first: a null or short buffer returns the needed byte count in
    // nBufferSize. A 1920 by 1080 mode needs 1920 * 1080 * 4 = 8294400 bytes.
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
        // Taken only after m_mutex is released, as in OnTick, so the two mutexes are not nested
        // and no lock order arises between them.
        std::lock_guard lock(m_cgMutex);
        snapshot.caption = m_cgLatched;
    }
    // A local image, because the delivery thread may be drawing into m_programImage at the same
    // moment. The result of DrawProgram is dropped here, so a grab doesn't touch the output log or
    // the late picture count.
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
    // DeliverFrame calls these function pointers without testing them, so a sink lacking one has
    // to be refused here. A null hWnd is valid and clears the slot.
    if (slot < 0 || slot > 1 || (param.hWnd && !param.hWnd->pfnFrame) ||
        (param.hWnd && param.hAudioWnd && !param.hAudioWnd->pfnLevel))
        return NV_ERR_INVALID_PARAM;
    ChangeCallouts([&](Callouts& c) {
        c.preview[static_cast<std::size_t>(slot)] = param.hWnd;
        // A level sink goes with its picture: without hWnd, hAudioWnd is ignored and any earlier
        // level sink is cleared too.
        c.previewLevel[static_cast<std::size_t>(slot)] = param.hWnd ? param.hAudioWnd : nullptr;
    });
    return NV_OK;
}

int CProgramChannel::SetCapturePreview(std::uint32_t index, const _PREVIDW_PARAM& param)
{
    if (index >= 4 || (param.hWnd && !param.hWnd->pfnFrame) ||
        (param.hWnd && param.hAudioWnd && !param.hAudioWnd->pfnLevel))
        return NV_ERR_INVALID_PARAM;
    // Checked even when param.hWnd is null, so clearing a preview on an input that has no channel
    // also returns this error.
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
    // OnTick copies volume, base volume and channel into each frame's sound job, so a change is
    // heard from the next tick on, while frames already queued keep their old values.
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
    // Switching off keeps the stored level, and the level passed in is ignored.
    if (enable)
        m_audio.nAutoLevel = level;
    return NV_OK;
}

int CProgramChannel::SetCaptureVolume(std::uint32_t input, std::uint32_t level, std::uint32_t value)
{
    // Only the level has an upper limit; value is stored as given.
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
    // The channel keeps ownership of this buffer. What the caller writes there goes on air only
    // once CgUpdateFrame latches a copy.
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
    // Null with 0 bytes is accepted and latches a frame equal to the one on air, or a clear one if
    // there is none.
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
        // A use count of 1 can't rise again behind our back: OnTick and TakeOutputPicture take
        // their references from m_cgLatched, under this same mutex, and not from the free list.
        if (it != m_cgFree.end()) {
            frame = std::move(*it);
            m_cgFree.erase(it);
        }
        // This reference keeps the current frame alive and out of reuse while its tail is copied
        // without the lock.
        onAir = m_cgLatched;
    }
    if (!frame)
        frame = std::make_shared<BgraImage>();
    // Every byte is written below: a fresh frame is not cleared first.
    frame->ResizeForOverwrite(m_config.mode->width, m_config.mode->height);
    const std::size_t size = frame->pixels.size();
    // Bytes beyond the frame are ignored. With a frame of 8294400 bytes and 8000000 given, the
    // last 294400 are filled in below.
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
    // Dropped before the old frame joins the free list, since an extra reference here would make
    // it look in use to another caller.
    onAir.reset();
    std::lock_guard lock(m_cgMutex);
    std::shared_ptr<BgraImage> old = std::move(m_cgLatched);
    m_cgLatched = std::move(frame);
    ++m_cgCount;
    // The old frame may still be held by queued output frames; it waits in the list until they let
    // go. When the list is full it is not kept, and its memory goes with its last holder.
    if (old && m_cgFree.size() < kMaxFree)
        m_cgFree.push_back(std::move(old));
}

}  // namespace vexmira

/*
 * Takes decoded samples from a callback, draws them, converts one to BGRA when a grab is wanted,
 * and keeps a paused picture on screen. Samples arrive on the caller's thread through
 * SampleCallBack and OnSample, while RenderLoop runs on a thread of its own and repaints the held
 * picture. Both sides share the buffers and the drawing under m_mutex. A grab is requested first,
 * served by the next good video sample, and then fetched with TakeGrab. HoldOn makes each new
 * picture the held one until HoldOff.
 */
#include "Reelwick/CPreviewRenderer.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("common.media");
}

// Bounds both grab and sample sides, so a 4:2:2 picture takes at most 16384 * 16384 * 2 =
// 536,870,912 bytes and its size still fits the 32-bit length given to DrawVideo.
constexpr int kMaxSide = 16384;
constexpr auto kRedrawPeriod = std::chrono::milliseconds(40);

}  // namespace

// Finds the largest rectangle of the given aspect inside the grab. For 1920x1080 at 4:3, fitWidth
// is 1080 * 4 / 3 = 1440, below 1920, so the bars go at the sides and x is 240. An aspect that is
// not positive gives the whole area, which also keeps the divisions below from dividing by zero.
GrabRect GrabPlacement(int width, int height, int aspectX, int aspectY, int mode)
{
    GrabRect r{0, 0, width, height};
    if (mode != kGrabKeepAspect || aspectX <= 0 || aspectY <= 0)
        return r;
    const std::int64_t fitWidth = static_cast<std::int64_t>(height) * aspectX / aspectY;
    const std::int64_t fitHeight = static_cast<std::int64_t>(width) * aspectY / aspectX;
    if (fitWidth < width) {
        // Pictures are handled in pixel pairs: an even width, centred.
        r.width = static_cast<int>(fitWidth) & ~1;
        // The offset is even too, because Cb and Cr alternate between pixels and an odd start
        // would swap them. Width 722 with a 720 picture gives 1, lowered to 0.
        r.x = ((width - r.width) / 2) & ~1;
    } else if (fitHeight < height) {
        r.height = static_cast<int>(fitHeight);
        r.y = (height - r.height) / 2;
    }
    return r;
}

// The picture buffers can grow later through Ensure. The sound buffer keeps this size, so OnSample
// has to cut what it copies.
CPreviewRenderer::CPreviewRenderer(std::unique_ptr<IPaintwell> paintwell)
    : m_paintwell(std::move(paintwell)), m_heldPicture(kPictureBytes), m_grab(kPictureBytes), m_audio(kAudioBytes)
{
}

CPreviewRenderer::~CPreviewRenderer()
{
    Close();
}

// Grows and never shrinks. Growing can move the storage, so take data() only after the call, and
// hold m_mutex.
void CPreviewRenderer::Ensure(std::vector<std::uint8_t>& buffer, std::size_t bytes)
{
    // A picture larger than the buffers made at the start (UHD) gets a buffer of its own size.
    if (buffer.size() < bytes)
        buffer.resize(bytes);
}

bool CPreviewRenderer::Open(QWidget* videoWindow, QWidget* secondWindow, QWidget* thirdWindow, unsigned count, unsigned mode,
                            int width, int height, std::uint32_t videoBackColor, std::uint32_t audioBackColor, int aspectX,
                            int aspectY)
{
    // Checked before anything is closed, so a refused call leaves a running preview as it was.
    if (count > 3 || mode > 5)
        return false;
    if (m_open || m_drawingOpen)
        Close();
    if (videoWindow && m_paintwell) {
        PaintwellOpenParam param;
        param.videoWindow = videoWindow;
        param.secondWindow = secondWindow;
        param.thirdWindow = thirdWindow;
        param.count = count;
        param.width = static_cast<std::uint32_t>(width > 0 ? width : 720);
        param.height = static_cast<std::uint32_t>(height > 0 ? height : 576);
        param.mode = mode;
        param.videoBackColor = videoBackColor;
        param.audioBackColor = audioBackColor;
        param.aspectX = static_cast<std::uint32_t>(std::max(aspectX, 0));
        param.aspectY = static_cast<std::uint32_t>(std::max(aspectY, 0));
        std::lock_guard lock(m_mutex);
        if (!m_paintwell->Open(param)) {
            LOG4CPLUS_WARN(Logger(), "[preview] the picture cannot be drawn into its window");
            return false;
        }
        m_drawingOpen = true;
    }
    // Cleared before the thread starts, or it could redraw a picture held from the previous
    // opening.
    m_hold = false;
    m_held = false;
    {
        std::lock_guard lock(m_mutex);
        m_heldBytes = 0;
    }
    // Must be set before the thread starts: RenderLoop ends as soon as it finds m_open false.
    m_open = true;
    m_thread = std::jthread([this](std::stop_token stop) { RenderLoop(stop); });
    return true;
}

// May be called repeatedly; a second call finds no thread and no open drawing and still returns
// true.
bool CPreviewRenderer::Close()
{
    m_open = false;
    m_held = false;
    // Joined before m_mutex is taken, because RenderLoop locks that mutex and joining while
    // holding it would deadlock.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_stopCv.notify_all();
        m_thread.join();
        m_thread = std::jthread();
    }
    std::lock_guard lock(m_mutex);
    if (m_drawingOpen && m_paintwell)
        m_paintwell->Close();
    // A sample that passed the m_open test before Close still looks at this flag under the lock,
    // and so draws nothing afterwards.
    m_drawingOpen = false;
    return true;
}

// Returns true even when no picture has arrived yet; the single 10 ms sleep only gives a running
// callback time to store one.
bool CPreviewRenderer::HoldOn()
{
    if (!m_thread.joinable())
        return false;
    m_hold = true;
    if (!m_held)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

void CPreviewRenderer::HoldOff()
{
    m_hold = false;
    m_held = false;
}

// Replaces any earlier request and clears its result, so TakeGrab fails until a new sample has
// been served.
bool CPreviewRenderer::RequestGrab(int width, int height, int mode)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    std::lock_guard lock(m_mutex);
    m_grabWidth = width;
    m_grabHeight = height;
    m_grabMode = mode;
    m_grabServed = false;
    m_grabOk = false;
    m_grabPending = true;
    return true;
}

// Drops a request nobody waits for any more; a result already served can still be taken.
void CPreviewRenderer::CancelGrab()
{
    std::lock_guard lock(m_mutex);
    m_grabPending = false;
}

bool CPreviewRenderer::TakeGrab(std::uint8_t* out, std::size_t capacity)
{
    std::lock_guard lock(m_mutex);
    const std::size_t bytes = static_cast<std::size_t>(m_grabWidth) * static_cast<std::size_t>(m_grabHeight) * 4;
    if (!m_grabServed || !m_grabOk || !out || capacity < bytes)
        return false;
    std::memcpy(out, m_grab.data(), bytes);
    return true;
}

int CPreviewRenderer::SampleCallBack(void* user, MediaSampleInfo* info, int)
{
    if (!user || !info)
        return 0;
    return static_cast<CPreviewRenderer*>(user)->OnSample(*info);
}

// Needs m_mutex held by the caller. It works in 4:2:2 and converts to BGRA last, so any route that
// scales needs an even width.
bool CPreviewRenderer::ServeGrab(const MediaSampleInfo& s)
{
    const int sw = static_cast<int>(s.width);
    const int sh = static_cast<int>(s.height);
    const int w = m_grabWidth;
    const int h = m_grabHeight;
    const std::size_t grabBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    Ensure(m_grab, grabBytes);
    if (m_grabMode == kGrabKeepAspect) {
        if (w % 2 != 0)
            return false;
        const GrabRect r = GrabPlacement(w, h, static_cast<int>(s.aspectX), static_cast<int>(s.aspectY), m_grabMode);
        // An extreme aspect can round to nothing: 1:100 in 100x100 gives width 1, made even as 0.
        if (r.width <= 0 || r.height <= 0)
            return false;
        // Scaled into the grab buffer at the inner size, laid on black in the held buffer, then
        // converted whole into the grab buffer.
        Ensure(m_grab, static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 2);
        Ensure(m_heldPicture, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2);
        if (!m_process.VideoResizeYCbCr422(s.data, sw, sh, m_grab.data(), r.width, r.height))
            return false;
        // FillBlack counts pixel pairs of four bytes, hence w * h / 2 for a buffer of w * h * 2
        // bytes.
        CMediaProcess::FillBlack(m_heldPicture.data(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) / 2);
        if (!m_process.VideoCopyYCbCr422ToYCbCr422(m_grab.data(), r.width, r.height, m_heldPicture.data(), w, h, r.x, r.y))
            return false;
        std::memset(m_grab.data(), 0, grabBytes);
        m_held = false;  // the held picture was used as scratch space
        return m_process.VideoYCbCr422ToBGRA(m_heldPicture.data(), w, h, m_grab.data());
    }
    // Equal sizes need no scratch space, so the held picture survives this route.
    if (sw == w && sh == h)
        return m_process.VideoYCbCr422ToBGRA(s.data, w, h, m_grab.data());
    if (w % 2 != 0)
        return false;
    Ensure(m_heldPicture, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2);
    m_held = false;
    return m_process.VideoResizeYCbCr422(s.data, sw, sh, m_heldPicture.data(), w, h) &&
           m_process.VideoYCbCr422ToBGRA(m_heldPicture.data(), w, h, m_grab.data());
}

int CPreviewRenderer::OnSample(const MediaSampleInfo& s)
{
    if (s.kind > kSampleAudio || !m_open || !s.data)
        return 0;
    std::lock_guard lock(m_mutex);
    if (s.kind == kSampleVideo) {
        // Multiplied in 64 bits, since the sides are not yet bounded here.
        const std::uint64_t bytes = static_cast<std::uint64_t>(s.width) * s.height * 2;
        // A sample shorter than its own size says, or of no size, is refused rather than read past.
        if (s.width == 0 || s.height == 0 || s.width % 2 != 0 || s.width > kMaxSide || s.height > kMaxSide || s.length < bytes)
            return 0;
        // Served before the hold copy: a grab may overwrite the held buffer, and the copy below
        // then fills it again.
        if (m_grabPending) {
            m_grabOk = ServeGrab(s);
            m_grabServed = true;
            m_grabPending = false;
        }
        if (m_hold) {
            Ensure(m_heldPicture, bytes);
            std::memcpy(m_heldPicture.data(), s.data, bytes);
            m_heldBytes = bytes;
            m_heldWidth = static_cast<int>(s.width);
            m_heldHeight = static_cast<int>(s.height);
            m_held = true;
        }
        if (m_drawingOpen)
            m_paintwell->DrawVideo(s.data, static_cast<std::uint32_t>(bytes));
    } else {
        const std::size_t n = std::min<std::size_t>(s.length, kAudioBytes);
        std::memcpy(m_audio.data(), s.data, n);
        if (m_drawingOpen)
            m_paintwell->DrawAudio(m_audio.data(), static_cast<std::uint32_t>(std::min<std::size_t>(s.length, kAudioBytes)),
                                   s.audioFormat1, s.audioFormat2);
    }
    return 1;
}

void CPreviewRenderer::RenderLoop(std::stop_token stop)
{
    {
        std::lock_guard lock(m_mutex);
        CMediaProcess::FillBlack(m_heldPicture.data(), 0xFF000);
        std::fill(m_audio.begin(), m_audio.end(), 0);
    }
    while (!stop.stop_requested() && m_open) {
        if (m_held) {
            // m_held is read again under the lock, because a grab or HoldOff may have cleared it
            // since the test above.
            std::lock_guard lock(m_mutex);
            // A paused picture stays on with silent sound (the level display falls to zero).
            if (m_drawingOpen && m_held) {
                m_paintwell->DrawVideo(m_heldPicture.data(), static_cast<std::uint32_t>(m_heldBytes));
                m_paintwell->DrawAudio(m_audio.data(), static_cast<std::uint32_t>(m_audio.size()), 48000, 2);
                ++m_redraws;
            }
            std::fill(m_audio.begin(), m_audio.end(), 0);
        }
        std::unique_lock lock(m_stopMutex);
        // The predicate stays false, so only the timeout or a stop request ends the wait.
        // m_stopMutex is separate from m_mutex, so samples are not blocked meanwhile.
        m_stopCv.wait_for(lock, stop, kRedrawPeriod, [] { return false; });
    }
}

/*
 * Drives file playback through a graph object that the factory makes on demand and a renderer that
 * receives the graph's samples by callback. InitPlay has to succeed first; MediaFileOpen then
 * reopens the renderer at the file's picture size and connects the callbacks, and MediaFileClose
 * stops the graph, waits for samples being drawn and disconnects them. A null m_graph means not
 * initialised, and the methods differ in whether they answer true or false to that. Positions
 * travel as 100-nanosecond counts or as timecodes.
 */
#include "Reelwick/CMediaFilePlay.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("common.media");
}

constexpr std::int64_t kHnsPerSecond = 10'000'000;

// Polls `done` every millisecond until it holds or `limit` has passed.
template <class Done>
bool WaitFor(Done&& done, std::chrono::milliseconds limit)
{
    // The steady clock keeps the limit right when the system time is changed. The condition is
    // tested before the time, so one that already holds succeeds even with a zero limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

PackedTimeCode PackPosition(std::int64_t p, std::int64_t frameDurationHns)
{
    // A missing duration would divide by zero below; 400000 units are 40 ms, one picture at 25 per
    // second.
    if (frameDurationHns <= 0)
        frameDurationHns = 400000;
    const std::int64_t seconds = p / kHnsPerSecond;
    MediaTimeCode tc;
    tc.hours = static_cast<std::uint32_t>(seconds / 3600);
    tc.minutes = static_cast<std::uint32_t>(seconds / 60 % 60);
    tc.seconds = static_cast<std::uint32_t>(seconds % 60);
    // Frames come from what is left of the last second: p = 36,615,200,000 with 400,000 per frame
    // gives 3661 s, so 1:01:01, and 5,200,000 / 400,000 = frame 13.
    tc.frames = static_cast<std::uint32_t>(p % kHnsPerSecond / frameDurationHns);
    return PackTimeCode(tc);
}

CMediaFilePlay::CMediaFilePlay(GraphFactory graphFactory, std::unique_ptr<IPaintwell> paintwell)
    : m_graphFactory(std::move(graphFactory)), m_renderer(std::move(paintwell))
{
}

CMediaFilePlay::~CMediaFilePlay()
{
    // The graph goes first because its callbacks hold the address of m_renderer; UnInit
    // disconnects them before the renderer is closed.
    if (m_graph)
        UnInit();
    m_renderer.Close();
}

bool CMediaFilePlay::InitPlay(QWidget* videoWindow, QWidget* secondWindow, QWidget* thirdWindow, unsigned workMode)
{
    if (workMode != kGraphWorkModePreview && workMode != kGraphWorkModeDefault)
        return false;
    // A second InitPlay keeps the graph it finds and only initialises it again.
    if (!m_graph) {
        m_graph = m_graphFactory ? m_graphFactory() : nullptr;
        if (!m_graph)
            return false;
    }
    if (!m_graph->Initial()) {
        m_graph.reset();
        return false;
    }
    m_videoWindow = videoWindow;
    m_secondWindow = secondWindow;
    m_thirdWindow = thirdWindow;
    m_graph->SetGraphWorkMode(workMode);
    // No file is known yet, so the picture size is passed as 0 by 0; MediaFileOpen opens the
    // renderer again with the real one.
    if (!m_renderer.Open(m_videoWindow, m_secondWindow, m_thirdWindow, 1, 1, 0, 0, m_videoBackColor, m_audioBackColor,
                         m_aspectX, m_aspectY))
        return false;
    m_opened = false;
    return true;
}

bool CMediaFilePlay::UnInit()
{
    if (!m_graph)
        return true;
    MediaFileClose();
    m_graph->Uninitial();
    m_graph.reset();
    return true;
}

bool CMediaFilePlay::MediaFileOpen(const QString& path)
{
    if (!m_graph)
        return false;
    if (m_opened)
        MediaFileClose();
    m_graph->SetIfTransformFrameRate(0);
    if (!m_graph->OpenFile(path))
        return false;
    // Set before the checks below, so a file refused for its missing picture size is still closed
    // by the next MediaFileOpen.
    m_opened = true;
    tagMEDIAFILEINFO info{};
    if (!m_graph->GetFileInformation(&info) || info.width == 0 || info.height == 0)
        return false;
    // PAL-sized pictures are shown 4:3 whatever their header claims.
    if (info.width == 720 && info.height == 576) {
        m_aspectX = 4;
        m_aspectY = 3;
    } else {
        m_aspectX = info.aspectX;
        m_aspectY = info.aspectY;
    }
    if (!m_renderer.Open(m_videoWindow, m_secondWindow, m_thirdWindow, 1, 1, info.width, info.height, m_videoBackColor,
                         m_audioBackColor, m_aspectX, m_aspectY))
        return false;
    // Connected only after the renderer was reopened, so that no sample of this file reaches it
    // while it is set up for the previous size.
    m_graph->SetVideoCallBack(&m_renderer, &CPreviewRenderer::SampleCallBack, 0);
    m_graph->SetAudioCallBack(&m_renderer, &CPreviewRenderer::SampleCallBack, 0);
    return true;
}

bool CMediaFilePlay::MediaFileClose()
{
    if (!m_graph)
        return false;
    m_graph->Stop();
    m_graph->CloseFile();
    // Becomes false when a wait times out. The cleanup below runs all the same, so false tells the
    // caller that a sample was late, not that the file stayed connected. Video is waited for
    // first, and audio only if video finished, which limits the whole wait to about twice
    // m_waitLimit.
    bool drained = true;
    if (m_graph->GetOpenStatus()) {
        m_graph->SetIfStopRenderSample(1);
        // Bounded: a graph that never clears its flags must not hang the interface thread.
        drained = WaitFor([&] { int r = 0; m_graph->GetIfRenderingVideoSample(r); return r == 0; }, m_waitLimit) &&
                  WaitFor([&] { int r = 0; m_graph->GetIfRenderingAudioSample(r); return r == 0; }, m_waitLimit);
        if (!drained)
            LOG4CPLUS_WARN(Logger(), "[preview] a sample was still being drawn when the file closed");
    }
    m_graph->SetVideoCallBack(nullptr, nullptr, 0);
    m_graph->SetAudioCallBack(nullptr, nullptr, 0);
    // Undoes the hold that MediaFilePause or MediaFileStop may have left, so it does not carry
    // over to the next file.
    m_renderer.HoldOff();
    m_renderer.CancelGrab();
    m_opened = false;
    return drained;
}

bool CMediaFilePlay::MediaFilePlay()
{
    if (!m_graph)
        return true;
    // The result of Run is not passed on: this method returns true in every case, also without a
    // graph, unlike pause and stop.
    m_graph->Run();
    m_renderer.HoldOff();
    return true;
}

bool CMediaFilePlay::MediaFilePause()
{
    if (!m_graph)
        return false;
    m_renderer.HoldOn();
    return m_graph->Pause();
}

bool CMediaFilePlay::MediaFileStop()
{
    if (!m_graph)
        return false;
    m_renderer.HoldOn();
    return m_graph->Stop();
}

bool CMediaFilePlay::MediaGetFileInfo(tagMEDIAFILEINFO* info)
{
    return m_graph && m_graph->GetFileInformation(info);
}

bool CMediaFilePlay::MediaSeek(const MediaTimeCode* start, const MediaTimeCode* stop)
{
    return m_graph && m_graph->Seek(start, stop);
}

bool CMediaFilePlay::MediaSeek(PackedTimeCode start, PackedTimeCode stop)
{
    const MediaTimeCode from = UnpackTimeCode(start);
    const MediaTimeCode to = UnpackTimeCode(stop);
    return MediaSeek(&from, &to);
}

bool CMediaFilePlay::MediaSeekForward(const MediaTimeCode* position)
{
    return m_graph && m_graph->SeekForward(position);
}

bool CMediaFilePlay::MediaPeek(MediaTimeCode* start, MediaTimeCode* stop)
{
    return m_graph && m_graph->Peek(start, stop);
}

bool CMediaFilePlay::MediaPeek(std::uint32_t& start, std::uint32_t& stop)
{
    MediaTimeCode a, b;
    if (!MediaPeek(&a, &b))
        return false;
    // Both outputs are written only after a successful peek; on failure the caller's values stay
    // as they were.
    start = PackTimeCode(a);
    stop = PackTimeCode(b);
    return true;
}

bool CMediaFilePlay::MediaSetRate(double rate)
{
    return m_graph && m_graph->SetPlaybackRate(rate);
}

// Without a graph this returns true and leaves hns untouched, so callers should give it a starting
// value. A failed query sets it to 0 and returns false.
bool CMediaFilePlay::GetTimePosition(std::int64_t& hns)
{
    if (!m_graph)
        return true;
    if (!m_graph->GetPlayTimePosition(hns)) {
        hns = 0;
        return false;
    }
    return true;
}

bool CMediaFilePlay::GetTimePosition(std::uint32_t& packed)
{
    if (!m_graph)
        return true;
    tagMEDIAFILEINFO info{};
    std::int64_t p = 0;
    // The file information is needed too, since its frame duration turns the rest of a second into
    // a frame number.
    if (!m_graph->GetFileInformation(&info) || !m_graph->GetPlayTimePosition(p)) {
        packed = 0;
        return false;
    }
    packed = PackPosition(p, info.frameDuration);
    return true;
}

bool CMediaFilePlay::GetState(unsigned& state)
{
    if (!m_graph)
        return true;
    return m_graph->GetState(state);
}

bool CMediaFilePlay::SetVolumn(unsigned volume)
{
    if (!m_graph)
        return true;
    return m_graph->SetAudioVolumn(volume);
}

bool CMediaFilePlay::SetVideoBackColor(const std::uint32_t* colorRef)
{
    if (!colorRef)
        return false;
    // Only stored here: the renderer gets the colour at its next Open, from InitPlay or
    // MediaFileOpen. The audio colour works the same way.
    m_videoBackColor = *colorRef;
    return true;
}

bool CMediaFilePlay::SetAudioBackColor(const std::uint32_t* colorRef)
{
    if (!colorRef)
        return false;
    m_audioBackColor = *colorRef;
    return true;
}

// Blocks the caller for up to m_waitLimit while the picture arrives through the video callback,
// and leaves the graph paused at the new position.
bool CMediaFilePlay::GetFrame(const MediaTimeCode* position, RgbaFrame* frame)
{
    if (!m_graph || !m_graph->GetOpenStatus() || !position || !frame)
        return false;
    m_graph->Run();
    m_graph->Pause();
    // The request must stand before the seek, or the picture that the seek produces could pass by
    // before anyone asks for it.
    if (!m_renderer.RequestGrab(frame->width, frame->height, frame->mode))
        return false;
    const MediaTimeCode end{kTimeCodeToEnd, 0, 0, 0};
    // The result is not looked at; a failed seek shows up as a timeout below.
    m_graph->Seek(position, &end);
    // Bounded: a file without pictures, or a seek that yields none, gives false instead of a hang.
    if (!WaitFor([&] { return !m_renderer.IsGrabPending(); }, m_waitLimit)) {
        m_renderer.CancelGrab();
        LOG4CPLUS_WARN(Logger(), "[preview] no picture came for a frame grab");
        return false;
    }
    if (!frame->data)
        return false;
    // The caller's buffer must hold four bytes per pixel, 1,658,880 for 720 by 576. Widening
    // before multiplying keeps large sizes from overflowing 32 bits.
    return m_renderer.TakeGrab(frame->data, static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 4);
}

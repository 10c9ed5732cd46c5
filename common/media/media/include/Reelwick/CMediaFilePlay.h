#pragma once
// CMediaFilePlay: plays one media file at a time into widgets of its caller - the media preview panel
// plays, pauses, scrubs and grabs frames with it. The picture and the sound levels are drawn by the
// renderer (CPreviewRenderer); the file is decoded and timed by a media graph (IPreviewGraph). Graph
// and renderer are members, so two previews can run at once.
//
// Threads: every operation on one thread (the caller's GUI thread); never from inside the sample
// callback or the redraw thread. The widgets must outlive UnInit. BOOL results as bool.
#include "Reelwick/CPreviewRenderer.h"
#include "Reelwick/IPreviewGraph.h"
#include "Reelwick/MediaPreviewTypes.h"
#include "Showpipe/MediaFileInfo.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

inline constexpr unsigned kGraphWorkModeDefault = 0;
inline constexpr unsigned kGraphWorkModePreview = 4096;

class CMediaFilePlay {
public:
    using GraphFactory = std::function<std::unique_ptr<IPreviewGraph>()>;

    // The real graph and drawing by default; tests give scripted ones.
    explicit CMediaFilePlay(GraphFactory graphFactory = MakeDecoderGraph,
                            std::unique_ptr<IPaintwell> paintwell = MakePaintwell());
    ~CMediaFilePlay();
    CMediaFilePlay(const CMediaFilePlay&) = delete;
    CMediaFilePlay& operator=(const CMediaFilePlay&) = delete;

    bool InitPlay(QWidget* videoWindow, QWidget* secondWindow, QWidget* thirdWindow, unsigned workMode);
    bool UnInit();
    bool MediaFileOpen(const QString& path);
    // Stops and closes; waits at most the wait limit for a sample still being drawn, and reports false
    // (the file closed all the same, the callbacks removed) when one was.
    bool MediaFileClose();
    bool MediaFilePlay();
    bool MediaFilePause();
    bool MediaFileStop();
    bool MediaGetFileInfo(tagMEDIAFILEINFO* info);
    bool MediaSeek(const MediaTimeCode* start, const MediaTimeCode* stop);
    bool MediaSeek(PackedTimeCode start, PackedTimeCode stop);
    bool MediaSeekForward(const MediaTimeCode* position);
    bool MediaPeek(MediaTimeCode* start, MediaTimeCode* stop);
    bool MediaPeek(std::uint32_t& start, std::uint32_t& stop);
    bool MediaSetRate(double rate);
    bool GetTimePosition(std::int64_t& hns);
    bool GetTimePosition(std::uint32_t& packed);
    bool GetState(unsigned& state);
    // Volume 0 .. 100 (percent).
    bool SetVolumn(unsigned volume);
    bool SetVideoBackColor(const std::uint32_t* colorRef);
    bool SetAudioBackColor(const std::uint32_t* colorRef);
    // The picture at `position` as BGRA into frame->data: false without an open file, without data,
    // for a size the renderer refuses, or when no picture came within the wait limit.
    bool GetFrame(const MediaTimeCode* position, RgbaFrame* frame);

    bool IsOpened() const { return m_opened; }
    int AspectX() const { return m_aspectX; }
    int AspectY() const { return m_aspectY; }
    CPreviewRenderer& Renderer() { return m_renderer; }
    // How long MediaFileClose and GetFrame wait for the graph (2 s).
    void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

private:
    bool HasGraph() const { return static_cast<bool>(m_graph); }

    GraphFactory m_graphFactory;
    std::unique_ptr<IPreviewGraph> m_graph;
    QWidget* m_videoWindow = nullptr;
    QWidget* m_secondWindow = nullptr;
    QWidget* m_thirdWindow = nullptr;
    bool m_opened = false;
    std::uint32_t m_videoBackColor = 0;
    std::uint32_t m_audioBackColor = 0x404040;
    int m_aspectX = 4;
    int m_aspectY = 3;
    std::chrono::milliseconds m_waitLimit{2000};
    CPreviewRenderer m_renderer;  // after the graph's pointer: destroyed before it, while the graph lives
};

// The packed play position of `hns` for a file whose frames last `frameDurationHns` (0: 25 frames/s).
PackedTimeCode PackPosition(std::int64_t hns, std::int64_t frameDurationHns);

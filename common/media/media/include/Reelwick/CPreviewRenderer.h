#pragma once
// CPreviewRenderer: receives every sample the media graph decodes for the preview, hands it to the
// drawing library, keeps the last picture while the preview is paused or stopped (redrawn every 40 ms
// with silent sound) and serves frame grabs as BGRA pictures.
//
// Threads: Open, Close, HoldOn, HoldOff, RequestGrab and TakeGrab on the player's thread; OnSample on
// the graph's threads; the redraw thread is the renderer's own. m_mutex guards the drawing library and
// every buffer; the hold and grab flags are atomic (read by the sample threads without the lock).
#include "Reelwick/CMediaProcess.h"
#include "Reelwick/CPaintwell.h"
#include "Reelwick/MediaPreviewTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// Where a picture of aspect ax:ay goes in a grab of width x height: with mode 2 the largest rectangle
// of that aspect, centred (black bars); with any other mode the whole grab (stretched).
struct GrabRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
GrabRect GrabPlacement(int width, int height, int aspectX, int aspectY, int mode);

class CPreviewRenderer {
public:
    // Sizes of the buffers made once: a 1920 x 1088 picture at 4 bytes a pixel, and a sound sample.
    // Larger pictures and grabs get buffers of their own size when they come.
    static constexpr std::size_t kPictureBytes = 8'355'840;
    static constexpr std::size_t kAudioBytes = 7'680;

    explicit CPreviewRenderer(std::unique_ptr<IPaintwell> paintwell = MakePaintwell());
    ~CPreviewRenderer();  // stops the redraw thread, closes the drawing
    CPreviewRenderer(const CPreviewRenderer&) = delete;
    CPreviewRenderer& operator=(const CPreviewRenderer&) = delete;

    // Opens the drawing on the windows at width x height (0: 720 x 576) and starts the redraw thread.
    // False for a count above 3 or a mode above 5, or when the drawing cannot be opened.
    bool Open(QWidget* videoWindow, QWidget* secondWindow, QWidget* thirdWindow, unsigned count, unsigned mode, int width,
              int height, std::uint32_t videoBackColor, std::uint32_t audioBackColor, int aspectX, int aspectY);
    bool Close();
    bool IsOpen() const { return m_open.load(); }

    // Hold on (pause, stop): keep the last picture. False without a redraw thread. Waits 10 ms once
    // when no picture is held yet, so a pause just after an open usually holds the first picture.
    bool HoldOn();
    void HoldOff();
    bool IsHolding() const { return m_hold.load(); }
    bool HasHeldPicture() const { return m_held.load(); }

    // A grab of width x height in `mode`, served by the next picture. False (nothing asked) for a
    // size of 0 or less, beyond 16384, or an odd width with mode 2 (pictures are handled in pixel pairs).
    bool RequestGrab(int width, int height, int mode);
    bool IsGrabPending() const { return m_grabPending.load(); }
    // Copies the served grab (width x height x 4 bytes of the request) into `out`; false when none was
    // served, it failed, or `capacity` is too small.
    bool TakeGrab(std::uint8_t* out, std::size_t capacity);
    void CancelGrab();

    // The graph's callback; user is the renderer. TRUE when the sample was handled.
    static int SampleCallBack(void* user, MediaSampleInfo* info, int unused);
    int OnSample(const MediaSampleInfo& info);

    std::uint64_t Redraws() const { return m_redraws.load(); }

private:
    void RenderLoop(std::stop_token stop);
    static void Ensure(std::vector<std::uint8_t>& buffer, std::size_t bytes);
    bool ServeGrab(const MediaSampleInfo& info);  // caller holds m_mutex

    std::unique_ptr<IPaintwell> m_paintwell;

    mutable std::mutex m_mutex;  // guards the drawing library and the buffers below
    bool m_drawingOpen = false;
    std::vector<std::uint8_t> m_heldPicture;  // 16-byte aligned by the allocator for these sizes
    std::vector<std::uint8_t> m_grab;
    std::vector<std::uint8_t> m_audio;
    std::size_t m_heldBytes = 0;
    int m_heldWidth = 0;
    int m_heldHeight = 0;
    CMediaProcess m_process;
    int m_grabWidth = 0;
    int m_grabHeight = 0;
    int m_grabMode = 1;
    bool m_grabServed = false;
    bool m_grabOk = false;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_grabPending{false};
    std::atomic<std::uint64_t> m_redraws{0};

    std::mutex m_stopMutex;
    std::condition_variable_any m_stopCv;
    std::jthread m_thread;  // last: stopped and joined first
};

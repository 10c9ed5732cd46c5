#pragma once
// The card's program output in a window of its own, for a card configured with ProgramOutput=window
// (the software card's library shows no window itself).
//
// Threads: the card calls OnFrame on its delivery thread; it scales the picture once, straight into
// the spare buffer at the size it takes in the window (kept with its aspect; the buffer is reused
// while that size stays), under m_mutex, and, when no repaint is pending yet, queues one to the GUI
// thread, so the card never waits for the window, copies no more than the window shows, and the
// window repaints at most once per output frame, always with the newest one, without scaling again.
// Everything else runs on the GUI thread.
#include "Vexmira/Vexmira.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CProgramOutputWindow : public QWidget {
    Q_OBJECT
public:
    // A shown window observing `channel` when its card asks for the program output in a window;
    // null when it does not (or `channel` is not a channel of the software card).
    static std::unique_ptr<CProgramOutputWindow> OpenIfConfigured(void* channel);

    explicit CProgramOutputWindow(void* channel, QWidget* parent = nullptr);
    ~CProgramOutputWindow() override;
    CProgramOutputWindow(const CProgramOutputWindow&) = delete;
    CProgramOutputWindow& operator=(const CProgramOutputWindow&) = delete;

    // Subscribes to the channel's output frames; false (and logged) when the card refuses.
    bool Attach();
    // Stops the frames; returns once the card no longer calls. Must run before the channel closes.
    void Detach();
    bool IsAttached() const { return m_attached; }

    // The picture now shown, at the size it takes in the window, and its channel frame number (-1
    // before the first frame).
    QImage ShownFrame() const { return m_shown; }
    std::int64_t ShownFrameNumber() const { return m_shownNumber; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static void OnFrame(const NV_VIDEO_FRAME* frame, void* user);
    void TakeNewest();  // GUI thread: swaps the newest copied frame in and repaints

    void* m_channel = nullptr;
    bool m_attached = false;

    std::mutex m_mutex;  // guards m_spare, m_spareNumber, m_spareFresh
    QImage m_spare;      // the newest frame the card delivered, not yet shown
    std::int64_t m_spareNumber = -1;
    bool m_spareFresh = false;
    std::atomic<bool> m_repaintQueued{false};
    std::atomic<int> m_areaWidth{0};   // the window's size as the card's thread scales to it
    std::atomic<int> m_areaHeight{0};

    QImage m_shown;  // GUI thread only
    std::int64_t m_shownNumber = -1;
};

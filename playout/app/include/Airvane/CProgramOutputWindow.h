#pragma once
// The card's program output in a window of its own, for a card configured with ProgramOutput=window
// (the software card's library shows no window itself).
//
// Threads: the card calls OnFrame on its delivery thread; it only copies the picture into the spare
// buffer under m_mutex and, when no repaint is pending yet, queues one to the GUI thread, so the card
// never waits for the window and the window repaints at most once per output frame, always with the
// newest one. Everything else runs on the GUI thread.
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

    // The picture now shown and its channel frame number (-1 before the first frame).
    QImage ShownFrame() const { return m_shown; }
    std::int64_t ShownFrameNumber() const { return m_shownNumber; }

protected:
    void paintEvent(QPaintEvent* event) override;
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

    QImage m_shown;  // GUI thread only
    std::int64_t m_shownNumber = -1;
};

#pragma once
// The editor's preview of a page renderer in run mode 1: a grey client area with the page's frames
// at their place, reduced by the view divisor, inside a white one-pixel frame that stands from the
// moment the renderer names the page's place, before a first picture. Frames arrive on the
// renderer's generation thread into a double buffer and a repaint is queued; the renderer never
// waits for the window.
//
// Threads: Present and SetPageFrame any thread; everything else the GUI thread.
#include "Figmora/CCGPageSever.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <mutex>

class CCgPreviewWidget : public QWidget, public ICgPreviewSink {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xFF414141;  // RGB(65, 65, 65)

    explicit CCgPreviewWidget(QWidget* parent = nullptr);
    ~CCgPreviewWidget() override;

    void Present(const std::uint32_t* frame, int frameWidth, int frameHeight, int x, int y, int width,
                 int height) override;
    void SetPageFrame(int x, int y, int width, int height) override;

    // The width of the screen the widget shows on, for the renderer's view divisor (1920 when
    // there is no screen).
    int ScreenWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void QueueRepaint();

    std::mutex m_mutex;
    QImage m_back;          // guarded by m_mutex: the latest frame
    QRect m_backTarget;     // guarded by m_mutex
    bool m_fresh = false;   // guarded by m_mutex
    QRect m_pageFrame;      // guarded by m_mutex: the page's place, reduced by the view divisor
    QImage m_front;         // GUI thread: the frame on show
    QRect m_target;         // GUI thread
    std::atomic<bool> m_repaintQueued{false};
};

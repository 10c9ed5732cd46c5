#pragma once
// CFrameSinkWidget: a picture the card delivers, shown in a widget. The card calls the sink on its
// delivery thread; the widget copies the picture into a spare under a mutex and queues one repaint at
// a time (newest wins), so the card never waits for the GUI thread and a busy GUI thread only skips
// pictures. The previews hand Sink() to the card's preview calls.
//
// Lifetime: the card calls the sink until the call that turns the preview off has returned; the
// owner turns it off before this widget is destroyed.
//
// Threads: OnFrame on the card's delivery thread; everything else on the GUI thread.
#include "Vexmira/Vexmira.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>

class CFrameSinkWidget : public QWidget {
    Q_OBJECT
    // Read-back for tests that reach the widget only as a QObject (a plug-in's own copy of the class).
    Q_PROPERTY(QImage shownFrame READ ShownFrameCopy)
    Q_PROPERTY(qint64 shownFrameNumber READ ShownFrameNumber)
    Q_PROPERTY(qint64 deliveredPictures READ DeliveredPictures)
    Q_PROPERTY(qint64 droppedPictures READ DroppedPictures)
public:
    explicit CFrameSinkWidget(QWidget* parent = nullptr);
    ~CFrameSinkWidget() override;
    CFrameSinkWidget(const CFrameSinkWidget&) = delete;
    CFrameSinkWidget& operator=(const CFrameSinkWidget&) = delete;

    // The record's picture target: lives as long as the widget.
    NV_FRAME_SINK* Sink() { return &m_sink; }
    // Fills the widget while there is no picture (COLORREF grey 64 at first).
    void SetBackColor(std::uint32_t colorRef);

    // The picture shown now and its channel frame number (-1 before the first).
    const QImage& ShownFrame() const { return m_shown; }
    QImage ShownFrameCopy() const { return m_shown; }
    qint64 ShownFrameNumber() const { return m_shownNumber; }
    // Pictures the card delivered, and those replaced by a newer one before the GUI thread took them.
    qint64 DeliveredPictures() const { return m_delivered.load(); }
    qint64 DroppedPictures() const { return m_dropped.load(); }

    // The card's side (public for tests and benchmarks that stand in for the card).
    static void OnFrame(const NV_VIDEO_FRAME* frame, void* user);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeNewest();  // GUI thread: swaps the newest picture in and repaints

    NV_FRAME_SINK m_sink{};
    QColor m_back{64, 64, 64};

    std::mutex m_mutex;  // guards the spare
    QImage m_spare;
    std::int64_t m_spareNumber = -1;
    bool m_spareFresh = false;
    std::atomic<bool> m_repaintQueued{false};
    std::atomic<std::int64_t> m_delivered{0};
    std::atomic<std::int64_t> m_dropped{0};

    QImage m_shown;  // GUI thread only
    std::int64_t m_shownNumber = -1;
};

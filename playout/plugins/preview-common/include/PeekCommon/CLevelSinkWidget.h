#pragma once
// CLevelSinkWidget: the audio level meter beside a preview picture, fed by the card's level target
// once per frame (left and right peak, 0 .. 255). The card's thread only stores the two values and
// queues one repaint at a time.
//
// Lifetime and threads as CFrameSinkWidget.
#include "Vexmira/Vexmira.h"

#include <QWidget>

#include <atomic>
#include <cstdint>

class CLevelSinkWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(uint shownLeft READ ShownLeft)
    Q_PROPERTY(uint shownRight READ ShownRight)
public:
    explicit CLevelSinkWidget(QWidget* parent = nullptr);
    ~CLevelSinkWidget() override;

    NV_LEVEL_SINK* Sink() { return &m_sink; }
    // The levels shown now (GUI thread).
    uint ShownLeft() const { return m_shownLeft; }
    uint ShownRight() const { return m_shownRight; }

    static void OnLevel(std::uint32_t left, std::uint32_t right, void* user);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeNewest();

    NV_LEVEL_SINK m_sink{};
    std::atomic<std::uint32_t> m_left{0};
    std::atomic<std::uint32_t> m_right{0};
    std::atomic<bool> m_repaintQueued{false};
    std::uint32_t m_shownLeft = 0;
    std::uint32_t m_shownRight = 0;
};

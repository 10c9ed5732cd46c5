#pragma once
// The strip's flat progress bar: the background colour, and from the left edge the filled share of
// the width in the bar colour. The engine reports the on-air position fifty times a second, so the
// bar repaints only for a change above a millionth of its width.
//
// Threads: GUI thread only; the setters ignore a call from another thread.
#include <QColor>
#include <QWidget>

class CDrawProgress : public QWidget {
    Q_OBJECT
public:
    explicit CDrawProgress(QWidget* parent = nullptr);

    // Stores both and repaints when either differs.
    void SetColors(const QColor& background, const QColor& bar);
    // Stores and repaints when the position differs from the stored one by more than kMinStep.
    void SetPos(double position);

    double GetPos() const noexcept { return m_dPos; }
    // The filled width at the current size: width x position, truncated.
    int FilledWidth() const;
    int PaintCount() const noexcept { return m_paintCount; }

    static constexpr double kMinStep = 0.000001;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backColor{120, 120, 120};
    QColor m_barColor{118, 146, 60};
    double m_dPos = 0;
    int m_paintCount = 0;
};

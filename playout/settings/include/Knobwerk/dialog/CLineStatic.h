#pragma once
// A separator: one horizontal line, 1 pixel of RGB(100, 100, 100), across the middle of the widget.
// The caption plug-in uses it too.
//
// Threads: the GUI thread.
#include <QColor>
#include <QFrame>

class CLineStatic : public QFrame {
    Q_OBJECT
public:
    explicit CLineStatic(QWidget* parent = nullptr);
    ~CLineStatic() override;

    static QColor LineColor() { return QColor(100, 100, 100); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

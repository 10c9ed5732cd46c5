#pragma once
// A text label of the time and status strip: its text in a light "微软雅黑" (through the face
// table) whose cell, ascent plus descent, is as high in pixels as the label, over a solid background, drawn from the top-left corner
// (alignment 0) or centred and cut to fit (alignment 1). It repaints only when its text or colour
// changes, never on a repeated equal value: the strip sets its labels on every engine report.
//
// Threads: GUI thread only; the setters refuse a call from another thread (SetText logs it).
#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace playout::clockrun {

// Where a centred, cut-to-fit text goes: the longest prefix (in whole characters, never half a
// surrogate pair) whose width fits the label, from the left edge, when the whole text is wider than
// the label; otherwise the whole text at the horizontal centre.
struct FittedText {
    QString text;
    int x = 0;  // left edge of the drawn text, relative to the label
    friend bool operator==(const FittedText&, const FittedText&) = default;
};
FittedText FitText(const QString& text, int labelWidth, const std::function<int(const QString&)>& widthOf);

}  // namespace playout::clockrun

class CStaticInformation : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ GetText)
public:
    using LogFunction = std::function<void(std::uint32_t number, const QString& tag, const QString& text)>;
    using Measurer = std::function<int(const QString& text, const QFont& font)>;

    explicit CStaticInformation(QWidget* parent = nullptr);

    // Stores the text and repaints only when it differs from the stored one (exact comparison).
    // Ignored, with a log line, off the label's thread.
    void SetText(const QString& text);
    void SetTextColor(const QColor& color);
    // 0 from the top-left corner, 1 centred and cut to fit; any other value counts as 0.
    void SetAlignment(int alignment);
    void SetLogCallback(LogFunction log) { m_log = std::move(log); }
    // The width of a text in the label's font; QFontMetrics unless a test gives another.
    void SetMeasurer(Measurer measurer) { m_measure = std::move(measurer); }

    QString GetText() const { return m_text; }
    QColor GetTextColor() const { return m_textColor; }
    int GetAlignment() const noexcept { return m_nAlignment; }
    // The font at the label's current height.
    const QFont& GetFont() const;
    // What the last paint drew (tests): the text and its top-left corner.
    QString DrawnText() const { return m_drawnText; }
    QPoint DrawnAt() const { return m_drawnAt; }
    int PaintCount() const noexcept { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFittedText(class QPainter& painter);
    void Log(const char* text) const;

    mutable QFont m_font;
    mutable int m_fontHeight = -1;  // the height m_font was made for
    QColor m_textColor{255, 255, 255};
    QString m_text;
    QColor m_backColor{40, 40, 40};
    int m_nAlignment = 0;
    LogFunction m_log;
    Measurer m_measure;
    QString m_drawnText;
    QPoint m_drawnAt;
    int m_paintCount = 0;
};

#pragma once
// CStaticText: a time code field painted in one piece (no flicker while it changes every frame).
// GUI thread only.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QFont;

class CStaticText : public QWidget {
    Q_OBJECT
public:
    explicit CStaticText(QWidget* parent = nullptr);
    ~CStaticText() override;

    // Height in pixels, weight 900 (black), the face name.
    void SetFont(int height, const QString& faceName);
    void SetTextColor(std::uint32_t colorRef);  // COLORREF 0x00BBGGRR; amber 0x00BBFF at first
    void SetBackColor(std::uint32_t colorRef);  // 0x464646 at first
    void SetText(const QString& text);          // repaints
    void SetTextPos(int x, int y);              // the text's top left, 12, 3 at first

    QString GetText() const { return m_text; }
    std::uint32_t GetTextColor() const { return m_textColor; }
    std::uint32_t GetBackColor() const { return m_backColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QFont> m_font;
    std::uint32_t m_textColor = 0x00BBFF;
    std::uint32_t m_backColor = 0x464646;
    QString m_text = QStringLiteral("00:00:00.00");
    int m_textX = 12;
    int m_textY = 3;
};

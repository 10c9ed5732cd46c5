#pragma once
// A list whose items are drawn with the parent dialog's font, each item as high as that font's text
// height + 5 when the text is taller than 14 pixels, else + 2. The caption plug-in uses it too.
//
// Threads: the GUI thread.
#include <QListWidget>

class CBCGPListBoxFont : public QListWidget {
    Q_OBJECT
public:
    explicit CBCGPListBoxFont(QWidget* parent = nullptr);
    ~CBCGPListBoxFont() override;

    // The item height for a font whose text is `textHeight` pixels high.
    static int ItemHeightForTextHeight(int textHeight) { return textHeight > 14 ? textHeight + 5 : textHeight + 2; }
    int GetItemHeight() const { return m_nItemHeight; }

protected:
    void changeEvent(QEvent* event) override;

private:
    class Delegate;
    void UpdateItemHeight();

    int m_nItemHeight = 0;
};

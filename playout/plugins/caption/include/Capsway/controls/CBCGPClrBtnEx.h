#pragma once
// A caption dialog's colour button: a drop-down palette of ten columns and an "Other" button for
// any colour. The value is a COLORREF (0x00BBGGRR), the form the settings and the render service
// keep; every colour the operator picks is reported with whether it differs from the colour last
// applied, even when it is the same colour again.
//
// GUI thread only.
#include "Capsway/layers/Tracked.h"

#include <QToolButton>

#include <functional>

class QMenu;

class CBCGPClrBtnEx : public QToolButton {
    Q_OBJECT
public:
    explicit CBCGPClrBtnEx(QWidget* parent = nullptr);

    static constexpr int kColumns = 10;
    // The palette's colours, row by row.
    static const std::vector<capsway::COLORREF>& Palette();

    // Shows a colour without counting it as an edit (settings load, defaults).
    void SetColor(capsway::COLORREF color);
    capsway::COLORREF GetColor() const noexcept { return m_value.Current(); }
    // The operator picked a colour (palette cell or "Other"): shown and reported.
    void PickColor(capsway::COLORREF color);

    capsway::COLORREF CommitValue();
    bool IsChanged() const noexcept { return m_value.Changed(); }
    capsway::COLORREF CommittedColor() const noexcept { return m_value.Committed(); }

    void SetOtherText(const QString& text);
    // Who asks for an "Other" colour: the platform's colour dialog unless a test puts its own.
    // Answers nothing when the operator cancelled.
    using ColorChooser = std::function<std::optional<capsway::COLORREF>(QWidget*, capsway::COLORREF)>;
    void SetColorChooser(ColorChooser chooser) { m_chooser = std::move(chooser); }
    void OnOther();

    QMenu* PaletteMenu() const noexcept { return m_menu; }

signals:
    // WM_CTRL_COLOR_CHANGED: (1 when the colour differs from the committed one else 0, 0).
    void ColorChanged(int differs, int zero);

private:
    void ShowSwatch();

    capsway::Tracked<capsway::COLORREF> m_value;
    QMenu* m_menu = nullptr;
    class QPushButton* m_other = nullptr;
    ColorChooser m_chooser;
};

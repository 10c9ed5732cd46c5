#pragma once
// The clock layer's page in the caption panel: its boxes, the three display-mode radios, Apply lit
// exactly while something differs from what was last applied, and the two 1,000 ms timers that
// only call the layer's window check. GUI thread only.
#include "Capsway/layers/ClockLayer.h"
#include "Capsway/layers/Tracked.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class CBCGPClrBtnEx;
class CBCGPCmbBoxEx;
class CBCGPEditEx;
class CBCGPFontCmbEx;
class CDCBaseOutFrame;
class ICgRenderLink;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace platform {
class IWallClock;
}

class CClockDlg : public QWidget {
    Q_OBJECT
public:
    // What the page needs of the host frame.
    struct Host {
        std::function<QString(unsigned int)> loadString;                  // LoadStringW
        std::function<void(const QString&)> notify;                       // WriteTheNotifyinfo
        std::function<void(const QString& caption, const QString& text)> messageBox;  // OnMessageBox, OK
    };
    static Host HostOf(CDCBaseOutFrame& frame);

    // The link, wall clock and settings writer must outlive the page.
    CClockDlg(ICgRenderLink& link, const platform::IWallClock& clock, capsway::LayerSettingsIo& settings, Host host,
              QWidget* parent = nullptr);
    ~CClockDlg() override;

    // Settings load: the values into the boxes, the show flag (not committed) and the display mode
    // (without the radios). Nothing is sent.
    void SetSettings(const capsway::ClockSettings& values);
    void SetShow(bool show);
    // Checks the mode's radio (anything but 1 and 2: "always") and handles it as a click.
    void SetMode(int mode);
    // Apply: push (or hide) the layer, save, disable Apply, commit.
    void UpdateLogo();
    void ShowLayer(bool visible) { m_layer.ShowLayer(visible); }
    void StopTimers();
    void SetLangTexts();

    // The values the boxes hold now, as an apply would take them (without messages).
    capsway::ClockSettings CurrentValues() const;
    const capsway::ClockLayer& Layer() const { return m_layer; }
    QPushButton* ApplyButton() const { return m_apply; }
    bool TimerRunning(capsway::ClockTimer timer) const;

private:
    void BuildControls();
    void OnShowClicked();
    void OnModeClicked(int mode);
    void OnNotice(int differs);
    // Reads the integer boxes into the held values: a box that does not read, or an alpha outside
    // 0..255, shows the standard message and keeps the held value.
    capsway::ClockSettings ExchangeOut();
    void SyncTimers();

    capsway::ClockLayer m_layer;
    Host m_host;
    capsway::ClockSettings m_held;  // the last values that passed the checks
    capsway::Tracked<bool> m_show;
    capsway::Tracked<int> m_mode;
    capsway::ChangeTracker m_tracker;

    QCheckBox* m_showBox = nullptr;
    CBCGPEditEx* m_x = nullptr;
    CBCGPEditEx* m_y = nullptr;
    CBCGPFontCmbEx* m_font = nullptr;
    CBCGPCmbBoxEx* m_size = nullptr;
    CBCGPClrBtnEx* m_textColour = nullptr;
    CBCGPEditEx* m_textAlpha = nullptr;
    CBCGPCmbBoxEx* m_format = nullptr;
    CBCGPClrBtnEx* m_edgeColour = nullptr;
    CBCGPEditEx* m_edgeAlpha = nullptr;
    CBCGPCmbBoxEx* m_edgeWidth = nullptr;
    QRadioButton* m_halfHours = nullptr;
    QRadioButton* m_fullHours = nullptr;
    QRadioButton* m_always = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_labels[10] = {};
    QTimer m_timer1;  // half-hour window check
    QTimer m_timer2;  // full-hour window check
};

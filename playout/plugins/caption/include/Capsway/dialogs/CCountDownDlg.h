#pragma once
// The countdown layer's page in the caption panel: its boxes, the time-format radios, Apply lit
// exactly while something differs from what was last applied, and the playlist's start and stop,
// which reuse the values last applied and leave the boxes, the file and Apply as they are.
// GUI thread only.
#include "Capsway/layers/CountDownLayer.h"
#include "Capsway/layers/Tracked.h"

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

class CCountDownDlg : public QWidget {
    Q_OBJECT
public:
    // What the page needs of the host frame.
    struct Host {
        std::function<QString(unsigned int)> loadString;                  // LoadStringW
        std::function<void(const QString&)> notify;                       // WriteTheNotifyinfo
        std::function<void(const QString& caption, const QString& text)> messageBox;  // OnMessageBox, OK
        capsway::PlaylistCountQuery askPlaylist;                          // CAPSWAY_GET_COUNTDOWN
    };
    static Host HostOf(CDCBaseOutFrame& frame);
    // The playlist's answer to CAPSWAY_GET_COUNTDOWN through the frame's SendMsg: an int set to 0
    // first, so a playlist that is not loaded or does not answer gives 0.
    static int AskPlaylist(CDCBaseOutFrame& frame);

    // The link and settings writer must outlive the page.
    CCountDownDlg(ICgRenderLink& link, capsway::LayerSettingsIo& settings, Host host, QWidget* parent = nullptr);
    ~CCountDownDlg() override;

    // Settings load: the values into the boxes; show flag and time format with their committed
    // copies; they are also what a playlist start uses until the first apply. Nothing is sent.
    void SetSettings(const capsway::CountDownSettings& values);
    void SetShow(bool show);
    void SetTimeFormat(int format);
    // Apply: push (or hide) the layer, save, disable Apply, commit. A content without "*" shows
    // text 16074 and changes nothing.
    void UpdateLogo();
    // The playlist's start (seconds) or stop.
    void UpdateCountDown(bool start, int seconds);
    void SetLangTexts();

    // The values the boxes hold now (without checks).
    capsway::CountDownSettings CurrentValues() const;
    const capsway::CountDownLayer& Layer() const { return m_layer; }
    QPushButton* ApplyButton() const { return m_apply; }

private:
    void BuildControls();
    void OnShowClicked();
    void OnFormatClicked(int format);
    void OnNotice(int differs);
    capsway::CountDownSettings ExchangeOut();

    capsway::CountDownLayer m_layer;
    Host m_host;
    capsway::CountDownSettings m_held;  // the last values that passed the checks
    capsway::Tracked<bool> m_show;
    capsway::Tracked<int> m_format;
    capsway::ChangeTracker m_tracker;

    QCheckBox* m_showBox = nullptr;
    CBCGPEditEx* m_x = nullptr;
    CBCGPEditEx* m_y = nullptr;
    CBCGPFontCmbEx* m_font = nullptr;
    CBCGPCmbBoxEx* m_size = nullptr;
    CBCGPClrBtnEx* m_textColour = nullptr;
    CBCGPEditEx* m_textAlpha = nullptr;
    CBCGPClrBtnEx* m_edgeColour = nullptr;
    CBCGPEditEx* m_edgeAlpha = nullptr;
    CBCGPCmbBoxEx* m_edgeWidth = nullptr;
    QRadioButton* m_minSec = nullptr;
    QRadioButton* m_sec = nullptr;
    CBCGPEditEx* m_content = nullptr;
    CBCGPEditEx* m_seconds = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_labels[12] = {};
};

#pragma once
// A crawl page of the caption layer panel (crawl 1; CCrawl2Dlg is its twin for crawl 2): the
// controls, the content-list grid and the change tracking over a CCrawlLayer, whose road takes an
// Apply to the render service. The panel creates it, sets its grid up, loads its settings, gives
// it the settings writer and the notice line, and pushes crawl 1 once at start-up.
//
// GUI thread only.
#include "Capsway/layers/CrawlLayer.h"
#include "Capsway/layers/Tracked.h"
#include "Capsway/settings/LayerSettings.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class CBCGPClrBtnEx;
class CBCGPCmbBoxEx;
class CBCGPEditEx;
class CBCGPFontCmbEx;
class CBCGPMyDateTimeCtrl;
class ICgRenderLink;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace capsway {
class CBasicGridCtrl;
class LayerSettingsIo;
}

class CCrawlDlg : public QWidget {
    Q_OBJECT
public:
    CCrawlDlg(ICgRenderLink& link, QWidget* parent = nullptr) : CCrawlDlg(capsway::kCrawl1, link, parent) {}

    const capsway::CrawlDescriptor& Descriptor() const noexcept { return m_layer.Descriptor(); }
    capsway::CCrawlLayer& Layer() noexcept { return m_layer; }
    capsway::CBasicGridCtrl& Grid() const noexcept { return *m_grid; }

    // Settings load (the view writes the values, the dialog shows them).
    void SetShow(bool show);
    void SetType(int type);
    // Rows of the settings; nothing happens for an empty list; without counts every row passes once.
    void SetContentRows(const QStringList& contents, const QStringList& importPaths, const std::vector<int>& counts);
    // Every row, empty ones included (for saving).
    void GetContentRows(QStringList& contents, QStringList& importPaths, std::vector<int>& counts) const;
    void LoadSettings(const capsway::CrawlSettings& settings);
    // The values to save: each box read as the save reads it (a box that is no number, or an alpha
    // outside 0..255, keeps its last good value and the operator gets the message).
    capsway::CrawlSettings SettingsForSave();

    // The Apply button's action; the panel's start-up push of crawl 1 too.
    capsway::ApplyOutcome UpdateLogo();
    void CommitValues();
    bool IsModified() const { return m_tracker.Pending(); }
    void SetLangTexts(const std::function<QString(unsigned int)>& loadString);

    // Where the layer's keys are written (the panel's settings writer); none: nothing is saved.
    void SetSettingsIo(capsway::LayerSettingsIo* io) { m_settingsIo = io; }
    // The host's notice line.
    void SetNoticeLine(std::function<void(const QString&)> notice) { m_notice = std::move(notice); }
    // How a message reaches the operator; a modal box unless a test puts its own.
    void SetMessageBox(std::function<void(const QString&)> message) { m_message = std::move(message); }

    QPushButton* ApplyButton() const noexcept { return m_apply; }
    QCheckBox* ShowBox() const noexcept { return m_show; }
    CBCGPEditEx* TextAlphaBox() const noexcept { return m_textAlpha; }
    CBCGPCmbBoxEx* SpeedBox() const noexcept { return m_speed; }
    CBCGPMyDateTimeCtrl* StartTime() const noexcept { return m_start; }
    CBCGPMyDateTimeCtrl* EndTime() const noexcept { return m_end; }

protected:
    CCrawlDlg(const capsway::CrawlDescriptor& descriptor, ICgRenderLink& link, QWidget* parent);

private:
    void BuildControls();
    void TrackControls();
    void ConnectNotices();
    capsway::CrawlBoxTexts BoxTexts() const;
    capsway::CrawlValues ControlValues() const;
    void ShowValues(const capsway::CrawlValues& values);
    void OnNotice(int differs);
    void OnShowClicked();
    void OnDirection(int direction);
    void OnDateTimeChanged(int ctrlId, int checked);
    void OnDateTimeDone(int ctrlId);
    bool Save();
    void Message(const QString& text);

    capsway::CCrawlLayer m_layer;
    capsway::ChangeTracker m_tracker;
    capsway::Tracked<int> m_showValue;
    capsway::Tracked<int> m_direction;
    capsway::CrawlValues m_values;  // the last values read from the boxes
    unsigned int m_committedStart = 0;
    unsigned int m_committedEnd = 0;
    capsway::LayerSettingsIo* m_settingsIo = nullptr;
    std::function<void(const QString&)> m_notice;
    std::function<void(const QString&)> m_message;

    QCheckBox* m_show = nullptr;
    CBCGPEditEx* m_xBegin = nullptr;
    CBCGPEditEx* m_xEnd = nullptr;
    CBCGPEditEx* m_y = nullptr;
    QRadioButton* m_rightToLeft = nullptr;
    QRadioButton* m_leftToRight = nullptr;
    CBCGPFontCmbEx* m_font = nullptr;
    CBCGPCmbBoxEx* m_fontSize = nullptr;
    CBCGPCmbBoxEx* m_speed = nullptr;
    CBCGPEditEx* m_interval = nullptr;
    CBCGPEditEx* m_repeat = nullptr;
    CBCGPEditEx* m_listInterval = nullptr;
    CBCGPClrBtnEx* m_textColour = nullptr;
    CBCGPEditEx* m_textAlpha = nullptr;
    CBCGPClrBtnEx* m_edgeColour = nullptr;
    CBCGPEditEx* m_edgeAlpha = nullptr;
    CBCGPCmbBoxEx* m_edgeWidth = nullptr;
    CBCGPClrBtnEx* m_bgColour = nullptr;
    CBCGPEditEx* m_bgAlpha = nullptr;
    CBCGPMyDateTimeCtrl* m_start = nullptr;
    CBCGPMyDateTimeCtrl* m_end = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_apply = nullptr;
    capsway::CBasicGridCtrl* m_grid = nullptr;
    std::vector<std::pair<unsigned int, QWidget*>> m_texts;  // widgets that take an interface text
};

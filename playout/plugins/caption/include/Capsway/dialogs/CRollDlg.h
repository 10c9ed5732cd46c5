#pragma once
// The roll pages of the caption layer panel (roll 1: CRollDlg, roll 2: CRoll2Dlg): the controls and
// the content grid (text list) over a RollLayer model. The panel creates them, sets the grid up,
// loads their settings and sets their texts; both go on air only through their Apply button.
//
// GUI thread only.
#include "Capsway/layers/RollLayer.h"
#include "Capsway/settings/LayerSettings.h"

#include <QWidget>

#include <functional>
#include <vector>

class CBCGPClrBtnEx;
class CBCGPCmbBoxEx;
class CBCGPEditEx;
class CBCGPFontCmbEx;
class CBCGPMultEditEx;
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

class CRollDlg : public QWidget {
    Q_OBJECT
public:
    explicit CRollDlg(ICgRenderLink& link, QWidget* parent = nullptr) : CRollDlg(capsway::kRoll1, link, parent) {}

    capsway::RollLayer& Model() noexcept { return m_model; }
    capsway::CBasicGridCtrl* Grid() const noexcept { return m_grid; }
    QPushButton* ApplyButton() const noexcept { return m_apply; }

    void SetShow(bool show);
    void SetType(int type);
    // Rows from the settings: nothing for an empty list; without counts every row passes once.
    void SetContentRows(const QStringList& contents, const QStringList& importPaths, const std::vector<int>* counts);
    // Every row, empty ones included (what the settings keep).
    void GetContentRows(QStringList& contents, QStringList& importPaths, std::vector<int>& counts) const;
    void LoadLayerSettings(const capsway::RollSettings& settings);
    capsway::RollSettings LayerSettings();
    // Each apply writes the layer's keys (rows included) through io; a failed save goes to notice.
    void SaveThrough(capsway::LayerSettingsIo& io, std::function<void(const QString&)> notice);

    capsway::ApplyOutcome UpdateLogo();
    void SetLangTexts(const std::function<QString(unsigned int)>& loadString);

protected:
    CRollDlg(const capsway::RollTwin& twin, ICgRenderLink& link, QWidget* parent);

private:
    void SyncApply();
    void CommitControls();
    void ShowValues(const capsway::RollValues& values);
    std::vector<capsway::TextListRow> KeptRows() const;

    capsway::RollLayer m_model;
    QCheckBox* m_show = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    CBCGPEditEx* m_x = nullptr;
    CBCGPEditEx* m_y = nullptr;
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
    CBCGPMultEditEx* m_gridPlace = nullptr;  // hidden: the grid stands where it was
    CBCGPEditEx* m_textPath = nullptr;       // hidden, takes no part in the layer
    QLabel* m_textPathLabel = nullptr;
    capsway::CBasicGridCtrl* m_grid = nullptr;
    std::vector<std::pair<unsigned int, QLabel*>> m_labels;
};

class CRoll2Dlg : public CRollDlg {
    Q_OBJECT
public:
    explicit CRoll2Dlg(ICgRenderLink& link, QWidget* parent = nullptr) : CRollDlg(capsway::kRoll2, link, parent) {}
};

#pragma once
// The static text page of the caption layer panel: the controls over a StextLayer model, which
// holds the values, the change tracking and the apply road. The panel creates it, loads its
// settings, hands it the on-air path at each item start and pushes it once at start-up.
//
// GUI thread only.
#include "Capsway/layers/StextLayer.h"
#include "Capsway/settings/LayerSettings.h"

#include <QWidget>

#include <functional>

class CBCGPClrBtnEx;
class CBCGPCmbBoxEx;
class CBCGPEditEx;
class CBCGPFontCmbEx;
class ICgRenderLink;
class QCheckBox;
class QLabel;
class QPushButton;

class CStextDlg : public QWidget {
    Q_OBJECT
public:
    explicit CStextDlg(ICgRenderLink& link, QWidget* parent = nullptr);

    capsway::StextLayer& Model() noexcept { return m_model; }

    // Settings load: the controls and the model show the values (flags with their committed copies).
    void LoadSettings(const capsway::StextValues& values);
    // The same from the layer settings: a list selection they do not hold keeps the dialog's own.
    void LoadLayerSettings(const capsway::StaticTextSettings& settings);
    // The values shown now, as the settings keep them (the record the settings load starts from).
    capsway::StaticTextSettings LayerSettings();
    void SetHorizontal(bool horizontal);
    void SetShow(bool show);
    void SetProgramName(const QString& path) { m_model.SetProgramName(path); }
    // The Apply button's action; the panel's start-up push too.
    capsway::StextLayer::ApplyOutcome UpdateLogo();
    bool ShowLayer(bool visible) { return m_model.ShowLayer(visible); }
    // The interface texts by number (the host's LoadStringW).
    void SetLangTexts(const std::function<QString(unsigned int)>& loadString);

    QPushButton* ApplyButton() const noexcept { return m_apply; }

private:
    void OnNotice(int differs);
    void SyncApply();
    void CommitControls();

    capsway::StextLayer m_model;
    QCheckBox* m_show = nullptr;
    QCheckBox* m_horizontal = nullptr;
    CBCGPEditEx* m_x = nullptr;
    CBCGPEditEx* m_y = nullptr;
    CBCGPFontCmbEx* m_font = nullptr;
    CBCGPCmbBoxEx* m_fontSize = nullptr;
    CBCGPEditEx* m_containing = nullptr;
    CBCGPCmbBoxEx* m_contentType = nullptr;
    CBCGPClrBtnEx* m_textColour = nullptr;
    CBCGPClrBtnEx* m_edgeColour = nullptr;
    CBCGPClrBtnEx* m_bgColour = nullptr;
    CBCGPEditEx* m_textAlpha = nullptr;
    CBCGPEditEx* m_edgeAlpha = nullptr;
    CBCGPEditEx* m_bgAlpha = nullptr;
    CBCGPCmbBoxEx* m_edgeWidth = nullptr;
    QPushButton* m_apply = nullptr;
    std::vector<std::pair<unsigned int, QLabel*>> m_labels;
};

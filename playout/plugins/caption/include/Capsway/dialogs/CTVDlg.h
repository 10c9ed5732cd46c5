#pragma once
// The station logo page of the caption layer panel: the controls over a TvLogoLayer model. The
// panel pushes it first at start-up. GUI thread only.
#include "Capsway/layers/TvLogoLayer.h"
#include "Capsway/settings/LayerSettings.h"

#include <QWidget>

#include <functional>

class CBCGPEditEx;
class ICgRenderLink;
class QCheckBox;
class QLabel;
class QPushButton;

class CTVDlg : public QWidget {
    Q_OBJECT
public:
    // The browse filter of the logo path (Qt's form): TGA in both letter cases, then every file.
    static const QString& LogoFilter();

    explicit CTVDlg(ICgRenderLink& link, QWidget* parent = nullptr);

    capsway::TvLogoLayer& Model() noexcept { return m_model; }
    // The caption folder, where browsing for a logo starts.
    void SetCaptionFolder(const QString& folder);

    void LoadSettings(const capsway::TvLogoValues& values);
    void LoadLayerSettings(const capsway::StationLogoSettings& settings);
    capsway::StationLogoSettings LayerSettings();
    void SetShow(bool show);
    capsway::TvLogoLayer::ApplyOutcome UpdateLogo();
    bool ShowLayer(bool visible) { return m_model.ShowLayer(visible); }
    void SetLangTexts(const std::function<QString(unsigned int)>& loadString);

    CBCGPEditEx* PathEdit() const noexcept { return m_path; }
    QPushButton* ApplyButton() const noexcept { return m_apply; }

private:
    void OnNotice(int differs);
    void SyncApply();

    capsway::TvLogoLayer m_model;
    QCheckBox* m_show = nullptr;
    CBCGPEditEx* m_path = nullptr;
    CBCGPEditEx* m_x = nullptr;
    CBCGPEditEx* m_y = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_placeLabel = nullptr;
};

/*
 * Shows one corner logo's boxes, time pickers and picture grid, and keeps the layer itself in a
 * CornerLogoLayer held by value inside the page. Settings come in and go out as one
 * CornerLogoSettings value, while the picture rows can also be exchanged as parallel lists. Both
 * pages run the same code: the twin descriptor given to the protected constructor is all that sets
 * the second apart.
 */
#pragma once
// The corner-logo pages of the caption layer panel (corner logo 1: CAnimationDlg, 2:
// CAnimation2Dlg): the controls and the picture grid over a CornerLogoLayer model. The panel
// pushes both when the plug-in loads. GUI thread only.
#include "Capsway/layers/CornerLogoLayer.h"
#include "Capsway/settings/LayerSettings.h"

#include <QWidget>

#include <functional>
#include <vector>

// Forward declarations are enough here because the header only holds pointers and references; code
// that calls into these controls must include their headers.
class CBCGPEditEx;
class CBCGPMyDateTimeCtrl;
class ICgRenderLink;
class QCheckBox;
class QLabel;
class QPushButton;

namespace capsway {
class CBasicGridCtrl;
class LayerSettingsIo;
}

class CAnimationDlg : public QWidget {
    Q_OBJECT
public:
    explicit CAnimationDlg(ICgRenderLink& link, QWidget* parent = nullptr)
        : CAnimationDlg(capsway::kCornerLogo1, link, parent)
    {
    }

    capsway::CornerLogoLayer& Model() noexcept { return m_model; }
    // A const page still hands out a grid that can be changed.
    capsway::CBasicGridCtrl* Grid() const noexcept { return m_grid; }
    QPushButton* ApplyButton() const noexcept { return m_apply; }

    void SetShow(bool show);
    // Always replaces the rows (an empty list empties the grid); without durations each is 0.
    void SetContentRows(const QStringList& names, const QStringList& importPaths, const std::vector<int>* durations);
    void GetContentRows(QStringList& names, QStringList& importPaths, std::vector<int>& durations) const;
    void LoadLayerSettings(const capsway::CornerLogoSettings& settings);
    capsway::CornerLogoSettings LayerSettings();
    void SaveThrough(capsway::LayerSettingsIo& io, std::function<void(const QString&)> notice);

    capsway::ApplyOutcome UpdateLogo();
    void SetLangTexts(const std::function<QString(unsigned int)>& loadString);

protected:
    // Protected, so outside code cannot pair a page with an arbitrary twin; each public
    // constructor fixes its own.
    CAnimationDlg(const capsway::CornerLogoTwin& twin, ICgRenderLink& link, QWidget* parent);

private:
    void SyncApply();
    void CommitControls();
    void ShowValues(const capsway::CornerLogoValues& values);
    std::vector<capsway::PictureListRow> AllRows() const;

    // Destroyed before the QWidget base deletes child widgets, so a child's teardown must not
    // reach the model.
    capsway::CornerLogoLayer m_model;
    QCheckBox* m_show = nullptr;
    CBCGPEditEx* m_x = nullptr;
    CBCGPEditEx* m_y = nullptr;
    CBCGPEditEx* m_interval = nullptr;
    CBCGPEditEx* m_repeat = nullptr;
    CBCGPEditEx* m_listInterval = nullptr;
    CBCGPEditEx* m_pictureFile = nullptr;  // hidden
    CBCGPMyDateTimeCtrl* m_start = nullptr;
    CBCGPMyDateTimeCtrl* m_end = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_apply = nullptr;
    capsway::CBasicGridCtrl* m_grid = nullptr;
    std::vector<std::pair<unsigned int, QLabel*>> m_labels;
};

// Q_OBJECT gives this page its own class name, yet a qobject_cast to CAnimationDlg matches both
// pages.
class CAnimation2Dlg : public CAnimationDlg {
    Q_OBJECT
public:
    explicit CAnimation2Dlg(ICgRenderLink& link, QWidget* parent = nullptr)
        : CAnimationDlg(capsway::kCornerLogo2, link, parent)
    {
    }
};

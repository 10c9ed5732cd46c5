/*
 * Builds a page for a logo layer: a show flag, an image file and a position. Edits and clicks are
 * stored in m_model, which decides through ApplyEnabled whether the Apply button is active. Apply
 * calls UpdateLogo, which lets the model do the work and then commits the edit boxes unless it
 * failed. Stored settings are converted and loaded into the model first and the controls second.
 */
#include "Capsway/dialogs/CTVDlg.h"

#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/layers/StaticLayerSettings.h"
#include "Knobwerk/dialog/CLineStatic.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// Shared by the constructor and SetCaptionFolder, so changing the browse folder can't change the
// file types offered.
const QString& CTVDlg::LogoFilter()
{
    // File names are case-sensitive here: both spellings of the extension are TGA files.
    static const QString filter = QStringLiteral("TGA Files (*.tga *.TGA);;All Files (*)");
    return filter;
}

CTVDlg::CTVDlg(ICgRenderLink& link, QWidget* parent)
    : QWidget(parent)
    , m_model(link)
{
    m_show = new QCheckBox(QStringLiteral("是否显示台标"), this);
    m_show->setObjectName(QStringLiteral("4005"));
    m_path = new CBCGPEditEx(this);
    m_path->setObjectName(QStringLiteral("4002"));
    // The browse button starts without a folder; SetCaptionFolder enables it again with the real
    // one.
    m_path->EnableFileBrowseButton(QString(), LogoFilter());
    m_x = new CBCGPEditEx(this);
    m_x->setObjectName(QStringLiteral("4003"));
    m_y = new CBCGPEditEx(this);
    m_y->setObjectName(QStringLiteral("4004"));
    m_apply = new QPushButton(QStringLiteral("应用"), this);
    m_apply->setObjectName(QStringLiteral("4001"));
    m_pathLabel = new QLabel(QStringLiteral("台标文件："), this);
    m_placeLabel = new QLabel(QStringLiteral("显示位置："), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_show, 0, 0, 1, 5);
    grid->addWidget(new CLineStatic(this), 1, 0, 1, 5);
    grid->addWidget(m_pathLabel, 2, 0);
    grid->addWidget(m_path, 2, 1, 1, 4);
    grid->addWidget(m_placeLabel, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("X"), this), 3, 1);
    grid->addWidget(m_x, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Y"), this), 3, 3);
    grid->addWidget(m_y, 3, 4);
    grid->addWidget(m_apply, 4, 4);
    grid->setRowStretch(5, 1);

    auto editInto = [this](CBCGPEditEx* edit, capsway::Tracked<QString>& value) {
        // The captured reference points at a field of m_model, which lives as long as the dialog,
        // so it stays valid after editInto returns. What OnNotice receives comes from Set, not
        // from the signal's arguments.
        connect(edit, &CBCGPEditEx::EditChanged, this, [this, edit, &value](int, int) {
            OnNotice(value.Set(edit->text()) ? 1 : 0);
        });
    };
    editInto(m_path, m_model.path);
    editInto(m_x, m_model.x);
    editInto(m_y, m_model.y);
    // clicked is emitted for the operator and not for setChecked. LoadSettings and SetShow can
    // therefore set the box without OnFlagClicked being called.
    connect(m_show, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.show.Set(checked);
        m_model.OnFlagClicked();
        SyncApply();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] { UpdateLogo(); });

    // The dialog's own start: shown, at 10, 10, no file.
    m_show->setChecked(true);
    // Set after the signals are connected, so a change reported by these boxes reaches the model
    // through editInto.
    m_x->setText(QStringLiteral("10"));
    m_y->setText(QStringLiteral("10"));
    SyncApply();
}

void CTVDlg::SetCaptionFolder(const QString& folder)
{
    m_path->EnableFileBrowseButton(folder, LogoFilter());
}

void CTVDlg::LoadSettings(const capsway::TvLogoValues& v)
{
    // The model comes first, so a handler set off by the setters below compares against the new
    // values.
    m_model.LoadValues(v);
    m_show->setChecked(v.show);
    m_path->setText(v.path);
    m_x->setText(QString::number(v.x));
    m_y->setText(QString::number(v.y));
    SyncApply();
}

void CTVDlg::LoadLayerSettings(const capsway::StationLogoSettings& settings)
{
    LoadSettings(capsway::FromStationLogoSettings(settings));
}

capsway::StationLogoSettings CTVDlg::LayerSettings()
{
    // Converts what the model holds and reads no control, so nothing is applied or committed by
    // asking for the settings.
    return capsway::ToStationLogoSettings(m_model.ReadValues());
}

void CTVDlg::SetShow(bool show)
{
    // Both sides are set by hand, because setChecked emits no clicked signal that would carry the
    // flag to the model.
    m_model.SetShow(show);
    m_show->setChecked(show);
}

capsway::TvLogoLayer::ApplyOutcome CTVDlg::UpdateLogo()
{
    const auto outcome = m_model.UpdateLogo();
    // A failed apply leaves the edit boxes uncommitted; any other outcome commits them. The button
    // is brought up to date in both cases.
    if (outcome != capsway::TvLogoLayer::ApplyOutcome::Failed) {
        for (CBCGPEditEx* edit : {m_path, m_x, m_y}) edit->CommitValue();
    }
    SyncApply();
    return outcome;
}

void CTVDlg::SetLangTexts(const std::function<QString(unsigned int)>& loadString)
{
    // Without a loader nothing changes, and an empty string keeps the text already shown. The X
    // and Y labels aren't kept in members, so they stay as they are in every language.
    if (!loadString) return;
    auto set = [&](auto* widget, unsigned int id) {
        const QString text = loadString(id);
        if (!text.isEmpty()) widget->setText(text);
    };
    set(m_show, 16010);
    set(m_placeLabel, 16051);
    set(m_pathLabel, 16011);
    set(m_apply, 16052);
}

void CTVDlg::OnNotice(int differs)
{
    m_model.OnNotice(differs);
    SyncApply();
}

void CTVDlg::SyncApply()
{
    m_apply->setEnabled(m_model.ApplyEnabled());
}

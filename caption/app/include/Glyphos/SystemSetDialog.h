#pragma once
// The caption editor's settings dialog (command 40018): the caption and material folders and the
// screen format. OK calls only the host setters whose value changed (each stores its setting and
// tells the panels); closing the dialog otherwise changes nothing. There is no validation of the
// folders typed.
//
// GUI thread only.
#include "Panekit/PanelBus.h"

#include <QDialog>
#include <QString>

class CDCBaseOutFrame;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace glyphos {

class CMainFrame;

// A folder picked in the folder dialog as the edit shows it: the root "/" as it is, any other folder
// with one "/" appended; empty (nothing picked) stays empty.
QString PickedFolderText(const QString& picked);

struct SettingsChoice {
    QString captionFolder;
    QString materialFolder;
    SCREEN_FORFAT format = SCREEN_FMT_PAL;
};

// Calls SetCgFilesPath, SetMaterialPath and SetVideoSolutionType on the host for the values that
// differ (texts compared case-sensitively) from the host's; the number of calls made.
int ApplySettingsChoice(CDCBaseOutFrame& host, const SettingsChoice& choice);

class SystemSetDialog : public QDialog {
    Q_OBJECT
public:
    SystemSetDialog(CMainFrame& host, QWidget* parent = nullptr);

    SettingsChoice Choice() const;
    // The browse buttons (1024 caption folder, 1025 material folder).
    void Browse(int button);
    // OK (1019): applies the choice and closes the dialog.
    void OnOK();

    QLabel* Label(int id) const;        // 1020, 1021, 1029
    QLineEdit* FolderEdit(int id) const;  // 1022, 1023
    QRadioButton* FormatRadio(int id) const;  // 1026, 1027, 1028

private:
    CMainFrame& m_host;
    QLabel* m_labels[3] = {};
    QLineEdit* m_caption = nullptr;
    QLineEdit* m_material = nullptr;
    QRadioButton* m_radios[3] = {};
};

}  // namespace glyphos

/*
 * Shows the caption folder, the material folder and the screen format held by the main frame, and
 * lets the user change them. The constructor fills the controls from the host, Browse changes only
 * the text of an edit, and nothing is written to the host before OnOK. That reads the controls
 * into a SettingsChoice and hands it to ApplySettingsChoice, which calls a setter only for a value
 * that differs. Controls carry object names of the form Control_<number>, and the lookups at the
 * end find them by these names.
 */
#include "Glyphos/SystemSetDialog.h"

#include "Glyphos/CMainFrame.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace glyphos {

namespace {

// Places of the template in pixels; English labels sit 10 pixels further left, as their texts are
// longer than the Chinese ones.
constexpr int kLabelX = 24;
constexpr int kEnglishShift = 10;
constexpr int kEditX = 130;

}  // namespace

// Ends a picked folder with a slash: "/srv/cap" becomes "/srv/cap/". The root already is one, and
// an empty pick has to stay empty because Browse takes it as no choice.
QString PickedFolderText(const QString& picked)
{
    if (picked.isEmpty() || picked == QLatin1String("/"))
        return picked;
    return picked + QLatin1Char('/');
}

// Returns how many setters were called, 0 to 3, so an unchanged choice gives 0 and leaves the host
// alone.
int ApplySettingsChoice(CDCBaseOutFrame& host, const SettingsChoice& choice)
{
    int calls = 0;
    if (choice.captionFolder != host.GetCgFilesPath()) {
        host.SetCgFilesPath(choice.captionFolder);
        ++calls;
    }
    if (choice.materialFolder != host.GetMaterialPath()) {
        host.SetMaterialPath(choice.materialFolder);
        ++calls;
    }
    if (choice.format != host.GetScreenFmt()) {
        host.SetVideoSolutionType(choice.format);
        ++calls;
    }
    return calls;
}

SystemSetDialog::SystemSetDialog(CMainFrame& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("SystemSetDialog"));
    setWindowTitle(host.LoadStringW(1029));
    setFixedSize(464, 265);
    const int labelX = kLabelX - (host.GetLanguageTypeID() == 3 ? kEnglishShift : 0);
    // Object-name numbers and text numbers are separate series: 1029 names the format label here,
    // while as a text number it gives the window title.
    const int ids[3] = {1020, 1021, 1029};
    const unsigned int texts[3] = {1030, 1031, 1033};
    const int rows[3] = {30, 80, 140};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(host.LoadStringW(texts[i]), this);
        m_labels[i]->setObjectName(QStringLiteral("Control_%1").arg(ids[i]));
        m_labels[i]->setGeometry(labelX, rows[i], 100, 24);
    }
    m_caption = new QLineEdit(host.GetCgFilesPath(), this);
    m_caption->setObjectName(QStringLiteral("Control_1022"));
    m_caption->setGeometry(kEditX, 30, 230, 24);
    m_material = new QLineEdit(host.GetMaterialPath(), this);
    m_material->setObjectName(QStringLiteral("Control_1023"));
    m_material->setGeometry(kEditX, 80, 230, 24);
    // The number is captured by value, as the loop variable is gone by the time a button is
    // clicked.
    for (int button : {1024, 1025}) {
        auto* browse = new QPushButton(host.LoadStringW(1032), this);
        browse->setObjectName(QStringLiteral("Control_%1").arg(button));
        browse->setGeometry(370, button == 1024 ? 30 : 80, 70, 24);
        connect(browse, &QPushButton::clicked, this, [this, button] { Browse(button); });
    }
    const char* formats[3] = {"PAL", "NTSC", "1080i"};
    // The index order PAL, NTSC, 1080i is also relied on by the initial check below and by
    // Choice(). Sharing the dialog as parent makes the radio buttons exclude one another.
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(QString::fromLatin1(formats[i]), this);
        m_radios[i]->setObjectName(QStringLiteral("Control_%1").arg(1026 + i));
        m_radios[i]->setGeometry(kEditX + i * 90, 140, 85, 24);
    }
    // A format other than NTSC and 1080i checks PAL, so one button is always set at the start.
    const SCREEN_FORFAT format = host.GetScreenFmt();
    (format == SCREEN_FMT_NTSC ? m_radios[1] : format == SCREEN_FMT_1080I ? m_radios[2] : m_radios[0])->setChecked(true);
    auto* ok = new QPushButton(host.LoadStringW(1034), this);
    ok->setObjectName(QStringLiteral("Control_1019"));
    ok->setGeometry(370, 210, 70, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SystemSetDialog::OnOK);
}

SettingsChoice SystemSetDialog::Choice() const
{
    SettingsChoice choice;
    choice.captionFolder = m_caption->text();
    choice.materialFolder = m_material->text();
    choice.format = m_radios[0]->isChecked() ? SCREEN_FMT_PAL : m_radios[1]->isChecked() ? SCREEN_FMT_NTSC : SCREEN_FMT_1080I;
    return choice;
}

void SystemSetDialog::Browse(int button)
{
    // 1024 belongs to the caption folder; any other number goes to the material folder.
    QLineEdit* edit = button == 1024 ? m_caption : m_material;
    const QString title = m_host.LoadStringW(1035);
    // A picker in the frame options replaces the system dialog, which lets a test answer without a
    // window.
    const QString picked = m_host.Options().pickFolder ? m_host.Options().pickFolder(this, title, edit->text())
                                                       : QFileDialog::getExistingDirectory(this, title, edit->text());
    const QString text = PickedFolderText(picked);
    if (!text.isEmpty() && text != edit->text())
        edit->setText(text);
}

void SystemSetDialog::OnOK()
{
    ApplySettingsChoice(m_host, Choice());
    accept();
}

// Gives null when no child has that name or when it is of another type: Label(1022) is null
// because 1022 is a line edit.
QLabel* SystemSetDialog::Label(int id) const
{
    return findChild<QLabel*>(QStringLiteral("Control_%1").arg(id));
}

QLineEdit* SystemSetDialog::FolderEdit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("Control_%1").arg(id));
}

QRadioButton* SystemSetDialog::FormatRadio(int id) const
{
    return findChild<QRadioButton*>(QStringLiteral("Control_%1").arg(id));
}

}  // namespace glyphos

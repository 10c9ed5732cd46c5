/*
 * The page for the root folder, the two folders derived from it, the media folder and the grid of
 * extra folders. The constructor builds the controls, lets the model fill them and connects the
 * handlers last; from then on a change of value is handed to the model through OnEdited. Changing
 * the root also sets the list and caption folders. CheckPage examines the edited rows and, at the
 * OK step, goes on to create missing folders, stopping at the first problem it finds.
 */
#include "Knobwerk/pages/CBasicSetDlg.h"

#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/helpers/PageHelpers.h"
#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

using playout::SettingValue;
using playout::SettingValues;
using playout::knobwerk::Logger;
using playout::knobwerk::Utf8;

namespace {

// A cancelled dialog returns an empty string, which the callers take as nothing picked.
QString DefaultPicker(QWidget* owner, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, title);
}

}  // namespace

CBasicSetDlg::CBasicSetDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CKnobwerkPage(frame, sink, parent), m_picker(DefaultPicker)
{
    m_pRootEdit = new QLineEdit(this);
    m_pRootEdit->setObjectName(QStringLiteral("5040"));
    m_pListEdit = new QLineEdit(this);
    m_pListEdit->setObjectName(QStringLiteral("5042"));
    m_pListEdit->setReadOnly(true);
    m_pCaptionEdit = new QLineEdit(this);
    m_pCaptionEdit->setObjectName(QStringLiteral("5043"));
    m_pCaptionEdit->setReadOnly(true);
    m_pMediaEdit = new QLineEdit(this);
    m_pMediaEdit->setObjectName(QStringLiteral("5044"));
    m_pMediaEdit->setReadOnly(true);
    m_pRootButton = new QPushButton(Text(19007), this);
    m_pRootButton->setObjectName(QStringLiteral("5041"));
    m_pMediaButton = new QPushButton(Text(19007), this);
    m_pMediaButton->setObjectName(QStringLiteral("5045"));
    m_pAddButton = new QPushButton(Text(19013), this);
    m_pAddButton->setObjectName(QStringLiteral("5046"));
    m_pDeleteButton = new QPushButton(Text(19014), this);
    m_pDeleteButton->setObjectName(QStringLiteral("5047"));
    // Push buttons in a dialog are auto-default, so Enter in a text field could otherwise press
    // one of them.
    for (QPushButton* button : {m_pRootButton, m_pMediaButton, m_pAddButton, m_pDeleteButton})
        button->setAutoDefault(false);
    m_pGrid = new BasicGrid(frame, this);
    m_pGrid->SetFolderPicker(m_picker);

    auto* form = new QGridLayout(this);
    form->addWidget(new QLabel(Text(19006), this), 0, 0);
    form->addWidget(m_pRootEdit, 0, 1);
    form->addWidget(m_pRootButton, 0, 2);
    form->addWidget(new QLabel(Text(19008), this), 1, 0);
    form->addWidget(m_pListEdit, 1, 1);
    form->addWidget(new QLabel(Text(19010), this), 1, 2);
    form->addWidget(new QLabel(Text(19009), this), 2, 0);
    form->addWidget(m_pCaptionEdit, 2, 1);
    form->addWidget(new QLabel(Text(19010), this), 2, 2);
    form->addWidget(new QLabel(Text(19011), this), 3, 0);
    form->addWidget(m_pMediaEdit, 3, 1);
    form->addWidget(m_pMediaButton, 3, 2);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(new QLabel(Text(19012), this), 1);
    rowButtons->addWidget(m_pAddButton);
    rowButtons->addWidget(m_pDeleteButton);
    form->addLayout(rowButtons, 4, 0, 1, 3);
    form->addWidget(m_pGrid, 5, 0, 1, 3);
    form->setRowStretch(5, 1);

    m_pModel = std::make_unique<CKnobwerkUiRoot>(this, sink);
    m_pModel->SetFrame(frame);
    m_pModel->Init(m_pRootEdit, m_pListEdit, m_pCaptionEdit, m_pMediaEdit, m_pGrid);

    // Connected after the settings loaded, so that showing them is no edit.
    connect(m_pRootEdit, &QLineEdit::textChanged, this, &CBasicSetDlg::OnChangeRootDirectory);
    connect(m_pRootButton, &QPushButton::clicked, this, &CBasicSetDlg::OnBrowseRootDirectory);
    connect(m_pMediaButton, &QPushButton::clicked, this, &CBasicSetDlg::OnBrowseMediaDirectory);
    connect(m_pAddButton, &QPushButton::clicked, this, &CBasicSetDlg::OnAddFolder);
    connect(m_pDeleteButton, &QPushButton::clicked, this, &CBasicSetDlg::OnDeleteFolder);
    connect(m_pGrid, &BasicGrid::DeleteRequested, this, &CBasicSetDlg::OnDeleteFolder);
    // Edited cells are only announced here. Adding and deleting rows do not come this way, because
    // the grid blocks its signals for them; their handlers call CollectFolderRows directly.
    connect(m_pGrid, &BasicGrid::FolderRowsChanged, this, [this] { PostNotify(KNOBWERK_NOTIFY_REFRESH_FOLDERS, 0); });
}

CBasicSetDlg::~CBasicSetDlg() = default;

QString CBasicSetDlg::Text(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

// The page and the grid each hold a picker, and both have to be replaced. The page must copy it
// first, since the second line moves from the parameter.
void CBasicSetDlg::SetFolderPicker(BasicGrid::FolderPicker picker)
{
    m_picker = picker;
    m_pGrid->SetFolderPicker(std::move(picker));
}

QString CBasicSetDlg::PickFolder()
{
    return m_picker ? m_picker(this, Text(19091)) : QString();
}

void CBasicSetDlg::RestorePage()
{
    m_pModel->RestoreDefault();
    PostNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
}

void CBasicSetDlg::ApplyPage()
{
    m_pModel->Apply();
    PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

int CBasicSetDlg::OkPage()
{
    m_pModel->OnOK();
    return 0;
}

void CBasicSetDlg::CancelPage()
{
    m_pModel->OnCancel();
}

// The typed text stays in the field as it is, while the setting gets it without trailing slashes:
// "/data/" is stored as "/data". The list and caption fields have no change handler of their own,
// so their settings are edited here along with their text.
void CBasicSetDlg::OnChangeRootDirectory(const QString& text)
{
    const QString root = NormalizeFolderPath(text);
    m_pModel->OnEdited(&m_pModel->m_rootFolder, {SettingValue::Text(root)});
    const QString list = CKnobwerkUiRoot::ChildFolder(root, QStringLiteral("Cuefolio"));
    const QString caption = CKnobwerkUiRoot::ChildFolder(root, QStringLiteral("CG"));
    m_pListEdit->setText(list);
    m_pCaptionEdit->setText(caption);
    m_pModel->OnEdited(&m_pModel->m_listFolder, {SettingValue::Text(list)});
    m_pModel->OnEdited(&m_pModel->m_captionFolder, {SettingValue::Text(caption)});
}

void CBasicSetDlg::OnBrowseRootDirectory()
{
    const QString picked = NormalizeFolderPath(PickFolder());
    if (picked.isEmpty() || m_pRootEdit->text() == picked)
        return;
    m_pRootEdit->setText(picked);  // the change handler edits the three settings
}

void CBasicSetDlg::OnBrowseMediaDirectory()
{
    const QString picked = NormalizeFolderPath(PickFolder());
    if (picked.isEmpty())
        return;
    m_pMediaEdit->setText(picked);
    // The media field has no change handler, so setting its text alone would not reach the model.
    m_pModel->OnEdited(&m_pModel->m_mediaFolder, {SettingValue::Text(picked)});
}

void CBasicSetDlg::OnAddFolder()
{
    m_pGrid->AddDefaultRow();
    CollectFolderRows();
}

void CBasicSetDlg::OnDeleteFolder()
{
    m_pGrid->RemoveSelectedRow();
    CollectFolderRows();
}

// Each row becomes "name$folder": name A with folder "/media/a/" gives "A$/media/a". The whole
// list is rebuilt and handed over at every call, so the order and number of stored entries follow
// the grid, and an empty grid gives an empty list.
void CBasicSetDlg::CollectFolderRows()
{
    SettingValues rows;
    for (int row = 0; row < m_pGrid->rowCount(); ++row) {
        rows.push_back(
            SettingValue::Text(m_pGrid->GetRowName(row) + u'$' + NormalizeFolderPath(m_pGrid->GetRowFolder(row))));
    }
    m_pModel->OnEdited(&m_pModel->m_extraFolders, rows);
}

// Walks down the path one part at a time, so "/a/b/c" is tried as "/a", "/a/b" and "/a/b/c", and
// each missing level is created. Returns an empty string on success, otherwise the first level
// that could not be created; levels made before it stay on disk.
QString CBasicSetDlg::CreateMissingFolders(const QString& absolutePath)
{
    namespace fs = std::filesystem;
    const fs::path path(absolutePath.toStdString());
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        // The root, and the empty last part that a trailing slash leaves, need no folder of their
        // own. They are joined to the prefix before this test, because without the root the prefix
        // would be relative.
        if (part == fs::path("/") || part.empty())
            continue;
        std::error_code error;
        if (fs::exists(prefix, error))
            continue;
        // create_directory also returns false when the folder has appeared since the exists test,
        // for instance through another process; is_directory tells that case from a real failure.
        if (!fs::create_directory(prefix, error) && !fs::is_directory(prefix)) {
            LOG4CPLUS_WARN(Logger(), "settings: folder \"" << prefix.string() << "\" cannot be created: "
                                                           << error.message());
            return QString::fromStdString(prefix.string());
        }
    }
    return {};
}

SettingProblem CBasicSetDlg::CheckPage(KnobwerkCheckStep step)
{
    // A row whose folder was never picked would be saved as a folder named after the placeholder.
    const QString placeholder = Text(19018);
    for (const SettingValue& value : m_pModel->m_extraFolders.GetEdited()) {
        // An entry without '$' yields a single field and so counts as having no folder. split
        // returns at least one field, which makes front() below valid.
        const QStringList fields = value.ToText().split(u'$');
        const QString folder = fields.size() > 1 ? fields[1] : QString();
        if (folder.isEmpty() || folder == placeholder)
            return {&m_pModel->m_extraFolders, Text(19012), Text(19050) + QStringLiteral(" ") + fields.front(), {}};
    }
    // The rows are checked at each step, but folders are created on disk only at OK.
    if (step == KnobwerkCheckStep::OK)
        return CheckFolders();
    return {};
}

// Works in two passes over the same list. The first creates what is missing for each folder that
// is not empty, including unchanged ones and the extra rows; the second tests the changed
// single-folder settings. The first failure ends the check, and its result names the setting, its
// label and the folder.
SettingProblem CBasicSetDlg::CheckFolders()
{
    struct Shown {
        CKnobwerkData* setting;
        unsigned int label;
        QString folder;
    };
    std::vector<Shown> shown{{&m_pModel->m_rootFolder, 19006, m_pRootEdit->text()},
                             {&m_pModel->m_listFolder, 19008, m_pListEdit->text()},
                             {&m_pModel->m_captionFolder, 19009, m_pCaptionEdit->text()},
                             {&m_pModel->m_mediaFolder, 19011, m_pMediaEdit->text()}};
    QStringList extra;
    m_pGrid->GetFolderList(extra);
    for (const QString& folder : extra)
        shown.push_back({&m_pModel->m_extraFolders, 19012, folder});

    auto problem = [this](const Shown& s, const QString& folder) {
        QString name = Text(s.label);
        // Drops the colon of the on-screen label, plain or full-width (U+FF1A), so that "Root:"
        // appears as "Root" in the message.
        while (name.endsWith(u':') || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        return SettingProblem{s.setting, name, Text(19089) + QStringLiteral(" ") + folder, Text(19090)};
    };
    for (const Shown& s : shown) {
        const QString folder = NormalizeFolderPath(s.folder);
        if (folder.isEmpty())
            continue;
        const QString resolved = m_pModel->Resolve(folder);
        const QString failed = CreateMissingFolders(resolved);
        if (!failed.isEmpty())
            return problem(s, failed);
    }
    // A changed folder must exist once creation is done; the root may not be empty.
    for (const Shown& s : shown) {
        // The extra rows share one setting and are left out here, as are settings whose edited
        // value equals the saved one.
        if (s.setting == &m_pModel->m_extraFolders || s.setting->GetEdited() == s.setting->GetSaved())
            continue;
        const QString folder = NormalizeFolderPath(s.folder);
        const bool mayBeEmpty = s.setting == &m_pModel->m_mediaFolder;
        // An empty media folder is accepted, while an empty root, list or caption folder is a
        // problem. Any other value must be a directory, so a plain file at that path is refused
        // too.
        if (folder.isEmpty() ? !mayBeEmpty : !QFileInfo(m_pModel->Resolve(folder)).isDir())
            return problem(s, folder);
    }
    return {};
}

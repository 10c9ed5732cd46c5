#include "Corestead/frame/COnePathFileOpenDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kNarrowerBy = 85;
constexpr int kMaxFolderChecks = 2;

// Hides the controls of Qt's own file dialog that lead away from the folder. Names are those of Qt's
// dialog form; a control a Qt version does not have is simply not found.
void HideNavigation(QFileDialog& dialog)
{
    dialog.setSidebarUrls({});
    for (const char* name : {"sidebar", "lookInCombo", "lookInLabel", "backButton", "forwardButton",
                             "toParentButton", "newFolderButton"}) {
        if (auto* widget = dialog.findChild<QWidget*>(QLatin1String(name)))
            widget->setVisible(false);
    }
}

class ShowWatcher : public QObject {
public:
    ShowWatcher(QObject* parent, std::function<void()> onShow) : QObject(parent), m_onShow(std::move(onShow)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};

}  // namespace

COnePathFileOpenDlg::COnePathFileOpenDlg(QWidget* owner, const QString& folder, const QString& filter)
    : m_strCurrentFolder(WithoutTrailingSeparator(folder)), m_strHomeFolder(folder)
{
    Build(owner, filter, /*fileMustExist=*/false);
}

COnePathFileOpenDlg::COnePathFileOpenDlg()
{
    Build(nullptr, QStringLiteral("All Files(*.*)"), /*fileMustExist=*/true);
}

COnePathFileOpenDlg::~COnePathFileOpenDlg() = default;

void COnePathFileOpenDlg::Build(QWidget* owner, const QString& filter, bool fileMustExist)
{
    m_pOwner = owner;
    m_dialog = std::make_unique<QFileDialog>(owner);
    // Qt's own dialog: the desktop's native one cannot be kept to a folder.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog->setOption(QFileDialog::ReadOnly, true);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setFileMode(fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    m_dialog->setNameFilter(ToQtNameFilter(filter));
    if (!m_strHomeFolder.isEmpty())
        m_dialog->setDirectory(m_strHomeFolder);
    HideNavigation(*m_dialog);
    m_strCaption = m_dialog->windowTitle();

    QObject::connect(m_dialog.get(), &QFileDialog::directoryEntered, m_dialog.get(),
                     [this](const QString& folder) { HandleFolderChange(folder); });
    m_dialog->installEventFilter(new ShowWatcher(m_dialog.get(), [this] { OnShown(); }));
}

void COnePathFileOpenDlg::OnShown()
{
    HandleFolderChange(m_dialog->directory().absolutePath());
    // Narrower than the standard dialog and centred over the owner once the dialog has its size.
    QTimer::singleShot(0, m_dialog.get(), [this] {
        const QSize size(std::max(m_dialog->width() - kNarrowerBy, m_dialog->minimumWidth()), m_dialog->height());
        m_dialog->resize(size);
        const QRect owner = m_pOwner != nullptr ? m_pOwner->frameGeometry()
                            : m_dialog->screen() != nullptr ? m_dialog->screen()->availableGeometry()
                                                             : QRect();
        if (owner.isValid())
            m_dialog->move(owner.left() + (owner.width() - size.width()) / 2,
                           owner.top() + (owner.height() - size.height()) / 2);
    });
}

void COnePathFileOpenDlg::HandleFolderChange(const QString& folder)
{
    if (folder.isEmpty() || m_bRedirecting)
        return;
    if (m_nFolderChecks < kMaxFolderChecks && !m_strHomeFolder.isEmpty()) {
        ++m_nFolderChecks;
        if (IsSameFolder(folder, m_strHomeFolder)) {
            m_bHomeReached = true;
        } else if (!m_bHomeReached) {
            // Back to the home folder; the change comes back through here as the next check.
            if (m_nFolderChecks == kMaxFolderChecks)
                m_bHomeReached = true;
            m_bRedirecting = true;  // the dialog may report the change itself while it moves
            m_dialog->setDirectory(m_strHomeFolder);
            m_bRedirecting = false;
            HandleFolderChange(m_dialog->directory().absolutePath());
            return;
        }
    }
    m_strCurrentFolder = WithoutTrailingSeparator(folder);
    m_dialog->setWindowTitle(m_strCaption + u' ' + m_strCurrentFolder);
}

QString COnePathFileOpenDlg::OpenFilePath()
{
    m_strFile.clear();
    if (m_dialog->exec() == QDialog::Accepted) {
        const QStringList files = m_dialog->selectedFiles();
        if (!files.isEmpty())
            m_strFile = files.first();
    }
    return m_strFile;
}

QString COnePathFileOpenDlg::ToQtNameFilter(const QString& filter)
{
    QStringList filters;
    if (filter.contains(QChar(u'\0'))) {
        const QStringList parts = filter.split(QChar(u'\0'));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].isEmpty())
                break;
            QString patterns = parts[i + 1];
            patterns.replace(u';', u' ');
            filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns));
        }
    } else if (!filter.isEmpty()) {
        filters.append(filter);
    }
    if (filters.isEmpty())
        filters.append(QStringLiteral("All Files(*.*)"));
    // "*.*" meant every file; on Linux it would only match names with a dot.
    for (QString& f : filters)
        f.replace(QLatin1String("*.*"), QLatin1String("*"));
    return filters.join(QLatin1String(";;"));
}

QString COnePathFileOpenDlg::WithoutTrailingSeparator(const QString& folder)
{
    QString result = folder;
    if (result.size() > 1 && (result.endsWith(u'/') || result.endsWith(u'\\')))
        result.chop(1);
    return result;
}

bool COnePathFileOpenDlg::IsSameFolder(const QString& a, const QString& b)
{
    // Linux folder names are case-sensitive: compare the cleaned absolute paths exactly.
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

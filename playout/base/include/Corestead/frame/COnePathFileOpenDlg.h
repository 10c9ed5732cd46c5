#pragma once
// An "open file" dialog kept to one folder: it opens on that folder, hides the controls that navigate
// elsewhere (the places side bar, the look-in box, back, forward, parent and new-folder buttons), takes
// the view back to the folder when it starts somewhere else (at most twice), is 85 pixels narrower than
// the standard dialog and centred over its owner, and shows the folder it displays in its caption.
// Double-clicking a sub-folder is still allowed; it is a convenience, not a security boundary.
//
// GUI thread only. One object serves one dialog: construct, OpenFilePath, read the result.
#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

class COnePathFileOpenDlg {
public:
    // `filter` is a Qt name filter ("Cuefolio Files (*.ply)") or the older form of description and
    // pattern pairs separated by '\0' ("All Files(*.*)\0*.*\0"); "*.*" matches every file.
    COnePathFileOpenDlg(QWidget* owner, const QString& folder, const QString& filter);
    // No owner and no folder; the filter offers every file ("All Files(*.*)"); the chosen file must exist.
    COnePathFileOpenDlg();
    ~COnePathFileOpenDlg();
    COnePathFileOpenDlg(const COnePathFileOpenDlg&) = delete;
    COnePathFileOpenDlg& operator=(const COnePathFileOpenDlg&) = delete;

    // Shows the dialog modally: the chosen file's full path on OK, empty on cancel.
    QString OpenFilePath();

    // The folder the dialog shows now, without a trailing "/".
    QString GetCurrentFolder() const { return m_strCurrentFolder; }
    QString GetHomeFolder() const { return m_strHomeFolder; }
    bool IsHomeReached() const noexcept { return m_bHomeReached; }

    // Called whenever the dialog shows a folder. On the first two calls, brings the dialog back to the
    // home folder when it shows another one; always updates the caption. Public for tests.
    void HandleFolderChange(const QString& folder);

    // The dialog itself, for tests that drive it without exec.
    QFileDialog* Dialog() const noexcept { return m_dialog.get(); }

    // Pure helpers.
    static QString ToQtNameFilter(const QString& filter);
    static QString WithoutTrailingSeparator(const QString& folder);
    static bool IsSameFolder(const QString& a, const QString& b);

private:
    void Build(QWidget* owner, const QString& filter, bool fileMustExist);
    void OnShown();

    QString m_strCurrentFolder;
    QString m_strCaption;
    QString m_strFile;
    QString m_strHomeFolder;
    int m_nFolderChecks = 0;
    bool m_bHomeReached = false;
    bool m_bRedirecting = false;
    QWidget* m_pOwner = nullptr;
    std::unique_ptr<QFileDialog> m_dialog;
};

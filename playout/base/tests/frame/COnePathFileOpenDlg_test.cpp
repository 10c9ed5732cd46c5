/*
 * Checks COnePathFileOpenDlg, a file dialog that starts in a given folder, through the QFileDialog
 * it wraps. The static helpers for filters and folder names are tested first, without a dialog.
 * Folder handling is then driven by calling HandleFolderChange directly, and the blocking
 * OpenFilePath is answered by a timer queued before the call.
 */
#include "Corestead/frame/COnePathFileOpenDlg.h"

#include "AirvaneTest/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

QString PathOf(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

}  // namespace

TEST(COnePathFileOpenDlg, FiltersBecomeQtNameFilters)
{
    struct Case {
        QString given;
        QString expected;
    };
    // The last case holds name and pattern pairs separated by zero characters, which
    // QStringLiteral keeps because it takes its length from the whole literal. Semicolons between
    // patterns become spaces, pairs are joined with ";;" and "*.*" becomes "*".
    for (const Case& c : {Case{QStringLiteral("Cuefolio Files (*.ply)"), QStringLiteral("Cuefolio Files (*.ply)")},
                          Case{QStringLiteral("All Files(*.*)"), QStringLiteral("All Files(*)")},
                          Case{QString(), QStringLiteral("All Files(*)")},
                          Case{QStringLiteral("Lists\0*.ply;*.lst\0All\0*.*\0\0"),
                               QStringLiteral("Lists (*.ply *.lst);;All (*)")}}) {
        EXPECT_EQ(COnePathFileOpenDlg::ToQtNameFilter(c.given), c.expected) << c.given.toStdString();
    }
}

TEST(COnePathFileOpenDlg, FolderComparisonAndCaptionText)
{
    EXPECT_TRUE(COnePathFileOpenDlg::IsSameFolder(QStringLiteral("/srv/lists/"), QStringLiteral("/srv/lists")));
    EXPECT_TRUE(COnePathFileOpenDlg::IsSameFolder(QStringLiteral("/srv/./lists"), QStringLiteral("/srv/lists")));
    EXPECT_FALSE(COnePathFileOpenDlg::IsSameFolder(QStringLiteral("/srv/Lists"), QStringLiteral("/srv/lists")));
    EXPECT_EQ(COnePathFileOpenDlg::WithoutTrailingSeparator(QStringLiteral("/srv/lists/")), QStringLiteral("/srv/lists"));
    // The root keeps its separator, since removing it would leave an empty path.
    EXPECT_EQ(COnePathFileOpenDlg::WithoutTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(COnePathFileOpenDlg, KeepsTheDialogToItsFolder)
{
    airvane_test::TempDir dir;
    std::filesystem::create_directories(dir / "Cuefolio");
    std::filesystem::create_directories(dir / "elsewhere");
    const QString home = PathOf(dir / "Cuefolio") + u'/';
    const QString away = PathOf(dir / "elsewhere");

    COnePathFileOpenDlg dialog(nullptr, home, QStringLiteral("Cuefolio Files (*.ply)"));
    QFileDialog* qt = dialog.Dialog();
    ASSERT_NE(qt, nullptr);
    EXPECT_TRUE(qt->testOption(QFileDialog::DontUseNativeDialog));
    for (const char* hidden : {"lookInCombo", "backButton", "forwardButton", "toParentButton", "newFolderButton", "sidebar"}) {
        auto* widget = qt->findChild<QWidget*>(QLatin1String(hidden));
        // These are object names inside Qt's own dialog, so one that is not found is passed over.
        if (widget != nullptr) {
            // Uses isHidden because the dialog is not shown here: isVisible would be false even
            // for a widget nobody had hidden.
            EXPECT_TRUE(widget->isHidden()) << hidden;
        }
    }

    // The dialog starts somewhere else (as a remembered folder would make it): the first check takes
    // it home, and the caption shows the folder without its trailing separator.
    qt->setDirectory(away);
    dialog.HandleFolderChange(away);
    EXPECT_TRUE(dialog.IsHomeReached());
    EXPECT_TRUE(COnePathFileOpenDlg::IsSameFolder(qt->directory().absolutePath(), home));
    EXPECT_EQ(dialog.GetCurrentFolder(), PathOf(dir / "Cuefolio"));
    EXPECT_TRUE(qt->windowTitle().endsWith(u' ' + PathOf(dir / "Cuefolio")));

    // Later navigation, into a sub-folder or away, is allowed and shown in the caption.
    dialog.HandleFolderChange(away);
    // The same argument that was redirected the first time is now accepted, because home has been
    // reached once.
    EXPECT_EQ(dialog.GetCurrentFolder(), away);
    EXPECT_TRUE(qt->windowTitle().endsWith(u' ' + away));
}

TEST(COnePathFileOpenDlg, ChoosingAFileGivesItsPathAndCancelGivesNothing)
{
    airvane_test::TempDir dir;
    airvane_test::WriteFileBytes(dir / "news.ply", "<Cuefolio/>");
    COnePathFileOpenDlg dialog(nullptr, PathOf(dir.Path()), QStringLiteral("Cuefolio Files (*.ply)"));

    // Queued first because OpenFilePath returns only after the dialog closes; the timer fires
    // while it is waiting.
    QTimer::singleShot(0, [&] {
        dialog.Dialog()->selectFile(PathOf(dir / "news.ply"));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so it
        // still runs the file dialog's version.
        static_cast<QDialog*>(dialog.Dialog())->accept();
    });
    EXPECT_EQ(dialog.OpenFilePath(), PathOf(dir / "news.ply"));
    EXPECT_TRUE(dialog.IsHomeReached());

    // The same dialog is used again, so this also shows that the earlier choice is not returned
    // after a cancel.
    QTimer::singleShot(0, [&] { dialog.Dialog()->reject(); });
    EXPECT_TRUE(dialog.OpenFilePath().isEmpty());

    COnePathFileOpenDlg any;
    EXPECT_EQ(any.Dialog()->nameFilters(), QStringList{QStringLiteral("All Files(*)")});
    EXPECT_EQ(any.Dialog()->fileMode(), QFileDialog::ExistingFile);
}

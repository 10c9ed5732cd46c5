/*
 * Checks the conversions between logical paths, which start with a root name such as MediaMain,
 * and the real folders and display names a frame supplies, then play mode names, opening a page
 * and the folder dialog. The fixture builds a new frame in a temporary folder for each test, and
 * m_functions answers from that frame's fields, so a test can change a field and see the result
 * change. Input that matches nothing is expected to give an empty string, -1 or 0 rather than an
 * error.
 */
#include "Corestead/frame/CCommonFunctions.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include "AirvaneTest/TempDir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A frame with known folders and root names, and no files of its own.
class CommonFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language table and the configuration are in place before the frame is created on
        // that folder, so they are there whenever it reads them.
        std::filesystem::copy_file(std::filesystem::path(AIRVANE_SOURCE_DIR) / "data" / "Lexipen.lang", m_dir / "Lexipen.lang");
        airvane_test::WriteFileBytes(m_dir / "Airvane.cfg", "<Airvane><Language value=\"2\"/></Airvane>");
        m_frame = std::make_unique<CDCBaseOutFrame>(QString::fromStdString(m_dir.Path().string()));
        m_frame->m_strMediaDir = QStringLiteral("/srv/media");
        m_frame->m_strCGDir = QStringLiteral("/srv/root/CG");
        // The two lists run in parallel, and entry i belongs to the root MediaExt(i+1): "Archive"
        // at index 0 is MediaExt1. The second entry has a name but no folder, to test a root that
        // can be shown but not resolved.
        m_frame->m_arrMediaExtDir = {QStringLiteral("/mnt/archive"), QString()};
        m_frame->m_arrMediaExtName = {QStringLiteral("Archive"), QStringLiteral("Unset")};
        m_frame->m_nMediaExtCount = 2;
        // Done last because the frame must exist before its pointer is handed over.
        m_functions = CCommonFunctions(m_frame.get());
    }

    // Members are destroyed in reverse order, so m_functions goes before the frame it points to,
    // and the frame before its folder. Keep this order.
    airvane_test::TempDir m_dir;
    std::unique_ptr<CDCBaseOutFrame> m_frame;
    CCommonFunctions m_functions;
};

// An empty string in the last two columns means that the conversion must return an empty result.
struct PathCase {
    const char* logical;
    const char* real;     // GetPathFromLogicalPath
    const char* display;  // GetPathNameFromLogicalPath
};

}  // namespace

// Sends each row through both conversions, since they differ on purpose: the real path is refused
// for a ".." component, while the display form keeps the text as it was.
TEST_F(CommonFunctionsTest, LogicalPathsToRealAndDisplayForms)
{
    // The display names come from the English table: 10300 "Main Media", 10301 "Captions",
    // 10302 "Capture", 10303 "Switcher".
    for (const PathCase& c : {
             // The root name ends at the first backslash. Doubled backslashes shrink to one slash
             // in the real path but stay in the display form. Capture and Switcher have no folder,
             // so only the rest, such as "\2", is left. "MediaMain/../secret" has no backslash, so
             // all of it is taken as a root name and matches none. Only a component that is
             // exactly ".." is refused; "..hidden" and "a..b.mxf" pass.
             PathCase{"MediaMain\\news\\a.mxf", "/srv/media/news/a.mxf", "Main Media\\news\\a.mxf"},
             PathCase{"MediaMain", "/srv/media", "Main Media"},
             PathCase{"MediaMain\\\\double\\\\b.mxf", "/srv/media/double/b.mxf", "Main Media\\\\double\\\\b.mxf"},
             PathCase{"MediaMain\\mixed/slash\\c.mxf", "/srv/media/mixed/slash/c.mxf", "Main Media\\mixed/slash\\c.mxf"},
             PathCase{"CGMain\\logo.cg", "/srv/root/CG/logo.cg", "Captions\\logo.cg"},
             PathCase{"Capture\\2", "\\2", "Capture\\2"},
             PathCase{"Switcher\\5", "\\5", "Switcher\\5"},
             PathCase{"MediaExt1\\old\\d.mxf", "/mnt/archive/old/d.mxf", "Archive\\old\\d.mxf"},
             PathCase{"MediaExt2\\e.mxf", "", "Unset\\e.mxf"},  // configured without a folder
             PathCase{"MediaExt3\\f.mxf", "", ""},               // only two extra roots configured
             PathCase{"MediaExt0\\f.mxf", "", ""},
             PathCase{"MediaExt6\\f.mxf", "", ""},
             PathCase{"mediamain\\a.mxf", "", ""},  // names compare exactly
             PathCase{"D:\\media\\a.mxf", "", ""},
             PathCase{"\\a.mxf", "", ""},
             PathCase{"", "", ""},
             // Paths from playlists and the network never climb out of their root.
             PathCase{"MediaMain\\..\\..\\etc\\passwd", "", "Main Media\\..\\..\\etc\\passwd"},
             PathCase{"MediaMain\\news\\..\\x.mxf", "", "Main Media\\news\\..\\x.mxf"},
             PathCase{"MediaMain/../secret", "", ""},
             PathCase{"CGMain\\..", "", "Captions\\.."},
             PathCase{"Capture\\..\\1", "", "Capture\\..\\1"},
             PathCase{"MediaMain\\..hidden\\a..b.mxf", "/srv/media/..hidden/a..b.mxf", "Main Media\\..hidden\\a..b.mxf"},
         }) {
        // The row's input is printed on failure, and EXPECT lets the remaining rows run.
        EXPECT_EQ(m_functions.GetPathFromLogicalPath(QString::fromUtf8(c.logical)), QString::fromUtf8(c.real)) << c.logical;
        EXPECT_EQ(m_functions.GetPathNameFromLogicalPath(QString::fromUtf8(c.logical)), QString::fromUtf8(c.display)) << c.logical;
    }
}

TEST_F(CommonFunctionsTest, DisplayPathsBackToLogicalPaths)
{
    struct Case {
        const char* display;
        const char* logical;
    };
    // The first part must equal a display name exactly, including case. A bare root such as
    // "Switcher" works without a backslash.
    for (const Case c : {Case{"Main Media\\news\\a.mxf", "MediaMain\\news\\a.mxf"}, Case{"Captions\\x.cg", "CGMain\\x.cg"},
                         Case{"Capture\\1", "Capture\\1"}, Case{"Switcher", "Switcher"},
                         Case{"Archive\\old.mxf", "MediaExt1\\old.mxf"}, Case{"Unset\\y", "MediaExt2\\y"},
                         Case{"Nowhere\\a.mxf", ""}, Case{"main media\\a.mxf", ""}, Case{"", ""}}) {
        EXPECT_EQ(m_functions.GetLogicalPathFromPathName(QString::fromUtf8(c.display)), QString::fromUtf8(c.logical))
            << c.display;
    }
    // An extra root beyond the configured count is not offered.
    m_frame->m_nMediaExtCount = 1;
    // With a count of 1 only index 0 is searched, so "Unset" at index 1 is no longer found.
    EXPECT_EQ(m_functions.GetLogicalPathFromPathName(QStringLiteral("Unset\\y")), QString());
    EXPECT_EQ(m_functions.GetPathFromLogicalPath(QStringLiteral("MediaExt2\\y")), QString());
    // More names than folders: the count and both lists bound the lookup.
    m_frame->m_nMediaExtCount = 9;
    // The count of 9 exceeds the two entries in each list. MediaExt2 still maps to index 1, while
    // MediaExt5 would need index 4 and must give an empty string instead of reading past the end.
    EXPECT_EQ(m_functions.GetLogicalPathFromPathName(QStringLiteral("Unset\\y")), QStringLiteral("MediaExt2\\y"));
    EXPECT_EQ(m_functions.GetPathNameFromLogicalPath(QStringLiteral("MediaExt5\\y")), QString());
    EXPECT_EQ(m_functions.GetPathFromLogicalPath(QStringLiteral("MediaExt5\\y")), QString());
}

TEST_F(CommonFunctionsTest, PlayModeNamesAndFileNames)
{
    // The position in this array is the mode number, so each name is checked in both directions.
    const char* const names[] = {"Timed", "Timed Insert", "Inserted", "Sequential", "Filler", "Insert Point"};
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(m_functions.GetPlayModeFromInt2Cstring(mode), QString::fromLatin1(names[mode]));
        EXPECT_EQ(m_functions.GetPlayModeFromCstring2int(QString::fromLatin1(names[mode])), mode);
    }
    EXPECT_EQ(m_functions.GetPlayModeFromInt2Cstring(6), QString());
    EXPECT_EQ(m_functions.GetPlayModeFromInt2Cstring(-1), QString());
    // A failed lookup gives -1 because 0 is a valid mode, "Timed".
    EXPECT_EQ(m_functions.GetPlayModeFromCstring2int(QStringLiteral("timed")), -1);
    EXPECT_EQ(m_functions.GetPlayModeFromCstring2int(QString()), -1);

    // Cuts after the first backslash, not the last, so subfolders stay in the result. Without a
    // backslash "a.mxf" comes back whole, but the single character "a" gives an empty string.
    EXPECT_EQ(CCommonFunctions::GetFileNameFromPath(QStringLiteral("MediaMain\\news\\a.mxf")), QStringLiteral("news\\a.mxf"));
    EXPECT_EQ(CCommonFunctions::GetFileNameFromPath(QStringLiteral("a.mxf")), QStringLiteral("a.mxf"));
    EXPECT_EQ(CCommonFunctions::GetFileNameFromPath(QStringLiteral("a")), QString());
    EXPECT_EQ(CCommonFunctions::GetFileNameFromPath(QString()), QString());

    // An object made without a frame answers nothing.
    const CCommonFunctions unset;
    EXPECT_EQ(unset.GetPathFromLogicalPath(QStringLiteral("MediaMain\\a")), QString());
    EXPECT_EQ(unset.GetPlayModeFromCstring2int(QStringLiteral("Timed")), -1);
    CCommonFunctions assigned;
    // Assignment carries the frame over, so the copy resolves paths as m_functions does.
    assigned = m_functions;
    EXPECT_EQ(assigned.GetPathFromLogicalPath(QStringLiteral("MediaMain\\a")), QStringLiteral("/srv/media/a"));
    EXPECT_EQ(assigned.Initial(), 1);
}

namespace {
// Stands in for the desktop's URL handler and keeps what it is given. Qt finds the slot by its
// name, so "Open" must match the string passed to setUrlHandler; that needs Q_OBJECT, and the moc
// file included at the end because the class lives in a .cpp.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};
}  // namespace

TEST_F(CommonFunctionsTest, PagesOpenThroughTheDesktopWithoutACommandLine)
{
    UrlCatcher catcher;
    // From here file URLs go to the catcher, so no browser starts during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    // Spaces, quotes and an ampersand would be split or interpreted on a command line; the name
    // must arrive unchanged.
    const std::filesystem::path page = m_dir / "Cuefolio Log \"today\" & more.html";
    airvane_test::WriteFileBytes(page, "<html/>");
    EXPECT_EQ(m_functions.BrowseHtmlFile(QString::fromStdString(page.string())), 1);
    EXPECT_EQ(m_functions.BrowseHtmlFile(QString::fromStdString((m_dir / "missing.html").string())), 0);
    EXPECT_EQ(m_functions.BrowseHtmlFile(QString()), 0);
    // Removed before the ASSERT, which leaves the function on failure: the handler must not
    // outlast the local catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // One URL for three calls shows that the missing file and the empty name opened nothing. It is
    // an ASSERT because the next line reads element 0.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), QString::fromStdString(page.string()));
}

TEST_F(CommonFunctionsTest, FolderPicker)
{
    EXPECT_EQ(CCommonFunctions::FolderWithSeparator(QStringLiteral("/srv/media")), QStringLiteral("/srv/media/"));
    EXPECT_EQ(CCommonFunctions::FolderWithSeparator(QStringLiteral("/srv/media/")), QStringLiteral("/srv/media/"));
    // The root already ends in a separator, so it must not become "//".
    EXPECT_EQ(CCommonFunctions::FolderWithSeparator(QStringLiteral("/")), QStringLiteral("/"));

    std::filesystem::create_directories(m_dir / "Media");
    const QString media = QString::fromStdString((m_dir / "Media").string());
    // BrowseForFolder blocks in a modal dialog, so the answer has to be scheduled first. The timer
    // fires once the dialog's own event loop runs, and the captured locals are still alive then.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Media folder"));
        dialog->setDirectory(media);
        dialog->selectFile(media);
        // QFileDialog makes accept() protected. Through the QDialog base it can be called, and
        // being virtual it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    QString folder;
    EXPECT_EQ(m_functions.BrowseForFolder(nullptr, QStringLiteral("Media folder"), folder), 1);
    EXPECT_EQ(folder, media + u'/');

    QTimer::singleShot(0, [] {
        if (auto* dialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(dialog)->reject();
    });
    // Filled beforehand to show that a cancelled dialog clears the output instead of leaving the
    // old value.
    folder = QStringLiteral("stale");
    EXPECT_EQ(m_functions.BrowseForFolder(nullptr, QStringLiteral("Media folder"), folder), 0);
    EXPECT_TRUE(folder.isEmpty());
}

#include "CCommonFunctions_test.moc"

/*
 * Drives the folders page without a dialog for the most part: a test edits the widgets, then looks
 * at the model, the folders on disk and the saved configuration. Open writes the keys, builds the
 * page on a recording frame and puts in a folder picker that returns a prepared path. CheckPage
 * comes before OkPage, as it refuses bad folders and creates missing ones, while OkPage saves. The
 * BasicGrid tests need no page and cover the default names of new rows.
 */
#include "Knobwerk/pages/CBasicSetDlg.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/pages/KnobwerkPages.h"

#include "support/PageFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;

namespace {

class FoldersPage : public knobwerk_test::PageFixture {
protected:
    void Open(const std::string& keys, int language = 2)
    {
        MakeFrame("<Language value=\"" + std::to_string(language) + "\"/><RunMode value=\"3\"/>" + keys);
        page = std::make_unique<CBasicSetDlg>(frame.get(), Sink());
        // The picker reads the member when it is called, so a test can change the answer after
        // Open. An empty path stands for a cancelled choice.
        page->SetFolderPicker([this](QWidget*, const QString&) { return picked; });
    }
    QString Temp(const std::string& name) const { return QString::fromStdString((folder.Path() / name).string()); }
    // The extra folder rows as a fresh frame reads them from the file.
    std::vector<std::pair<QString, QString>> SavedRows()
    {
        knobwerk_test::RecordingFrame reread(folder.Folder(), card);
        QStringList names, dirs;
        // Names and folders come back as two parallel lists that are joined by index below.
        reread.GetChildStringValue("MediaDirectoryEx", "name", names, "dir", dirs);
        std::vector<std::pair<QString, QString>> rows;
        for (qsizetype i = 0; i < names.size(); ++i)
            rows.emplace_back(names[i], dirs[i]);
        return rows;
    }
    CKnobwerkUiRoot& Model() { return *static_cast<CKnobwerkUiRoot*>(page->GetModel()); }

    std::unique_ptr<CBasicSetDlg> page;
    QString picked;
};

// The first row's name and folder differ in case ("News" and "news"), so mixing up the two
// attributes would show.
const std::string kKeys =
    "<RootDirectory value=\"Playout\"/><MediaFileDirectory value=\"Playout/Media\"/>"
    "<MediaDirectoryEx><dir name=\"News\" dir=\"news\"/><dir name=\"Sport\" dir=\"Sport\"/></MediaDirectoryEx>";

TEST_F(FoldersPage, LoadsTheFoldersAndRows)
{
    Open(kKeys);
    EXPECT_EQ(page->m_pRootEdit->text(), "Playout");
    // Neither this folder nor the caption folder has a key in the configuration; both are built
    // from the root "Playout".
    EXPECT_EQ(page->m_pListEdit->text(), "Playout/Cuefolio");
    EXPECT_EQ(page->m_pCaptionEdit->text(), "Playout/CG");
    EXPECT_EQ(page->m_pMediaEdit->text(), "Playout/Media");
    ASSERT_EQ(page->m_pGrid->rowCount(), 2);
    EXPECT_EQ(page->m_pGrid->GetRowName(1), "Sport");
    EXPECT_EQ(page->m_pGrid->GetRowFolder(0), "news");
    // The model keeps a row as one text, name and folder joined by "$". That is why a row name
    // must not contain this character.
    EXPECT_EQ(Model().m_extraFolders.GetSaved(),
              (SettingValues{SettingValue::Text("News$news"), SettingValue::Text("Sport$Sport")}));
    EXPECT_TRUE(notifications.empty()) << "showing the loaded values is no edit";
}

// A typed root, the root the model should hold, and the two folders derived from it.
struct RootCase {
    const char* typed;
    const char* root;
    const char* list;
    const char* caption;
};

class FoldersPageRoot : public FoldersPage, public ::testing::WithParamInterface<RootCase> {};

TEST_P(FoldersPageRoot, ListAndCaptionFollowTheRoot)
{
    Open(kKeys);
    page->m_pRootEdit->setText(QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(page->m_pListEdit->text(), QString::fromUtf8(GetParam().list));
    EXPECT_EQ(page->m_pCaptionEdit->text(), QString::fromUtf8(GetParam().caption));
    EXPECT_EQ(Model().m_rootFolder.GetEdited(), SettingValues{SettingValue::Text(QString::fromUtf8(GetParam().root))});
    EXPECT_EQ(Model().m_listFolder.GetEdited(), SettingValues{SettingValue::Text(QString::fromUtf8(GetParam().list))});
}

// Trailing slashes go before the subfolder is added, so "/srv/play//" gives "/srv/play/Cuefolio".
// The root "/" must not give a double slash, and an empty root leaves both folders empty instead
// of pointing to "/Cuefolio".
INSTANTIATE_TEST_SUITE_P(Inputs, FoldersPageRoot,
                         ::testing::Values(RootCase{"/srv/play//", "/srv/play", "/srv/play/Cuefolio", "/srv/play/CG"},
                                           RootCase{"/", "/", "/Cuefolio", "/CG"},
                                           RootCase{"Station/", "Station", "Station/Cuefolio", "Station/CG"},
                                           RootCase{"", "", "", ""}));

TEST_F(FoldersPage, OkCreatesMissingFoldersTopDownAndSaves)
{
    Open(kKeys);
    // Neither "A" nor "B" exists yet, so a parent has to be made before its child.
    const QString root = Temp("A/B");
    page->m_pRootEdit->setText(root);
    const SettingProblem problem = page->CheckPage(KnobwerkCheckStep::OK);
    // A null setting means the check passed. On refusal it points to the model entry that caused
    // it, and reason holds the text.
    EXPECT_EQ(problem.setting, nullptr) << problem.reason.toStdString();
    // These folders are already there before OkPage runs; the check with the OK step makes them.
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "A"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "A/B/Cuefolio"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "A/B/CG"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Playout/Media")) << "relative: under the run folder";
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Sport"));
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<RootDirectory value=\"" + root.toStdString() + "\""));
    EXPECT_TRUE(g_bNeedRestart);
    // Searched for rather than compared with the whole list, because the edit and the save may
    // raise other notifications too.
    EXPECT_NE(std::find(notifications.begin(), notifications.end(), std::pair<int, long>{KNOBWERK_NOTIFY_FOLDERS_CHANGED, 0}),
              notifications.end());
}

TEST_F(FoldersPage, AFolderBelowAPlainFileIsRefusedAndNothingIsSaved)
{
    Open(kKeys);
    // A plain file stands where a parent folder would be needed, so "plain/sub" cannot be created.
    airvane_test::WriteFileBytes(folder.Path() / "plain", "not a folder");
    const std::string before = Config();
    // Uses the whole dialog with the real pages, because the message box and the decision not to
    // accept belong to the dialog and not to the page.
    CKnobwerkDlg dialog(frame.get(), playout::MakeKnobwerkPage);
    auto* folders = static_cast<CBasicSetDlg*>(dialog.GetPage(CKnobwerkDlg::PageFolders));
    folders->m_pRootEdit->setText(Temp("plain/sub"));
    dialog.OnOK();

    ASSERT_EQ(frame->m_messageBoxes.size(), 1u);
    const auto& box = frame->m_messageBoxes.front();
    EXPECT_EQ(box.caption, EnglishText(19090));
    EXPECT_TRUE(box.text.contains(EnglishText(19089)));
    EXPECT_TRUE(box.text.contains(Temp("plain/sub"))) << box.text.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(airvane_test::ReadFileBytes(folder.Path() / "plain"), "not a folder");
    EXPECT_FALSE(g_bNeedRestart);
}

TEST_F(FoldersPage, AnEmptyChangedRootIsRefused)
{
    Open(kKeys);
    page->m_pRootEdit->setText("");
    const SettingProblem problem = page->CheckPage(KnobwerkCheckStep::OK);
    EXPECT_EQ(problem.setting, &Model().m_rootFolder);
}

TEST_F(FoldersPage, ARowWithoutAPickedFolderIsRefused)
{
    Open(kKeys);
    // The new row takes the name "Folder1", which the loaded "News" and "Sport" leave free, and
    // has no folder yet.
    page->OnAddFolder();
    const SettingProblem problem = page->CheckPage(KnobwerkCheckStep::Apply);
    EXPECT_EQ(problem.setting, &Model().m_extraFolders);
    EXPECT_TRUE(problem.reason.contains("Folder1")) << problem.reason.toStdString();
    // The text shown for a missing folder must not be taken as a path and created on disk.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / EnglishText(19018).toStdString()));

    picked = Temp("extra");
    // Row 2 is the added one, behind the two loaded rows.
    page->m_pGrid->PickFolder(2, nullptr);
    // There is no dialog here to answer a refresh notification, so the test calls the page itself.
    page->RefreshFolders();
    EXPECT_EQ(page->CheckPage(KnobwerkCheckStep::Apply).setting, nullptr);
}

// Covers the places where the pattern changes: 10 has no leading one, 20 starts with its digit,
// and 100 is the last number with a text. 0 and 101 give an empty string.
TEST(BasicGridNames, ChineseNumbers)
{
    const std::vector<std::pair<int, const char*>> cases{{1, "一"},   {9, "九"},     {10, "十"},   {11, "十一"},
                                                         {19, "十九"}, {20, "二十"}, {21, "二十一"}, {90, "九十"},
                                                         {99, "九十九"}, {100, "一百"}, {0, ""},     {101, ""}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(BasicGrid::GetChineseNumber(n), QString::fromUtf8(text)) << n;
}

// With 1 to 99 taken the search ends at 100, and it stops there even when that name is taken too,
// so a caller can get a duplicate. Language 1 counts in Chinese numerals, language 2 in digits.
TEST(BasicGridNames, TheFirstFreeNumberUpToAHundred)
{
    QStringList taken;
    for (int n = 1; n <= 99; ++n)
        taken << "Folder" + QString::number(n);
    EXPECT_EQ(BasicGrid::MakeDefaultRowName("Folder", 2, taken), "Folder100");
    taken << "Folder100";
    EXPECT_EQ(BasicGrid::MakeDefaultRowName("Folder", 2, taken), "Folder100") << "all taken: the hundredth anyway";
    EXPECT_EQ(BasicGrid::MakeDefaultRowName(QString::fromUtf8("目录"), 1, {}), QString::fromUtf8("目录一"));
}

struct NamingCase {
    int language;
    std::vector<const char*> names;  // after three adds, deleting the second, and one more add
};

class FoldersPageNaming : public FoldersPage, public ::testing::WithParamInterface<NamingCase> {};

// Three adds give numbers 1, 2 and 3. Deleting the middle row frees 2, and the next add takes that
// number but goes to the end, hence the order 1, 3, 2.
TEST_P(FoldersPageNaming, NewRowsTakeTheFirstFreeName)
{
    Open("<RootDirectory value=\"Playout\"/><MediaDirectoryEx/>", GetParam().language);
    for (int i = 0; i < 3; ++i)
        page->OnAddFolder();
    page->m_pGrid->selectRow(1);
    page->OnDeleteFolder();
    page->OnAddFolder();
    std::vector<QString> names;
    for (int row = 0; row < page->m_pGrid->rowCount(); ++row)
        names.push_back(page->m_pGrid->GetRowName(row));
    std::vector<QString> expected;
    for (const char* name : GetParam().names)
        expected.push_back(QString::fromUtf8(name));
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, FoldersPageNaming,
                         ::testing::Values(NamingCase{0, {"目录一", "目录三", "目录二"}},
                                           NamingCase{2, {"Folder1", "Folder3", "Folder2"}}));

TEST_F(FoldersPage, DeleteRemovesARowOnlyFromTheGridOrItsEditor)
{
    Open(kKeys);
    page->show();
    page->m_pGrid->selectRow(0);
    // A grid row is selected while the key goes to the root edit, so the selection alone must not
    // be enough to delete the row.
    QTest::keyClick(page->m_pRootEdit, Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->m_pGrid->rowCount(), 2) << "Delete in the root edit edits the text only";

    QTest::keyClick(page->m_pGrid, Qt::Key_Delete);
    QCoreApplication::processEvents();
    ASSERT_EQ(page->m_pGrid->rowCount(), 1);
    EXPECT_EQ(page->m_pGrid->GetRowName(0), "Sport");
    EXPECT_EQ(Model().m_extraFolders.GetEdited(), SettingValues{SettingValue::Text("Sport$Sport")});

    page->m_pGrid->selectRow(0);
    page->m_pGrid->editItem(page->m_pGrid->item(0, BasicGrid::ColName));
    // The grid's in-place editor is a child of its viewport. Delete pressed there removes the row
    // as it does in the grid itself.
    auto* editor = page->m_pGrid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->m_pGrid->rowCount(), 0);
}

TEST_F(FoldersPage, RowNamesStayUniqueAndWithoutDollar)
{
    Open(kKeys);
    QTableWidgetItem* sport = page->m_pGrid->item(1, BasicGrid::ColName);
    // The edit has to be opened first, because the name to fall back to is the one noted when
    // editing begins.
    page->m_pGrid->editItem(sport);  // the edit starts from "Sport"
    sport->setText("News");
    EXPECT_EQ(sport->text(), "Sport") << "a duplicate goes back to the name the edit began with";
    page->m_pGrid->editItem(sport);
    sport->setText("Sp$rt");
    EXPECT_EQ(sport->text(), "Sport") << "\"$\" would split the stored row";
    page->m_pGrid->editItem(sport);
    sport->setText("Sports");
    EXPECT_EQ(sport->text(), "Sports");
}

// This configuration has no MediaDirectoryEx element, so saving has to add it before it can hold a
// row. The picked path ends in a slash, which must be gone in the file.
TEST_F(FoldersPage, SaverReplacesTheRowsAndCreatesAMissingElement)
{
    Open("<RootDirectory value=\"Playout\"/><MediaFileDirectory value=\"Playout/Media\"/>");
    picked = Temp("extra/");
    const int row = page->m_pGrid->AddDefaultRow();
    page->m_pGrid->PickFolder(row, nullptr);
    page->RefreshFolders();
    ASSERT_EQ(page->CheckPage(KnobwerkCheckStep::OK).setting, nullptr);
    page->OkPage();
    EXPECT_EQ(SavedRows(), (std::vector<std::pair<QString, QString>>{{"Folder1", Temp("extra")}})) << Config();
}

// Two rows were loaded and one is deleted. The file must then hold "Sport" once, with neither a
// leftover "News" nor a second copy of the kept row.
TEST_F(FoldersPage, SaverRemovesExactlyTheLoadedRows)
{
    Open(kKeys);
    page->m_pGrid->selectRow(0);
    page->OnDeleteFolder();
    std::filesystem::create_directories(folder.Path() / "Sport");
    ASSERT_EQ(page->CheckPage(KnobwerkCheckStep::OK).setting, nullptr);
    page->OkPage();
    EXPECT_EQ(SavedRows(), (std::vector<std::pair<QString, QString>>{{"Sport", "Sport"}})) << Config();
}

TEST_F(FoldersPage, BrowseButtonsPickTheRootAndTheMediaFolder)
{
    Open(kKeys);
    // A picked folder takes the same way as a typed one: the slash is dropped and the list folder
    // follows.
    picked = "/srv/station/";
    QTest::mouseClick(page->m_pRootButton, Qt::LeftButton);
    EXPECT_EQ(page->m_pRootEdit->text(), "/srv/station");
    EXPECT_EQ(page->m_pListEdit->text(), "/srv/station/Cuefolio");
    picked = "/srv/clips";
    QTest::mouseClick(page->m_pMediaButton, Qt::LeftButton);
    EXPECT_EQ(page->m_pMediaEdit->text(), "/srv/clips");
    EXPECT_EQ(Model().m_mediaFolder.GetEdited(), SettingValues{SettingValue::Text("/srv/clips")});
    picked.clear();  // cancelled: nothing changes
    QTest::mouseClick(page->m_pMediaButton, Qt::LeftButton);
    EXPECT_EQ(page->m_pMediaEdit->text(), "/srv/clips");
}

// The loaded root is "Playout" as well, so the empty grid is what shows that the defaults came
// back and not the loaded values.
TEST_F(FoldersPage, RestoreShowsTheDemoFolders)
{
    Open(kKeys);
    page->m_pRootEdit->setText("/elsewhere");
    page->RestorePage();
    EXPECT_EQ(page->m_pRootEdit->text(), "Playout");
    EXPECT_EQ(page->m_pListEdit->text(), "Playout/Cuefolio");
    EXPECT_EQ(page->m_pCaptionEdit->text(), "Playout/CG");
    EXPECT_EQ(page->m_pGrid->rowCount(), 0);
}

}  // namespace

/*
 * Exercises the capture-source page: a grid of four rows with video and audio sources, and an
 * emergency source made of a type and an index into that type's rows. Open() writes a
 * configuration and builds frame and page; Reopen() rebuilds both over the same folder, so a test
 * can see what OK really stored. Sources are kept as numbers and shown by name, which is where
 * most edge cases lie. Changing the type also changes the list the index refers to, so the two
 * settings are checked together.
 */
#include "Knobwerk/pages/CSwitchCtrlDlg.h"

#include "support/PageFixture.h"

#include <QComboBox>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;

namespace {

// Emergency source type 0 picks from these rows by 0-based index, so index 1 is "Remote".
const std::string kSwitcherRows =
    "<SwitcherController><SC1 enabled=\"1\" name=\"Studio\" input=\"1\" output=\"1\"/>"
    "<SC2 enabled=\"0\" name=\"Remote\" input=\"2\" output=\"1\"/></SwitcherController>";
// The numbers cover the awkward cases: video 3 matches no source, and audio 18 belongs to two
// names.
const std::string kCaptureRows =
    "<CaptureSourceController>"
    "<CSC1 enabled=\"1\" name=\"Cam 1\" channel=\"0\" video=\"4\" audio=\"1\"/>"
    "<CSC2 enabled=\"0\" name=\"Cam 2\" channel=\"1\" video=\"3\" audio=\"18\"/>"
    "<CSC3 enabled=\"0\" name=\"Cam 3\" channel=\"2\" video=\"7\" audio=\"0\"/>"
    "<CSC4 enabled=\"0\" name=\"Cam 4\" channel=\"3\" video=\"0\" audio=\"2\"/>"
    "</CaptureSourceController>";

class CaptureSourcePage : public knobwerk_test::PageFixture {
protected:
    void Open(const std::string& keys = kSwitcherRows + kCaptureRows + "<EmergencySource type=\"0\" index=\"1\"/>")
    {
        MakeFrame("<Language value=\"2\"/><RunMode value=\"3\"/>" + keys);
        page = std::make_unique<CSwitchCtrlDlg>(frame.get(), Sink());
    }
    // Leaves the configuration file alone, unlike Open(), so the new page shows what was saved.
    // The page is released before the frame it points at, and the global accessor must be moved to
    // the new frame before a page is built on it.
    void Reopen()
    {
        page.reset();
        frame.reset();
        frame = std::make_unique<knobwerk_test::RecordingFrame>(folder.Folder(), card);
        g_KnobwerkCfg.SetFrame(frame.get());
        page = std::make_unique<CSwitchCtrlDlg>(frame.get(), Sink());
    }
    // Gives the position of a named option in the column's list, which is what PickOption() takes,
    // not the number stored for it. An unknown name gives -1.
    int Option(int column, const char* name) const
    {
        const auto& options = page->m_pGrid->GetOptions(column);
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].first == name)
                return static_cast<int>(i);
        return -1;
    }
    CKnobwerkUiCaptureControl& Model() { return *page->GetControlModel(); }
    std::unique_ptr<CSwitchCtrlDlg> page;
};

// SDI-2 and ASI-2 share the number 18, so the choice between them does not survive storing: the
// number is kept and the name shown is SDI-2.
TEST_F(CaptureSourcePage, SourcesTravelAsNumbersAndShowByName)
{
    Open();
    ASSERT_EQ(page->m_pGrid->rowCount(), 4);
    EXPECT_EQ(page->m_pGrid->GetRowText(0, CRowGrid::ColFirst), "SDI");
    EXPECT_EQ(page->m_pGrid->GetRowText(1, CRowGrid::ColFirst), "") << "no video source 3";
    EXPECT_EQ(page->m_pGrid->GetRowText(1, CRowGrid::ColSecond), "SDI-2") << "18 shows as SDI-2";
    EXPECT_EQ(page->m_pGrid->GetRowText(2, CRowGrid::ColFirst), "Y-CVBS");
    EXPECT_EQ(page->m_pGrid->GetOptions(CRowGrid::ColFirst).size(), 11u);
    EXPECT_EQ(page->m_pGrid->GetOptions(CRowGrid::ColSecond).size(), 7u);

    // ASI-2 is stored as 18, the number the card receives, and reads back as SDI-2.
    ASSERT_TRUE(page->m_pGrid->PickOption(0, CRowGrid::ColSecond, Option(CRowGrid::ColSecond, "ASI-2")));
    QCoreApplication::processEvents();
    // The fields are name$video$audio$enabled. Picking ASI-2 makes the first row "Cam 1$4$18$1";
    // the second row's unknown video 3 is collected as -1 although nobody edited it.
    const SettingValues rows = Model().m_rows.GetEdited();
    EXPECT_EQ(rows[0], SettingValue::Text("Cam 1$4$18$1"));
    EXPECT_EQ(rows[1], SettingValue::Text("Cam 2$-1$18$0")) << "an empty cell collects as -1";
    page->OkPage();
    Reopen();
    EXPECT_EQ(page->m_pGrid->GetRowText(0, CRowGrid::ColSecond), "SDI-2");
    EXPECT_EQ(page->m_pGrid->GetRowNumber(0, CRowGrid::ColSecond), 18);
}

// The fourth row's video source goes from 0 to 32 in the frame on Apply and back to 0 on Cancel.
TEST_F(CaptureSourcePage, RowsReachTheHostOnApplyAndGoBackOnCancel)
{
    Open();
    page->m_pGrid->SetRowNumber(3, CRowGrid::ColFirst, 32);
    QCoreApplication::processEvents();
    page->ApplyPage();
    EXPECT_EQ(frame->m_captureSourceRows[3].videoSource, 32);
    EXPECT_TRUE(g_bControllerSettingsChanged);
    page->CancelPage();
    EXPECT_EQ(frame->m_captureSourceRows[3].videoSource, 0);
}

TEST_F(CaptureSourcePage, ChangingTheTypeMovesTheIndexAndCancelRestoresTheEmergencySource)
{
    Open();
    EXPECT_EQ(page->m_pType->currentIndex(), 0);
    EXPECT_EQ(page->m_pIndex->currentText(), "Remote");
    {
        // Renames the rows in the frame only, behind the page's back. "Applied 1" in the list then
        // proves that the names come from the host and not from the page's own grid.
        std::lock_guard lock(frame->m_csConfig);
        for (int i = 0; i < 4; ++i)
            frame->m_captureSourceRows[static_cast<std::size_t>(i)].name = QStringLiteral("Applied %1").arg(i + 1);
        frame->m_nEmergencySourceType = 0;
        frame->m_nEmergencySourceIndex = 1;
    }
    page->m_pType->setCurrentIndex(1);
    // setCurrentIndex() does not stand for a user's choice, so the handler is called directly. It
    // fills the list with the four capture rows and moves the edited index from 1 to 0.
    page->OnSelchangeEmergencyType();
    EXPECT_EQ(page->m_pIndex->count(), 4);
    EXPECT_EQ(page->m_pIndex->currentText(), "Applied 1") << "the host's applied rows";
    EXPECT_EQ(Model().m_index.GetEdited(), SettingValues{SettingValue::I4(0)}) << "the index follows the new list";
    // A null setting in the result means that the check found no problem.
    EXPECT_EQ(page->CheckPage(KnobwerkCheckStep::Apply).setting, nullptr);
    page->ApplyPage();
    EXPECT_EQ(frame->m_nEmergencySourceType, 1);
    EXPECT_EQ(frame->m_nEmergencySourceIndex, 0);
    EXPECT_TRUE(g_bSwitchSettingsChanged);
    page->CancelPage();
    EXPECT_EQ(frame->m_nEmergencySourceType, 0) << "Cancel takes the applied source back";
    EXPECT_EQ(frame->m_nEmergencySourceIndex, 1);
}

// Edits go straight to the model because the index list would not offer such a value. Index 6 is
// past the four capture rows (0 to 3) but within the eight switcher rows (0 to 7), so only the
// type decides whether it passes. The problem names the index, not the type.
TEST_F(CaptureSourcePage, AnIndexBeyondTheTypesRowsIsRefused)
{
    Open();
    Model().OnEdited(&Model().m_type, {SettingValue::I4(1)});
    Model().OnEdited(&Model().m_index, {SettingValue::I4(6)});
    const SettingProblem problem = page->CheckPage(KnobwerkCheckStep::OK);
    EXPECT_EQ(problem.setting, &Model().m_index);
    EXPECT_EQ(problem.reason, EnglishText(19049));
    Model().OnEdited(&Model().m_type, {SettingValue::I4(0)});
    EXPECT_EQ(page->CheckPage(KnobwerkCheckStep::OK).setting, nullptr) << "switcher rows go up to 8";
}

// After Restore the index list has eight entries, although only two switcher rows are configured.
TEST_F(CaptureSourcePage, RestoreThenOkStoresTheDefaults)
{
    Open();
    page->RestorePage();
    EXPECT_EQ(page->m_pIndex->count(), 8);
    EXPECT_EQ(page->m_pIndex->itemText(0), EnglishText(19084) + "1");
    page->OkPage();
    Reopen();
    // Read from a reopened page, so these defaults have been through the file. The first row is
    // enabled with video 4 and audio 1; the other three are disabled with both sources 0.
    EXPECT_EQ(Model().m_rows.GetSaved(),
              (SettingValues{SettingValue::Text(EnglishText(19080) + "$4$1$1"), SettingValue::Text(EnglishText(19081) + "$0$0$0"),
                             SettingValue::Text(EnglishText(19082) + "$0$0$0"), SettingValue::Text(EnglishText(19083) + "$0$0$0")}));
    EXPECT_EQ(Model().m_type.GetSaved(), SettingValues{SettingValue::I4(0)});
    EXPECT_EQ(Model().m_index.GetSaved(), SettingValues{SettingValue::I4(0)});
}

TEST_F(CaptureSourcePage, ShortAndMissingRowListsAreFilledAndSaved)
{
    Open("<CaptureSourceController><CSC1 enabled=\"1\" name=\"Only\" channel=\"0\" video=\"4\" audio=\"1\"/>"
         "</CaptureSourceController>");
    ASSERT_EQ(page->m_pGrid->rowCount(), 4);
    EXPECT_EQ(page->m_pGrid->GetRowName(0), "Only");
    EXPECT_EQ(page->m_pGrid->GetRowName(3), EnglishText(19083));
    EXPECT_EQ(page->m_pType->currentIndex(), -1) << "no EmergencySource: nothing selected";
    // Edits a row that was filled in, not loaded, to show that it is saved with the rest.
    page->m_pGrid->SetRowNumber(3, CRowGrid::ColFirst, 5);
    QCoreApplication::processEvents();
    page->OkPage();
    Reopen();
    EXPECT_EQ(page->m_pGrid->GetRowNumber(3, CRowGrid::ColFirst), 5);
    QStringList names, channels;
    frame->GetChildStringValue("CaptureSourceController", "name", names, "channel", channels);
    EXPECT_EQ(channels, (QStringList{"0", "1", "2", "3"})) << "added rows take their position's channel";

    // Repeats the opening with no keys for this page at all; the grid must still have four rows.
    page.reset();
    frame.reset();
    Open("");
    EXPECT_EQ(page->m_pGrid->rowCount(), 4);
}

}  // namespace

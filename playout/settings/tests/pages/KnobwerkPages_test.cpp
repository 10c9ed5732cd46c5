/*
 * Opens the whole settings dialog on the demo configuration, presses OK and requires that it
 * closes without a message box. A second frame over the same folder then reads two settings back.
 */
#include "Knobwerk/pages/KnobwerkPages.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"

#include "support/PageFixture.h"

#include <filesystem>

namespace {

class KnobwerkPages : public knobwerk_test::PageFixture {};

TEST_F(KnobwerkPages, TheDemoConfigurationOpensAndIsAcceptedUnchanged)
{
    const std::string demo = airvane_test::ReadFileBytes(std::filesystem::path(AIRVANE_SOURCE_DIR) / "data/Airvane.cfg");
    airvane_test::WriteFileBytes(folder.ConfigPath(), demo);
    // Built directly, since MakeFrame() would overwrite the demo file.
    frame = std::make_unique<knobwerk_test::RecordingFrame>(folder.Folder(), card);
    {
        CKnobwerkDlg dialog(frame.get(), playout::MakeKnobwerkPage);
        for (int page = 0; page < CKnobwerkDlg::kPageCount; ++page)
            ASSERT_NE(dialog.GetPage(page), nullptr);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(frame->m_messageBoxes.empty()) << frame->m_messageBoxes.front().text.toStdString();
    // The demo's relative folders were created under the run folder.
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Playout/Cuefolio"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "Playout/Media"));
    knobwerk_test::RecordingFrame reread(folder.Folder(), card);
    EXPECT_EQ(reread.GetStringValue("RootDirectory"), "Playout");
    EXPECT_EQ(reread.GetStringValue("SynchPort"), "6100");
}

}  // namespace

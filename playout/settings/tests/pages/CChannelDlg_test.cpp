/*
 * Drives the playout and capture channel pages against an inventory of two cards and checks what
 * reaches the page, the configuration text and the live fields of the frame. A choice travels from
 * the list index through OnSelchangeChannel into one setting text of the form card$video$audio.
 * ApplyPage leaves file and frame as they are; OkPage writes the keys, updates the frame and sets
 * g_bNeedRestart. The frame has to be built before a page, which is given its pointer. Two tests
 * put the page inside the whole dialog to check the refusal and the restart message.
 */
#include "Knobwerk/pages/CChannelDlg.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/pages/CFunSetDlg.h"
#include "Knobwerk/pages/KnobwerkPages.h"

#include "support/PageFixture.h"

#include <QComboBox>
#include <QLineEdit>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;

namespace {

// Two cards: a Vx300A (its model name holds "V" and "A") whose second output has no audio output of
// the same similar-channel number, and a Vx400.
const std::string kInventory =
    "[Card1]\nType=0x5000\nSubType=0x5010\nVideoMode=30\n"
    "Channel1=in video 0 0\nChannel2=in video 1 1\nChannel3=out video 3 0\nChannel4=out video 5 1\n"
    "Channel5=in audio 0 0\nChannel6=in audio 1 1\nChannel7=out audio 2 0\n"
    "[Card2]\nType=0x6000\nSubType=0x6000\nVideoMode=30\n"
    "Channel1=in video 0 0\nChannel2=out video 3 0\nChannel3=in audio 0 0\nChannel4=out audio 2 0\n";

// The first number counts cards from 1 while the stored card number counts from 0, so
// "2-Vx400-V1-A1" is card 1. Both pages show the same three texts because the first card has two
// video inputs and two video outputs, and the second has one of each.
const QStringList kEntries{"1-Vx300A-V1-A1", "1-Vx300A-V2-A2", "2-Vx400-V1-A1"};

enum class Which { Playout, Capture };

class ChannelPage : public knobwerk_test::PageFixture {
protected:
    void Open(Which which, const std::string& keys)
    {
        MakeFrameOnSoftwareCard("<Language value=\"2\"/><RunMode value=\"3\"/>" + keys, kInventory);
        if (which == Which::Playout)
            page = std::make_unique<CChannelDlg>(frame.get(), Sink());
        else
            page = std::make_unique<CCaptureDlg>(frame.get(), Sink());
    }
    QStringList Entries() const
    {
        QStringList texts;
        for (int i = 0; i < page->m_pList->count(); ++i)
            texts << page->m_pList->itemText(i);
        return texts;
    }
    void Pick(int index)
    {
        // setCurrentIndex does not emit activated, the signal for a user's choice, so the handler
        // is called by hand to carry the new index into the setting.
        page->m_pList->setCurrentIndex(index);
        page->OnSelchangeChannel();
    }
    SettingValues Edited() const { return page->GetChannelModel()->GetChannelSetting()->GetEdited(); }

    std::unique_ptr<CChannelPageDlg> page;
};

// selected is the expected list index; -1 means that no entry matches the stored card, video and
// audio numbers, or that the keys are absent.
struct StoredCase {
    Which which;
    std::string keys;
    int selected;
};

class ChannelPageStored : public ChannelPage, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(ChannelPageStored, ListsTheTableAndSelectsTheStoredChoice)
{
    Open(GetParam().which, GetParam().keys);
    EXPECT_EQ(Entries(), kEntries);
    EXPECT_EQ(page->m_pList->currentIndex(), GetParam().selected);
}

// Card 1, video 3, audio 2 is the output of the Vx400, hence index 2; the same pair on card 0 is
// index 0. Video 9 is on no card and card 3 is not in the inventory, so both give -1 instead of
// falling back to the first entry. For capture, 0/1/1 is the second input of the first card, index
// 1.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChannelPageStored,
    ::testing::Values(
        StoredCase{Which::Playout,
                   "<PlayoutCardNumber1 value=\"1\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>", 2},
        StoredCase{Which::Playout,
                   "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>", 0},
        StoredCase{Which::Playout,
                   "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"9\"/><PlayoutAudioChannel1 value=\"2\"/>", -1},
        StoredCase{Which::Playout, "", -1},
        StoredCase{Which::Capture,
                   "<CaptureCardNumber1 value=\"0\"/><CaptureVideoChannel1 value=\"1\"/><CaptureAudioChannel1 value=\"1\"/>", 1},
        StoredCase{Which::Capture,
                   "<CaptureCardNumber1 value=\"3\"/><CaptureVideoChannel1 value=\"1\"/><CaptureAudioChannel1 value=\"1\"/>", -1},
        StoredCase{Which::Capture, "", -1}));

TEST_F(ChannelPage, OpeningLeavesTheHostAsItIs)
{
    MakeFrameOnSoftwareCard("<Language value=\"2\"/><RunMode value=\"3\"/><CaptureChannelNumber value=\"0\"/>", kInventory);
    // 7 comes from neither the keys nor the inventory's cards, so a write from either constructor
    // would show up in the checks below.
    frame->m_nPlayoutCardNumber = 7;
    frame->m_captureChannels[0].cardNumber = 7;
    frame->m_curCapture.cardNumber = 7;
    CChannelDlg playout(frame.get(), Sink());
    CCaptureDlg capture(frame.get(), Sink());
    EXPECT_EQ(playout.GetChannelModel()->GetChannelSetting()->GetSaved(), SettingValues{SettingValue::Text("-1$-1$-1")});
    EXPECT_EQ(frame->m_nPlayoutCardNumber, 7);
    EXPECT_EQ(frame->m_captureChannels[0].cardNumber, 7) << "missing keys no longer write -1 into the live entry";
    EXPECT_EQ(frame->m_curCapture.cardNumber, 7);
}

TEST_F(ChannelPage, APickIsAppliedOnlyToThePageAndSavedOnOk)
{
    Open(Which::Playout, "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>");
    const std::string before = Config();
    Pick(2);
    // Third entry: card 1, video output 3, audio output 2. Video and audio equal those of the
    // stored choice, so the card number alone tells the two apart.
    EXPECT_EQ(Edited(), SettingValues{SettingValue::Text("1$3$2")});
    page->ApplyPage();
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(frame->m_nPlayoutCardNumber, 0);
    EXPECT_FALSE(g_bNeedRestart);

    ASSERT_EQ(page->CheckPage(KnobwerkCheckStep::OK).setting, nullptr);
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<PlayoutCardNumber1 value=\"1\""));
    EXPECT_TRUE(ConfigHas("<PlayoutVideoChannel1 value=\"3\""));
    EXPECT_TRUE(ConfigHas("<PlayoutAudioChannel1 value=\"2\""));
    std::lock_guard lock(frame->m_csConfig);
    EXPECT_EQ(frame->m_nPlayoutCardNumber, 1);
    EXPECT_EQ(frame->m_nPlayoutVideoChannel, 3);
    EXPECT_EQ(frame->m_nPlayoutAudioChannel, 2);
    EXPECT_TRUE(g_bNeedRestart);
}

TEST_F(ChannelPage, PickingAnotherEntryAndBackSavesNothing)
{
    Open(Which::Playout, "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>");
    Pick(2);
    // Puts the edited text back to 0$3$2, the saved value, so OkPage finds no difference and
    // neither the frame nor the restart flag changes.
    Pick(0);
    page->OkPage();
    EXPECT_FALSE(g_bNeedRestart);
    EXPECT_EQ(frame->m_nPlayoutCardNumber, 0);
}

TEST_F(ChannelPage, AnOutputWithoutItsAudioIsRefusedAndNothingIsWritten)
{
    Open(Which::Playout, "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>");
    Pick(1);
    // The second output is video 5 with similar-channel number 1, but the one audio output of that
    // card has number 0. The audio part therefore becomes -1, although the list text still says
    // A2.
    EXPECT_EQ(Edited(), SettingValues{SettingValue::Text("0$5$-1")});
    const SettingProblem problem = page->CheckPage(KnobwerkCheckStep::Apply);
    EXPECT_EQ(problem.setting, page->GetChannelModel()->GetChannelSetting());
    EXPECT_TRUE(problem.reason.contains(EnglishText(19040))) << problem.reason.toStdString();
    EXPECT_TRUE(problem.reason.contains("1-Vx300A-V2-A2"));
}

TEST_F(ChannelPage, TheDialogRefusesTheUnpairedOutputWithNothingWritten)
{
    MakeFrameOnSoftwareCard("<Language value=\"2\"/><RunMode value=\"3\"/><RootDirectory value=\"Playout\"/>"
                            "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>",
                            kInventory);
    const std::string before = Config();
    CKnobwerkDlg dialog(frame.get(), playout::MakeKnobwerkPage);
    auto* playout = static_cast<CChannelDlg*>(dialog.GetPage(CKnobwerkDlg::PagePlayoutChannel));
    playout->m_pList->setCurrentIndex(1);
    playout->OnSelchangeChannel();
    dialog.OnOK();
    // ASSERT ends the test when no box was shown; the next line would otherwise index an empty
    // list.
    ASSERT_EQ(frame->m_messageBoxes.size(), 1u);
    EXPECT_TRUE(frame->m_messageBoxes[0].text.contains(EnglishText(19002)));
    EXPECT_EQ(dialog.GetCurrentPage(), CKnobwerkDlg::PagePlayoutChannel);
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(frame->m_nPlayoutVideoChannel, 3);
}

// Two pages change settings that need a restart, the card from 0 to 1 and the port from 6100 to
// 6200. One OnOK has to save both and still show a single message box.
TEST_F(ChannelPage, RestartNoticeOnceWithOtherPagesRestartSaves)
{
    MakeFrameOnSoftwareCard("<Language value=\"2\"/><RunMode value=\"3\"/><RootDirectory value=\"Playout\"/>"
                            "<SynchPort value=\"6100\"/>"
                            "<PlayoutCardNumber1 value=\"0\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>",
                            kInventory);
    CKnobwerkDlg dialog(frame.get(), playout::MakeKnobwerkPage);
    auto* playout = static_cast<CChannelDlg*>(dialog.GetPage(CKnobwerkDlg::PagePlayoutChannel));
    playout->m_pList->setCurrentIndex(2);
    playout->OnSelchangeChannel();
    auto* options = static_cast<CFunSetDlg*>(dialog.GetPage(CKnobwerkDlg::PagePlayOptions));
    qobject_cast<QLineEdit*>(options->GetControl(CKnobwerkUiSystem::SynchPort))->setText("6200");
    dialog.OnOK();
    ASSERT_EQ(frame->m_messageBoxes.size(), 1u);
    EXPECT_EQ(frame->m_messageBoxes[0].text, EnglishText(19059));
    EXPECT_TRUE(ConfigHas("<SynchPort value=\"6200\""));
    EXPECT_TRUE(ConfigHas("<PlayoutCardNumber1 value=\"1\""));
}

TEST_F(ChannelPage, CapturePickWritesTheFirstEntryAndTheCurrentRecord)
{
    Open(Which::Capture, "<CaptureChannelNumber value=\"0\"/><CaptureCardNumber1 value=\"0\"/>"
                         "<CaptureVideoChannel1 value=\"0\"/><CaptureAudioChannel1 value=\"0\"/>");
    Pick(2);
    // On the capture page the third entry is the input of the second card, video 0 and audio 0.
    EXPECT_EQ(Edited(), SettingValues{SettingValue::Text("1$0$0")});
    page->ApplyPage();
    EXPECT_EQ(frame->m_captureChannels[0].cardNumber, 0) << "Apply changes nothing in the host";
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<CaptureCardNumber1 value=\"1\""));
    std::lock_guard lock(frame->m_csConfig);
    EXPECT_EQ(frame->m_captureChannels[0].cardNumber, 1);
    EXPECT_EQ(frame->m_curCapture.cardNumber, 1);
    EXPECT_TRUE(g_bNeedRestart);
}

TEST_F(ChannelPage, RestoreEnablesApplyOnThePlayoutPageOnly)
{
    Open(Which::Playout, "<PlayoutCardNumber1 value=\"1\"/><PlayoutVideoChannel1 value=\"3\"/><PlayoutAudioChannel1 value=\"2\"/>");
    page->RestorePage();
    EXPECT_EQ(page->m_pList->currentIndex(), 0) << "the default 0$3$2 is the first output";
    EXPECT_EQ(notifications, (std::vector<std::pair<int, long>>{{KNOBWERK_NOTIFY_ENABLE_APPLY, 0}}));

    notifications.clear();
    // Without the reset the new page would be built while the old one still exists, as the
    // assignment destroys the old page last.
    page.reset();
    page = std::make_unique<CCaptureDlg>(frame.get(), Sink());
    page->RestorePage();
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(page->m_pList->currentIndex(), -1) << "the default 0$1$0 matches no input pair here: nothing selected";
    // The inputs of card 0 are the pairs 0/0 and 1/1, so video 1 with audio 0 has no entry. The
    // setting still holds the default even though the list shows no selection.
    EXPECT_EQ(Edited(), SettingValues{SettingValue::Text("0$1$0")});
}

}  // namespace

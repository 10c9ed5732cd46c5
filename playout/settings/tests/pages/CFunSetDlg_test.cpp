/*
 * Drives the play options page and follows a change through four places: a bool field of the frame
 * called its mirror, the card library, the settings events and the configuration text. ApplyPage
 * pushes to the first three, CancelPage pushes the saved value back the same way, and OkPage
 * pushes and then saves. The run mode given to Open decides which controls are shown, and
 * RestorePage leaves hidden ones alone. Three suites need no page: they check the pixel layout and
 * the text rules for ports and addresses as plain functions.
 */
#include "Knobwerk/pages/CFunSetDlg.h"

#include "Knobwerk/helpers/PageHelpers.h"

#include "support/PageFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;
using S = CKnobwerkUiSystem;

namespace {

// Every option off in the file, the addresses and port set.
const std::string kAllOff =
    "<AutoAudioVolume value=\"0\"/><KeepAspectRatio value=\"0\"/><CuefolioLoop value=\"0\"/>"
    "<CuefolioIfDispMemo value=\"0\"/><ShutDown value=\"0\"/><BestRecoveryPoint value=\"0\"/>"
    "<ReturnedByCounter value=\"0\"/><bHideClipInfo value=\"0\"/><bHideInOutPoint value=\"0\"/>"
    "<bHideAudio value=\"0\"/><PlayServer2Ip value=\"10.0.0.2\"/><PlayServer1Ip value=\"10.0.0.1\"/>"
    "<SynchPort value=\"6100\"/><bPlayPauseNotify value=\"0\"/>";

class PlayOptionsPage : public knobwerk_test::PageFixture {
protected:
    // The recorded card calls are cleared last, so a test reads the calls made after Open. The
    // default run mode 3 is playout; 2 gives the edit mode, which shows fewer controls.
    void Open(const std::string& keys, int runMode = 3)
    {
        MakeFrame("<Language value=\"2\"/><RunMode value=\"" + std::to_string(runMode) + "\"/>" + keys);
        // A program channel, so the card calls reach the card library.
        frame->m_card.SetProgramChannelHandle(reinterpret_cast<void*>(0x1000));
        page = std::make_unique<CFunSetDlg>(frame.get(), Sink());
        card->ClearCalls();
    }
    QCheckBox* Box(int setting) { return qobject_cast<QCheckBox*>(page->GetControl(setting)); }
    // A click on the box's indicator (a wide box with a short text has no text under its middle).
    void Click(int setting)
    {
        QTest::mouseClick(Box(setting), Qt::LeftButton, {}, QPoint(6, Box(setting)->height() / 2));
    }
    QLineEdit* Edit(int setting) { return qobject_cast<QLineEdit*>(page->GetControl(setting)); }
    bool Mirror(bool CDCBaseOutFrame::*member)
    {
        std::lock_guard lock(frame->m_csConfig);
        return (*frame).*member;
    }
    // Which settings events are signalled now (consumed).
    std::vector<int> Events()
    {
        // Indexes are added in rising order, so a result can be compared directly. Because a
        // successful wait consumes the event, a second call reports what was signalled since the
        // first.
        std::vector<int> set;
        for (int i = 0; i < 4; ++i)
            if (frame->m_hSettingsEvent[static_cast<std::size_t>(i)].Wait(std::chrono::milliseconds(0)))
                set.push_back(i);
        return set;
    }

    std::unique_ptr<CFunSetDlg> page;
};

struct OptionCase {
    int setting;
    bool CDCBaseOutFrame::*mirror;
    std::vector<int> events;       // signalled by Apply, OK and Cancel of a change
    std::string cardOn, cardOff;   // the card call when switched on, off ("" none)
};

class PlayOption : public PlayOptionsPage, public ::testing::WithParamInterface<OptionCase> {};

// Runs Apply, Cancel and OK on one page, and the order matters. Cancel follows Apply so that there
// is a pushed value to take back, and it leaves the box unchecked so that the second click
// switches it on again for OK.
TEST_P(PlayOption, ApplyOkAndCancelReachMirrorCardAndEvents)
{
    const OptionCase& c = GetParam();
    Open(kAllOff);
    EXPECT_FALSE(Mirror(c.mirror));
    EXPECT_TRUE(card->Functions().empty()) << "opening the page calls no card function";
    const std::string before = Config();

    // Apply: mirror, card and event at once; nothing in the file.
    Click(c.setting);
    page->ApplyPage();
    EXPECT_TRUE(Mirror(c.mirror));
    EXPECT_EQ(Events(), c.events);
    // An empty cardOn has to become an empty vector; a vector holding one empty string would not
    // equal a list without calls.
    EXPECT_EQ(card->Functions(), c.cardOn.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cardOn});
    EXPECT_EQ(Config(), before);

    // Cancel: back to the saved value, pushed the same way.
    card->ClearCalls();
    page->CancelPage();
    EXPECT_FALSE(Mirror(c.mirror));
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(card->Functions(), c.cardOff.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cardOff});
    EXPECT_FALSE(Box(c.setting)->isChecked()) << "the box shows the saved value again";

    // OK: pushed, then saved.
    Click(c.setting);
    page->OkPage();
    EXPECT_TRUE(Mirror(c.mirror));
    EXPECT_EQ(Events(), c.events);
    EXPECT_TRUE(ConfigHas(std::string("<") + S::KeyOf(c.setting) + " value=\"1\"")) << Config();
}

// Volume, aspect ratio and shutdown signal event 0, the other seven event 1. Volume and aspect
// ratio alone also call the card. The function names are compared as text, so their spelling must
// match what the card records.
INSTANTIATE_TEST_SUITE_P(
    Options, PlayOption,
    ::testing::Values(
        OptionCase{S::AutoAudioVolume, &CDCBaseOutFrame::m_bAutoAudioVolume, {0}, "PLAY_EnableAudioVolumnAutoAdjust",
                   "PLAY_DisableAudioVolumnAutoAdjust"},
        OptionCase{S::KeepAspectRatio, &CDCBaseOutFrame::m_bKeepAspectRatio, {0}, "PLAY_EnableWindowRatioAutoAdjust",
                   "PLAY_DisableWindowRatioAutoAdjust"},
        OptionCase{S::CuefolioLoop, &CDCBaseOutFrame::m_bCuefolioLoop, {1}, "", ""},
        OptionCase{S::CuefolioIfDispMemo, &CDCBaseOutFrame::m_bCuefolioIfDispMemo, {1}, "", ""},
        OptionCase{S::ShutDown, &CDCBaseOutFrame::m_bShutDown, {0}, "", ""},
        OptionCase{S::BestRecoveryPoint, &CDCBaseOutFrame::m_bBestRecoveryPoint, {1}, "", ""},
        OptionCase{S::ReturnedByCounter, &CDCBaseOutFrame::m_bReturnedByCounter, {1}, "", ""},
        OptionCase{S::HideClipInfo, &CDCBaseOutFrame::m_bHideClipInfo, {1}, "", ""},
        OptionCase{S::HideInOutPoint, &CDCBaseOutFrame::m_bHideInOutPoint, {1}, "", ""},
        OptionCase{S::HideAudio, &CDCBaseOutFrame::m_bHideAudio, {1}, "", ""}));

TEST_F(PlayOptionsPage, OpeningSetsTheLoadedMirrorsUnderTheFileValues)
{
    Open("<ShutDown value=\"1\"/><bHideAudio value=\"1\"/><CuefolioLoop value=\"1\"/>");
    EXPECT_TRUE(Mirror(&CDCBaseOutFrame::m_bShutDown));
    EXPECT_TRUE(Mirror(&CDCBaseOutFrame::m_bHideAudio));
    EXPECT_TRUE(Box(S::CuefolioLoop)->isChecked());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(notifications.empty());
}

TEST_F(PlayOptionsPage, ApplyTwiceSignalsOnce)
{
    Open(kAllOff);
    Click(S::CuefolioLoop);
    page->ApplyPage();
    EXPECT_EQ(Events(), std::vector<int>{1});
    // The first Events call has emptied the events, so a signal seen now would come from this
    // second Apply. Its value equals the one already pushed, hence none is expected.
    page->ApplyPage();
    EXPECT_TRUE(Events().empty());
}

TEST_F(PlayOptionsPage, LoopOnOkTellsThePlaylistAndTheBrowser)
{
    Open(kAllOff);
    Click(S::CuefolioLoop);
    notifications.clear();
    page->OkPage();
    EXPECT_EQ(notifications, (std::vector<std::pair<int, long>>{{KNOBWERK_NOTIFY_LOOP_PLAY, 1},
                                                                 {KNOBWERK_NOTIFY_FOLDERS_CHANGED, 0}}));
}

TEST_F(PlayOptionsPage, CancelAfterApplyLeavesMirrorCardAndFileAgreeing)
{
    Open(kAllOff);
    Click(S::AutoAudioVolume);
    page->ApplyPage();
    page->CancelPage();
    // Cleared after Cancel, so the single Disable call counted below is made by UpdateConfig. An
    // Enable call there would mean that the applied value had survived the Cancel.
    card->ClearCalls();
    frame->UpdateConfig();  // what the dialog does after Cancel
    EXPECT_FALSE(Mirror(&CDCBaseOutFrame::m_bAutoAudioVolume));
    EXPECT_EQ(card->CallCount("PLAY_EnableAudioVolumnAutoAdjust"), 0u);
    EXPECT_EQ(card->CallCount("PLAY_DisableAudioVolumnAutoAdjust"), 1u);
    EXPECT_TRUE(ConfigHas("<AutoAudioVolume value=\"0\""));
}

TEST_F(PlayOptionsPage, MissingKeysShowWhatTheProgramUsesAndAreNotWritten)
{
    Open("<SynchPort value=\"6100\"/><PlayServer2Ip value=\"10.0.0.2\"/><PlayServer1Ip value=\"10.0.0.1\"/>");
    EXPECT_EQ(Box(S::CuefolioLoop)->checkState(), Qt::Unchecked);
    // A missing key does not have to mean off: this one counts as a saved 1 and shows checked,
    // while the missing CuefolioLoop shows unchecked. Neither is a change, so OkPage writes
    // neither key.
    EXPECT_EQ(page->GetSystemModel()->GetData(S::PlayPauseNotify).GetSaved(), SettingValues{SettingValue::Int(1)});
    EXPECT_TRUE(Box(S::PlayPauseNotify)->isChecked());
    page->OkPage();
    EXPECT_FALSE(ConfigHas("CuefolioLoop")) << Config();
    EXPECT_FALSE(ConfigHas("bPlayPauseNotify"));
    EXPECT_FALSE(g_bNeedRestart);
}

TEST_F(PlayOptionsPage, EditModeShowsTheListOptionsOnlyAndRestoreLeavesTheHiddenOnes)
{
    Open("<ShutDown value=\"1\"/><BestRecoveryPoint value=\"1\"/><PlayServer2Ip value=\"10.0.0.2\"/>"
         "<PlayServer1Ip value=\"10.0.0.1\"/><SynchPort value=\"6100\"/><CuefolioIfDispMemo value=\"1\"/>"
         "<AutoAudioVolume value=\"0\"/>",
         2);
    std::vector<int> visible;
    for (int id : {5060, 5061, 5062, 5214, 5206, 5063, 5205, 5208, 5210, 5216, 5270, 5215, 5212, 5207, 5211, 5203,
                   5213, 5204}) {
        // isVisibleTo tells whether the control would show if the page did, so the result does not
        // depend on the page being on screen.
        if (page->FindControl(id) != nullptr && page->FindControl(id)->isVisibleTo(page.get()))
            visible.push_back(id);
    }
    EXPECT_EQ(visible, (std::vector<int>{5060, 5061, 5062, 5214, 5206, 5208, 5210, 5216}));

    page->RestorePage();
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<ShutDown value=\"1\""));
    EXPECT_TRUE(ConfigHas("<BestRecoveryPoint value=\"1\""));
    EXPECT_TRUE(ConfigHas("<PlayServer1Ip value=\"10.0.0.1\""));
    EXPECT_TRUE(ConfigHas("<PlayServer2Ip value=\"10.0.0.2\""));
    EXPECT_TRUE(ConfigHas("<SynchPort value=\"6100\""));
    EXPECT_TRUE(ConfigHas("<CuefolioIfDispMemo value=\"1\"")) << "restore leaves the remark option";
    EXPECT_TRUE(ConfigHas("<AutoAudioVolume value=\"1\"")) << "visible options take their defaults";
    EXPECT_FALSE(g_bNeedRestart);
}

TEST_F(PlayOptionsPage, PlayoutModeRestoreResetsThePortAndAddressAndNeedsARestart)
{
    Open(kAllOff, 3);
    page->RestorePage();
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<SynchPort value=\"1234\""));
    EXPECT_TRUE(ConfigHas("<PlayServer2Ip value=\"127.0.0.1\""));
    EXPECT_TRUE(ConfigHas("<PlayServer1Ip value=\"10.0.0.1\"")) << "the hidden master address stays";
    EXPECT_TRUE(g_bNeedRestart);
}

TEST(PlayOptionsLayout, PixelRulesAtTwoWidths)
{
    using P = CFunSetDlg::ControlPlacement;
    auto find = [](const std::vector<P>& all, int id) {
        for (const P& p : all)
            if (p.id == id)
                return p;
        // Id 0 marks a control that the layout left out, as opposed to one that is placed but not
        // visible. The check of 5270 in edit mode relies on this.
        return P{0, {}, false};
    };
    // Playout mode, 500 wide: W = 385; eleven rows, the last (hidden 5270) at y 250.
    const auto wide = CFunSetDlg::LayoutControls(500, 15, 3);
    // Row width is the page width less 115: 500 gives 385 and 700 gives 585. Rows are 30 high but
    // start 25 apart, so the tenth row is at 9 * 25 = 225 and the eleventh at 250.
    EXPECT_EQ(find(wide, 5060), (P{5060, QRect(15, 0, 385, 30), true}));
    EXPECT_EQ(find(wide, 5063), (P{5063, QRect(15, 225, 385, 30), true}));
    EXPECT_EQ(find(wide, 5270), (P{5270, QRect(15, 250, 385, 30), false}));
    // The group starts 35 below the last row and is 45 wider than a row: 250 + 35 = 285 and 385 +
    // 45 = 430. With ten rows in edit mode it moves up to 225 + 35 = 260.
    EXPECT_EQ(find(wide, 5215), (P{5215, QRect(15, 285, 430, 55), true}));
    EXPECT_EQ(find(wide, 5211), (P{5211, QRect(40, 315, 126, 30), true}));
    EXPECT_EQ(find(wide, 5203), (P{5203, QRect(166, 310, 96, 20), true}));
    EXPECT_EQ(find(wide, 5213), (P{5213, QRect(242, 315, 117, 30), true}));
    EXPECT_EQ(find(wide, 5204), (P{5204, QRect(375, 310, 50, 20), true}));
    EXPECT_FALSE(find(wide, 5207).visible);
    // Edit mode, 700 wide: W = 585, ten rows (y 225 last), the group hidden.
    const auto edit = CFunSetDlg::LayoutControls(700, 15, 0);
    EXPECT_EQ(find(edit, 5063), (P{5063, QRect(15, 225, 585, 30), false}));
    EXPECT_EQ(find(edit, 5205), (P{5205, QRect(15, 200, 585, 30), false}));
    EXPECT_EQ(find(edit, 5270).id, 0) << "not placed in edit mode";
    EXPECT_EQ(find(edit, 5215), (P{5215, QRect(15, 260, 630, 55), false}));
    EXPECT_EQ(find(edit, 5204), (P{5204, QRect(575, 285, 50, 20), false}));
}

struct TextCase {
    const char* text;
    bool good;
};

class PortText : public ::testing::TestWithParam<TextCase> {};
TEST_P(PortText, DecimalFromOneTo65535)
{
    EXPECT_EQ(playout::IsPortText(QString::fromUtf8(GetParam().text)), GetParam().good) << GetParam().text;
}
// 1 and 65535 are the ends of the range, 0 and 65536 the first values outside. Other refusals
// concern the writing, not the number: "000080", "+80" and "80 " all name 80, and the last case
// uses full-width digits, which Unicode also classes as digits.
INSTANTIATE_TEST_SUITE_P(Ports, PortText,
                         ::testing::Values(TextCase{"1", true}, TextCase{"6100", true}, TextCase{"65535", true},
                                           TextCase{"0", false}, TextCase{"65536", false}, TextCase{"", false},
                                           TextCase{"-1", false}, TextCase{"+80", false}, TextCase{"80 ", false},
                                           TextCase{"0x50", false}, TextCase{"000080", false}, TextCase{"８０", false}));

class PeerAddress : public ::testing::TestWithParam<TextCase> {};
TEST_P(PeerAddress, IPv4OrHostName)
{
    EXPECT_EQ(playout::IsPeerAddress(QString::fromUtf8(GetParam().text)), GetParam().good) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Addresses, PeerAddress,
    ::testing::Values(TextCase{"127.0.0.1", true}, TextCase{"10.20.30.255", true}, TextCase{"backup-1", true},
                      TextCase{"playout.station.local", true}, TextCase{"256.1.1.1", false},
                      TextCase{"1.2.3", false}, TextCase{"1.2.3.4.5", false}, TextCase{"", false},
                      TextCase{"host name", false}, TextCase{"-host", false}, TextCase{"a..b", false},
                      TextCase{"10.0.0.1;rm", false}, TextCase{"主机", false}, TextCase{"1..2.3", false}));

TEST_F(PlayOptionsPage, ABadPortOrAddressIsRefusedByTheCheck)
{
    Open(kAllOff);
    EXPECT_EQ(page->CheckPage(KnobwerkCheckStep::Apply).setting, nullptr);
    Edit(S::SynchPort)->setText("70000");
    SettingProblem problem = page->CheckPage(KnobwerkCheckStep::Apply);
    EXPECT_EQ(problem.setting, &page->GetSystemModel()->GetData(S::SynchPort));
    EXPECT_EQ(problem.reason, EnglishText(19025));
    // Puts the port right before the address is spoiled, so there is one bad value at a time and
    // the result does not depend on which field is checked first.
    Edit(S::SynchPort)->setText("6200");
    Edit(S::PlayServer2Ip)->setText("10.0.0.300");
    problem = page->CheckPage(KnobwerkCheckStep::OK);
    EXPECT_EQ(problem.setting, &page->GetSystemModel()->GetData(S::PlayServer2Ip));
    EXPECT_EQ(problem.reason, EnglishText(19034));
    EXPECT_TRUE(Edit(S::PlayServer2Ip)->isVisibleTo(page.get()));
}

}  // namespace

/*
 * Drives CKnobwerkDlg with small test pages in place of the real ones and checks what reaches the
 * configuration file, the frame's events and message boxes, and the plug-ins. A TestPage keeps one
 * text setting in a TestModel and writes its steps to a PageLog shared by the pages of the dialog.
 * The fixture's Open builds configuration, card, frame and dialog in that order; a test then
 * types, accepts, applies or cancels and reads the log. Three global flags carry restart and event
 * requests from the pages to the dialog, so SetUp clears them before a test starts. Two short
 * tests at the end cover the list box and line widgets.
 */
#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/dialog/CBCGPListBoxFont.h"
#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/dialog/CLineStatic.h"

#include "Corestead/playlist/PlayoutMessages.h"

#include "support/KnobwerkTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;

namespace {

// What a test page does besides keeping its one text setting in "TestKey<n>".
struct PageBehaviour {
    // Raised from the notify callback, so a pushed value raises it but loading the page does not.
    // The tests expect it to end up as event 0 of the frame.
    bool raisesSwitchFlag = false;
    // Raised in the same place as the switch flag, but expected to end up as event 2.
    bool raisesControllerFlag = false;
    // Raised from the save callback instead, so a page whose value is not saved asks for no
    // restart.
    bool needsRestart = false;
    // Acts on the OK reason alone; an Apply or a cancel posts nothing.
    bool postsLoopAndFoldersOnOk = false;
};

// Shared by the pages of one dialog: the steps in order and the value each page pushed.
struct PageLog {
    // Entries read "ok:3", "apply:0", "cancel:2", "refresh:0" or "notify<reason>:<page>", so a
    // prefix is enough to pick out one kind of step.
    std::vector<std::string> steps;
    // Indexed by page number. A later push overwrites an earlier one, and a page that pushed
    // nothing keeps an empty string.
    std::array<QString, CKnobwerkDlg::kPageCount> pushed;
};

// Lets TestPage start the base model's apply, OK, cancel and restore passes, and holds the one
// setting those passes work on.
class TestModel : public CKnobwerkUI {
public:
    using CKnobwerkUI::CKnobwerkUI;
    bool Run(bool (CKnobwerkUI::*step)()) { return (this->*step)(); }
    bool DoApply() { return ApplyAll(); }
    bool DoOk() { return OkAll(); }
    bool DoCancel() { return CancelAll(); }
    bool DoRestore() { return RestoreAll(); }
    CKnobwerkData value;
};

// A page with one line edit tied to one setting. The setting's callbacks load from and save to the
// configuration and log what is pushed; the page overrides log the dialog's calls and hand them on
// to the model.
class TestPage : public CKnobwerkPage {
public:
    // The sink goes to the base page and then to the model as well, so it must not be moved into
    // the first of them.
    TestPage(int number, CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent, PageLog& log,
             PageBehaviour behaviour)
        : CKnobwerkPage(frame, sink, parent), m_number(number), m_log(log), m_behaviour(behaviour),
          m_model(this, sink)
    {
        edit = new QLineEdit(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        m_model.SetFrame(frame);
        // Page 3 is stored under "TestKey3" but is named "Value 3" towards the user; the test of a
        // refused value looks for that second name in the message.
        const QString key = QStringLiteral("TestKey%1").arg(number);
        m_model.value.SetName(QStringLiteral("Value %1").arg(number));
        // An empty string accepts the value, other text is the reason for refusing it. The test
        // for an empty list comes first because front() needs an element.
        m_model.value.SetCheck([](const SettingValues& v) {
            return !v.empty() && v.front().ToText() == "bad" ? QStringLiteral("\"bad\" is refused") : QString();
        });
        // The three callbacks are, in order, the loader, the saver and the notifier that pushes a
        // value to the running program.
        m_model.value.Init(
            &m_model, edit, {SettingValue::Text("default")},
            [key](SettingValues& out) {
                out = {SettingValue::Text(g_KnobwerkCfg.GetStringValue(key))};
                return true;
            },
            [this, key](SettingValues& values) {
                if (m_behaviour.needsRestart)
                    g_bNeedRestart = true;
                // The accessor answers with a number; anything but 0 counts as saved.
                return g_KnobwerkCfg.SetStringValue(key, values.front().ToText()) != 0;
            },
            [this](SettingValues& values, int reason) {
                // Leaves before logging or raising flags, so the log and the flags show real
                // pushes and not the initial load.
                if (reason == KNOBWERK_REASON_INIT)
                    return true;
                m_log.pushed[static_cast<std::size_t>(m_number)] = values.front().ToText();
                m_log.steps.push_back("notify" + std::to_string(reason) + ":" + std::to_string(m_number));
                if (m_behaviour.raisesSwitchFlag)
                    g_bSwitchSettingsChanged = true;
                if (m_behaviour.raisesControllerFlag)
                    g_bControllerSettingsChanged = true;
                // Posted from inside the OK pass, while the dialog is still working through its
                // pages. That is the situation the delivery test needs.
                if (reason == KNOBWERK_REASON_OK && m_behaviour.postsLoopAndFoldersOnOk) {
                    m_model.PostNotify(KNOBWERK_NOTIFY_LOOP_PLAY, 1);
                    m_model.PostNotify(KNOBWERK_NOTIFY_FOLDERS_CHANGED, 0);
                }
                return true;
            },
            0);
        // QLineEdit emits textEdited for user input but not for setText, so this path serves
        // simulated keys and Type has to report its edit itself.
        connect(edit, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_model.OnEdited(&m_model.value, {SettingValue::Text(text)}); });
    }

    // RestorePage asks for the Apply button to be enabled and ApplyPage for it to be disabled.
    // Both requests are posted, so the button changes when the dialog handles them and not during
    // the call.
    void RestorePage() override
    {
        m_model.DoRestore();
        PostNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
    }
    void ApplyPage() override
    {
        // Logged before the model runs, so the step stands ahead of the notify entry it causes.
        // The OK and cancel overrides keep the same order.
        m_log.steps.push_back("apply:" + std::to_string(m_number));
        m_model.DoApply();
        PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
    }
    int OkPage() override
    {
        m_log.steps.push_back("ok:" + std::to_string(m_number));
        m_model.DoOk();
        return 0;
    }
    void CancelPage() override
    {
        m_log.steps.push_back("cancel:" + std::to_string(m_number));
        m_model.DoCancel();
    }
    void RefreshFolders() override { m_log.steps.push_back("refresh:" + std::to_string(m_number)); }
    // The accessor is const but hands out a mutable model. The cast is valid because m_model
    // itself is not a const object.
    CKnobwerkUI* GetModel() const override { return const_cast<TestModel*>(&m_model); }

    // Replaces the whole text as one edit. setText emits no textEdited, so the model is told
    // directly; without that call the page would show the new text while the model knew of no
    // change.
    void Type(const QString& text)
    {
        edit->clear();
        edit->setFocus();
        m_model.OnEdited(&m_model.value, {SettingValue::Text(text)});
        edit->setText(text);
    }

    QLineEdit* edit = nullptr;

private:
    int m_number;
    PageLog& m_log;
    PageBehaviour m_behaviour;
    TestModel m_model;
};

// Common ground for the dialog tests: one card, two recording plug-ins, a frame and a dialog, all
// set up by Open.
class KnobwerkDialog : public ::testing::Test {
protected:
    // The flags are globals and outlive a test, so one left raised would leak into the next test's
    // events or restart notice.
    void SetUp() override
    {
        g_bNeedRestart = false;
        g_bSwitchSettingsChanged = false;
        g_bControllerSettingsChanged = false;
    }

    // Writes the configuration before building the frame that works on it, and the frame before
    // the dialog that uses it. A test that needs special pages passes one PageBehaviour per page
    // number; the default leaves them plain.
    void Open(int runMode, std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours = {},
              const std::string& extraKeys = "")
    {
        // Language 2 matches the English texts the tests compare with. TestKey0 starts as "zero",
        // the value the cancel tests expect to see again.
        folder.WriteConfig("<Language value=\"2\"/><RunMode value=\"" + std::to_string(runMode) +
                           "\"/><TestKey0 value=\"zero\"/>" + extraKeys);
        // One card with one video output (sequence 3) and one audio output (sequence 2). The run
        // mode test counts exactly one entry in its channel tables.
        card->SetCardList(knobwerk_test::MakeCardList({{0x6000, 0x6000, 0, {{3, 0, 0, 1}, {2, 0, 1, 1}}}}));
        frame = std::make_unique<knobwerk_test::RecordingFrame>(folder.Folder(), card);
        frame->Add(&cuefolio);
        frame->Add(&cliprack);
        // Kept in a member because the page factory captures the fixture, not this call's
        // parameter, and a test may build a second dialog from the same behaviours.
        m_behaviours = behaviours;
        dialog = std::make_unique<CKnobwerkDlg>(
            frame.get(), [this](int page, CDCBaseOutFrame* host, KnobwerkNotifySink sink, QWidget* parent) {
                // The page is handed to its Qt parent, which deletes it; the fixture keeps no
                // owning pointer.
                return new TestPage(page, host, std::move(sink), parent, log, m_behaviours[static_cast<std::size_t>(page)]);
            });
        // Handles whatever was posted while the dialog was being built, so a test begins with an
        // empty queue.
        QCoreApplication::processEvents();
    }

    // The cast holds because the factories in these tests build nothing but TestPage objects.
    TestPage* Page(int n) { return static_cast<TestPage*>(dialog->GetPage(n)); }

    // Reads the page numbers from the items' user data, since rows and pages differ: in run mode
    // 2, row 2 is page 4.
    std::vector<int> ListedPages() const
    {
        std::vector<int> pages;
        for (int row = 0; row < dialog->GetPageList()->count(); ++row)
            pages.push_back(dialog->GetPageList()->item(row)->data(Qt::UserRole).toInt());
        return pages;
    }

    std::vector<std::string> StepsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // A reverse search limited to position 0 can match only at the start, which makes it a
        // prefix test.
        for (const std::string& s : log.steps)
            if (s.rfind(prefix, 0) == 0)
                out.push_back(s);
        return out;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // dialog goes while the log its pages refer to, the frame and the plug-ins still exist.
    knobwerk_test::RunFolder folder;
    std::shared_ptr<playout::fakes::RecordingCardLibrary> card = std::make_shared<playout::fakes::RecordingCardLibrary>();
    knobwerk_test::RecordingPlugIn cuefolio{"Cuefolio.dll"};
    knobwerk_test::RecordingPlugIn cliprack{"Cliprack.dll"};
    std::unique_ptr<knobwerk_test::RecordingFrame> frame;
    PageLog log;
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> m_behaviours{};
    std::unique_ptr<CKnobwerkDlg> dialog;
};

struct RunModeCase {
    int runMode;
    // Page numbers in the order of the list rows, not row numbers.
    std::vector<int> listed;
};

class KnobwerkDialogRunMode : public KnobwerkDialog, public ::testing::WithParamInterface<RunModeCase> {};

TEST_P(KnobwerkDialogRunMode, ListsThePagesOfTheRunModeAndBuildsAllSeven)
{
    Open(GetParam().runMode);
    EXPECT_EQ(ListedPages(), GetParam().listed);
    // Pages the run mode leaves out of the list must exist too, because OK visits them as well.
    for (int page = 0; page < CKnobwerkDlg::kPageCount; ++page)
        EXPECT_NE(dialog->GetPage(page), nullptr) << page;
    EXPECT_EQ(dialog->windowTitle(), EnglishText(19087));
    EXPECT_EQ(dialog->GetPageList()->item(0)->text(), EnglishText(19000));
    EXPECT_EQ(dialog->GetCurrentPage(), 0);
    EXPECT_FALSE(dialog->GetApplyButton()->isEnabled()) << "nothing to apply yet";
    EXPECT_EQ(dialog->GetOkButton()->text(), EnglishText(19057));
    // The configuration accessor has the frame, and the card's channel tables were rebuilt.
    EXPECT_EQ(g_KnobwerkCfg.GetFrame(), frame.get());
    EXPECT_EQ(g_KnobwerkCfg.GetStringValue("TestKey0"), "zero");
    ASSERT_NE(frame->m_card.InitLstEx(5), nullptr);
    EXPECT_EQ(frame->m_card.InitLstEx(5)->count, 1);
    // Table 3 holds the audio outputs; the card has one of them.
    tagCardChannelGrpInfo audioOut{};
    ASSERT_TRUE(frame->m_card.GetChannelTable(3, audioOut));
    EXPECT_EQ(audioOut.count, 1);
}

// Modes 0 and 2 leave out pages 2 and 3, modes 1 and 3 leave out page 6.
INSTANTIATE_TEST_SUITE_P(Modes, KnobwerkDialogRunMode,
                         ::testing::Values(RunModeCase{0, {0, 1, 4, 5, 6}}, RunModeCase{1, {0, 1, 2, 3, 4, 5}},
                                           RunModeCase{2, {0, 1, 4, 5, 6}}, RunModeCase{3, {0, 1, 2, 3, 4, 5}}));

TEST_F(KnobwerkDialog, SelectingAnEntryShowsItsPage)
{
    Open(2);
    dialog->GetPageList()->setCurrentRow(2);  // the switcher page in an edit mode
    EXPECT_EQ(dialog->GetCurrentPage(), CKnobwerkDlg::PageSwitcher);
    // Row -1 is Qt's way of saying no row is current. The current page becomes -1 too, which Apply
    // and Restore must not use as an index.
    dialog->GetPageList()->setCurrentRow(-1);
    EXPECT_EQ(dialog->GetCurrentPage(), -1);
    dialog->OnApply();    // no page: nothing
    dialog->OnRestoreDefaults();
    EXPECT_TRUE(StepsStartingWith("apply").empty());
}

TEST_F(KnobwerkDialog, EditEnablesApplyAndApplyDisablesIt)
{
    Open(3);
    dialog->show();
    QTest::keyClicks(Page(0)->edit, "x");
    // The edit asks for the Apply button through a posted notification, so the button is still
    // disabled until events are processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->GetApplyButton()->isEnabled());
    QTest::mouseClick(dialog->GetApplyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->GetApplyButton()->isEnabled());
    // The typed key lands behind the loaded text: "zero" and "x" give "zerox".
    EXPECT_EQ(log.pushed[0], "zerox");
    EXPECT_EQ(StepsStartingWith("apply"), std::vector<std::string>{"apply:0"}) << "Apply runs the current page only";
    dialog->hide();
}

TEST_F(KnobwerkDialog, OkRunsEveryPageInOrderAndWritesTheFile)
{
    Open(3);
    Page(6)->Type("six");  // the media copy page is not listed in this mode but is still accepted
    Page(2)->Type("two");
    dialog->OnOK();
    EXPECT_EQ(StepsStartingWith("ok:"),
              (std::vector<std::string>{"ok:0", "ok:1", "ok:2", "ok:3", "ok:4", "ok:5", "ok:6"}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::string file = folder.ReadConfig();
    EXPECT_NE(file.find("TestKey6 value=\"six\""), std::string::npos) << file;
    EXPECT_NE(file.find("TestKey2 value=\"two\""), std::string::npos) << file;
    EXPECT_TRUE(frame->m_messageBoxes.empty());
}

TEST_F(KnobwerkDialog, RestartNoticeIsShownOnceAndCleared)
{
    // Two pages ask for a restart in the same OK, yet one flag stands for both, so a single
    // message box is expected.
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours{};
    behaviours[2].needsRestart = true;
    behaviours[3].needsRestart = true;
    Open(3, behaviours);
    Page(2)->Type("a");
    Page(3)->Type("b");
    dialog->OnOK();
    ASSERT_EQ(frame->m_messageBoxes.size(), 1u);
    EXPECT_EQ(frame->m_messageBoxes[0].text, EnglishText(19059));
    EXPECT_FALSE(g_bNeedRestart);

    // The next dialog, accepted without a restart-relevant change, shows nothing.
    dialog.reset();
    frame->m_messageBoxes.clear();
    dialog = std::make_unique<CKnobwerkDlg>(
        frame.get(), [this](int page, CDCBaseOutFrame* host, KnobwerkNotifySink sink, QWidget* parent) {
            return new TestPage(page, host, std::move(sink), parent, log, m_behaviours[static_cast<std::size_t>(page)]);
        });
    // Pages 2 and 3 of this second dialog would still ask for a restart if they were saved.
    // Editing page 0 alone therefore also shows that untouched pages are not written again.
    Page(0)->Type("other");
    dialog->OnOK();
    EXPECT_TRUE(frame->m_messageBoxes.empty());
}

// One row of the flag table: which flags the pages raise, and whether events 0 and 2 must be set
// after OK.
struct EventCase {
    bool switchFlag;
    bool controllerFlag;
    bool firstSet;
    bool thirdSet;
};

class KnobwerkDialogEvents : public KnobwerkDialog, public ::testing::WithParamInterface<EventCase> {};

TEST_P(KnobwerkDialogEvents, OnlyRaisedFlagsSignalTheirEvents)
{
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours{};
    behaviours[4].raisesSwitchFlag = GetParam().switchFlag;
    behaviours[5].raisesControllerFlag = GetParam().controllerFlag;
    Open(3, behaviours);
    // Clears whatever starting up may have signalled, so the events seen later come from OK.
    for (platform::Event& event : frame->m_hSettingsEvent)
        event.Reset();
    // Both pages are edited in each case, so the flags are the one thing that differs between the
    // cases.
    Page(4)->Type("a");
    Page(5)->Type("b");
    dialog->OnOK();
    EXPECT_EQ(frame->m_hSettingsEvent[0].IsSet(), GetParam().firstSet);
    EXPECT_FALSE(frame->m_hSettingsEvent[1].IsSet());
    EXPECT_EQ(frame->m_hSettingsEvent[2].IsSet(), GetParam().thirdSet);
    EXPECT_FALSE(frame->m_hSettingsEvent[3].IsSet());
    // The dialog must take the flags back once it has signalled; otherwise the next dialog would
    // signal again without a change.
    EXPECT_FALSE(g_bSwitchSettingsChanged);
    EXPECT_FALSE(g_bControllerSettingsChanged);
}

// The four rows cover each combination of the two flags.
INSTANTIATE_TEST_SUITE_P(Flags, KnobwerkDialogEvents,
                         ::testing::Values(EventCase{false, false, false, false}, EventCase{true, false, true, false},
                                           EventCase{false, true, false, true}, EventCase{true, true, true, true}));

TEST_F(KnobwerkDialog, NotificationsRaisedDuringOkReachThePlugInsBeforeTheDialogEnds)
{
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours{};
    behaviours[1].postsLoopAndFoldersOnOk = true;
    Open(3, behaviours);
    Page(1)->Type("loop");
    dialog->OnOK();
    // No event processing in between: OK itself delivered them.
    EXPECT_EQ(cuefolio.m_calls, (std::vector<knobwerk_test::DocProcCall>{{KNOBWERK_LOOP_PLAY, 1, 0}}));
    // Each plug-in receives just its own message: the posted loop value 1 arrives at cuefolio, the
    // folders message with 0 at cliprack.
    EXPECT_EQ(cliprack.m_calls, (std::vector<knobwerk_test::DocProcCall>{{KNOBWERK_FOLDERS_CHANGED, 0, 0}}));
}

TEST_F(KnobwerkDialog, NotificationsAreHandledInPostingOrder)
{
    Open(3);
    // Three of these requests concern the Apply button. The last one wins, so the button must end
    // up enabled although a disable came in between.
    dialog->PostKnobwerkNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
    dialog->PostKnobwerkNotify(KNOBWERK_NOTIFY_REFRESH_FOLDERS, 0);
    dialog->PostKnobwerkNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
    dialog->PostKnobwerkNotify(KNOBWERK_NOTIFY_ENABLE_APPLY, 0);
    dialog->PostKnobwerkNotify(12345, 0);  // unknown: nothing
    EXPECT_FALSE(dialog->GetApplyButton()->isEnabled()) << "posted, not handled yet";
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->GetApplyButton()->isEnabled());
    EXPECT_EQ(StepsStartingWith("refresh"), std::vector<std::string>{"refresh:0"}) << "the folders page refreshes";
    // Without a loaded receiver a folders notification is dropped quietly.
    frame->m_mapPlugIn.Withdraw(&cliprack);
    // Calls the handler directly instead of posting, so the check below needs no event processing.
    dialog->OnKnobwerkNotify(KNOBWERK_NOTIFY_FOLDERS_CHANGED, 0);
    EXPECT_TRUE(cliprack.m_calls.empty());
}

// Apply has already pushed "applied" to the running program, so cancelling has to push the loaded
// "zero" back and signal event 0 once more for the second change.
TEST_F(KnobwerkDialog, CancelAfterApplyReturnsTheRunningProgramAndSignalsAgain)
{
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours{};
    behaviours[0].raisesSwitchFlag = true;
    Open(3, behaviours);
    Page(0)->Type("applied");
    dialog->OnApply();
    EXPECT_EQ(log.pushed[0], "applied");
    // A zero timeout only polls, so a missing signal fails the test at once instead of blocking
    // it.
    EXPECT_TRUE(frame->m_hSettingsEvent[0].Wait(std::chrono::milliseconds(0)));
    dialog->OnCancel();
    EXPECT_EQ(log.pushed[0], "zero");
    EXPECT_EQ(Page(0)->edit->text(), "zero") << "the edit is dropped";
    EXPECT_TRUE(frame->m_hSettingsEvent[0].Wait(std::chrono::milliseconds(0)));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_NE(folder.ReadConfig().find("TestKey0 value=\"zero\""), std::string::npos);
}

TEST_F(KnobwerkDialog, TitleBarCloseCancelsNowAndSignalsWhenDestroyed)
{
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours{};
    behaviours[0].raisesSwitchFlag = true;
    Open(3, behaviours);
    dialog->show();
    Page(0)->Type("applied");
    dialog->OnApply();
    // Removes the signal left by Apply; from here on the event shows what closing and destroying
    // the dialog do.
    frame->m_hSettingsEvent[0].Reset();
    log.steps.clear();

    // Closing runs the cancel pass over the seven pages straight away but leaves the switch flag
    // raised. The event follows when the dialog is destroyed.
    dialog->close();
    EXPECT_EQ(StepsStartingWith("cancel:"),
              (std::vector<std::string>{"cancel:0", "cancel:1", "cancel:2", "cancel:3", "cancel:4", "cancel:5", "cancel:6"}));
    EXPECT_EQ(log.pushed[0], "zero");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(frame->m_hSettingsEvent[0].IsSet()) << "signalled only when the window goes";
    EXPECT_TRUE(g_bSwitchSettingsChanged);

    log.steps.clear();
    dialog.reset();
    EXPECT_TRUE(frame->m_hSettingsEvent[0].IsSet());
    EXPECT_FALSE(g_bSwitchSettingsChanged);
    EXPECT_EQ(StepsStartingWith("notify"), std::vector<std::string>{}) << "the second pass has nothing to cancel";
}

// Page 1 is good and comes before the bad page 3. Its flags, its push and its saved key would show
// up if the dialog accepted pages one by one, so the check of all pages has to finish before the
// first page is accepted.
TEST_F(KnobwerkDialog, ABadValueAtOkChangesNothing)
{
    std::array<PageBehaviour, CKnobwerkDlg::kPageCount> behaviours{};
    behaviours[1].raisesSwitchFlag = true;
    behaviours[1].needsRestart = true;
    Open(3, behaviours);
    for (platform::Event& event : frame->m_hSettingsEvent)
        event.Reset();
    const std::string before = folder.ReadConfig();
    Page(1)->Type("good");
    Page(3)->Type("bad");

    dialog->OnOK();
    ASSERT_EQ(frame->m_messageBoxes.size(), 1u);
    const QString text = frame->m_messageBoxes[0].text;
    EXPECT_TRUE(text.contains(EnglishText(19003))) << text.toStdString() << ": names the page";
    EXPECT_TRUE(text.contains("Value 3")) << "names the setting";
    EXPECT_TRUE(text.contains("\"bad\" is refused")) << "gives the reason";
    EXPECT_EQ(dialog->GetCurrentPage(), 3) << "its page is selected";
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(StepsStartingWith("ok:").empty());
    EXPECT_EQ(log.pushed[1], "") << "no page pushed anything";
    EXPECT_EQ(folder.ReadConfig(), before) << "the file is byte for byte the same";
    for (platform::Event& event : frame->m_hSettingsEvent)
        EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(g_bNeedRestart);

    // Fixed, OK goes through.
    Page(3)->Type("fine");
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // "good" was typed before the refusal and not typed again, so the refused OK must have kept
    // the pending edit.
    EXPECT_EQ(log.pushed[1], "good");
}

TEST_F(KnobwerkDialog, ApplyChecksTheCurrentPageOnly)
{
    Open(3);
    // Stays pending and refused throughout the test, while Apply works on page 0.
    Page(3)->Type("bad");
    Page(0)->Type("fine");
    dialog->OnApply();
    EXPECT_TRUE(frame->m_messageBoxes.empty()) << "another page's bad value does not stop this page";
    EXPECT_EQ(log.pushed[0], "fine");

    Page(0)->Type("bad");
    dialog->OnApply();
    ASSERT_EQ(frame->m_messageBoxes.size(), 1u);
    EXPECT_EQ(log.pushed[0], "fine") << "the refused value was not applied";
}

TEST_F(KnobwerkDialog, AConfigurationThatCannotBeReplacedIsReported)
{
    Open(3);
    // A folder where the file was: renaming the new file over it fails, whoever runs the test.
    std::filesystem::remove(folder.ConfigPath());
    std::filesystem::create_directory(folder.ConfigPath());
    // The file inside makes the directory non-empty, so it cannot be cleared away like an empty
    // one.
    airvane_test::WriteFileBytes(folder.ConfigPath() / "keep", "x");
    Page(0)->Type("changed");
    dialog->OnOK();
    ASSERT_FALSE(frame->m_messageBoxes.empty());
    const QString text = frame->m_messageBoxes.front().text;
    EXPECT_TRUE(text.contains(EnglishText(19088))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(folder.ConfigPath().string()))) << text.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(folder.ConfigPath()));
}

// The margin is not constant: 10 and 14 pixels of text get 2 more, while 15 gets 5 and becomes 20.
TEST(CBCGPListBoxFont, ItemHeightFollowsTheParentFont)
{
    EXPECT_EQ(CBCGPListBoxFont::ItemHeightForTextHeight(14), 16);
    EXPECT_EQ(CBCGPListBoxFont::ItemHeightForTextHeight(15), 20);
    EXPECT_EQ(CBCGPListBoxFont::ItemHeightForTextHeight(10), 12);

    QWidget parent;
    QFont big = parent.font();
    big.setPixelSize(24);
    parent.setFont(big);
    auto* list = new CBCGPListBoxFont(&parent);
    list->addItem("Folders");
    list->addItem("Play options");
    list->setFont(QFont());  // a font sent to the list itself does not count
    // Computed from the parent's 24 pixel font, so a list that followed its own font would miss
    // this height.
    const int expected = CBCGPListBoxFont::ItemHeightForTextHeight(QFontMetrics(big).height());
    EXPECT_EQ(list->GetItemHeight(), expected);
    parent.resize(200, 200);
    parent.show();
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), expected);
}

// With 9 rows the middle one is row 4. It is sampled at the first, a middle and the last column,
// and rows 2 and 6 show that the line is not thicker.
TEST(CLineStatic, DrawsOneGreyLineAcrossTheMiddle)
{
    CLineStatic line;
    line.resize(40, 9);
    QImage image(40, 9, QImage::Format_ARGB32);
    image.fill(Qt::white);
    line.render(&image);
    for (int x : {0, 20, 39})
        EXPECT_EQ(QColor(image.pixel(x, 4)), QColor(100, 100, 100)) << x;
    EXPECT_NE(QColor(image.pixel(20, 2)), QColor(100, 100, 100));
    EXPECT_NE(QColor(image.pixel(20, 6)), QColor(100, 100, 100));
}

}  // namespace

/*
 * Runs the relay page against a real host frame and a real switcher whose serial port is a
 * pseudo-terminal, so a route test can be checked down to the bytes sent. Open() writes router
 * tables and a configuration into the run folder, creates the switcher and then builds the page
 * over both. The tests edit the page's controls, call its Apply, OK, Cancel or Restore step, and
 * compare three places: the model's edited values, the frame's live fields and the configuration
 * file. Grid rows and list positions count from 0, channel numbers from 1.
 */
#include "Knobwerk/pages/CRelayDlg.h"

#include "Knobwerk/dialog/CKnobwerkDlg.h"
#include "Knobwerk/pages/KnobwerkPages.h"

#include "Corestead/switcher/CSwitcher.h"

#include "support/PageFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using knobwerk_test::EnglishText;
using playout::SettingValue;
using playout::SettingValues;

namespace {

// A pseudo-terminal: the switcher writes to the slave's device, the test reads the master.
class PtyPair {
public:
    // The master is made non-blocking because ReadAll() polls it; with a blocking descriptor, a
    // test that expects no bytes would hang in read(). If no terminal can be opened, the name
    // stays empty.
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
            m_name = name;
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    const std::string& Name() const { return m_name; }
    // Polls until bytes have come and a further read finds none. Before the first byte it makes up
    // to 50 tries, 10 ms apart, so an empty result takes about half a second. What is returned is
    // consumed: the next call sees only later bytes.
    std::vector<unsigned char> ReadAll() const
    {
        std::vector<unsigned char> bytes;
        unsigned char buffer[64];
        for (int tries = 0; tries < 50; ++tries) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            else if (!bytes.empty())
                break;
            else
                ::usleep(10000);
        }
        return bytes;
    }

private:
    int m_master = -1;
    // Kept open for the life of the pair, so the terminal does not hang up when the switcher
    // closes the device.
    int m_slave = -1;
    std::string m_name;
};

// A table-driven router of 8 inputs and 4 outputs: crossing (i, o) sends AA, i, o; input 7 to
// output 3 has no command.
std::string Table(int inputs, int outputs)
{
    std::string text = "[IniVersion]\nVersion=1\n[SerialInfo]\nBaudRate=9600\nByteSize=8\nParity=0\nStopBits=0\n"
                       "DelayTime=0\n[SwitcherInfo]\nSwitcherType=0\nInputChannelNum=" +
                       std::to_string(inputs) + "\nOutputChannelNum=" + std::to_string(outputs) + "\n[Command]\n";
    char line[64];
    for (int i = 0; i < inputs; ++i)
        for (int o = 0; o < outputs; ++o) {
            // Indexes count from 0 here, so 6 and 2 are input 7 and output 3. A table with two
            // outputs never reaches this case and has a command for each crossing.
            if (i == 6 && o == 2)
                continue;
            // The key carries 0-based indexes, the command 1-based channel numbers in hex: i = 1,
            // o = 2 gives "Cmd0102=AA0203".
            std::snprintf(line, sizeof line, "Cmd%02d%02d=AA%02X%02X\n", i, o, i + 1, o + 1);
            text += line;
        }
    return text;
}

// Builds the stored rows SC1 to SC<count>, with only the first enabled. Row 3 asks for input 10,
// which is beyond the 8 inputs of the ORTU0802 table but within the 16 of NV1005HD.
std::string Rows(int count)
{
    std::string rows = "<SwitcherController>";
    for (int n = 1; n <= count; ++n) {
        const std::string input = n == 3 ? "10" : std::to_string(n);
        rows += "<SC" + std::to_string(n) + " enabled=\"" + (n == 1 ? "1" : "0") + "\" name=\"Row " + std::to_string(n) +
                "\" input=\"" + input + "\" output=\"" + (n == 3 ? "2" : "1") + "\"/>";
    }
    return rows + "</SwitcherController>";
}

class SwitcherPage : public knobwerk_test::PageFixture {
protected:
    // Tables exist for ORTU0802 (8 x 4) and NV1005HD (16 x 2) only; another model name gives a
    // router without a table. An empty device means the pseudo-terminal, while a path replaces it
    // as serial port 1.
    void Open(const std::string& model = "ORTU0802", const std::string& rows = Rows(8),
              const std::string& device = std::string())
    {
        std::filesystem::create_directories(folder.Path() / "Switcher");
        airvane_test::WriteFileBytes(folder.Path() / "Switcher" / "ORTU0802.ini", Table(8, 4));
        airvane_test::WriteFileBytes(folder.Path() / "Switcher" / "NV1005HD.ini", Table(16, 2));
        MakeFrame("<Language value=\"2\"/><RunMode value=\"3\"/><SwitcherModule value=\"" + model +
                  "\"/><ComNumber value=\"1\"/><PlayoutSwitch input=\"2\" output=\"1\"/>"
                  "<SerialDevices><Port number=\"1\" device=\"" +
                  (device.empty() ? pty.Name() : device) + "\"/></SerialDevices>" + rows);
        // The switcher comes before the page, which needs the router's size to clamp its rows and
        // fill its lists.
        frame->CreateSwitcher();
        page = std::make_unique<CRelayDlg>(frame.get(), Sink());
    }
    CKnobwerkUiRelay& Model() { return *page->GetRelayModel(); }
    // Takes the row number from 1 and asks the frame, not the file. A row past the end gives an
    // empty string, so a missing row fails the comparison instead of indexing out of range.
    QString ConfigRowInput(int n)
    {
        QStringList names, inputs;
        frame->GetChildStringValue("SwitcherController", "name", names, "input", inputs);
        return n <= inputs.size() ? inputs[n - 1] : QString();
    }
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the signal is
    // sent by hand. This also allows the current entry to be picked again.
    void Activate(QComboBox* list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // Takes list positions, so (1, 2) asks for input 2 to output 3, and -1 leaves a list without a
    // choice. Events are processed after the wait so that an outcome posted to the page's thread
    // is in place before it is read.
    CRelayDlg::TestResult RunTest(int inputIndex, int outputIndex)
    {
        page->m_pTestInput->setCurrentIndex(inputIndex);
        page->m_pTestOutput->setCurrentIndex(outputIndex);
        page->OnTestSwitch();
        page->WaitForTest();
        QCoreApplication::processEvents();
        return page->m_lastTestResult;
    }

    PtyPair pty;
    // Holds a raw pointer to the frame. As a member of the derived fixture it is destroyed before
    // the base's frame, and tests that reset both must keep that order.
    std::unique_ptr<CRelayDlg> page;
};

// Grid row 2 is SC3, whose stored input 10 becomes 8, the router's last input, in the grid and in
// the frame's configuration alike.
TEST_F(SwitcherPage, LoadedRowsAreClampedToTheRouterAndLogged)
{
    Open();
    ASSERT_EQ(page->m_pGrid->rowCount(), 8);
    EXPECT_EQ(page->m_pGrid->GetRowText(2, CRowGrid::ColFirst), "CH8");
    EXPECT_EQ(page->m_pGrid->GetRowNumber(2, CRowGrid::ColFirst), 8);
    EXPECT_EQ(page->m_pGrid->GetRowNumber(2, CRowGrid::ColSecond), 4);
    EXPECT_EQ(page->m_pGrid->GetRowNumber(1, CRowGrid::ColFirst), 2) << "rows in range stay";
    EXPECT_EQ(ConfigRowInput(3), "8") << "the clamped row is written back in memory";
    EXPECT_EQ(page->m_pTestInput->count(), 8);
    EXPECT_EQ(page->m_pLocalOutput->count(), 4);
    EXPECT_EQ(page->m_pLocalInput->currentText(), "CH2") << "the stored local route";
    EXPECT_EQ(page->m_pModelList->currentText(), "ORTU0802");
    EXPECT_FALSE(page->m_pModelNotice->isVisibleTo(page.get()));
}

TEST_F(SwitcherPage, AModelWithoutATableShowsTheNoticeAndLeavesTheRows)
{
    Open("ZL00651");
    EXPECT_TRUE(page->m_pModelNotice->isVisibleTo(page.get()));
    EXPECT_TRUE(page->m_pModelNotice->text().contains(EnglishText(19044)));
    EXPECT_TRUE(page->m_pModelNotice->text().contains("Switcher/ZL00651.ini")) << page->m_pModelNotice->text().toStdString();
    EXPECT_EQ(page->m_pGrid->GetRowNumber(2, CRowGrid::ColFirst), 10) << "no clamp against a router of unknown size";
    EXPECT_EQ(ConfigRowInput(3), "10");
    EXPECT_EQ(page->m_pPortList->count(), 8) << "the port can still be changed";
}

// A row travels as name$input$output$enabled: input 5 and a cleared check box turn the first row
// into "Row 1$5$1$0". The "$" separates the fields, which is why a name may not contain one.
TEST_F(SwitcherPage, GridEditsReachTheSettingAsChannelNumbers)
{
    Open();
    page->m_pGrid->SetRowNumber(0, CRowGrid::ColFirst, 5);
    page->m_pGrid->item(0, CRowGrid::ColEnabled)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().m_rows.GetEdited().front(), SettingValue::Text("Row 1$5$1$0"));
    EXPECT_EQ(page->m_pGrid->GetRowText(0, CRowGrid::ColFirst), "CH5");
    EXPECT_FALSE(page->m_pGrid->SetRowNumber(0, CRowGrid::ColSecond, 5)) << "the router has 4 outputs";
    // Names: no duplicates, no "$".
    page->m_pGrid->editItem(page->m_pGrid->item(1, CRowGrid::ColName));
    // Setting the text while the cell's editor is open stands for typing. A refused name falls
    // back to the previous one, "Row 2".
    page->m_pGrid->item(1, CRowGrid::ColName)->setText("Row 1");
    EXPECT_EQ(page->m_pGrid->GetRowName(1), "Row 2");
    page->m_pGrid->editItem(page->m_pGrid->item(1, CRowGrid::ColName));
    page->m_pGrid->item(1, CRowGrid::ColName)->setText("A$B");
    EXPECT_EQ(page->m_pGrid->GetRowName(1), "Row 2");
    EXPECT_EQ(page->m_pGrid->AddDefaultRow(), -1) << "at most eight rows";
}

// Follows three values through the steps. The first row's input goes 1, 6, 1; the local input goes
// 2, 5, 2 (position 4 is channel 5); the port goes 1, 3, 1 and finally 4 through OK, the step that
// writes the file.
TEST_F(SwitcherPage, ApplyOkAndCancelPushAndRestoreTheHost)
{
    Open();
    page->m_pGrid->SetRowNumber(0, CRowGrid::ColFirst, 6);
    QCoreApplication::processEvents();
    Activate(page->m_pLocalInput, 4);
    Activate(page->m_pPortList, 2);
    const std::string before = Config();
    page->ApplyPage();
    {
        // The lock covers only the reads and is released before CancelPage(), which changes the
        // same fields.
        std::lock_guard lock(frame->m_csConfig);
        EXPECT_EQ(frame->m_switcherRows[0].input, 6);
        EXPECT_EQ(frame->m_nPlayoutSwitchInput, 5);
        EXPECT_EQ(frame->m_nComNumber, 3);
    }
    EXPECT_TRUE(g_bSwitchSettingsChanged);
    EXPECT_TRUE(g_bControllerSettingsChanged);
    EXPECT_EQ(Config(), before) << "Apply writes no file";

    // Cleared so that the checks after Cancel prove that Cancel itself raised both flags again.
    g_bSwitchSettingsChanged = g_bControllerSettingsChanged = false;
    page->CancelPage();
    {
        std::lock_guard lock(frame->m_csConfig);
        EXPECT_EQ(frame->m_switcherRows[0].input, 1);
        EXPECT_EQ(frame->m_nPlayoutSwitchInput, 2);
        EXPECT_EQ(frame->m_nComNumber, 1) << "the applied port does not outlive Cancel";
    }
    EXPECT_TRUE(g_bSwitchSettingsChanged);
    EXPECT_TRUE(g_bControllerSettingsChanged);

    Activate(page->m_pPortList, 3);
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<ComNumber value=\"4\""));
    EXPECT_EQ(frame->m_nComNumber, 4);
}

// A model pick skips Apply: the frame's module, the driver, the lists and the row limits change in
// the same call, and the last notification leaves Apply disabled. Cancel must therefore undo more
// than edited values.
TEST_F(SwitcherPage, PickingAModelActsAtOnceAndCancelTakesItBack)
{
    Open();
    Activate(page->m_pLocalInput, 6);  // an edit the pick drops
    notifications.clear();
    const int nv1005 = page->m_pModelList->findText("NV1005HD");
    ASSERT_GE(nv1005, 0);
    Activate(page->m_pModelList, nv1005);
    EXPECT_EQ(frame->m_strSwitcherModule, "NV1005HD");
    // A zero timeout only polls the event. MakeFrame() reset it, so a signal left from building
    // the frame cannot satisfy the check.
    EXPECT_TRUE(frame->m_hSettingsEvent[1].Wait(std::chrono::milliseconds(0))) << "the playlist's watcher wakes";
    EXPECT_EQ(frame->m_pSwitcher->GetIniPath().right(12), "NV1005HD.ini") << "a new driver";
    EXPECT_EQ(page->m_pTestInput->count(), 16) << "the lists follow the new router";
    EXPECT_EQ(page->m_pGrid->GetRowNumber(2, CRowGrid::ColSecond), 2) << "rows clamped to the new router";
    EXPECT_EQ(Model().m_localInput.GetEdited(), Model().m_localInput.GetSaved()) << "the unapplied edit is dropped";
    EXPECT_EQ(page->m_pModelList->currentText(), "NV1005HD");
    EXPECT_EQ(notifications.back(), (std::pair<int, long>{KNOBWERK_NOTIFY_ENABLE_APPLY, 0}));

    page->CancelPage();
    frame->UpdateConfig();  // what the dialog does after Cancel
    EXPECT_EQ(frame->m_strSwitcherModule, "ORTU0802");
    EXPECT_EQ(frame->m_pSwitcher->GetIniPath().right(12), "ORTU0802.ini");
    EXPECT_TRUE(ConfigHas("<SwitcherModule value=\"ORTU0802\""));
}

// Open() writes no table for KP0804, so the default model is shown and saved even where its
// router's size is unknown.
TEST_F(SwitcherPage, RestoreShowsAndSavesTheListsFirstModel)
{
    Open();
    page->RestorePage();
    EXPECT_EQ(page->m_pModelList->currentText(), "KP0804");
    EXPECT_EQ(page->m_pGrid->GetRowName(0), EnglishText(19072));
    page->OkPage();
    EXPECT_TRUE(ConfigHas("<SwitcherModule value=\"KP0804\""));
    EXPECT_TRUE(ConfigHas("<PlayoutSwitch input=\"1\" output=\"1\""));
}

TEST_F(SwitcherPage, RouteTestReportsDoneRefusedAndPortFailure)
{
    Open();
    EXPECT_EQ(RunTest(1, 2), CRelayDlg::TestResult::Done);
    // Positions 1 and 2 select "Cmd0102=AA0203", which leaves the port as three raw bytes. Reading
    // them here also empties the terminal for the final check, which covers both refused routes.
    EXPECT_EQ(pty.ReadAll(), (std::vector<unsigned char>{0xAA, 0x02, 0x03}));
    EXPECT_EQ(page->m_pTestResult->text(), EnglishText(19045));
    EXPECT_EQ(RunTest(6, 2), CRelayDlg::TestResult::Refused) << "input 7 to output 3 has no command";
    EXPECT_EQ(RunTest(-1, 0), CRelayDlg::TestResult::Refused) << "no input chosen";
    EXPECT_EQ(page->m_pTestResult->text(), EnglishText(19046));
    EXPECT_TRUE(pty.ReadAll().empty()) << "nothing was sent for a refused route";
}

// A send holds the driver for as long as the port takes (a route test on a bad port, the engine's
// switch): the page's own reads of the router's size must not wait for it, or the settings dialog
// freezes with them.
TEST_F(SwitcherPage, TheRoutersSizeIsReadWithoutWaitingForASend)
{
    Open();
    ASSERT_EQ(page->m_pTestInput->count(), 8);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread sender([&] {
        std::unique_lock driver(frame->m_csSwitcher);  // a slow send in progress
        held = true;
        std::unique_lock lock(m);
        // The time limit keeps a page that does wait from hanging the test: the sender gives up
        // after 60 seconds and the check on `released` fails.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
        // Set while the driver lock is still held, so a page blocked on that lock could resume
        // only after this is true.
        released = true;
    });
    // The page may be called only once the sender owns the driver; otherwise its reads could slip
    // in before the lock and prove nothing.
    while (!held.load())
        std::this_thread::yield();
    const auto counts = page->GetSwitcherCounts();
    // Picks the current entry again, so the handler runs without a change of model.
    Activate(page->m_pModelList, page->m_pModelList->currentIndex());  // the model notice reads it too
    EXPECT_FALSE(released.load()) << "the page waited for the send to end";
    {
        // Changed under the mutex so that the sender cannot miss the wake-up between testing
        // `done` and going to sleep.
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    sender.join();
    // A fatal assertion has to wait until after join(): leaving the test with a joinable thread
    // would terminate the process.
    ASSERT_TRUE(counts.has_value()) << "the size last read answers meanwhile";
    EXPECT_EQ(counts->nInputCount, 8);
    EXPECT_EQ(counts->nOutputCount, 4);
}

// The path lies in the run folder and is never created. Crossing (0, 0) has a command, so the
// failure can come only from the port.
TEST_F(SwitcherPage, RouteTestOnAPortThatFails)
{
    Open("ORTU0802", Rows(8), (folder.Path() / "no-such-tty").string());
    EXPECT_EQ(RunTest(0, 0), CRelayDlg::TestResult::PortFailed);
    EXPECT_EQ(page->m_pTestResult->text(), EnglishText(19047));
}

// Covers a list of two rows and no list at all. Default names run from text 19072 for row 1 to
// 19079 for row 8. Editing the last filled row shows that it is stored like a loaded one.
TEST_F(SwitcherPage, ShortAndMissingRowListsAreFilledAndSaved)
{
    for (const std::string& rows : {Rows(2), std::string()}) {
        // The page goes first because it points at the frame. Open() then rewrites the
        // configuration, so nothing saved in the first pass reaches the second.
        page.reset();
        frame.reset();
        Open("ORTU0802", rows);
        ASSERT_EQ(page->m_pGrid->rowCount(), 8);
        EXPECT_EQ(page->m_pGrid->GetRowName(7), EnglishText(19079));
        page->m_pGrid->SetRowNumber(7, CRowGrid::ColFirst, 3);
        QCoreApplication::processEvents();
        page->OkPage();
        EXPECT_EQ(ConfigRowInput(8), "3") << "the edited eighth row reached the file";
    }
}

}  // namespace

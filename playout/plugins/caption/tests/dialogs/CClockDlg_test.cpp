// The clock page offscreen: Apply follows the show box, the mode radios and the boxes; an apply
// pushes the layer and runs the mode's timer.
#include "Capsway/dialogs/CClockDlg.h"

#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "settings/SettingsTestSupport.h"
#include "support/RecordingRenderLink.h"

#include "PlatformOs/FileTime.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Runs the real page against a recording link, a hand-set clock and a temporary settings file. The
// page takes references to the link, clock and settings, and its callbacks write to the vectors,
// so m_dlg is declared last: it is built after all of them and destroyed first.
class ClockDlgTest : public ::testing::Test {
protected:
    // Looks a control up by its object name, so the strings in the tests must match the names the
    // page gives its controls. A miss is reported with the name, but does not end the test.
    template <class T>
    T* Child(const char* name)
    {
        T* child = m_dlg.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    bool ApplyLit() { return m_dlg.ApplyButton()->isEnabled(); }
    // The panel's start-up: settings, the first push, then the mode's radio.
    void StartUp(const capsway::ClockSettings& values)
    {
        // The order matters: the push commits the loaded values, and the radio is then set from
        // the mode the layer holds, not from values.mode. A stored mode of -1 therefore ends on
        // the "always" radio.
        m_dlg.SetSettings(values);
        m_dlg.UpdateLogo();
        m_dlg.SetMode(m_dlg.Layer().Mode());
    }

    capsway_test::TempSettingsFile m_file;
    capsway::LayerSettingsIo m_io{&m_file.Store()};
    capsway_test::RecordingRenderLink m_link;
    // The clock stands at 10:12:00 in every test, which puts the half-hour test outside its
    // window.
    platform::ManualWallClock m_clock{*platform::LocalFileTimeFromCalendar({2026, 12, 0, 17, 10, 12, 0, 0})};
    std::vector<QString> m_notices;
    std::vector<QString> m_boxes;
    // The first callback turns an id into "text <id>", so a test can tell which id a control asked
    // for. The other two collect notices and message box texts; the box title is dropped.
    CClockDlg m_dlg{m_link, m_clock, m_io,
                    CClockDlg::Host{[](unsigned int id) { return QStringLiteral("text %1").arg(id); },
                                    [this](const QString& text) { m_notices.push_back(text); },
                                    [this](const QString&, const QString& text) { m_boxes.push_back(text); }}};
};

TEST_F(ClockDlgTest, ApplyFollowsTheShowBoxTheRadiosAndTheBoxes)
{
    StartUp(capsway::ClockSettings{});
    ASSERT_EQ(m_link.Updates().size(), 1u);
    EXPECT_FALSE(ApplyLit()) << "the start-up push commits";

    auto* show = Child<QCheckBox>("show");
    show->click();
    EXPECT_TRUE(ApplyLit());
    show->click();
    EXPECT_FALSE(ApplyLit());

    // The committed mode is "always", so both other radios light Apply, and moving from one to the
    // other keeps it lit.
    Child<QRadioButton>("halfHours")->click();
    EXPECT_TRUE(ApplyLit());
    Child<QRadioButton>("fullHours")->click();
    EXPECT_TRUE(ApplyLit());
    Child<QRadioButton>("always")->click();
    EXPECT_FALSE(ApplyLit()) << "back to the committed mode";

    auto* x = Child<CBCGPEditEx>("x");
    // End puts the cursor behind the committed text, so Backspace removes just the typed 5 and the
    // box matches again.
    QTest::keyClick(x, Qt::Key_End);
    QTest::keyClicks(x, "5");
    EXPECT_TRUE(ApplyLit());
    QTest::keyClick(x, Qt::Key_Backspace);
    EXPECT_FALSE(ApplyLit());

    Child<CBCGPClrBtnEx>("edgeColour")->PickColor(0x000000FF);
    EXPECT_TRUE(ApplyLit());
    Child<CBCGPClrBtnEx>("edgeColour")->PickColor(capsway::kColourWhite);
    EXPECT_FALSE(ApplyLit());
}

TEST_F(ClockDlgTest, AnApplyInHalfHourModeSendsRunsTimerOneAndSaves)
{
    StartUp(capsway::ClockSettings{});
    EXPECT_TRUE(m_dlg.TimerRunning(capsway::ClockTimer::None));
    Child<QRadioButton>("halfHours")->click();
    auto* x = Child<CBCGPEditEx>("x");
    x->setText("700");
    m_dlg.ApplyButton()->click();

    ASSERT_EQ(m_link.Updates().size(), 2u);
    // The start-up push already created the layer, so this one is an update, operation 2. It is
    // sent even though the layer is not visible yet.
    EXPECT_EQ(m_link.Updates()[1].operation, 2);
    EXPECT_EQ(m_link.Updates()[1].visible, 0) << "10:12:00 is outside the half-hour window";
    EXPECT_EQ(m_link.Updates()[1].x, 700);
    EXPECT_TRUE(m_dlg.TimerRunning(capsway::ClockTimer::HalfHour));
    EXPECT_FALSE(m_dlg.TimerRunning(capsway::ClockTimer::FullHour));
    EXPECT_FALSE(ApplyLit());
    m_file.Reload();
    EXPECT_EQ(m_file.Store().GetLongValue("ClockMode"), 1);

    m_dlg.StopTimers();
    EXPECT_TRUE(m_dlg.TimerRunning(capsway::ClockTimer::None));
}

TEST_F(ClockDlgTest, AStoredModeOutsideTheListAirsAlwaysAndTheRadioSaysSo)
{
    capsway::ClockSettings values;
    values.mode = -1;
    StartUp(values);
    ASSERT_EQ(m_link.Updates().size(), 1u);
    EXPECT_EQ(m_link.Updates()[0].visible, 1);
    EXPECT_TRUE(m_dlg.TimerRunning(capsway::ClockTimer::None));
    EXPECT_TRUE(Child<QRadioButton>("always")->isChecked());
    EXPECT_FALSE(ApplyLit());
}

TEST_F(ClockDlgTest, ABoxThatFailsItsCheckShowsTheMessageAndTheApplyGoesOnWithTheHeldValue)
{
    StartUp(capsway::ClockSettings{});
    // 300 fails the alpha check, so the applied 255 is sent in its place, while the valid y of 40
    // in the same apply goes through.
    Child<CBCGPEditEx>("textAlpha")->setText("300");
    Child<CBCGPEditEx>("y")->setText("40");
    m_dlg.ApplyButton()->click();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains("0 and 255")) << m_boxes[0].toStdString();
    ASSERT_EQ(m_link.Updates().size(), 2u);
    EXPECT_EQ(m_link.Updates()[1].Attributes().textAlpha, 255);
    EXPECT_EQ(m_link.Updates()[1].y, 40);
}

TEST_F(ClockDlgTest, AFailedSaveGoesToTheNoticeLineAndTheClockStaysOnAir)
{
    StartUp(capsway::ClockSettings{});
    // Done after start-up, so the single notice counted below belongs to the Apply click.
    m_file.MakeUnwritable();
    Child<CBCGPEditEx>("x")->setText("650");
    m_dlg.ApplyButton()->click();
    EXPECT_EQ(m_link.Updates().size(), 2u);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_TRUE(m_notices[0].contains("Clock"));
}

TEST_F(ClockDlgTest, LanguageTextsComeFromTheHost)
{
    m_dlg.SetLangTexts();
    EXPECT_EQ(Child<QCheckBox>("show")->text(), "text 16015");
    EXPECT_EQ(Child<QRadioButton>("halfHours")->text(), "text 16018");
    EXPECT_EQ(Child<QRadioButton>("always")->text(), "text 16020");
    EXPECT_EQ(m_dlg.ApplyButton()->text(), "text 16052");
}

}  // namespace

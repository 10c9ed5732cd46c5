// The countdown page offscreen: Apply follows the show box, the format radios and the boxes; the
// playlist's start and stop leave pending edits pending.
#include "Capsway/dialogs/CCountDownDlg.h"

#include "Capsway/controls/CBCGPEditEx.h"
#include "settings/SettingsTestSupport.h"
#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Same arrangement as the clock page's fixture: m_dlg comes last because it refers to the link and
// settings, and its callbacks use m_boxes and m_answer. Notices are ignored here.
class CountDownDlgTest : public ::testing::Test {
protected:
    template <class T>
    T* Child(const char* name)
    {
        T* child = m_dlg.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    bool ApplyLit() { return m_dlg.ApplyButton()->isEnabled(); }
    void StartUp()
    {
        // Gives the tests a committed state to compare with: x 100, 45 seconds and a text holding
        // the asterisk that an apply insists on. UpdateLogo commits it, so Apply starts out dark.
        capsway::CountDownSettings values;
        values.show = true;
        values.x = 100;
        values.content = "Back in * s";
        values.seconds = 45;
        m_dlg.SetSettings(values);
        m_dlg.UpdateLogo();
    }

    capsway_test::TempSettingsFile m_file;
    capsway::LayerSettingsIo m_io{&m_file.Store()};
    capsway_test::RecordingRenderLink m_link;
    std::vector<QString> m_boxes;
    // What the host's last callback returns. The page uses it when an apply finds 0 in the seconds
    // box.
    int m_answer = 0;
    CCountDownDlg m_dlg{m_link, m_io,
                        CCountDownDlg::Host{[](unsigned int id) { return QStringLiteral("text %1").arg(id); },
                                            [](const QString&) {},
                                            [this](const QString&, const QString& text) { m_boxes.push_back(text); },
                                            [this] { return m_answer; }}};
};

TEST_F(CountDownDlgTest, ApplyFollowsTheShowBoxTheRadiosAndTheBoxes)
{
    StartUp();
    ASSERT_EQ(m_link.Updates().size(), 1u);
    // flyRange carries the number of seconds to count, here the 45 from the settings.
    EXPECT_EQ(m_link.Updates()[0].flyRange, 45);
    EXPECT_FALSE(ApplyLit());

    auto* show = Child<QCheckBox>("show");
    show->click();
    EXPECT_TRUE(ApplyLit());
    show->click();
    EXPECT_FALSE(ApplyLit());

    EXPECT_TRUE(Child<QRadioButton>("minSec")->isChecked());
    Child<QRadioButton>("sec")->click();
    EXPECT_TRUE(ApplyLit());
    Child<QRadioButton>("minSec")->click();
    EXPECT_FALSE(ApplyLit());

    auto* content = Child<CBCGPEditEx>("content");
    QTest::keyClick(content, Qt::Key_End);
    QTest::keyClicks(content, "!");
    EXPECT_TRUE(ApplyLit());
    QTest::keyClick(content, Qt::Key_Backspace);
    EXPECT_FALSE(ApplyLit());

    auto* seconds = Child<CBCGPEditEx>("seconds");
    seconds->setText("0");
    EXPECT_TRUE(ApplyLit());
    // With 0 in the seconds box the apply asks the host and sends one less than the answer: 30
    // gives a flyRange of 29.
    m_answer = 30;
    m_dlg.ApplyButton()->click();
    ASSERT_EQ(m_link.Updates().size(), 2u);
    EXPECT_EQ(m_link.Updates()[1].flyRange, 29);
    EXPECT_FALSE(ApplyLit());
}

TEST_F(CountDownDlgTest, AStartWhileAnEditIsPendingSendsTheCommittedValueAndLeavesApplyLit)
{
    StartUp();
    // Both edits are left unapplied, so a start that read the boxes would send 999 and
    // "half-typed".
    Child<CBCGPEditEx>("x")->setText("999");
    Child<CBCGPEditEx>("content")->setText("half-typed");
    ASSERT_TRUE(ApplyLit());

    // The start takes only the seconds from its argument; position and text come from the last
    // apply. Since nothing is committed from the boxes, Apply must stay lit.
    m_dlg.UpdateCountDown(true, 60);
    ASSERT_EQ(m_link.Updates().size(), 2u);
    EXPECT_EQ(m_link.Updates()[1].x, 100);
    EXPECT_EQ(m_link.Updates()[1].Text(), "Back in * s");
    EXPECT_EQ(m_link.Updates()[1].flyRange, 60);
    EXPECT_TRUE(ApplyLit());
    EXPECT_TRUE(m_boxes.empty()) << "no check mid-playout";
    m_file.Reload();
    EXPECT_EQ(m_file.Store().GetLongValue("CountDownX"), 100) << "the applied value, nothing newer saved";

    // A stop sends a flyRange of 0 but leaves the layer visible.
    m_dlg.UpdateCountDown(false, 0);
    ASSERT_EQ(m_link.Updates().size(), 3u);
    EXPECT_EQ(m_link.Updates()[2].flyRange, 0);
    EXPECT_EQ(m_link.Updates()[2].visible, 1);
    EXPECT_EQ(Child<CBCGPEditEx>("x")->text(), "999") << "the operator's edit is still there";
}

TEST_F(CountDownDlgTest, ContentWithoutAnAsteriskShowsText16074AndChangesNothing)
{
    StartUp();
    // Without an asterisk the apply is refused as a whole: the link still has only the start-up
    // push, the edit stays pending and the file keeps the earlier text.
    Child<CBCGPEditEx>("content")->setText("Back soon");
    m_dlg.ApplyButton()->click();
    EXPECT_EQ(m_boxes, (std::vector<QString>{"text 16074"}));
    EXPECT_EQ(m_link.Updates().size(), 1u);
    EXPECT_TRUE(ApplyLit());
    m_file.Reload();
    EXPECT_EQ(m_file.Store().GetStringValue("CountDownShowContent"), "Back in * s");
}

TEST_F(CountDownDlgTest, LoadedTimeFormatChecksItsRadioAndOthersCheckNeither)
{
    // 0 comes first so that the unknown format 5 has a checked radio to clear; it must not leave
    // the old choice showing.
    m_dlg.SetTimeFormat(0);
    EXPECT_TRUE(Child<QRadioButton>("sec")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("minSec")->isChecked());
    m_dlg.SetTimeFormat(5);
    EXPECT_FALSE(Child<QRadioButton>("sec")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>("minSec")->isChecked());
    m_dlg.SetLangTexts();
    EXPECT_EQ(Child<QCheckBox>("show")->text(), "text 16067");
    EXPECT_EQ(Child<QRadioButton>("minSec")->text(), "text 16069");
}

}  // namespace

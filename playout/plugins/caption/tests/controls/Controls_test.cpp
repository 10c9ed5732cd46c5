// The caption dialog controls offscreen: what each reports to its dialog, and when.
#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPFontCmbEx.h"
#include "Capsway/controls/CBCGPMultEditEx.h"
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"
#include "Capsway/controls/CtrlNotices.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

namespace {

// The (wParam, lParam) pairs a spy saw.
std::vector<std::pair<int, int>> Notices(const QSignalSpy& spy)
{
    std::vector<std::pair<int, int>> out;
    // Reads the two signal arguments as integers; in most tests below the first is 1 when the
    // value differs from the committed one and 0 when it is back to it.
    for (const QList<QVariant>& args : spy) out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    return out;
}
using Pairs = std::vector<std::pair<int, int>>;

TEST(CBCGPCmbBoxEx, SilentBeforeItsFirstCommitThenReportsEachPick)
{
    CBCGPCmbBoxEx combo;
    combo.addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    combo.setCurrentIndex(0);
    QSignalSpy spy(&combo, &CBCGPCmbBoxEx::ComboChanged);
    // The key moves the selection from 0 to 1, yet nothing is reported, because no value has been
    // committed to compare with.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(combo.CommitValue(), 1);
    QTest::keyClick(&combo, Qt::Key_Down);  // 2: differs
    QTest::keyClick(&combo, Qt::Key_Up);    // 1: the committed item again
    // Item 1 is committed, so moving to 2 gives wParam 1 and returning to 1 gives wParam 0.
    EXPECT_EQ(Notices(spy), (Pairs{{1, 0}, {0, 0}}));
    EXPECT_FALSE(combo.IsChanged());
    // The dialog's own selection is no edit.
    combo.setCurrentIndex(2);
    // The count stays at the two key presses: setCurrentIndex from code is not reported.
    EXPECT_EQ(spy.count(), 2);
}

TEST(CBCGPFontCmbEx, ReportsLikeTheComboAndListsTheFaceTableFirst)
{
    CBCGPFontCmbEx font;
    const QStringList table = CBCGPFontCmbEx::FaceTableNames();
    // Must stop the test on failure, since the loop below reads an item for each name of the
    // table.
    ASSERT_GE(font.count(), table.size());
    for (int i = 0; i < table.size(); ++i) EXPECT_EQ(font.itemText(i), table.at(i)) << i;
    // Every name the list puts first must be one the renderer's face table resolves.
    QFile conf(QStringLiteral(AIRVANE_SOURCE_DIR "/data/fonts/Typeplan.conf"));
    // AIRVANE_SOURCE_DIR has to be defined by the build as a string literal, because it is joined
    // to the path at compile time.
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(conf.readAll());
    for (const QString& name : table) {
        // Searching with both tags around the name demands a complete element, so a name that is
        // merely part of a longer one does not pass.
        EXPECT_TRUE(text.contains(QStringLiteral("<string>%1</string>").arg(name))) << name.toStdString();
    }

    // The chosen face needs a following entry in the list, or the Down key would have nothing to
    // move to.
    ASSERT_TRUE(font.SelectFace(QStringLiteral("黑体")));
    QSignalSpy spy(&font, &CBCGPFontCmbEx::FontChanged);
    QTest::keyClick(&font, Qt::Key_Down);
    EXPECT_EQ(spy.count(), 0);
    font.CommitValue();
    QTest::keyClick(&font, Qt::Key_Down);
    QTest::keyClick(&font, Qt::Key_Up);
    EXPECT_EQ(Notices(spy), (Pairs{{1, 0}, {0, 0}}));
    // A face missing from the list is refused with false.
    EXPECT_FALSE(font.SelectFace(QStringLiteral("No Such Face Anywhere")));
}

TEST(CBCGPEditEx, TypingThenRestoringTheCommittedTextGivesOneThenZero)
{
    CBCGPEditEx edit;
    edit.setText(QStringLiteral("10"));
    edit.CommitValue();
    QSignalSpy spy(&edit, &CBCGPEditEx::EditChanged);
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClicks(&edit, QStringLiteral("5"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // "10" is committed: typing 5 makes "105" and reports 1, and deleting it restores "10" and
    // reports 0.
    EXPECT_EQ(Notices(spy), (Pairs{{1, capsway::kEditTyped}, {0, capsway::kEditTyped}}));
    EXPECT_FALSE(edit.IsChanged());
}

TEST(CBCGPEditEx, FileBrowseEditReportsTypedAndBrowsedPaths)
{
    CBCGPEditEx edit;
    edit.setText(QStringLiteral("/cg/logo.tga"));
    edit.CommitValue();
    QString answer = QStringLiteral("/cg/other.tga");
    QString askedFolder;
    // Stands in for the file dialog. It captures answer by reference, so assigning to that
    // variable later decides what the next browse returns.
    edit.SetFileChooser([&](QWidget*, const QString& folder, const QString&) {
        askedFolder = folder;
        return answer;
    });
    edit.EnableFileBrowseButton(QStringLiteral("/cg"), QStringLiteral("TGA Files (*.tga *.TGA)"));
    QSignalSpy spy(&edit, &CBCGPEditEx::EditChanged);

    // A typed path counts like any edit (lParam 0), so a typed logo path can be applied.
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_EQ(Notices(spy), (Pairs{{1, capsway::kEditTyped}}));
    spy.clear();

    // A browsed file is reported once, as browsed.
    QAction* browse = edit.findChild<QAction*>(QStringLiteral("browse"));
    ASSERT_NE(browse, nullptr);
    browse->trigger();
    EXPECT_EQ(edit.text(), answer);
    // Exactly one notice: replacing the text by browsing must not also be reported as typing.
    EXPECT_EQ(Notices(spy), (Pairs{{1, capsway::kEditBrowsed}}));
    spy.clear();

    // Browsing to the committed file again: lParam 3, wParam 0.
    answer = QStringLiteral("/cg/logo.tga");
    // The value is still the one committed at the start, because neither typing nor browsing
    // commits, so this path counts as unchanged.
    browse->trigger();
    EXPECT_EQ(Notices(spy), (Pairs{{0, capsway::kEditBrowsed}}));
    spy.clear();

    // A cancelled dialog leaves the text and says nothing.
    answer.clear();
    // An empty answer is how the chooser tells the edit that the operator cancelled.
    browse->trigger();
    EXPECT_EQ(edit.text(), QStringLiteral("/cg/logo.tga"));
    EXPECT_EQ(spy.count(), 0);
}

TEST(CBCGPMultEditEx, TracksItsTextLikeTheSingleLineEdit)
{
    CBCGPMultEditEx edit;
    edit.setPlainText(QStringLiteral("a"));
    edit.CommitValue();
    QSignalSpy spy(&edit, &CBCGPMultEditEx::EditChanged);
    edit.setPlainText(QStringLiteral("a\nb"));
    edit.setPlainText(QStringLiteral("a"));
    // Unlike setCurrentIndex on the combo, setPlainText from code is reported: the added line
    // gives 1 and the return to "a" gives 0.
    EXPECT_EQ(Notices(spy), (Pairs{{1, 0}, {0, 0}}));
}

TEST(CBCGPClrBtnEx, PickingTheCommittedColourAgainGivesZero)
{
    CBCGPClrBtnEx button;
    button.SetColor(capsway::Rgb(255, 0, 255));
    EXPECT_EQ(button.CommitValue(), capsway::Rgb(255, 0, 255));
    QSignalSpy spy(&button, &CBCGPClrBtnEx::ColorChanged);

    // A palette cell: the colour of its row and column.
    auto* cell = button.PaletteMenu()->findChild<QPushButton*>(QStringLiteral("swatch16"));
    ASSERT_NE(cell, nullptr);
    // The palette must fill complete rows of kColumns cells.
    ASSERT_EQ(CBCGPClrBtnEx::Palette().size() % CBCGPClrBtnEx::kColumns, 0u);
    cell->click();
    EXPECT_EQ(button.GetColor(), CBCGPClrBtnEx::Palette()[16]);
    // "Other": any colour, here the committed one again.
    button.SetColorChooser([](QWidget*, capsway::COLORREF) { return std::optional<capsway::COLORREF>(0xFF00FFu); });
    // 0xFF00FF equals Rgb(255, 0, 255) whichever end red is stored at, since red and blue are the
    // same here.
    button.OnOther();
    // A cancelled "Other" says nothing.
    button.SetColorChooser([](QWidget*, capsway::COLORREF) { return std::optional<capsway::COLORREF>(); });
    button.OnOther();
    // The swatch gives the 1 and the committed colour gives the 0; the cancelled choice adds no
    // third pair.
    EXPECT_EQ(Notices(spy), (Pairs{{1, 0}, {0, 0}}));
    EXPECT_FALSE(button.IsChanged());
}

TEST(CBCGPMyDateTimeCtrl, StartsUncheckedAtMidnightAndSetsOnlyRealTimesOfDay)
{
    CBCGPMyDateTimeCtrl picker(nullptr, 4020);
    EXPECT_FALSE(picker.GetChecked());
    EXPECT_EQ(picker.TimeOfDay(), 0u);

    struct Case { unsigned int set; unsigned int shown; };
    // The cases run in order on one picker, so a refused value is expected to show the time left
    // by the case before. 30615 is 8 * 3600 + 30 * 60 + 15.
    const Case cases[] = {
        {30615, 30615},  // 08:30:15
        {0, 30615},      // 0 is "no time": the picker keeps what it shows
        {86400, 30615},  // not a time of day
        {86399, 86399},  // 23:59:59
    };
    for (const Case& c : cases) {
        picker.SetTimeOfDay(c.set);
        EXPECT_EQ(picker.TimeOfDay(), c.shown) << c.set;
    }
    EXPECT_EQ(picker.TimeEdit()->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("23:59:59"));
    // Unchecked, a dialog sends or stores no time.
    EXPECT_EQ(picker.TimeOrNone(), 0u);
    picker.SetChecked(true);
    // The time set while unchecked was kept, and checking the box makes it available.
    EXPECT_EQ(picker.TimeOrNone(), 86399u);
}

TEST(CBCGPMyDateTimeCtrl, EachCheckChangeIsReportedOnceAndTimeChangesAsDone)
{
    CBCGPMyDateTimeCtrl picker(nullptr, 4021);
    picker.resize(160, 24);
    picker.show();
    QSignalSpy changed(&picker, &CBCGPMyDateTimeCtrl::DateTimeChanged);
    QSignalSpy done(&picker, &CBCGPMyDateTimeCtrl::DateTimeDone);
    picker.CheckBox()->click();
    picker.repaint();
    picker.update();
    // Showing, repainting and running the event loop gives the picker every chance to report
    // again; the single pair below proves that drawing does not.
    QCoreApplication::processEvents();
    EXPECT_EQ(Notices(changed), (Pairs{{4021, 1}}));
    picker.CheckBox()->click();
    // The first number is the id given to the constructor, the second the new check state.
    EXPECT_EQ(Notices(changed), (Pairs{{4021, 1}, {4021, 0}}));
    EXPECT_EQ(done.count(), 0);
    picker.SetTimeOfDay(3600);
    // 3600 is 01:00:00, a change from the midnight at which the picker starts, and it is reported
    // although the box is unchecked again.
    EXPECT_EQ(Notices(done), (Pairs{{4021, 0}}));
}

}  // namespace

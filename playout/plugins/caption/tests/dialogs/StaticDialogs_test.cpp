// The static text and station logo pages offscreen: the Apply button follows the operator's edits
// and the apply road, and the pages' texts come from the language table.
#include "Capsway/controls/CBCGPClrBtnEx.h"
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/dialogs/CStextDlg.h"
#include "Capsway/dialogs/CTVDlg.h"

#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using capsway_test::RecordingRenderLink;

namespace {

template <class T>
T* Child(QWidget& dlg, int id)
{
    T* child = dlg.findChild<T*>(QString::number(id));
    EXPECT_NE(child, nullptr) << id;
    return child;
}

TEST(CStextDlg, ApplyFollowsEditsFlagsAndTheApply)
{
    RecordingRenderLink link;
    CStextDlg dlg(link);
    int saves = 0;
    dlg.Model().save = [&](const capsway::StextValues&) { return ++saves > 0; };
    QPushButton* apply = dlg.ApplyButton();
    EXPECT_TRUE(apply->isEnabled());  // never applied

    dlg.SetShow(true);
    dlg.SetProgramName(QStringLiteral("/Media/News/Evening/clip01.mxf"));
    EXPECT_TRUE(link.commands.empty());   // edits pending before the first apply: only kept
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_EQ(link.Updates().size(), 1u);
    const Logo_Update_Param d = link.Updates()[0];
    EXPECT_EQ(d.Text(), QStringLiteral("clip01"));
    EXPECT_EQ(d.type, 9);
    EXPECT_EQ(d.Attributes().font.lfHeight, 50);
    EXPECT_EQ(d.Attributes().font.FaceName(), QStringLiteral("黑体"));
    EXPECT_EQ(d.Attributes().edgeWidth, 3);
    EXPECT_EQ(d.Attributes().textColor, capsway::Rgb(255, 0, 255));
    EXPECT_EQ(d.Attributes().bkColor, capsway::Rgb(0, 0, 255));  // background alpha 0
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(apply->isEnabled());

    // Typing then restoring an edit: lit, then out.
    auto* x = Child<CBCGPEditEx>(dlg, 4006);
    QTest::keyClick(x, Qt::Key_End);
    QTest::keyClicks(x, QStringLiteral("5"));
    EXPECT_TRUE(apply->isEnabled());
    QTest::keyClick(x, Qt::Key_Backspace);
    EXPECT_FALSE(apply->isEnabled());

    // The horizontal box: lit while it differs, out when clicked back.
    auto* horizontal = Child<QCheckBox>(dlg, 4038);
    horizontal->click();
    EXPECT_TRUE(apply->isEnabled());
    horizontal->click();
    EXPECT_FALSE(apply->isEnabled());

    // A combo after the first apply reports; the content type goes on air at the next apply.
    auto* type = Child<CBCGPCmbBoxEx>(dlg, 4013);
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_TRUE(apply->isEnabled());
    horizontal->click();
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(link.Updates().back().Text(), QStringLiteral("Evening"));
    EXPECT_EQ(link.Updates().back().type, 8);
    EXPECT_EQ(link.Updates().back().operation, 2);
    EXPECT_FALSE(apply->isEnabled());

    // A colour picked: lit; the committed colour picked again: out.
    auto* bg = Child<CBCGPClrBtnEx>(dlg, 4016);
    bg->PickColor(capsway::Rgb(0, 0, 0));
    EXPECT_TRUE(apply->isEnabled());
    bg->PickColor(capsway::Rgb(0, 0, 255));
    EXPECT_FALSE(apply->isEnabled());
}

TEST(CStextDlg, LanguageTextsKeepTheContentSelection)
{
    RecordingRenderLink link;
    CStextDlg dlg(link);
    auto* type = Child<CBCGPCmbBoxEx>(dlg, 4013);
    type->setCurrentIndex(2);
    dlg.SetLangTexts([](unsigned int id) { return QStringLiteral("T%1").arg(id); });
    EXPECT_EQ(type->currentIndex(), 2);
    EXPECT_EQ(type->itemText(0), QStringLiteral("T16025"));
    EXPECT_EQ(type->itemText(4), QStringLiteral("T16029"));
    EXPECT_EQ(Child<QCheckBox>(dlg, 4005)->text(), QStringLiteral("T16021"));
    EXPECT_EQ(dlg.ApplyButton()->text(), QStringLiteral("T16052"));
}

TEST(CTVDlg, ATypedPathLightsApplyAndGoesOnAir)
{
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("station.tga"));
    QFile file(logo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    RecordingRenderLink link;
    CTVDlg dlg(link);
    dlg.SetCaptionFolder(dir.path());
    std::vector<QString> boxes;
    dlg.Model().messageBox = [&](const QString&, const QString& text) { boxes.push_back(text); };
    QPushButton* apply = dlg.ApplyButton();

    // The start-up push with no path: nothing on air, no message, Apply out.
    dlg.UpdateLogo();
    EXPECT_TRUE(link.commands.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(apply->isEnabled());

    QTest::keyClicks(dlg.PathEdit(), logo);
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_EQ(link.Updates().size(), 1u);
    EXPECT_EQ(link.Updates()[0].Text(), logo);
    EXPECT_EQ(link.Updates()[0].type, 4);
    EXPECT_FALSE(apply->isEnabled());

    // Browsing starts in the caption folder and a browsed file lights Apply.
    QString startedIn;
    const QString other = dir.filePath(QStringLiteral("missing.TGA"));
    dlg.PathEdit()->SetFileChooser([&](QWidget*, const QString& folder, const QString& filter) {
        startedIn = folder;
        EXPECT_TRUE(filter.contains(QStringLiteral("*.tga *.TGA")));
        return other;
    });
    dlg.PathEdit()->clear();
    dlg.PathEdit()->OnBrowse();
    EXPECT_EQ(startedIn, dir.path());
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("台标文件不存在,请检查!")});
    EXPECT_EQ(link.commands.back().index, capsway::kCmdShowLogo);
    EXPECT_FALSE(apply->isEnabled());
}

}  // namespace

/*
 * Tests the look from the bare colour rules up to live widgets. The colour functions are checked
 * by numbers alone; the style, the menu list and the splash need a running QApplication, which the
 * tests expect to exist already. The palette, the style sheet and the current folder belong to the
 * whole process, so the tests that change them put them back. Keys are sent to the widgets
 * directly, so no keyboard focus is needed.
 */
#include "NorvaleLook/CMenuCheckList.h"
#include "NorvaleLook/CNorvaleUIDarkStyle.h"
#include "NorvaleLook/CStartDialog.h"
#include "NorvaleLook/LookColors.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using look::LookStyle;
using look::Rgb;

// One row of the table test: a style and the six colours expected for it, in the order of the
// GlobalColors fields.
struct StyleCase {
    LookStyle style;
    look::GlobalColors colours;
};
class GlobalColorTable : public ::testing::TestWithParam<StyleCase> {};
TEST_P(GlobalColorTable, StyleGivesItsSixColours)
{
    EXPECT_EQ(look::GlobalColorsFor(GetParam().style), GetParam().colours);
}
// The numbers are written out again here rather than taken from the code, so a changed entry in
// GlobalColorsFor fails the test.
INSTANTIATE_TEST_SUITE_P(Styles, GlobalColorTable, ::testing::Values(
    StyleCase{LookStyle::Light, {{239, 239, 242}, {204, 206, 219}, {255, 255, 255}, {162, 164, 165}, {254, 254, 254}, {30, 30, 30}}},
    StyleCase{LookStyle::Dark, {{64, 64, 64}, {120, 120, 120}, {104, 104, 104}, {190, 190, 190}, {80, 80, 80}, {241, 241, 241}}},
    StyleCase{LookStyle::Blue, {{214, 219, 233}, {190, 195, 203}, {255, 255, 255}, {133, 145, 162}, {241, 243, 248}, {27, 41, 62}}}));

TEST(LookColors, SelectionAndHighlightScaleTheAccentPerStyle)
{
    // 80 * 75 / 100 = 60 and 80 * 140 / 100 = 112; below, 85 and 115 percent give 68 and 92.
    EXPECT_EQ(look::SelectionColor(look::kAccent, LookStyle::Dark), (Rgb{60, 60, 60}));
    EXPECT_EQ(look::SelectionColor(look::kAccent, LookStyle::Light), (Rgb{112, 112, 112}));
    EXPECT_EQ(look::SecondHighlightColor(look::kAccent, LookStyle::Dark), (Rgb{68, 68, 68}));
    EXPECT_EQ(look::SecondHighlightColor(look::kAccent, LookStyle::Blue), (Rgb{92, 92, 92}));
    // A bright accent saturates instead of wrapping past 255.
    EXPECT_EQ(look::PixelAlpha({200, 250, 10}, 140), (Rgb{255, 255, 14}));
}

TEST(LookColors, SelectedTextIsWhiteWhenAnyComponentIsDark)
{
    EXPECT_EQ(look::SelectedTextColor({60, 60, 60}), look::kWhite);
    EXPECT_EQ(look::SelectedTextColor({255, 255, 128}), look::kWhite);  // 128 counts as dark
    EXPECT_EQ(look::SelectedTextColor({129, 200, 255}), look::kBlack);
    // The grid follows the same rules: selection 60 from the accent, evenRow (64 + 104) / 2 = 84.
    const look::GridColors grid = look::GridColorsFor(LookStyle::Dark, look::kAccent);
    EXPECT_EQ(grid.selection, (Rgb{60, 60, 60}));
    EXPECT_EQ(grid.selectionText, look::kWhite);
    EXPECT_EQ(grid.background, (Rgb{80, 80, 80}));
    EXPECT_EQ(grid.text, (Rgb{241, 241, 241}));
    EXPECT_EQ(grid.oddRow, (Rgb{80, 80, 80}));
    EXPECT_EQ(grid.evenRow, (Rgb{84, 84, 84}));
    EXPECT_EQ(grid.horzLine, (Rgb{120, 120, 120}));
    EXPECT_FALSE(grid.gradient);
}

TEST(LookColors, MenuImagesAndCheckListWidth)
{
    EXPECT_EQ(look::MenuImageColorsFor(LookStyle::Dark, look::kAccent).state1, (Rgb{153, 153, 153}));
    EXPECT_EQ(look::MenuImageColorsFor(LookStyle::Light, look::kAccent).state1, (Rgb{113, 113, 113}));
    EXPECT_EQ(look::MenuImageColorsFor(LookStyle::Dark, look::kAccent).state5, look::kAccent);
    EXPECT_EQ(look::CheckListWidth(0), 100);
    // 29 + 70 = 99 stays at the minimum, 30 + 70 just meets it, and 31 + 70 = 101 is the first
    // width above it.
    EXPECT_EQ(look::CheckListWidth(29), 100);
    EXPECT_EQ(look::CheckListWidth(30), 100);
    EXPECT_EQ(look::CheckListWidth(31), 101);
    EXPECT_EQ(look::CheckListWidth(200), 270);
    EXPECT_TRUE(look::KeepsPlainLook(8));
    EXPECT_FALSE(look::KeepsPlainLook(16));
}

TEST(CNorvaleUIDarkStyle, AppliesPaletteUnlessTheDisplayHasFewColours)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const QPalette before = app->palette();
    CNorvaleUIDarkStyle style;
    EXPECT_FALSE(style.ApplyDarkStyle(*app, 8));
    // A refusal must leave the palette alone; the dark window colour 64 may appear only after the
    // second call.
    EXPECT_NE(app->palette().color(QPalette::Window), QColor(64, 64, 64));
    EXPECT_TRUE(style.ApplyDarkStyle(*app, 24));
    EXPECT_EQ(app->palette().color(QPalette::Window), QColor(64, 64, 64));
    EXPECT_EQ(app->palette().color(QPalette::Highlight), QColor(60, 60, 60));
    EXPECT_EQ(app->palette().color(QPalette::HighlightedText), QColor(255, 255, 255));
    EXPECT_TRUE(app->styleSheet().contains(QStringLiteral("rgb(51, 153, 255)")));
    // The menus take the second highlight colour (accent at 85 %) and the image colours.
    EXPECT_TRUE(app->styleSheet().contains(
        QStringLiteral("QMenu::item:selected, QMenuBar::item:selected { background: rgb(68, 68, 68); color: rgb(255, 255, 255); }")));
    EXPECT_TRUE(app->styleSheet().contains(QStringLiteral("QMenu::item:disabled { color: rgb(153, 153, 153); }")));
    EXPECT_TRUE(app->styleSheet().contains(QStringLiteral("QMenuBar::item:pressed { background: rgb(80, 80, 80); }")));
    const QPalette grid = style.MakeGridPalette();
    EXPECT_EQ(grid.color(QPalette::Highlight), QColor(60, 60, 60));
    EXPECT_EQ(grid.color(QPalette::HighlightedText), QColor(255, 255, 255));
    EXPECT_EQ(grid.color(QPalette::AlternateBase), QColor(84, 84, 84));
    // Undoes the palette and sheet set by ApplyDarkStyle for the tests that follow.
    app->setStyleSheet(QString());
    app->setPalette(before);
}

TEST(CMenuCheckList, ReportsStatesAndPassesMenuKeysOn)
{
    QMenu menu;
    auto* lock = new CMenuCheckList(&menu, {QStringLiteral("锁定播表")}, {0});
    QList<int> states;
    lock->GetCheckStates(states);  // no list yet: the stored states
    EXPECT_EQ(states, QList<int>{0});
    menu.addAction(QStringLiteral("before"));
    menu.addAction(lock);
    menu.addAction(QStringLiteral("after"));
    menu.popup(QPoint(0, 0));
    // The menu has asked the action for its widget by now, so ListWidget() no longer gives null.
    QListWidget* list = lock->ListWidget();
    ASSERT_NE(list, nullptr);
    const int widest = list->fontMetrics().horizontalAdvance(QStringLiteral("锁定播表"));
    // The expected width is computed from the list's own font, so the check holds whatever font
    // the machine has.
    EXPECT_EQ(list->size(), QSize(look::CheckListWidth(widest), 30));

    QSignalSpy changed(lock, &CMenuCheckList::CheckChanged);
    // Ticking the item emits itemChanged, which must come out as exactly one CheckChanged.
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(changed.count(), 1);
    lock->GetCheckStates(states);
    EXPECT_EQ(states, QList<int>{1});

    // Tab, Left and Right reach the menu (it moves through its entries), not the list.
    struct KeySpy : QObject {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent*>(e)->key();
            // Returning false lets the menu handle the key as well; the spy only notes it.
            return false;
        }
    } spy;
    menu.installEventFilter(&spy);
    // Space is the counter-example: it is sent like the others but must be missing from the keys
    // the spy noted.
    for (int key : {int(Qt::Key_Tab), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Space)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
    }
    menu.removeEventFilter(&spy);
    EXPECT_EQ(spy.keys, (QList<int>{Qt::Key_Tab, Qt::Key_Left, Qt::Key_Right}));
    // Shown again because the keys above may have closed the menu, and the Escape check needs it
    // open.
    menu.popup(QPoint(0, 0));

    // Escape in the list closes the menu rather than staying in the list.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list, &escape);
    EXPECT_FALSE(menu.isVisible());
    // Other keys stay with the list.
    menu.popup(QPoint(0, 0));
    // Down is not one of the four keys passed on, so the menu must stay open.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list, &space);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST(CStartDialog, ReadsItsPictureFromTheProgramFolderNotTheCurrentOne)
{
    QTemporaryDir program;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Image")));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(CStartDialog::PicturePath(program.path()), "BMP"));
    const QString cwd = QDir::currentPath();
    // The new current folder has no Image folder, so a lookup relative to it would find nothing.
    QDir::setCurrent(elsewhere.path());
    CStartDialog splash(program.path());
    // Can be restored at once, as the picture is read in the constructor.
    QDir::setCurrent(cwd);
    EXPECT_TRUE(splash.HasPicture());
    EXPECT_EQ(splash.size(), QSize(40, 30));
    EXPECT_EQ(splash.ProgressText(), QStringLiteral("系统初始化 ……"));
    splash.SetProgressText(QString());
    EXPECT_TRUE(splash.ProgressText().isEmpty());

    CStartDialog bare(elsewhere.path());  // no picture: text on its own background, no crash
    EXPECT_FALSE(bare.HasPicture());
    bare.SetProgressText(QStringLiteral("x"));
    // grab() renders the widget without showing it, which runs paintEvent along the branch without
    // a picture.
    EXPECT_FALSE(bare.grab().isNull());
}

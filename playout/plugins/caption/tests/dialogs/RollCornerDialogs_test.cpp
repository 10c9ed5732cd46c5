// The roll and corner-logo pages offscreen: Apply follows their message rules, and Apply puts the
// layer on air with its grid's rows.
#include "Capsway/controls/CBCGPCmbBoxEx.h"
#include "Capsway/controls/CBCGPEditEx.h"
#include "Capsway/controls/CBCGPMyDateTimeCtrl.h"
#include "Capsway/dialogs/CAnimationDlg.h"
#include "Capsway/dialogs/CRollDlg.h"
#include "Capsway/grid/CBasicGridCtrl.h"

#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using capsway_test::RecordingRenderLink;

namespace {

// A page under test together with the layer id and type its first push must carry. It owns the
// widget.
struct Page {
    std::unique_ptr<QWidget> widget;
    int logoId;
    int type;
};

using PageMaker = std::function<Page(RecordingRenderLink&)>;

// Holds a maker and not a finished page, because a page needs the link and each test creates its
// own.
struct DialogCase {
    const char* name;
    PageMaker make;
};

class FourPages : public ::testing::TestWithParam<DialogCase> {};

template <class T>
T* Find(QWidget& page, const char* name)
{
    T* child = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

TEST_P(FourPages, ApplyFollowsTheMessageRules)
{
    RecordingRenderLink link;
    // The page is created after the link it refers to, so it is destroyed before it.
    Page page = GetParam().make(link);
    QWidget& dlg = *page.widget;
    auto* apply = Find<QPushButton>(dlg, "apply");
    auto* show = Find<QCheckBox>(dlg, "show");
    auto* x = Find<CBCGPEditEx>(dlg, "x");
    auto* grid = Find<capsway::CBasicGridCtrl>(dlg, "grid");
    auto* start = Find<CBCGPMyDateTimeCtrl>(dlg, "start");
    // Stops the test if a control is missing, since every pointer is used below.
    ASSERT_TRUE(apply && show && x && grid && start);

    EXPECT_TRUE(apply->isEnabled()) << "never applied";
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_EQ(link.commands.size(), 1u);
    EXPECT_EQ(link.commands[0].layer.id, page.logoId);
    EXPECT_EQ(link.commands[0].layer.type, page.type);
    // The first push creates the layer with operation 1; later pushes of the same layer use 2.
    EXPECT_EQ(link.commands[0].layer.operation, 1);
    EXPECT_FALSE(apply->isEnabled());

    // Show set: an edit lights Apply even back at its committed text.
    QTest::keyClick(x, Qt::Key_End);
    QTest::keyClicks(x, QStringLiteral("5"));
    QTest::keyClick(x, Qt::Key_Backspace);
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(link.commands.back().layer.operation, 2);
    EXPECT_FALSE(apply->isEnabled());
    // A grid change with show set lights it too.
    grid->AddEmptyRow();
    // Gives the new row a value, so the check covers an edited cell and not just an added row.
    ASSERT_TRUE(grid->Model().setData(grid->Model().index(0, capsway::kGridColumnValue), 5, Qt::EditRole));
    if (!apply->isEnabled()) {
        ADD_FAILURE() << "a grid edit left Apply out";
    }
    // Commits the row, so that the next time Apply lights only the show box can be the cause.
    QTest::mouseClick(apply, Qt::LeftButton);

    // The show box: lit while it differs; the apply hides the created layer.
    show->click();
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    // Hiding a layer that exists goes out as a show command naming its id, not as another layer
    // update.
    EXPECT_EQ(link.commands.back().index, capsway::kCmdShowLogo);
    EXPECT_EQ(link.commands.back().showId, page.logoId);
    EXPECT_FALSE(apply->isEnabled());

    // Show cleared: a differing edit lights Apply, the committed text again puts it out.
    QTest::keyClick(x, Qt::Key_End);
    QTest::keyClicks(x, QStringLiteral("5"));
    EXPECT_TRUE(apply->isEnabled());
    QTest::keyClick(x, Qt::Key_Backspace);
    EXPECT_FALSE(apply->isEnabled());
    // ... and a picker changes nothing while show is cleared.
    start->CheckBox()->click();
    EXPECT_FALSE(apply->isEnabled());
    // Unticks the picker again, so it is back in its first state before show is set.
    start->CheckBox()->click();
    // Show set again: a picker's new time lights Apply.
    show->click();
    // Commits the show box first; otherwise Apply would already be lit and the picker's effect
    // could not be seen.
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_FALSE(apply->isEnabled());
    start->CheckBox()->click();
    // 3600 seconds is 1:00:00, and with the picker ticked it reaches the layer as its startTime.
    start->SetTimeOfDay(3600);
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(link.commands.back().layer.startTime, 3600);
}

// Each entry gives the expected layer id and type: the rolls use ids 6 and 9 with type 6, the
// corner logos ids 2 and 3 with type 5. The name becomes the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Pages, FourPages, ::testing::Values(
    DialogCase{"roll1", [](RecordingRenderLink& l) { return Page{std::make_unique<CRollDlg>(l), 6, 6}; }},
    DialogCase{"roll2", [](RecordingRenderLink& l) { return Page{std::make_unique<CRoll2Dlg>(l), 9, 6}; }},
    DialogCase{"corner1", [](RecordingRenderLink& l) { return Page{std::make_unique<CAnimationDlg>(l), 2, 5}; }},
    DialogCase{"corner2", [](RecordingRenderLink& l) { return Page{std::make_unique<CAnimation2Dlg>(l), 3, 5}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CRollDlg, ComboRuleAndRowsOnAir)
{
    RecordingRenderLink link;
    // The roll's flyRange follows the link's height, so 1080 here is the 1080 expected in the
    // pushed layer.
    link.height = 1080;
    CRollDlg dlg(link);
    // The middle row is empty to tell the two views of the grid apart: two rows go on air, but
    // three are handed out for saving. With no counts given, a row plays once.
    dlg.SetContentRows({QStringLiteral("甲"), QString(), QStringLiteral("乙")}, {}, nullptr);
    QPushButton* apply = dlg.ApplyButton();
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_EQ(link.contentLists.back().GetCount(), 2) << "the empty row is left out";
    EXPECT_EQ(link.contentLists.back().GetItem(0)->playCount, 1);
    EXPECT_EQ(link.commands.back().layer.Text(), QStringLiteral("甲"));
    EXPECT_EQ(link.commands.back().layer.flyRange, 1080);
    EXPECT_EQ(link.commands.back().layer.Attributes().speed, 4);
    auto* speed = dlg.findChild<CBCGPCmbBoxEx*>(QStringLiteral("speed"));
    ASSERT_NE(speed, nullptr);
    // A list is compared with its applied item even while show is set, so Down and then Up puts
    // Apply out. An edit box brought back to its text would leave it lit.
    QTest::keyClick(speed, Qt::Key_Down);
    EXPECT_TRUE(apply->isEnabled());
    QTest::keyClick(speed, Qt::Key_Up);
    EXPECT_FALSE(apply->isEnabled());
    // A box that holds no number stops the apply: nothing more is sent.
    auto* y = dlg.findChild<CBCGPEditEx*>(QStringLiteral("y"));
    std::vector<QString> messages;
    dlg.Model().message = [&](const QString& m) { messages.push_back(m); };
    y->setText(QStringLiteral("abc"));
    // Taken just before the click, so the check holds however many commands the earlier steps
    // sent.
    const size_t sent = link.commands.size();
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(link.commands.size(), sent);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(apply->isEnabled());
    // Every row, the empty one included, for the settings.
    QStringList contents, paths;
    std::vector<int> counts;
    dlg.GetContentRows(contents, paths, counts);
    EXPECT_EQ(contents.size(), 3);
}

TEST(CAnimationDlg, SetContentRowsAlwaysReplaces)
{
    RecordingRenderLink link;
    CAnimation2Dlg dlg(link);
    // Names and paths belong together by position. Without durations each row reads back as 0,
    // which goes on air as a liveTime of -1; the layer's own text is the first row's path, not its
    // name.
    dlg.SetContentRows({QStringLiteral("a.tga"), QStringLiteral("b.png")},
                       {QStringLiteral("/cg/a.tga"), QStringLiteral("/cg/b.png")}, nullptr);
    QStringList names, paths;
    std::vector<int> durations;
    dlg.GetContentRows(names, paths, durations);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(durations, (std::vector<int>{0, 0}));
    QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
    ASSERT_EQ(link.contentLists.back().GetCount(), 2);
    EXPECT_EQ(link.contentLists.back().GetItem(0)->liveTime, -1);
    EXPECT_EQ(link.commands.back().layer.Text(), QStringLiteral("/cg/a.tga"));
    // Runs on a filled grid, so it proves that the old rows are removed and not kept when the new
    // list is empty.
    dlg.SetContentRows({}, {}, nullptr);
    dlg.GetContentRows(names, paths, durations);
    EXPECT_TRUE(names.isEmpty()) << "an empty list empties the grid";
}

}  // namespace

#include "Capsway/settings/LayerSettingsIo.h"
#include "settings/SettingsTestSupport.h"

namespace {

// Applies a roll page and a corner page through one settings store, then reads each back with its
// own reader, so a mix-up between the two layers' keys would show.
TEST(RollCornerSettings, AnApplyWritesTheLayersKeysAndRows)
{
    capsway_test::TempSettingsFile file;
    capsway::LayerSettingsIo io(&file.Store());
    RecordingRenderLink link;
    CRoll2Dlg roll(link);
    CAnimationDlg corner(link);
    std::vector<QString> notices;
    const auto notice = [&](const QString& n) { notices.push_back(n); };
    // Connected before the applies, so that UpdateLogo has a place to save and a way to report a
    // failure.
    roll.SaveThrough(io, notice);
    corner.SaveThrough(io, notice);
    roll.SetType(2);
    // 0 and 3 must both come back unchanged: the file keeps the row's own number, not the one sent
    // on air.
    const std::vector<int> counts{0, 3};
    roll.SetContentRows({QStringLiteral("one"), QStringLiteral("two")}, {QString(), QString()},
                        &counts);
    corner.SetContentRows({QStringLiteral("a.tga")}, {QStringLiteral("/cg/a.tga")}, nullptr);
    roll.UpdateLogo();
    corner.UpdateLogo();
    EXPECT_TRUE(notices.empty());

    file.Reload();
    capsway::RollSettings r;
    io.ReadRoll2Settings(r);
    // Only the type and the rows were set by the test; the x, y, speed and alpha checked next are
    // the page's initial values, saved along with them.
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.speed, 3);
    EXPECT_EQ(r.bgAlpha, 0);
    EXPECT_EQ(r.rows.contents, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(r.rows.numbers, (std::vector<int>{0, 3}));
    capsway::CornerLogoSettings c;
    io.ReadAnimation1Settings(c);
    EXPECT_EQ(c.y, 400);
    EXPECT_EQ(c.rows.paths, QStringList{QStringLiteral("/cg/a.tga")});
}

}  // namespace

/*
 * Checks the arrangement of the dock panes in two stages. PlanDockLayout is given the panes
 * present, the sizes and the height remembered from the first layout, and returns an ordered list
 * of steps without touching a widget, so most tests simply compare lists. ApplyLayoutPlan then
 * carries such a list out on a real main window, which the last test does twice in a row. The
 * value h0 links successive layouts: the first plan sets it and the caller hands it back to later
 * ones.
 */
#include "Airvane/DockLayoutPlan.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <algorithm>

using airvane::DockOp;
using airvane::DockStep;
using airvane::LayoutInput;
using airvane::PaneRole;
using airvane::TabGroup;

namespace {

// Fills the first 11 of the 27 entries and leaves the others empty. The position decides the role:
// index 0 is P, 4 is I4, 9 is D, and index 10 has a caption but no role.
std::array<QString, 27> Captions()
{
    std::array<QString, 27> c;
    const char* names[] = {"播出预监", "输入一", "输入二", "输入三", "输入四", "素材预览", "字幕", "播表", "文件", "拷贝", "时间"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        c[i] = QString::fromUtf8(names[i]);
    return c;
}

// Without h0 the plan is a first layout and takes the client height as its reference.
LayoutInput Input(std::set<PaneRole> panes, int clientHeight = 1000, std::optional<int> h0 = std::nullopt)
{
    return {std::move(panes), 1920, 1080, clientHeight, h0};
}

bool HasOp(const airvane::LayoutPlan& plan, DockOp op)
{
    return std::any_of(plan.steps.begin(), plan.steps.end(), [op](const DockStep& s) { return s.op == op; });
}

// The ten roles a pane can have here; Invalid stands for no pane.
const std::set<PaneRole> kAll{PaneRole::P, PaneRole::I1, PaneRole::I2, PaneRole::I3, PaneRole::I4,
                              PaneRole::M, PaneRole::C,  PaneRole::L,  PaneRole::F,  PaneRole::D};

}  // namespace

TEST(DockLayoutPlan, ClassifiesPanesByTheFirstEqualCaption)
{
    auto captions = Captions();
    EXPECT_EQ(airvane::ClassifyPane(captions[0], captions), PaneRole::P);
    EXPECT_EQ(airvane::ClassifyPane(captions[4], captions), PaneRole::I4);
    EXPECT_EQ(airvane::ClassifyPane(captions[9], captions), PaneRole::D);
    EXPECT_EQ(airvane::ClassifyPane(captions[10], captions), PaneRole::Invalid);  // time and status
    EXPECT_EQ(airvane::ClassifyPane(QStringLiteral("其他"), captions), PaneRole::Invalid);
    // Entries 1 and 3 are now equal. The search stops at the first match, so the pane stays I1 and
    // does not become I3.
    captions[3] = captions[1];
    EXPECT_EQ(airvane::ClassifyPane(captions[1], captions), PaneRole::I1);
    // An unset caption entry must not claim a pane whose caption is empty.
    captions[2].clear();
    EXPECT_EQ(airvane::ClassifyPane(QString(), captions), PaneRole::Invalid);
}

TEST(DockLayoutPlan, LayoutZeroWithEveryPaneFollowsTheProportions)
{
    const auto plan = airvane::PlanDockLayout(0, Input(kAll));
    // The order matters, since each step builds on the ones before: a pane must be placed before
    // another can be split below it or tabbed onto it. The playlist joins the preview group first
    // and is docked at the bottom only after the front tab is chosen, so it still counts in that
    // choice.
    const std::vector<DockStep> expected{
        {DockOp::DockRight, PaneRole::P, PaneRole::Invalid, 543},
        {DockOp::SplitBelow, PaneRole::F, PaneRole::P},
        {DockOp::SetHeight, PaneRole::F, PaneRole::Invalid, 608},
        {DockOp::SplitBelow, PaneRole::I1, PaneRole::F},
        {DockOp::SetHeight, PaneRole::I1, PaneRole::Invalid, 386},
        {DockOp::TabOnto, PaneRole::I2, PaneRole::I1, 0, TabGroup::Preview},
        {DockOp::TabOnto, PaneRole::I3, PaneRole::I1, 0, TabGroup::Preview},
        {DockOp::TabOnto, PaneRole::I4, PaneRole::I1, 0, TabGroup::Preview},
        {DockOp::TabOnto, PaneRole::M, PaneRole::I1, 0, TabGroup::Preview},
        {DockOp::TabOnto, PaneRole::C, PaneRole::I1, 0, TabGroup::Preview},
        {DockOp::TabOnto, PaneRole::L, PaneRole::I1, 0, TabGroup::Preview},
        // Seven tabs counting the playlist: the sixth (index 5) is in front.
        {DockOp::ActivateTab, PaneRole::C, PaneRole::Invalid, 5, TabGroup::Preview},
        {DockOp::DockBottom, PaneRole::L, PaneRole::Invalid, 170},
        {DockOp::LockPane, PaneRole::L},
    };
    EXPECT_EQ(plan.steps, expected);
    // No earlier height was given, so the client height of 1000 becomes the reference.
    EXPECT_EQ(plan.h0, 1000);
    EXPECT_EQ(plan.previewGroup.back(), PaneRole::C);  // the playlist left the group
}

TEST(DockLayoutPlan, LayoutOneTabsTheCopyPaneWithTheFileBrowser)
{
    const auto plan = airvane::PlanDockLayout(1, Input(kAll));
    EXPECT_EQ(plan.steps.at(0), (DockStep{DockOp::DockRight, PaneRole::F, PaneRole::Invalid, 543}));
    // The column is turned round compared with layout 0: F is on top and P below it.
    EXPECT_EQ(plan.steps.at(1), (DockStep{DockOp::SplitBelow, PaneRole::P, PaneRole::F}));
    EXPECT_EQ(plan.steps.at(2), (DockStep{DockOp::SetHeight, PaneRole::P, PaneRole::Invalid, 386}));
    EXPECT_EQ(plan.steps.at(3), (DockStep{DockOp::TabOnto, PaneRole::D, PaneRole::F, 0, TabGroup::File}));
    // D is tabbed on second, so F has to be brought to the front again.
    EXPECT_EQ(plan.steps.at(4), (DockStep{DockOp::ActivateTab, PaneRole::F, PaneRole::Invalid, 0, TabGroup::File}));
    // The preview group gathers on P here, not on I1 as in layout 0.
    EXPECT_EQ(plan.steps.at(5), (DockStep{DockOp::TabOnto, PaneRole::I1, PaneRole::P, 0, TabGroup::Preview}));
    // Layouts 1 and 2 are the same.
    EXPECT_EQ(plan.steps, airvane::PlanDockLayout(2, Input(kAll)).steps);
}

struct PlanCase {
    const char* name;
    int layout;
    std::set<PaneRole> panes;
    // True only for the row that has F together with P or I1; the other rows must plan no
    // SetHeight at all.
    bool splitterMoves;
    // Counts tabs of either group. D on F is enough, which is why a row can have this true and
    // still no active preview tab.
    bool tabGroup;
    PaneRole activeTab;  // Invalid: no group
};
class DockLayoutPlanCases : public ::testing::TestWithParam<PlanCase> {};
TEST_P(DockLayoutPlanCases, PlansOnlyWhatThePanesAllow)
{
    const PlanCase& c = GetParam();
    const auto plan = airvane::PlanDockLayout(c.layout, Input(c.panes));
    EXPECT_EQ(HasOp(plan, DockOp::SetHeight), c.splitterMoves) << c.name;
    EXPECT_EQ(HasOp(plan, DockOp::TabOnto), c.tabGroup) << c.name;
    // Layout 1 can also activate a tab in the file group, so the group has to be checked as well
    // as the operation.
    const auto active = std::find_if(plan.steps.begin(), plan.steps.end(), [](const DockStep& s) {
        return s.op == DockOp::ActivateTab && s.group == TabGroup::Preview;
    });
    EXPECT_EQ(active == plan.steps.end() ? PaneRole::Invalid : active->pane, c.activeTab) << c.name;
    // Every step names only panes that exist.
    for (const DockStep& s : plan.steps) {
        // ApplyLayoutPlan looks panes up by role, so a step for an absent pane would have no dock
        // to work on.
        EXPECT_TRUE(c.panes.count(s.pane)) << c.name;
        EXPECT_TRUE(s.other == PaneRole::Invalid || c.panes.count(s.other)) << c.name;
    }
}
INSTANTIATE_TEST_SUITE_P(Panes, DockLayoutPlanCases, ::testing::Values(
    // Without the file browser (an outside plug-in that may be absent) no splitter moves; the group
    // still forms on I1 and the playlist goes to the bottom.
    PlanCase{"no file browser", 0, {PaneRole::P, PaneRole::I1, PaneRole::I2, PaneRole::L}, false, true, PaneRole::I2},
    // The playlist counts as a tab while the group forms: three tabs, the second in front.
    PlanCase{"no file browser, layout 1", 1, {PaneRole::P, PaneRole::I1, PaneRole::L}, false, true, PaneRole::I1},
    PlanCase{"neither I1 nor P", 0, {PaneRole::F, PaneRole::M, PaneRole::C, PaneRole::L}, false, false, PaneRole::Invalid},
    PlanCase{"neither I1 nor P, layout 1", 1, {PaneRole::F, PaneRole::D, PaneRole::M}, false, true, PaneRole::Invalid},
    // Two tabs: the first in front.
    PlanCase{"two tabs", 1, {PaneRole::F, PaneRole::P, PaneRole::I1}, true, true, PaneRole::P},
    // Five tabs: the fourth in front.
    PlanCase{"five tabs", 0, {PaneRole::P, PaneRole::I1, PaneRole::I2, PaneRole::I3, PaneRole::I4, PaneRole::M}, false,
             true, PaneRole::I4},
    PlanCase{"playlist alone", 0, {PaneRole::L}, false, false, PaneRole::Invalid}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores: "no file browser, layout 1"
        // becomes "no_file_browser__layout_1".
        std::string n = info.param.name;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(DockLayoutPlan, PlaylistTopFollowsTheGrowthSinceTheFirstLayout)
{
    const auto first = airvane::PlanDockLayout(0, Input(kAll, 800));
    EXPECT_EQ(first.h0, 800);
    const auto again = airvane::PlanDockLayout(0, Input(kAll, 800, first.h0));
    EXPECT_EQ(again.steps, first.steps);  // the same arrangement twice
    // The client area grew by 900 - 800 = 100, so the playlist's value rises from 170 to 270. h0
    // stays at 800; taking over the new height would lose the growth at the next layout.
    const auto grown = airvane::PlanDockLayout(0, Input(kAll, 900, first.h0));
    EXPECT_EQ(grown.h0, 800);
    // Second from the end, because locking the playlist is the last step.
    EXPECT_EQ(grown.steps.at(grown.steps.size() - 2), (DockStep{DockOp::DockBottom, PaneRole::L, PaneRole::Invalid, 270}));
    const auto shrunk = airvane::PlanDockLayout(0, Input(kAll, 700, first.h0));
    // 700 is below the reference, and the negative growth is not applied: the value stays at 170.
    EXPECT_EQ(shrunk.steps.at(shrunk.steps.size() - 2).value, 170);
    // The tab before the last is in front, index n - 2 but never below 0: one and two tabs give 0,
    // three give 1.
    EXPECT_EQ(airvane::ActiveTabIndex(1), 0);
    EXPECT_EQ(airvane::ActiveTabIndex(2), 0);
    EXPECT_EQ(airvane::ActiveTabIndex(3), 1);
}

TEST(DockLayoutPlan, AppliedToDocksOffscreen)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("view")));
    window.resize(1600, 1000);
    std::map<PaneRole, QDockWidget*> panes;
    for (PaneRole r : {PaneRole::P, PaneRole::F, PaneRole::I1, PaneRole::I2, PaneRole::M, PaneRole::L, PaneRole::D}) {
        // The window is the parent and deletes the docks; the map only borrows them.
        auto* d = new QDockWidget(QStringLiteral("pane %1").arg(static_cast<int>(r)), &window);
        d->setObjectName(QStringLiteral("pane%1").arg(static_cast<int>(r)));
        d->setWidget(new QLabel(d->windowTitle()));
        window.addDockWidget(Qt::LeftDockWidgetArea, d);
        // Set after the dock was added, so the plan has to bring a floating pane back into the
        // window.
        d->setFloating(r == PaneRole::M);  // a pane the operator tore off
        panes[r] = d;
    }
    // Shown before planning: the plan reads the window's height, and the isVisible checks further
    // down would fail in a hidden window.
    window.show();
    // Taken from the map's own keys, so the plan and the docks agree on which panes exist.
    std::set<PaneRole> present;
    for (const auto& [r, d] : panes)
        present.insert(r);
    const auto plan = airvane::PlanDockLayout(0, {present, 1600, 1000, window.height(), std::nullopt});
    airvane::ApplyLayoutPlan(window, plan, panes);
    QApplication::processEvents();

    EXPECT_EQ(window.dockWidgetArea(panes[PaneRole::P]), Qt::RightDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[PaneRole::F]), Qt::RightDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[PaneRole::I1]), Qt::RightDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[PaneRole::L]), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(panes[PaneRole::M]->isFloating());
    // Qt returns the other docks tabbed with I1, not I1 itself.
    const auto group = window.tabifiedDockWidgets(panes[PaneRole::I1]);
    EXPECT_TRUE(group.contains(panes[PaneRole::I2]));
    EXPECT_TRUE(group.contains(panes[PaneRole::M]));
    EXPECT_FALSE(group.contains(panes[PaneRole::L]));
    // Locking replaces the title bar, and with it the gripper the operator could drag.
    EXPECT_NE(panes[PaneRole::L]->titleBarWidget(), nullptr);
    // D has no place in layout 0: it floats rather than vanishing.
    EXPECT_TRUE(panes[PaneRole::D]->isFloating());
    EXPECT_TRUE(panes[PaneRole::D]->isVisible());
    // With the playlist counted there were four tabs, so M at index 2 is in front of I1. This
    // check tells that a pane is not hidden, not that it is on top.
    for (PaneRole r : {PaneRole::P, PaneRole::F, PaneRole::I1, PaneRole::L})
        EXPECT_TRUE(panes[r]->isVisible());

    // A second layout gives the playlist its gripper back first and moves D into the file group.
    const auto plan1 = airvane::PlanDockLayout(1, {present, 1600, 1000, window.height(), plan.h0});
    // The same docks are used again, so this also covers leaving layout 0: the locked playlist and
    // the floating D are undone first.
    airvane::ApplyLayoutPlan(window, plan1, panes);
    QApplication::processEvents();
    EXPECT_TRUE(window.tabifiedDockWidgets(panes[PaneRole::F]).contains(panes[PaneRole::D]));
    EXPECT_FALSE(panes[PaneRole::D]->isFloating());
    EXPECT_EQ(window.dockWidgetArea(panes[PaneRole::L]), Qt::BottomDockWidgetArea);
}

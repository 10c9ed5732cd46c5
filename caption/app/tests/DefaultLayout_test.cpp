// The default layout's plan with the sizes it gives, and one plan carried out on a window.
#include "Glyphos/DefaultLayout.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace glyphos;

namespace {

// Every pane the plan can place; with all of them present no step is skipped for want of a pane.
const std::set<GlyphosPane> kAll{GlyphosPane::Tree, GlyphosPane::Font, GlyphosPane::Attributes, GlyphosPane::Browser,
                                 GlyphosPane::Preview};

// Gives the value of the first step with this operation and pane, or -1 when the plan has none.
// The tests use -1 to show that a step is absent.
int ValueOf(const std::vector<LayoutStep>& plan, LayoutOp op, GlyphosPane pane)
{
    for (const LayoutStep& step : plan)
        if (step.op == op && step.pane == pane)
            return step.value;
    return -1;
}

// A screen and format with the three sizes expected from them, in pixels.
struct SizeCase {
    int screenWidth;
    int screenHeight;
    SCREEN_FORFAT format;
    int treeWidth;
    int attributesHeight;
    int previewWidth;
};

class DefaultLayoutSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DefaultLayoutSizes, TruncatedScreenShares)
{
    const SizeCase& c = GetParam();
    DefaultLayoutInput in;
    in.present = kAll;
    in.screenWidth = c.screenWidth;
    in.screenHeight = c.screenHeight;
    in.format = c.format;
    // The client area is 40 lower than the screen, which tells sizes taken from the screen apart
    // from those taken from the client.
    in.client = QRect(0, 0, c.screenWidth, c.screenHeight - 40);
    const auto plan = PlanDefaultLayout(in);
    EXPECT_EQ(ValueOf(plan, LayoutOp::DockLeft, GlyphosPane::Tree), c.treeWidth);
    EXPECT_EQ(ValueOf(plan, LayoutOp::DockBottom, GlyphosPane::Attributes), c.attributesHeight);
    EXPECT_EQ(ValueOf(plan, LayoutOp::DockRight, GlyphosPane::Preview), c.previewWidth);
}

// Tree widths are rounded down, 0.13 of 1920 = 249.6 giving 249, while the other two sizes are
// rounded up: 356.4 gives 357 and 829.44 gives 830. The 1080i heights fit a share of 0.36: 0.36 of
// 1080 = 388.8 gives 389. In the last case 1040 is the client height, 1080 - 40.
INSTANTIATE_TEST_SUITE_P(Screens, DefaultLayoutSizes, ::testing::Values(
    SizeCase{1920, 1080, SCREEN_FMT_PAL, 249, 357, 830},   // 249.6; 356.4 from the bottom; 829.44
    SizeCase{1920, 1080, SCREEN_FMT_NTSC, 249, 443, 830},  // 0.41 of the height
    SizeCase{1680, 1050, SCREEN_FMT_1080I, 218, 378, 689}, // 0.41 of 1680 below 1920 wide
    SizeCase{1920, 1080, SCREEN_FMT_1080I, 249, 389, 813}, // 0.423 of 1920
    SizeCase{1280, 1024, SCREEN_FMT_1080I, 166, 369, 542}, // 0.423 below 1600 wide
    SizeCase{1920, 1080, static_cast<SCREEN_FORFAT>(7), 249, 1040, 830}));  // no row share: the whole height

// Compares a whole plan, so the order and number of steps count as well as their values.
TEST(DefaultLayoutPlan, MissingPanesSkipTheirStepsAndThoseThatNeedThem)
{
    DefaultLayoutInput in;
    in.screenWidth = 1920;
    in.screenHeight = 1080;
    // The client is 1000 high here, yet the attributes still get 357, as the share is taken from
    // the screen's height.
    in.client = QRect(0, 0, 1920, 1000);
    in.present = {GlyphosPane::Font, GlyphosPane::Attributes, GlyphosPane::Browser};  // no tree, no preview
    // The font panel is present but has no step, because its place depends on the missing tree.
    // The browser needs only the attributes and keeps both its split and its divider step.
    const std::vector<LayoutStep> expected{
        {LayoutOp::PaletteLeft},
        {LayoutOp::DockBottom, GlyphosPane::Attributes, GlyphosPane::Invalid, 357},
        {LayoutOp::SplitRight, GlyphosPane::Browser, GlyphosPane::Attributes, 0},
        {LayoutOp::DividerLeft, GlyphosPane::Browser, GlyphosPane::Invalid, 17},
    };
    EXPECT_EQ(PlanDefaultLayout(in), expected);

    // In 1080i the divider between the attributes and the browser stays.
    in.format = SCREEN_FMT_1080I;
    // With the tree back, the font panel gets its divider step of 80 again.
    in.present = {GlyphosPane::Tree, GlyphosPane::Font, GlyphosPane::Attributes, GlyphosPane::Browser};
    const auto plan = PlanDefaultLayout(in);
    EXPECT_EQ(ValueOf(plan, LayoutOp::DividerUp, GlyphosPane::Font), 80);
    EXPECT_EQ(ValueOf(plan, LayoutOp::DividerLeft, GlyphosPane::Browser), -1);
}

TEST(DefaultLayoutPlan, CarriedOutOnAWindow)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("page")));
    // Nesting lets docks within one area be split in both directions.
    window.setDockNestingEnabled(true);
    window.resize(1600, 900);
    auto* palette = new QToolBar(&window);
    window.addToolBar(Qt::TopToolBarArea, palette);
    std::map<GlyphosPane, QDockWidget*> panes;
    // The toolbar and all docks start at the top, an area none of them should end in, so each area
    // checked below proves a move. The map needs an entry for each pane looked up later, since
    // operator[] would add a null pointer for a missing one.
    for (const auto& [pane, name] : PaneFileNames()) {
        auto* dock = new QDockWidget(QString::fromLatin1(name), &window);
        dock->setObjectName(QString::fromLatin1(name));
        dock->setWidget(new QLabel(QString::fromLatin1(name)));
        window.addDockWidget(Qt::TopDockWidgetArea, dock);
        panes[pane] = dock;
    }
    DefaultLayoutInput in;
    in.present = kAll;
    // The plan is made for a 1920 by 1080 screen but carried out on a 1600 by 900 window, so only
    // areas and relative places are checked, not sizes.
    in.screenWidth = 1920;
    in.screenHeight = 1080;
    in.client = window.rect();
    // The window is shown before the plan is applied, as the positions compared at the end come
    // from a live layout.
    window.show();
    ApplyDefaultLayoutPlan(window, palette, PlanDefaultLayout(in), panes);
    EXPECT_EQ(window.toolBarArea(palette), Qt::LeftToolBarArea);
    EXPECT_EQ(window.dockWidgetArea(panes[GlyphosPane::Tree]), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[GlyphosPane::Font]), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[GlyphosPane::Attributes]), Qt::BottomDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[GlyphosPane::Browser]), Qt::BottomDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(panes[GlyphosPane::Preview]), Qt::RightDockWidgetArea);
    for (const auto& [pane, dock] : panes)
        EXPECT_FALSE(dock->isFloating());
    // The font panel sits below the tree, the browser to the right of the attributes.
    EXPECT_GT(panes[GlyphosPane::Font]->y(), panes[GlyphosPane::Tree]->y());
    EXPECT_GT(panes[GlyphosPane::Browser]->x(), panes[GlyphosPane::Attributes]->x());
}

}  // namespace

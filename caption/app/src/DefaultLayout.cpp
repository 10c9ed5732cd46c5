/*
 * Works out the default placing of the panes and carries it out, in two halves. PlanDefaultLayout
 * only calculates: from the screen size, the client rectangle, the format and the panes present it
 * makes an ordered list of steps, without touching a widget. ApplyDefaultLayoutPlan then runs that
 * list on the main window. The order of the steps matters: a split needs its neighbour docked
 * already, and a divider move needs the split before it.
 */
#include "Glyphos/DefaultLayout.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

namespace glyphos {

namespace {

constexpr double kTreeShare = 0.13;           // of the screen's width
constexpr int kFontDividerUp = 80;            // pixels
constexpr int kBrowserDividerLeft = 17;       // pixels

// The attribute row's share of the screen's height, per format; 0 for a format without one.
double AttributesShare(SCREEN_FORFAT format)
{
    switch (format) {
    case SCREEN_FMT_PAL:
        return 0.33;
    case SCREEN_FMT_1080I:
        return 0.36;
    case SCREEN_FMT_NTSC:
        return 0.41;
    default:
        return 0;
    }
}

// For 1080I the smaller share holds from 1600 to 1919 pixels only: a width of 1600 gives 656, one
// of 1920 gives about 812. The other formats take about 829 of 1920.
double PreviewWidth(SCREEN_FORFAT format, int screenWidth)
{
    if (format == SCREEN_FMT_1080I)
        return (screenWidth >= 1600 && screenWidth < 1920 ? 0.41 : 0.423) * screenWidth;
    return 0.432 * screenWidth;
}

}  // namespace

const std::array<std::pair<GlyphosPane, const char*>, 5>& PaneFileNames()
{
    static const std::array<std::pair<GlyphosPane, const char*>, 5> names{{
        {GlyphosPane::Tree, kBranchlyPanel},
        {GlyphosPane::Font, kFacemoldPanel},
        {GlyphosPane::Attributes, kPropwellPanel},
        {GlyphosPane::Browser, kShelfwalkPanel},
        {GlyphosPane::Preview, kPeekglyphPanel},
    }};
    return names;
}

// The font pane depends on the tree and the browser on the attributes: without its neighbour a
// pane gets no step at all, even when it is present.
std::vector<LayoutStep> PlanDefaultLayout(const DefaultLayoutInput& in)
{
    std::vector<LayoutStep> plan;
    auto has = [&in](GlyphosPane p) { return in.present.count(p) != 0; };
    const QRect& r = in.client;
    // QRect's right() and bottom() are the last pixel; the edges here are one past it.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();

    plan.push_back({LayoutOp::PaletteLeft});
    if (has(GlyphosPane::Tree)) {
        // The cast comes before the client's x is added, so the width does not depend on where the
        // window lies: a screen 1920 wide gives 249.6, cut to 249.
        const int edge = r.x() + static_cast<int>(kTreeShare * in.screenWidth);
        plan.push_back({LayoutOp::DockLeft, GlyphosPane::Tree, GlyphosPane::Invalid, edge - r.x()});
        if (has(GlyphosPane::Font)) {
            plan.push_back({LayoutOp::SplitBelow, GlyphosPane::Font, GlyphosPane::Tree});
            plan.push_back({LayoutOp::DividerUp, GlyphosPane::Font, GlyphosPane::Invalid, kFontDividerUp});
        }
    }
    if (has(GlyphosPane::Attributes)) {
        const double share = AttributesShare(in.format);
        // Cutting the top edge down makes the row a little taller: with bottom 1040, a screen
        // height of 1080 and PAL, 1040 - 356.4 = 683.6 becomes 683, and the row is 357 high. A
        // share of 0 puts the top at the client's top, so the row asks for the full client height.
        const int top = share > 0 ? static_cast<int>(bottom - share * in.screenHeight) : r.y();
        plan.push_back({LayoutOp::DockBottom, GlyphosPane::Attributes, GlyphosPane::Invalid, bottom - top});
        if (has(GlyphosPane::Browser)) {
            plan.push_back({LayoutOp::SplitRight, GlyphosPane::Browser, GlyphosPane::Attributes});
            // For 1080I the two halves made by the split stay as they are.
            if (in.format != SCREEN_FMT_1080I)
                plan.push_back({LayoutOp::DividerLeft, GlyphosPane::Browser, GlyphosPane::Invalid, kBrowserDividerLeft});
        }
    }
    if (has(GlyphosPane::Preview)) {
        // Cutting the left edge widens the pane in the same way: with right 1920 and PAL, 1090.56
        // becomes 1090 and the width 830.
        const int left = static_cast<int>(right - PreviewWidth(in.format, in.screenWidth));
        plan.push_back({LayoutOp::DockRight, GlyphosPane::Preview, GlyphosPane::Invalid, right - left});
    }
    return plan;
}

void ApplyDefaultLayoutPlan(QMainWindow& window, QToolBar* palette, const std::vector<LayoutStep>& plan,
                            const std::map<GlyphosPane, QDockWidget*>& panes)
{
    // A pane missing from the map and one mapped to null look the same to the steps below, which
    // skip what they cannot place.
    auto dock = [&panes](GlyphosPane pane) -> QDockWidget* {
        const auto it = panes.find(pane);
        return it == panes.end() ? nullptr : it->second;
    };
    // Clears the old arrangement first, so that no earlier split or tab group shapes the new one.
    // removeDockWidget also hides the widget, which is why show() follows each docking below; a
    // pane without a step stays hidden.
    for (const auto& [pane, widget] : panes) {
        if (widget != nullptr) {
            window.removeDockWidget(widget);
            widget->setFloating(false);
        }
    }
    // Splits share out their area evenly; the divider moves act on those halves.
    int leftColumnHeight = window.rect().height();
    int bottomRowWidth = window.rect().width();
    for (const LayoutStep& step : plan) {
        QDockWidget* pane = dock(step.pane);
        QDockWidget* other = dock(step.other);
        switch (step.op) {
        case LayoutOp::PaletteLeft:
            if (palette != nullptr)
                window.addToolBar(Qt::LeftToolBarArea, palette);
            break;
        case LayoutOp::DockLeft:
            if (pane == nullptr)
                break;
            window.addDockWidget(Qt::LeftDockWidgetArea, pane);
            pane->show();
            // The size is a request: Qt still keeps to the minimum and maximum sizes of the docks.
            window.resizeDocks({pane}, {step.value}, Qt::Horizontal);
            break;
        case LayoutOp::SplitBelow:
            if (pane == nullptr || other == nullptr)
                break;
            window.splitDockWidget(other, pane, Qt::Vertical);
            pane->show();
            break;
        case LayoutOp::DividerUp: {
            QDockWidget* above = dock(GlyphosPane::Tree);
            if (pane == nullptr || above == nullptr)
                break;
            // With a column height of 1000 the half is 500, so the tree gets 420 and the font pane
            // 580: the divider moves up by 80.
            const int half = leftColumnHeight / 2;
            window.resizeDocks({above, pane}, {half - step.value, half + step.value}, Qt::Vertical);
            break;
        }
        case LayoutOp::DockBottom:
            if (pane == nullptr)
                break;
            window.addDockWidget(Qt::BottomDockWidgetArea, pane);
            pane->show();
            window.resizeDocks({pane}, {step.value}, Qt::Vertical);
            leftColumnHeight -= step.value;
            break;
        case LayoutOp::SplitRight:
            if (pane == nullptr || other == nullptr)
                break;
            window.splitDockWidget(other, pane, Qt::Horizontal);
            pane->show();
            break;
        case LayoutOp::DividerLeft: {
            QDockWidget* left = dock(GlyphosPane::Attributes);
            if (pane == nullptr || left == nullptr)
                break;
            // A row 1920 wide has halves of 960, which become 943 for the attributes and 977 for
            // the browser.
            const int half = bottomRowWidth / 2;
            window.resizeDocks({left, pane}, {half - step.value, half + step.value}, Qt::Horizontal);
            break;
        }
        case LayoutOp::DockRight:
            if (pane == nullptr)
                break;
            window.addDockWidget(Qt::RightDockWidgetArea, pane);
            pane->show();
            window.resizeDocks({pane}, {step.value}, Qt::Horizontal);
            break;
        default:
            break;
        }
    }
}

}  // namespace glyphos

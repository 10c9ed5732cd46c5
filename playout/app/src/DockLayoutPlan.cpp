/*
 * Turns a layout number, the panes present and the screen size into dock steps, then carries them
 * out on the main window. PlanDockLayout touches no widgets: it records steps in the order they
 * must run, because a split or tab step names a pane that an earlier step has docked.
 * ApplyLayoutPlan first undocks the panes it is given, then replays the steps. A pane that no step
 * places ends up floating, so the plan may simply leave panes out.
 */
#include "Airvane/DockLayoutPlan.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QWidget>

#include <algorithm>

namespace airvane {

namespace {
constexpr double kRightColumnShare = 0.283;    // of the screen's width
constexpr double kFileBrowserShare = 0.563;    // of the screen's height (layout 0)
constexpr double kPreviewShare = 0.358;        // of the screen's height
constexpr int kPlaylistTopMargin = 170;        // pixels above the playlist

constexpr std::array<PaneRole, 10> kRoleOfCaption{PaneRole::P,  PaneRole::I1, PaneRole::I2, PaneRole::I3, PaneRole::I4,
                                                  PaneRole::M,  PaneRole::C,  PaneRole::L,  PaneRole::F,  PaneRole::D};
}  // namespace

// An empty caption is turned away first, so it cannot match an empty table entry. Only the first
// eleven captions are searched and ten of them have roles, so a match at index 10 gives Invalid,
// as no match does. The first of two equal captions wins.
PaneRole ClassifyPane(const QString& caption, const std::array<QString, 27>& captions)
{
    if (caption.isEmpty())
        return PaneRole::Invalid;
    for (std::size_t i = 0; i <= 10; ++i) {
        if (captions[i] == caption)
            return i < kRoleOfCaption.size() ? kRoleOfCaption[i] : PaneRole::Invalid;
    }
    return PaneRole::Invalid;
}

LayoutPlan PlanDockLayout(int layout, const LayoutInput& in)
{
    LayoutPlan plan;
    auto has = [&in](PaneRole r) { return in.present.count(r) != 0; };
    auto step = [&plan](DockOp op, PaneRole pane, PaneRole other = PaneRole::Invalid, int value = 0,
                        TabGroup group = TabGroup::Invalid) { plan.steps.push_back({op, pane, other, value, group}); };
    // The casts drop the fraction: a 1920 x 1080 screen gives a width of 543 (543.36) and a
    // preview height of 386 (386.64).
    const int rightWidth = static_cast<int>(kRightColumnShare * in.screenWidth);
    const int previewHeight = static_cast<int>(kPreviewShare * in.screenHeight);
    // Roles that already have a docking step; later branches consult it before using a pane as an
    // anchor.
    std::set<PaneRole> placed;

    if (layout != 1 && layout != 2) {
        if (has(PaneRole::P)) {
            step(DockOp::DockRight, PaneRole::P, PaneRole::Invalid, rightWidth);
            placed.insert(PaneRole::P);
        }
        if (has(PaneRole::P) && has(PaneRole::F)) {
            step(DockOp::SplitBelow, PaneRole::F, PaneRole::P);
            step(DockOp::SetHeight, PaneRole::F, PaneRole::Invalid, static_cast<int>(kFileBrowserShare * in.screenHeight));
            placed.insert(PaneRole::F);
        }
        // Tests placed rather than has: F may be present yet undocked when P is absent. I1 then
        // waits for the group code below, which docks it if another group pane is present.
        if (has(PaneRole::I1) && placed.count(PaneRole::F)) {
            step(DockOp::SplitBelow, PaneRole::I1, PaneRole::F);
            step(DockOp::SetHeight, PaneRole::I1, PaneRole::Invalid, previewHeight);
            placed.insert(PaneRole::I1);
        }
    } else {
        if (has(PaneRole::F)) {
            step(DockOp::DockRight, PaneRole::F, PaneRole::Invalid, rightWidth);
            placed.insert(PaneRole::F);
        }
        if (has(PaneRole::P) && has(PaneRole::F)) {
            step(DockOp::SplitBelow, PaneRole::P, PaneRole::F);
            step(DockOp::SetHeight, PaneRole::P, PaneRole::Invalid, previewHeight);
            placed.insert(PaneRole::P);
        }
        if (has(PaneRole::D) && has(PaneRole::F)) {
            step(DockOp::TabOnto, PaneRole::D, PaneRole::F, 0, TabGroup::File);
            step(DockOp::ActivateTab, PaneRole::F, PaneRole::Invalid, 0, TabGroup::File);
            placed.insert(PaneRole::D);
        }
        if (has(PaneRole::I1) && has(PaneRole::P)) {
            plan.previewGroup = {PaneRole::P};
            // A tab group sits in a dock area: P still has to be placed when there is no file browser.
            if (!placed.count(PaneRole::P)) {
                step(DockOp::DockRight, PaneRole::P, PaneRole::Invalid, rightWidth);
                placed.insert(PaneRole::P);
            }
            step(DockOp::TabOnto, PaneRole::I1, PaneRole::P, 0, TabGroup::Preview);
            plan.previewGroup.push_back(PaneRole::I1);
            placed.insert(PaneRole::I1);
        }
    }

    // The remaining panes are tabbed onto I1, or onto P without it. With neither there is no
    // group, and those panes get no tab step.
    const PaneRole target = has(PaneRole::I1) ? PaneRole::I1 : (has(PaneRole::P) ? PaneRole::P : PaneRole::Invalid);
    if (target != PaneRole::Invalid) {
        // The order here is the tab order. L must stay last, because the playlist step below
        // removes it from the group only when it is at the back.
        for (PaneRole r : {PaneRole::I2, PaneRole::I3, PaneRole::I4, PaneRole::M, PaneRole::C, PaneRole::L}) {
            if (!has(r))
                continue;
            // The target counts as the first tab. In layouts 1 and 2 the group may already hold P
            // and I1, and is then only extended.
            if (plan.previewGroup.empty())
                plan.previewGroup.push_back(target);
            if (!placed.count(target)) {
                // The group's first pane goes below the right column's last pane, or starts it.
                if (placed.count(PaneRole::P))
                    step(DockOp::SplitBelow, target, PaneRole::P);
                else
                    step(DockOp::DockRight, target, PaneRole::Invalid, rightWidth);
                placed.insert(target);
            }
            step(DockOp::TabOnto, r, target, 0, TabGroup::Preview);
            plan.previewGroup.push_back(r);
            placed.insert(r);
        }
    }
    if (!plan.previewGroup.empty()) {
        // Runs after the last TabOnto, since the index depends on the final group size.
        const int index = ActiveTabIndex(static_cast<int>(plan.previewGroup.size()));
        step(DockOp::ActivateTab, plan.previewGroup[static_cast<std::size_t>(index)], PaneRole::Invalid, index,
             TabGroup::Preview);
    }

    plan.h0 = in.h0.value_or(in.clientHeight);
    plan.clientHeight = in.clientHeight;
    if (has(PaneRole::L)) {
        // The playlist leaves the group it joined above (it counted for the active tab).
        if (!plan.previewGroup.empty() && plan.previewGroup.back() == PaneRole::L)
            plan.previewGroup.pop_back();
        // Extra height goes above the playlist. With clientHeight 1000 and h0 900, growth is 100
        // and the step's value 270, so the playlist gets 730, the same 900 - 170 as without
        // growth. A shrunken window counts as no growth; without h0 growth is 0.
        const int growth = in.clientHeight - plan.h0;
        step(DockOp::DockBottom, PaneRole::L, PaneRole::Invalid, kPlaylistTopMargin + std::max(growth, 0));
        step(DockOp::LockPane, PaneRole::L);
    }
    return plan;
}

void ApplyLayoutPlan(QMainWindow& window, const LayoutPlan& plan, const std::map<PaneRole, QDockWidget*>& panes)
{
    // Gives null for a role with no entry as well as for a null entry, so steps naming absent
    // panes are skipped.
    auto dock = [&panes](PaneRole r) -> QDockWidget* {
        const auto it = panes.find(r);
        return it == panes.end() ? nullptr : it->second;
    };
    // Pane reset: every pane out of the window, its gripper back.
    for (const auto& [role, d] : panes) {
        if (!d)
            continue;
        if (QWidget* bar = d->titleBarWidget()) {
            // Detached before deletion, so that the dock returns to its native title bar and no
            // longer refers to the widget.
            d->setTitleBarWidget(nullptr);
            bar->deleteLater();
        }
        // removeDockWidget also hides the pane, which is why the placing steps below call show().
        window.removeDockWidget(d);
        d->setFloating(false);
    }
    std::set<QDockWidget*> placed;
    for (const DockStep& s : plan.steps) {
        QDockWidget* pane = dock(s.pane);
        if (!pane)
            continue;
        QDockWidget* other = dock(s.other);
        if (s.op != DockOp::SetHeight && s.op != DockOp::ActivateTab && s.op != DockOp::LockPane)
            placed.insert(pane);
        switch (s.op) {
        case DockOp::DockRight:
            window.addDockWidget(Qt::RightDockWidgetArea, pane, Qt::Vertical);
            pane->setFloating(false);
            pane->show();
            window.resizeDocks({pane}, {s.value}, Qt::Horizontal);
            break;
        case DockOp::SplitBelow:
            if (!other)
                break;
            window.splitDockWidget(other, pane, Qt::Vertical);
            pane->setFloating(false);
            pane->show();
            break;
        case DockOp::SetHeight:
            window.resizeDocks({pane}, {s.value}, Qt::Vertical);
            break;
        case DockOp::TabOnto:
            if (!other)
                break;
            window.tabifyDockWidget(other, pane);
            pane->setFloating(false);  // a torn-off pane keeps floating through tabifyDockWidget
            pane->show();
            break;
        case DockOp::ActivateTab:
            pane->raise();
            break;
        case DockOp::DockBottom:
            window.addDockWidget(Qt::BottomDockWidgetArea, pane, Qt::Horizontal);
            pane->setFloating(false);
            pane->show();
            // The step's value is the space above the playlist, so its height is the rest, at
            // least 1: a client height of 150 with a value of 170 would otherwise give -20.
            window.resizeDocks({pane}, {std::max(plan.clientHeight - s.value, 1)}, Qt::Vertical);
            break;
        case DockOp::LockPane:
            // An empty title bar widget leaves nothing to drag the pane by. The pane owns it until
            // the next reset takes it off.
            pane->setTitleBarWidget(new QWidget(pane));
            break;
        case DockOp::Invalid:
            break;
        }
    }
    for (const auto& [role, d] : panes) {
        if (!d || placed.count(d))
            continue;
        // The pane was removed from the window above, so it is given a dock area again before it
        // floats.
        window.addDockWidget(Qt::RightDockWidgetArea, d);
        d->setFloating(true);
        d->show();
    }
}

}  // namespace airvane

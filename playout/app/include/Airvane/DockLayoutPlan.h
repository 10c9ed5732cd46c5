#pragma once
// The default docking layouts (commands 10102 to 10104) as a plan: a pure function turns the panes
// present, the screen size and the frame's client height into dock steps, and ApplyLayoutPlan carries
// them out on a QMainWindow. Missing panes skip every step that needs them.
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QDockWidget;
class QMainWindow;

namespace airvane {

// A pane's role: the first plug-in caption (entries 0 to 9 of the host's texts) its caption equals.
enum class PaneRole { Invalid = 0, P, I1, I2, I3, I4, M, C, L, F, D };

// Invalid (not placed) for the time-and-status entry 10, no match, or an empty caption (an unset
// caption entry must not claim every pane without one).
PaneRole ClassifyPane(const QString& caption, const std::array<QString, 27>& captions);

enum class TabGroup { Invalid = 0, File, Preview };

enum class DockOp {
    Invalid = 0,
    DockRight,    // pane at the right edge, `value` pixels wide
    SplitBelow,   // pane below `other`
    SetHeight,    // pane `value` pixels high (the splitter above it moved)
    TabOnto,      // pane as a tab of `other`'s group `group`
    ActivateTab,  // tab `value` of `group` (the pane in it: `pane`) comes to the front
    DockBottom,   // pane across the bottom, its top `value` pixels below the client's top
    LockPane,     // pane without a gripper (title bar): it stays where the layout put it
};

struct DockStep {
    DockOp op = DockOp::Invalid;
    PaneRole pane = PaneRole::Invalid;
    PaneRole other = PaneRole::Invalid;
    int value = 0;
    TabGroup group = TabGroup::Invalid;
    friend bool operator==(const DockStep&, const DockStep&) = default;
};

struct LayoutInput {
    std::set<PaneRole> present;
    double screenWidth = 0;
    double screenHeight = 0;
    int clientHeight = 0;
    std::optional<int> h0;  // the client height of the frame's first layout; none before it
};

struct LayoutPlan {
    std::vector<DockStep> steps;
    int h0 = 0;            // the frame keeps it for its next layouts
    int clientHeight = 0;  // the client height the plan was made for
    std::vector<PaneRole> previewGroup;  // the preview tab group in tab order (empty: none built)
};

// Layouts 0, 1 and 2 (1 and 2 are the same); any other number plans as 0.
LayoutPlan PlanDockLayout(int layout, const LayoutInput& input);

// The active tab of a group of `tabs` tabs: the one before the last, the first below three.
inline int ActiveTabIndex(int tabs) { return tabs < 3 ? 0 : tabs - 2; }

// Takes every dock of `panes` out of the window, then carries out the plan. Docks whose role has no
// entry are left alone. Panes the plan does not place float, as the reset left them, so none is lost.
void ApplyLayoutPlan(QMainWindow& window, const LayoutPlan& plan, const std::map<PaneRole, QDockWidget*>& panes);

}  // namespace airvane

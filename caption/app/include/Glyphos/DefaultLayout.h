#pragma once
// The caption editor's default layout as a plan: a pure function turns the panes present, the screen
// size, the screen format and the frame's client rectangle into dock steps with their sizes, and
// ApplyDefaultLayoutPlan carries them out on the window. Panes are found by their panel's file name;
// a missing pane (the outside panels always) skips its steps. All factors multiply the screen size,
// not the frame's, and results are truncated towards zero.
#include "Panekit/PanelBus.h"

#include <QRect>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

class QDockWidget;
class QMainWindow;
class QToolBar;

namespace glyphos {

enum class GlyphosPane { Invalid = 0, Tree, Font, Attributes, Browser, Preview };

// Each pane's panel file name.
const std::array<std::pair<GlyphosPane, const char*>, 5>& PaneFileNames();

enum class LayoutOp {
    Invalid = 0,
    PaletteLeft,      // the tool palette at the left side
    DockLeft,         // pane at the left side, `value` pixels wide
    SplitBelow,       // pane below `other`
    DividerUp,        // the divider above `pane` `value` pixels up (its upper neighbour shrinks)
    DockBottom,       // pane across the bottom, `value` pixels high
    SplitRight,       // pane to the right of `other`
    DividerLeft,      // the divider left of `pane` `value` pixels to the left
    DockRight,        // pane at the right side, `value` pixels wide
};

struct LayoutStep {
    LayoutOp op = LayoutOp::Invalid;
    GlyphosPane pane = GlyphosPane::Invalid;
    GlyphosPane other = GlyphosPane::Invalid;
    int value = 0;
    friend bool operator==(const LayoutStep&, const LayoutStep&) = default;
};

struct DefaultLayoutInput {
    std::set<GlyphosPane> present;
    int screenWidth = 0;
    int screenHeight = 0;
    SCREEN_FORFAT format = SCREEN_FMT_PAL;
    QRect client;  // the frame's client rectangle
};

std::vector<LayoutStep> PlanDefaultLayout(const DefaultLayoutInput& input);

// Takes the panes out of the window, then carries out the plan; panes without a step stay floating
// where they were.
void ApplyDefaultLayoutPlan(QMainWindow& window, QToolBar* palette, const std::vector<LayoutStep>& plan,
                            const std::map<GlyphosPane, QDockWidget*>& panes);

}  // namespace glyphos

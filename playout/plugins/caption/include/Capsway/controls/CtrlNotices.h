#pragma once
// The notices the caption dialog controls (and the content grid) give their dialog. Each control
// emits them as a Qt signal carrying the same two values a window message would; the numbers stay
// the names by which the dialogs' handlers are known.
namespace capsway {

enum CtrlNotice : int {
    WM_CTRL_EDIT_CHANGED = 2025,      // (1 when the text differs from the committed text, else 0; lParam below)
    WM_CTRL_COMBO_CHANGED = 2026,     // (1 when the selection differs from the committed one, 0)
    WM_CTRL_COLOR_CHANGED = 2027,     // (1 when the colour differs from the committed one, 0)
    WM_CTRL_FONT_CHANGED = 2028,      // (1 when the face differs from the committed one, 0)
    WM_CTRL_GRID_CHANGED = 2029,      // the content grid's own values
    WM_CTRL_DATETIME_CHANGED = 2030,  // (the picker's id, the new check-box state 0 or 1)
    WM_CTRL_DATETIME_DONE = 2031,     // (the picker's id, 0): the time changed
};

// The second value of WM_CTRL_EDIT_CHANGED: how the text changed.
enum EditChangeSource : int {
    kEditTyped = 0,    // typed (or set) text
    kEditBrowsed = 3,  // a file chosen through the edit's browse button
};

}  // namespace capsway

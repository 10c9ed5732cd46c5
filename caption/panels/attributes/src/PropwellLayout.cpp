#include "Propwell/PropwellLayout.h"

namespace propwell {
namespace {

// The form's origin in its client area; every object-mode place is relative to it.
constexpr int kOriginX = 15;
constexpr int kOriginY = 20;
// The first row below the position group.
constexpr int kFirstRowY = 70;
constexpr int kRowStep = 30;

// Average character cell of the template's font, in pixels: what one dialog unit stands on.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// Multiply and divide rounding halves away from zero, as the window system's MulDiv does.
int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

ControlState Shown(int x, int y, int width, int height, bool enabled = true)
{
    return ControlState{QRect(kOriginX + x, kOriginY + y, width, height), true, enabled};
}

ControlState Hidden() { return ControlState{QRect(), false, true}; }

bool IsMotionKind(int kind) { return kind >= 4 && kind <= 7; }

}  // namespace

LanguageGroup LanguageGroupOf(unsigned int languageId)
{
    return languageId == 3 ? LanguageGroup::English : LanguageGroup::Chinese;
}

QRect DialogUnitsToPixels(const QRect& dialogUnits)
{
    const int left = MulDiv(dialogUnits.left(), kBaseUnitX, 4);
    const int top = MulDiv(dialogUnits.top(), kBaseUnitY, 8);
    const int right = MulDiv(dialogUnits.left() + dialogUnits.width(), kBaseUnitX, 4);
    const int bottom = MulDiv(dialogUnits.top() + dialogUnits.height(), kBaseUnitY, 8);
    return QRect(left, top, right - left, bottom - top);
}

QRect TextFieldLabelPlace() { return DialogUnitsToPixels(QRect(13, 221, 57, 8)); }
QRect TextFieldEditPlace() { return DialogUnitsToPixels(QRect(66, 218, 135, 14)); }

KindLayout LayoutForKind(int kind, LanguageGroup language, bool textFieldRetired)
{
    const bool english = language == LanguageGroup::English;
    KindLayout out;
    ControlStates& c = out.controls;
    for (const int id : kPropwellControls)
        c[id] = Hidden();

    c[IDC_GROUP_POSITION] = Shown(0, 0, 150, 70);
    c[IDC_LABEL_X] = Shown(40, 20, 10, 20);
    c[IDC_EDIT_X] = Shown(55, 15, 60, 20);
    c[IDC_LABEL_Y] = Shown(40, 50, 10, 20);
    c[IDC_EDIT_Y] = Shown(55, 45, 60, 20);
    c[IDC_CHECK_VISIBLE] = Shown(308, 5, english ? 70 : 60, 20);
    c[IDC_CHECK_LOCKED] = Shown(english ? 475 : 482, 5, english ? 70 : 60, 20);

    // The line direction: a choice for texts, shown but locked for the other kinds that draw text
    // or nothing, absent for the shapes.
    const bool hasLineDirection = kind == 1 || kind == 2;
    const bool shapeKind = !(kind >= 0 && kind <= 9);
    if (!shapeKind) {
        c[IDC_LABEL_TEXT_DIR] = Shown(395, 50, 60, 20, hasLineDirection);
        c[IDC_LIST_TEXT_DIR] = Shown(480, 45, 65, 20, hasLineDirection);
    } else {
        c[IDC_LABEL_TEXT_DIR].enabled = false;
        c[IDC_LIST_TEXT_DIR].enabled = false;
    }
    out.clearsTextDirSelection = !hasLineDirection && !shapeKind;

    if (kind == 10) {
        c[IDC_LABEL_GRANULARITY] = Shown(395, 50, english ? 70 : 45, 20);
        c[IDC_EDIT_GRANULARITY] = Shown(english ? 470 : 440, 45, english ? 75 : 100, 20);
    }

    int row = kFirstRowY;
    if (kind == 3) {
        c[IDC_LABEL_SHOW_FMT] = Shown(0, row + 15, 100, 20);
        c[IDC_LIST_SHOW_FMT] = Shown(100, row + 10, 70, 20);
        c[IDC_LABEL_TIME_FMT] = Shown(310, row + 15, 80, 20);
        c[IDC_LIST_TIME_FMT] = Shown(395, row + 10, 150, 20);
        row += kRowStep;
    } else if (IsMotionKind(kind)) {
        c[IDC_LABEL_FLY_DIR] = Shown(0, row + 15, 100, 20);
        c[IDC_LIST_FLY_DIR] = Shown(100, row + 10, 70, 20);
        c[IDC_LABEL_SPEED] = Shown(395, row + 15, 80, 20);
        c[IDC_LIST_SPEED] = Shown(480, row + 10, 65, 20);
        row += kRowStep;
    }

    // Their enabling follows the shown object's content list, not the layout.
    c[IDC_LABEL_REPEAT] = Shown(0, row + 15, 90, 20);
    c[IDC_EDIT_REPEAT] = Shown(100, row + 10, 70, 20);
    c[IDC_BUTTON_ADD] = Shown(310, row + 10, 65, 20);
    c[IDC_BUTTON_DELETE] = Shown(395, row + 10, 65, 20);
    c[IDC_BUTTON_APPLY] = Shown(480, row + 10, 65, 20);
    c[IDC_GRID] = Shown(0, row + 40, 545, 160);

    // The text field has no place of the layout's own: it keeps the template's until a kind without
    // text hides it, and then it stays hidden.
    out.textFieldRetired = textFieldRetired || kind == 0 || kind == 8 || kind == 9;
    c[IDC_LABEL_TEXT] = ControlState{TextFieldLabelPlace(), !out.textFieldRetired, true};
    c[IDC_EDIT_TEXT] = ControlState{TextFieldEditPlace(), !out.textFieldRetired, true};
    return out;
}

ControlStates LayoutForPage(const ControlStates& previous)
{
    ControlStates c = previous;
    for (const int id : {IDC_GRID_PLACEHOLDER, IDC_LABEL_GRANULARITY, IDC_EDIT_GRANULARITY, IDC_LABEL_SHOW_FMT,
                         IDC_LIST_SHOW_FMT, IDC_LABEL_TIME_FMT, IDC_LIST_TIME_FMT, IDC_LABEL_FLY_DIR,
                         IDC_LIST_FLY_DIR, IDC_LABEL_SPEED, IDC_LIST_SPEED, IDC_GROUP_TIME, IDC_LABEL_START,
                         IDC_TIME_START, IDC_LABEL_END, IDC_TIME_END})
        c[id].shown = false;
    int y = kOriginY;
    for (const auto& [label, edit] : kPageFieldRows) {
        c[label] = ControlState{QRect(kOriginX, y + 5, 60, 20), true, true};
        c[edit] = ControlState{QRect(kOriginX + 70, y, 205, 20), true, true};
        y += kRowStep;
    }
    return c;
}

}  // namespace propwell

#pragma once
// Where the attributes panel puts its controls, and which of them it shows and enables: one pure
// function of the shown object's kind and the interface language (plus the one thing the form keeps
// between layouts, see textFieldRetired), and the page layout that follows from the previous one.
// The widgets only copy these places onto their controls, so the geometry is tested without them.
//
// Places are client pixels of the form. The form template's own places are in dialog units and go
// through DialogUnitsToPixels. Plain values; any thread.
#include <QRect>

#include <map>

namespace propwell {

// The controls of the form, by the template's ids.
enum PropwellControl : int {
    IDC_CHECK_LOCKED = 4001,
    IDC_EDIT_X = 4003,
    IDC_EDIT_Y = 4004,
    IDC_LABEL_X = 4010,
    IDC_LABEL_Y = 4011,
    IDC_CHECK_VISIBLE = 4015,
    IDC_EDIT_REPEAT = 4020,
    IDC_EDIT_TEXT = 4021,
    IDC_LIST_TIME_FMT = 4023,
    IDC_LIST_SHOW_FMT = 4024,
    IDC_BUTTON_ADD = 4025,
    IDC_BUTTON_DELETE = 4026,
    IDC_LIST_FLY_DIR = 4027,
    IDC_LIST_SPEED = 4028,
    IDC_GROUP_POSITION = 4029,
    IDC_LABEL_REPEAT = 4030,
    IDC_LABEL_TEXT = 4031,
    IDC_LABEL_TIME_FMT = 4033,
    IDC_LABEL_SHOW_FMT = 4034,
    IDC_LABEL_SPEED = 4035,
    IDC_LABEL_FLY_DIR = 4036,
    IDC_GRID = 4037,
    IDC_LIST_TEXT_DIR = 4038,
    IDC_GRID_PLACEHOLDER = 4046,
    IDC_LABEL_PAGE_NAME = 4055,
    IDC_EDIT_PAGE_NAME = 4056,
    IDC_LABEL_CREATOR = 4057,
    IDC_EDIT_CREATOR = 4058,
    IDC_LABEL_CREATION_TIME = 4059,
    IDC_EDIT_CREATION_TIME = 4060,
    IDC_LABEL_RESOLUTION = 4061,
    IDC_EDIT_RESOLUTION = 4062,
    IDC_LABEL_TEMPLATE = 4063,
    IDC_EDIT_TEMPLATE = 4064,
    IDC_LABEL_EXPLAIN = 4065,
    IDC_EDIT_EXPLAIN = 4066,
    IDC_BUTTON_APPLY = 4067,
    IDC_TIME_START = 4068,
    IDC_EDIT_GRANULARITY = 4070,
    IDC_LABEL_GRANULARITY = 4071,
    IDC_LABEL_START = 4074,
    IDC_TIME_END = 4075,
    IDC_LABEL_END = 4076,
    IDC_GROUP_TIME = 4077,
    IDC_LABEL_TEXT_DIR = 4537,
};

// Every control of the form, in the order the view creates them.
inline constexpr int kPropwellControls[] = {
    IDC_GROUP_POSITION, IDC_LABEL_X, IDC_EDIT_X, IDC_LABEL_Y, IDC_EDIT_Y, IDC_CHECK_VISIBLE, IDC_CHECK_LOCKED,
    IDC_LABEL_TEXT_DIR, IDC_LIST_TEXT_DIR, IDC_LABEL_GRANULARITY, IDC_EDIT_GRANULARITY, IDC_LABEL_SHOW_FMT,
    IDC_LIST_SHOW_FMT, IDC_LABEL_TIME_FMT, IDC_LIST_TIME_FMT, IDC_LABEL_FLY_DIR, IDC_LIST_FLY_DIR,
    IDC_LABEL_SPEED, IDC_LIST_SPEED, IDC_LABEL_REPEAT, IDC_EDIT_REPEAT, IDC_BUTTON_ADD, IDC_BUTTON_DELETE,
    IDC_BUTTON_APPLY, IDC_LABEL_TEXT, IDC_EDIT_TEXT, IDC_GRID_PLACEHOLDER, IDC_GRID, IDC_LABEL_PAGE_NAME,
    IDC_EDIT_PAGE_NAME, IDC_LABEL_CREATOR, IDC_EDIT_CREATOR, IDC_LABEL_CREATION_TIME, IDC_EDIT_CREATION_TIME,
    IDC_LABEL_RESOLUTION, IDC_EDIT_RESOLUTION, IDC_LABEL_TEMPLATE, IDC_EDIT_TEMPLATE, IDC_LABEL_EXPLAIN,
    IDC_EDIT_EXPLAIN, IDC_GROUP_TIME, IDC_LABEL_START, IDC_TIME_START, IDC_LABEL_END, IDC_TIME_END,
};

// The page fields, label then edit, in their rows from the top.
inline constexpr int kPageFieldRows[6][2] = {
    {IDC_LABEL_PAGE_NAME, IDC_EDIT_PAGE_NAME},         {IDC_LABEL_CREATOR, IDC_EDIT_CREATOR},
    {IDC_LABEL_CREATION_TIME, IDC_EDIT_CREATION_TIME}, {IDC_LABEL_RESOLUTION, IDC_EDIT_RESOLUTION},
    {IDC_LABEL_TEMPLATE, IDC_EDIT_TEMPLATE},           {IDC_LABEL_EXPLAIN, IDC_EDIT_EXPLAIN},
};

struct ControlState {
    QRect rect;  // client pixels
    bool shown = false;
    bool enabled = true;
    bool operator==(const ControlState&) const = default;
};

using ControlStates = std::map<int, ControlState>;

// The language groups that lay out differently: English texts are wider.
enum class LanguageGroup {
    Invalid = 0,
    Chinese,  // simplified and traditional (languages 1 and 2)
    English,  // language 3
};
LanguageGroup LanguageGroupOf(unsigned int languageId);

// Dialog units of the form template ("MS Shell Dlg", 8 point) to pixels, each edge on its own and
// rounded as the window system does: x by 6/4, y by 13/8 (the font's average character cell).
QRect DialogUnitsToPixels(const QRect& dialogUnits);

// The template places of the object text field and its label (it is only ever placed there).
QRect TextFieldLabelPlace();
QRect TextFieldEditPlace();

struct KindLayout {
    ControlStates controls;  // every control of kPropwellControls
    // The text field is hidden for good once a kind without text (none, picture, animation) was laid
    // out; the next layout gets this back.
    bool textFieldRetired = false;
    // The text direction list loses its selection (kinds without a line direction).
    bool clearsTextDirSelection = false;
};

// The object layout for an object kind (Edit_Obj_type 0 to 12). Kinds outside 0..12 lay out as the
// kinds without special rows (11, 12).
KindLayout LayoutForKind(int kind, LanguageGroup language, bool textFieldRetired);

// Page mode: the object controls stay where the previous layout put them; the rows of the kinds
// (granularity, clock formats, motion) and the time group are hidden and the page fields placed in
// six rows and shown.
ControlStates LayoutForPage(const ControlStates& previous);

}  // namespace propwell

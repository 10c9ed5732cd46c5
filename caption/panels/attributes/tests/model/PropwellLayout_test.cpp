// The attributes form's places: which controls each object kind shows, where, and in which language
// group, as the designer sees them. Expected places are absolute client pixels.
#include "Propwell/PropwellLayout.h"

#include <gtest/gtest.h>


using namespace propwell;

namespace {

enum class TextDir { Enabled, Disabled, Hidden };

struct KindCase {
    int kind;
    TextDir textDir;
    bool granularity;  // mosaic granularity fields
    bool clockRow;     // display and time format lists
    bool motionRow;    // fly direction and speed lists
    bool clearsTextDir;
};

// Kinds 0 to 12 (none, single- and multi-line text, clock, fly text, crawl, roll, roll screen,
// picture, animation, mosaic rectangle, filled ellipse, filled rectangle).
constexpr KindCase kKinds[] = {
    {0, TextDir::Disabled, false, false, false, true},
    {1, TextDir::Enabled, false, false, false, false},
    {2, TextDir::Enabled, false, false, false, false},
    {3, TextDir::Disabled, false, true, false, true},
    {4, TextDir::Disabled, false, false, true, true},
    {5, TextDir::Disabled, false, false, true, true},
    {6, TextDir::Disabled, false, false, true, true},
    {7, TextDir::Disabled, false, false, true, true},
    {8, TextDir::Disabled, false, false, false, true},
    {9, TextDir::Disabled, false, false, false, true},
    {10, TextDir::Hidden, true, false, false, false},
    {11, TextDir::Hidden, false, false, false, false},
    {12, TextDir::Hidden, false, false, false, false},
};

struct LanguageCase {
    LanguageGroup language;
    QRect visible, locked, granularityLabel, granularityEdit;
};

constexpr const char* Name(LanguageGroup g) { return g == LanguageGroup::English ? "English" : "Chinese"; }

const LanguageCase kLanguages[] = {
    {LanguageGroup::Chinese, QRect(323, 25, 60, 20), QRect(497, 25, 60, 20), QRect(410, 70, 45, 20),
     QRect(455, 65, 100, 20)},
    // English labels are longer: wider check boxes, "locked" moved left, wider granularity label.
    {LanguageGroup::English, QRect(323, 25, 70, 20), QRect(490, 25, 70, 20), QRect(410, 70, 70, 20),
     QRect(485, 65, 75, 20)},
};

}  // namespace

TEST(PropwellLayout, EveryKindInBothLanguageGroups)
{
    for (const LanguageCase& lang : kLanguages) {
        for (const KindCase& k : kKinds) {
            SCOPED_TRACE(testing::Message() << Name(lang.language) << " kind " << k.kind);
            const KindLayout layout = LayoutForKind(k.kind, lang.language, false);
            const ControlStates& c = layout.controls;

            // The position group and the flags are the same for every kind.
            EXPECT_EQ(c.at(IDC_GROUP_POSITION), (ControlState{QRect(15, 20, 150, 70), true, true}));
            EXPECT_EQ(c.at(IDC_EDIT_X).rect, QRect(70, 35, 60, 20));
            EXPECT_EQ(c.at(IDC_EDIT_Y).rect, QRect(70, 65, 60, 20));
            EXPECT_EQ(c.at(IDC_CHECK_VISIBLE).rect, lang.visible);
            EXPECT_EQ(c.at(IDC_CHECK_LOCKED).rect, lang.locked);

            EXPECT_EQ(c.at(IDC_LIST_TEXT_DIR).shown, k.textDir != TextDir::Hidden);
            EXPECT_EQ(c.at(IDC_LABEL_TEXT_DIR).shown, k.textDir != TextDir::Hidden);
            if (k.textDir != TextDir::Hidden) {
                EXPECT_EQ(c.at(IDC_LIST_TEXT_DIR).enabled, k.textDir == TextDir::Enabled);
                EXPECT_EQ(c.at(IDC_LIST_TEXT_DIR).rect, QRect(495, 65, 65, 20));
            }
            EXPECT_EQ(layout.clearsTextDirSelection, k.clearsTextDir);

            EXPECT_EQ(c.at(IDC_EDIT_GRANULARITY).shown, k.granularity);
            EXPECT_EQ(c.at(IDC_LABEL_GRANULARITY).shown, k.granularity);
            if (k.granularity) {
                EXPECT_EQ(c.at(IDC_LABEL_GRANULARITY).rect, lang.granularityLabel);
                EXPECT_EQ(c.at(IDC_EDIT_GRANULARITY).rect, lang.granularityEdit);
            }

            for (const int id : {IDC_LABEL_SHOW_FMT, IDC_LIST_SHOW_FMT, IDC_LABEL_TIME_FMT, IDC_LIST_TIME_FMT})
                EXPECT_EQ(c.at(id).shown, k.clockRow) << id;
            if (k.clockRow) {
                EXPECT_EQ(c.at(IDC_LIST_SHOW_FMT).rect, QRect(115, 100, 70, 20));
                EXPECT_EQ(c.at(IDC_LIST_TIME_FMT).rect, QRect(410, 100, 150, 20));
            }
            for (const int id : {IDC_LABEL_FLY_DIR, IDC_LIST_FLY_DIR, IDC_LABEL_SPEED, IDC_LIST_SPEED})
                EXPECT_EQ(c.at(id).shown, k.motionRow) << id;
            if (k.motionRow) {
                EXPECT_EQ(c.at(IDC_LIST_FLY_DIR).rect, QRect(115, 100, 70, 20));
                EXPECT_EQ(c.at(IDC_LIST_SPEED).rect, QRect(495, 100, 65, 20));
            }

            // The content row moves down by one row under a clock or motion row.
            const int rowTop = k.clockRow || k.motionRow ? 130 : 100;
            EXPECT_EQ(c.at(IDC_EDIT_REPEAT), (ControlState{QRect(115, rowTop, 70, 20), true, true}));
            EXPECT_EQ(c.at(IDC_BUTTON_ADD).rect, QRect(325, rowTop, 65, 20));
            EXPECT_EQ(c.at(IDC_BUTTON_DELETE).rect, QRect(410, rowTop, 65, 20));
            EXPECT_EQ(c.at(IDC_BUTTON_APPLY).rect, QRect(495, rowTop, 65, 20));
            EXPECT_EQ(c.at(IDC_GRID), (ControlState{QRect(15, rowTop + 30, 545, 160), true, true}));

            // Never shown in object mode: the page fields, the time group, the grid's placeholder.
            for (const int id : {IDC_EDIT_PAGE_NAME, IDC_LABEL_EXPLAIN, IDC_GROUP_TIME, IDC_TIME_START, IDC_TIME_END,
                                 IDC_GRID_PLACEHOLDER})
                EXPECT_FALSE(c.at(id).shown) << id;
        }
    }
}

TEST(PropwellLayout, TextFieldKeepsItsTemplatePlaceUntilAKindWithoutTextRetiresIt)
{
    // (13, 221) 57 x 8 and (66, 218) 135 x 14 dialog units of the template.
    const QRect label(20, 359, 85, 13), edit(99, 354, 203, 23);

    const KindLayout text = LayoutForKind(1, LanguageGroup::Chinese, false);
    EXPECT_EQ(text.controls.at(IDC_EDIT_TEXT), (ControlState{edit, true, true}));
    EXPECT_EQ(text.controls.at(IDC_LABEL_TEXT), (ControlState{label, true, true}));
    EXPECT_FALSE(text.textFieldRetired);

    const KindLayout picture = LayoutForKind(8, LanguageGroup::Chinese, text.textFieldRetired);
    EXPECT_FALSE(picture.controls.at(IDC_EDIT_TEXT).shown);
    EXPECT_TRUE(picture.textFieldRetired);

    // A text object after the picture no longer brings it back; nor does a shape in between.
    const KindLayout shape = LayoutForKind(10, LanguageGroup::Chinese, picture.textFieldRetired);
    const KindLayout after = LayoutForKind(2, LanguageGroup::Chinese, shape.textFieldRetired);
    EXPECT_FALSE(after.controls.at(IDC_EDIT_TEXT).shown);
    EXPECT_FALSE(after.controls.at(IDC_LABEL_TEXT).shown);
}

TEST(PropwellLayout, DialogUnitsConvertEdgeByEdgeRoundingHalvesUp)
{
    const struct {
        QRect units, pixels;
    } cases[] = {
        {QRect(0, 0, 4, 8), QRect(0, 0, 6, 13)},
        {QRect(1, 1, 1, 1), QRect(2, 2, 1, 1)},     // 1.5 -> 2, 1.625 -> 2; right 3, bottom 3.25 -> 3
        {QRect(13, 221, 57, 8), QRect(20, 359, 85, 13)},  // width from the rounded edges, not 85.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogUnitsToPixels(c.units), c.pixels) << c.units.x() << "," << c.units.y();
}

TEST(PropwellLayout, PageModeLeavesObjectFieldsAndPlacesSixPageRows)
{
    const KindLayout clock = LayoutForKind(3, LanguageGroup::Chinese, false);
    const ControlStates page = LayoutForPage(clock.controls);

    EXPECT_EQ(page.at(IDC_EDIT_X), clock.controls.at(IDC_EDIT_X));
    EXPECT_EQ(page.at(IDC_GRID), clock.controls.at(IDC_GRID));
    EXPECT_FALSE(page.at(IDC_LIST_TIME_FMT).shown);
    EXPECT_FALSE(page.at(IDC_LIST_SHOW_FMT).shown);
    EXPECT_EQ(page.at(IDC_LABEL_PAGE_NAME), (ControlState{QRect(15, 25, 60, 20), true, true}));
    EXPECT_EQ(page.at(IDC_EDIT_PAGE_NAME), (ControlState{QRect(85, 20, 205, 20), true, true}));
    EXPECT_EQ(page.at(IDC_EDIT_RESOLUTION), (ControlState{QRect(85, 110, 205, 20), true, true}));
    EXPECT_EQ(page.at(IDC_EDIT_EXPLAIN), (ControlState{QRect(85, 170, 205, 20), true, true}));
}

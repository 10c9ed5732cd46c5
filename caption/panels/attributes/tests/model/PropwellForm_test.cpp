// The attributes form without widgets: what showing an object puts into the controls, when the form
// lays out again, and which host setter each of the designer's edits becomes.
#include "Propwell/PropwellForm.h"
#include "Propwell/PropwellTexts.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>
#include <string>

using namespace propwell;

namespace {

// The item fields that these tests vary. Shown leaves the remaining ones at their defaults.
struct Entry {
    int fromFile, interval, liveTime, playCount;
    const char* text;
};

// An attribute record as the edit view hands it over, with its identity record.
struct Shown {
    CgObjInfo identity;
    CommonAttrInfo attr;
    // Each kind gets its own globalId, such as 45 for kind 5, so a test can tell which object the
    // grid belongs to.
    explicit Shown(int kind, const std::vector<Entry>& entries = {})
    {
        identity.kind = kind;
        identity.globalId = 40 + static_cast<std::uint32_t>(kind);
        // The record only points at its identity, so both live in one struct and last equally
        // long.
        attr.info = &identity;
        for (const Entry& e : entries) {
            Obj_TimeControlItem item;
            item.fromFile = e.fromFile;
            item.interval = e.interval;
            item.liveTime = e.liveTime;
            item.playCount = e.playCount;
            item.text = QString::fromUtf8(e.text);
            attr.contentList.AddItem(item);
        }
    }
    // A copy's attr.info would still point at the identity inside the original, so copying is
    // ruled out.
    Shown(const Shown&) = delete;
};

// Copies the terminating zero as well, hence the + 1. The field has 64 units, so the text may have
// at most 63.
void SetText(char16_t (&field)[64], const char16_t* text)
{
    std::char_traits<char16_t>::copy(field, text, std::char_traits<char16_t>::length(text) + 1);
}

}  // namespace

TEST(PropwellForm, StartsLaidOutForNoObjectWithFirstItemsSelectedAndContentLocked)
{
    // Const, so what is checked below is the state the constructor leaves, before any object is
    // shown.
    const PropwellForm form(LanguageGroup::Chinese);
    EXPECT_EQ(form.CurrentKind(), 0);
    EXPECT_EQ(form.Values().timeFmtIndex, 0);
    EXPECT_EQ(form.Values().showFmtIndex, 0);
    EXPECT_EQ(form.Values().speedIndex, 0);
    EXPECT_TRUE(form.Values().flyItems.empty());
    EXPECT_FALSE(form.Control(IDC_LIST_TEXT_DIR).enabled);
    EXPECT_FALSE(form.Control(IDC_BUTTON_ADD).enabled);
    EXPECT_FALSE(form.Control(IDC_BUTTON_APPLY).enabled);
}

// Showing one object: {kind, record} -> what the controls and the grid show.
TEST(PropwellForm, ShowingObjectsFillsTheControls)
{
    // Indexes count from 0, and -1 means that nothing is selected.
    struct Expect {
        int textDir, timeFmt, showFmt, speed;
        std::vector<ListItem> fly;
        int flyIndex;
        QString text;
        // The clock case has an item in its record but expects 0 rows, since that kind shows no
        // content list.
        int rows;
        bool contentEnabled;
    };
    // Each entry pairs a text id with the direction's number in the record. The place in the list
    // is a different thing: "down" is at index 1 but stands for 3.
    const std::vector<ListItem> leftRight{{IDS_FLY_LEFT, 0}, {IDS_FLY_RIGHT, 1}};
    const std::vector<ListItem> upDown{{IDS_FLY_UP, 2}, {IDS_FLY_DOWN, 3}};

    struct Case {
        const char* what;
        int kind;
        int vertical, timeFormat, showFormat, speed, flyDirection;
        std::vector<Entry> entries;
        Expect expect;
    };
    // Time format, show format and speed count from 1 in the record and from 0 in the lists: time
    // format 2 selects index 1 and speed 15 selects index 14. A number outside the list, such as
    // format 9 or speed 0, selects nothing. This holds only for kinds that use the list. A text
    // object with format 0 and speed 0 still expects index 0, where the form started. Roll
    // direction 2 selects index 0, because it is looked up among the entries' numbers.
    const Case cases[] = {
        {"vertical text with two items", 1, 1, 0, 0, 0, 0, {{0, 1, 5, 0, "a"}, {0, 2, 6, 0, "b"}},
         {1, 0, 0, 0, {}, -1, "title", 2, true}},
        {"text with a line direction outside the list", 2, 7, 0, 0, 0, 0, {},
         {-1, 0, 0, 0, {}, -1, "title", 0, false}},
        {"clock: formats are 1-based", 3, 0, 2, 3, 0, 0, {{0, 0, 5, 0, "never shown"}},
         {-1, 1, 2, 0, {}, -1, "title", 0, false}},
        {"clock with formats outside the lists", 3, 0, 9, 0, 0, 0, {}, {-1, -1, -1, 0, {}, -1, "title", 0, false}},
        {"crawl to the right", 5, 0, 0, 0, 15, 1, {{0, 0, 0, 3, "news"}},
         {-1, 0, 0, 14, leftRight, 1, "title", 1, true}},
        {"roll upwards", 6, 0, 0, 0, 1, 2, {{0, 0, 0, 1, "a"}}, {-1, 0, 0, 0, upDown, 0, "title", 1, true}},
        {"roll with speed 0 leaves no speed selected", 6, 0, 0, 0, 0, 3, {},
         {-1, 0, 0, -1, upDown, 1, "title", 0, false}},
        {"picture: no text, picture rows", 8, 0, 0, 0, 0, 0, {{1, 0, 60, 0, "/m/a.png"}},
         {-1, 0, 0, 0, {}, -1, QString(), 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so no selection or lock is carried over from the one before.
        PropwellForm form(LanguageGroup::Chinese);
        Shown shown(c.kind, c.entries);
        shown.attr.x = -12;
        shown.attr.y = 576;
        shown.attr.granularity = 8;
        shown.attr.repeat = 3;
        shown.attr.visible = 1;
        shown.attr.locked = 0;
        shown.attr.vertical = c.vertical;
        shown.attr.timeFormat = c.timeFormat;
        shown.attr.showFormat = c.showFormat;
        shown.attr.speed = c.speed;
        shown.attr.flyDirection = c.flyDirection;
        SetText(shown.attr.text, u"title");
        form.ShowObjectAttr(shown.attr);

        const FormValues& v = form.Values();
        EXPECT_EQ(v.x, "-12");
        EXPECT_EQ(v.y, "576");
        EXPECT_EQ(v.granularity, "8");
        EXPECT_EQ(v.repeat, "3");
        EXPECT_TRUE(v.visible);
        EXPECT_FALSE(v.locked);
        EXPECT_EQ(v.textDirIndex, c.expect.textDir);
        EXPECT_EQ(v.timeFmtIndex, c.expect.timeFmt);
        EXPECT_EQ(v.showFmtIndex, c.expect.showFmt);
        EXPECT_EQ(v.speedIndex, c.expect.speed);
        EXPECT_EQ(v.flyItems, c.expect.fly);
        EXPECT_EQ(v.flyIndex, c.expect.flyIndex);
        // A null QString compares equal to an empty one, so the picture case asks only for an
        // empty field.
        EXPECT_EQ(v.text, c.expect.text);
        EXPECT_EQ(form.Grid().RowCount(), c.expect.rows);
        EXPECT_EQ(form.Grid().Kind(), c.kind);
        // Must stop the test when there is no identity, because the next line dereferences the
        // optional.
        ASSERT_TRUE(form.Grid().Identity().has_value());
        EXPECT_EQ(form.Grid().Identity()->globalId, shown.identity.globalId);
        // The repeat field is locked and unlocked together with the row buttons.
        for (const int id : {IDC_BUTTON_ADD, IDC_BUTTON_DELETE, IDC_BUTTON_APPLY, IDC_EDIT_REPEAT})
            EXPECT_EQ(form.Control(id).enabled, c.expect.contentEnabled) << id;
    }
}

// Shows two objects in one form. If the list were added to instead of rebuilt, the roll would have
// four entries, and direction 3 would be at index 3 instead of 1.
TEST(PropwellForm, FlyListIsRebuiltPerObject)
{
    PropwellForm form(LanguageGroup::Chinese);
    Shown crawl(5), roll(6);
    crawl.attr.flyDirection = 0;
    roll.attr.flyDirection = 3;
    form.ShowObjectAttr(crawl.attr);
    EXPECT_EQ(form.Values().flyItems, (std::vector<ListItem>{{IDS_FLY_LEFT, 0}, {IDS_FLY_RIGHT, 1}}));
    EXPECT_EQ(form.Values().flyIndex, 0);
    form.ShowObjectAttr(roll.attr);
    EXPECT_EQ(form.Values().flyItems, (std::vector<ListItem>{{IDS_FLY_UP, 2}, {IDS_FLY_DOWN, 3}}));
    EXPECT_EQ(form.Values().flyIndex, 1);
}

// The steps run in order on one form, and each expected result depends on the step before it, so a
// step cannot be moved or removed alone.
TEST(PropwellForm, LaysOutAgainOnlyWhenTheKindNeedsIt)
{
    struct Step {
        int kind;
        bool relaid;
    };
    const Step steps[] = {
        {5, true},   // crawl after nothing
        {6, false},  // roll shares the crawl's layout
        {4, false},  // and so does the fly text
        {7, true},   // roll-screen text lays out on its own
        {7, false},  // same kind again
        {5, true},
        {0, true},   // nothing selected: always laid out
        {0, true},
    };
    PropwellForm form(LanguageGroup::English);
    for (const Step& s : steps) {
        Shown shown(s.kind);
        EXPECT_EQ(form.ShowObjectAttr(shown.attr), s.relaid) << "kind " << s.kind;
        EXPECT_EQ(form.CurrentKind(), s.kind);
        // Follows the kind even when nothing was laid out again: after the step from 5 to 6 it is
        // 6, although ShowObjectAttr returned false.
        EXPECT_EQ(form.LastLayoutKind(), s.kind);
    }
}

TEST(PropwellForm, ShowingAnObjectAfterAPageLeavesPageMode)
{
    PropwellForm form(LanguageGroup::Chinese);
    Shown first(1);
    // Lays the form out for kind 1 first, so that the later object of kind 1 would count as "same
    // kind again" if page mode played no part.
    form.ShowObjectAttr(first.attr);

    CgPageInfo page;
    SetText(page.pageName, u"晚间新闻");
    SetText(page.creator, u"王");
    SetText(page.templateName, u"t1");
    SetText(page.description, u"d");
    page.width = 720;
    page.height = 576;
    form.ShowPageAttr(page);
    EXPECT_TRUE(form.PageMode());
    EXPECT_TRUE(form.Control(IDC_EDIT_PAGE_NAME).shown);
    EXPECT_EQ(form.Values().pageName, u"晚间新闻");
    // Width comes first, the same order in which an edited resolution is read back.
    EXPECT_EQ(form.Values().resolution, "720*576");
    EXPECT_EQ(form.Values().creator, u"王");
    EXPECT_TRUE(form.Values().creationTime.isEmpty());  // the record has none; not the creator again

    Shown again(1);  // the same kind: the page fields must still go
    // True although the kind has not changed: leaving page mode forces a new layout.
    EXPECT_TRUE(form.ShowObjectAttr(again.attr));
    EXPECT_FALSE(form.PageMode());
    EXPECT_FALSE(form.Control(IDC_EDIT_PAGE_NAME).shown);
}

TEST(PropwellForm, TimeGroupShowsTheTimeOfDayAndCheckedFromTheLow32Bits)
{
    PropwellForm form(LanguageGroup::Chinese);
    Shown shown(1);
    // A full local date and time, of which the field must show only the time of day.
    const QDateTime today(QDate::currentDate(), QTime(9, 30, 15));
    shown.attr.startTime = today.toSecsSinceEpoch();
    // The whole number is 4294967296 and not zero, so a test of all 64 bits would tick the box by
    // mistake.
    shown.attr.endTime = std::int64_t{1} << 32;  // low 32 bits zero: unchecked
    form.ShowObjectAttr(shown.attr);
    EXPECT_TRUE(form.Values().startChecked);
    EXPECT_EQ(form.Values().startTime, QTime(9, 30, 15));
    EXPECT_FALSE(form.Values().endChecked);
}

// The designer's edits -> host setters.
TEST(PropwellForm, UserEditsBecomeSetterCalls)
{
    // One form serves all the cases. None of them shows another object, so the fly list stays left
    // and right throughout.
    PropwellForm form(LanguageGroup::Chinese);
    Shown crawl(5);
    crawl.attr.flyDirection = 1;
    form.ShowObjectAttr(crawl.attr);  // fly list: left (0), right (1)

    enum class Action { Type, Pick, Click };
    struct Case {
        Action action;
        int control;
        QString text;
        // A list index for Pick, and 0 or 1 for the state of the box for Click. Type uses only the
        // text.
        int index;
        std::vector<SetterCall> calls;
    };
    // Numbers are read from the front of the text: "12abc" gives 12, text without leading digits
    // gives 0, and a number too large stops at 2147483647. A resolution without a star sets width
    // 0 and uses its number as the height, while anything after a second star is ignored. Lists
    // that count from 1 in the record add one, so speed index 14 sends 15, but the text direction
    // sends its index unchanged. Page texts travel in the setter's text, with its number left at
    // 0.
    const Case cases[] = {
        {Action::Type, IDC_EDIT_X, "12abc", 0, {{Setter::SetObjX, 12, {}}}},
        {Action::Type, IDC_EDIT_Y, " -40", 0, {{Setter::SetObjY, -40, {}}}},
        {Action::Type, IDC_EDIT_Y, "abc", 0, {{Setter::SetObjY, 0, {}}}},
        {Action::Type, IDC_EDIT_X, "99999999999", 0, {{Setter::SetObjX, 2147483647, {}}}},
        {Action::Type, IDC_EDIT_GRANULARITY, "16", 0, {{Setter::SetObjRectPellet, 16, {}}}},
        {Action::Type, IDC_EDIT_REPEAT, "3x", 0, {{Setter::SetObjTimes, 3, {}}}},
        {Action::Type, IDC_EDIT_TEXT, "typed", 0, {}},           // the text field calls nothing
        {Action::Type, IDC_EDIT_CREATION_TIME, "today", 0, {}},  // nor does the creation time
        {Action::Type, IDC_EDIT_PAGE_NAME, "p", 0, {{Setter::SetPageName, 0, "p"}}},
        {Action::Type, IDC_EDIT_CREATOR, "c", 0, {{Setter::SetPageCreatorName, 0, "c"}}},
        {Action::Type, IDC_EDIT_TEMPLATE, "t", 0, {{Setter::SetPageTempleteName, 0, "t"}}},
        {Action::Type, IDC_EDIT_EXPLAIN, "e", 0, {{Setter::SetPageExplain, 0, "e"}}},
        {Action::Type, IDC_EDIT_RESOLUTION, "720*576", 0,
         {{Setter::SetPageMaxWidth, 720, {}}, {Setter::SetPageMaxHeight, 576, {}}}},
        {Action::Type, IDC_EDIT_RESOLUTION, "576", 0,
         {{Setter::SetPageMaxWidth, 0, {}}, {Setter::SetPageMaxHeight, 576, {}}}},
        {Action::Type, IDC_EDIT_RESOLUTION, "1920*1080*2", 0,
         {{Setter::SetPageMaxWidth, 1920, {}}, {Setter::SetPageMaxHeight, 1080, {}}}},
        {Action::Pick, IDC_LIST_TEXT_DIR, {}, 1, {{Setter::SetObjTextDir, 1, {}}}},
        {Action::Pick, IDC_LIST_TIME_FMT, {}, 4, {{Setter::SetObjTimeFmt, 5, {}}}},
        {Action::Pick, IDC_LIST_SHOW_FMT, {}, 0, {{Setter::SetObjTimeShowFmt, 1, {}}}},
        {Action::Pick, IDC_LIST_SPEED, {}, 14, {{Setter::SetObjSpeed, 15, {}}}},
        {Action::Pick, IDC_LIST_FLY_DIR, {}, 1, {{Setter::SetObjTextFlyDir, 1, {}}}},
        {Action::Pick, IDC_LIST_FLY_DIR, {}, 2, {}},  // no such item
        {Action::Pick, IDC_LIST_SPEED, {}, -1, {}},
        {Action::Click, IDC_CHECK_VISIBLE, {}, 1, {{Setter::SetObjVisible, 1, {}}}},
        {Action::Click, IDC_CHECK_VISIBLE, {}, 0, {{Setter::SetObjVisible, 0, {}}}},
        {Action::Click, IDC_CHECK_LOCKED, {}, 1, {{Setter::SetObjLocked, 1, {}}}},
    };
    for (const Case& c : cases) {
        std::vector<SetterCall> got;
        // The handlers only return the setter calls as data, so no host is needed and their order
        // can be compared too.
        switch (c.action) {
        case Action::Type: got = form.OnTextEdited(c.control, c.text); break;
        case Action::Pick: got = form.OnActivated(c.control, c.index); break;
        case Action::Click: got = form.OnClicked(c.control, c.index != 0); break;
        }
        EXPECT_EQ(got, c.calls) << "control " << c.control << " text " << c.text.toStdString() << " index " << c.index;
    }

    // The roll's list: the second item is "down".
    Shown roll(6);
    roll.attr.flyDirection = 2;
    form.ShowObjectAttr(roll.attr);
    // Index 1 sends 3 here but sent 1 for the crawl: the number comes from the entry, not from its
    // place.
    EXPECT_EQ(form.OnActivated(IDC_LIST_FLY_DIR, 1), (std::vector<SetterCall>{{Setter::SetObjTextFlyDir, 3, {}}}));

    // The time group passes seconds of the day, 0 when unchecked.
    EXPECT_EQ(form.OnTimeEdited(IDC_TIME_START, QTime(1, 2, 3), true),
              (std::vector<SetterCall>{{Setter::SetStartTime, 3723, {}}}));
    // The same time without its tick sends 0, so the time left in the field does not count.
    EXPECT_EQ(form.OnTimeEdited(IDC_TIME_END, QTime(1, 2, 3), false),
              (std::vector<SetterCall>{{Setter::SetEndTime, 0, {}}}));
}

TEST(PropwellForm, AddRowParametersByKind)
{
    // The pair has the form of AddItemRow's arguments: the starting value and the row mode. Kinds
    // 4 and 7 start at 1 and the others listed at 60, and only 8 and 9 among them get picture
    // rows.
    const struct {
        int kind;
        AddRowParameters expected;
    } cases[] = {
        {1, {60, kRowModeText}}, {3, {60, kRowModeText}},    {4, {1, kRowModeText}},  {7, {1, kRowModeText}},
        {8, {60, kRowModePicture}}, {9, {60, kRowModePicture}}, {10, {60, kRowModeText}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddRowFor(c.kind), c.expected) << c.kind;
}

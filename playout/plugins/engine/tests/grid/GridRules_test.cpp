// The grid's pure rules: cell texts, colours, font steps, validators, headers, menus.
#include "Cuefolio/grid/GridRules.h"

#include <gtest/gtest.h>

using namespace playout::grid;

namespace {

GridTexts Texts()
{
    GridTexts t;
    t.text = [](unsigned id) { return QStringLiteral("T%1").arg(id); };
    t.switcherName = [](unsigned n) { return QStringLiteral("T17040 %1").arg(n); };
    t.captureName = [](unsigned n) { return QStringLiteral("T17039 %1").arg(n); };
    t.displayPath = [](const QString& p) { return QString(p).replace("MediaMain", "Media"); };
    return t;
}

// The base item of both tables: an existing-style media clip played whole, from which each case
// changes just the fields it is about.
ItemInfo Media()
{
    ItemInfo item;
    item.mediatype = 0;
    item.mediapath = "MediaMain\\news\\a.mxf";
    // Lengths are packed one unit to a byte, with frames lowest, then seconds, minutes and hours.
    // This one is 1 minute, 2 seconds and 3 frames, and the out point equals it, so the clip has
    // no cut end.
    item.totallen = item.outpoint = (1 << 16) | (2 << 8) | 3;
    item.mediawidth = 1280;
    item.mediaheight = 720;
    item.mediafps = 50;
    item.playmode = 3;
    item.starttime = 0;
    return item;
}

struct TextCase {
    // Becomes the test's name through the generator at the end of the table, so it may hold only
    // letters and digits and must be unique there.
    const char* name;
    std::function<void(ItemInfo&)> change;
    int column;
    const char* expected;
};

class RowTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(RowTexts, Column)
{
    ItemInfo item = Media();
    GetParam().change(item);
    const auto r = BuildRowTexts(item, platform::OleDate(2026, 3, 1), Texts());
    // The texts begin at grid column 3, so column 12 is found at index 9. A case with a column
    // below 3 would index out of range.
    EXPECT_EQ(r.texts[static_cast<std::size_t>(GetParam().column - 3)].toStdString(), GetParam().expected);
}

// Worked values: "1280 x 720" has 10 characters and gets two spaces to reach 12, while "10000 x
// 10000" has 13 and gets none, so the rate follows directly. An in point of 2 << 8 is 2 seconds,
// and 00:01:02.03 less that gives 00:01:00.03. Frames follow a dot in the length column but a
// colon in the in and out column.
INSTANTIATE_TEST_SUITE_P(Table, RowTexts, ::testing::Values(
    TextCase{"WholeClipNoInOut", [](ItemInfo&) {}, 12, ""},
    TextCase{"InPointShowsBoth", [](ItemInfo& i) { i.inpoint = 5 << 8; }, 12, "00:00:05:00 - 00:01:02:03"},
    TextCase{"SizePaddedToTwelve", [](ItemInfo&) {}, 11, "1280 x 720  50 FPS"},
    TextCase{"LongSizeNotLengthened", [](ItemInfo& i) { i.mediawidth = 10000; i.mediaheight = 10000; }, 11,
             "10000 x 1000050 FPS"},
    TextCase{"StartNextDayShowsTimeOfDay", [](ItemInfo& i) { i.starttime = 90'000'000; }, 3, "01:00:00"},
    TextCase{"NotPlayedEmpty", [](ItemInfo&) {}, 4, ""},
    TextCase{"NameAfterBackslash", [](ItemInfo&) {}, 6, "a.mxf"},
    TextCase{"FolderDisplayForm", [](ItemInfo&) {}, 10, "Media\\news"},
    TextCase{"LengthOutMinusIn", [](ItemInfo& i) { i.inpoint = 2 << 8; }, 8, "00:01:00.03"},
    TextCase{"CaptionBothMarks", [](ItemInfo& i) { i.CountDownState = 3; i.cgpath = "CGMain\\t.cg"; }, 9,
             "B&E  CGMain\\t.cg"},
    TextCase{"CaptionNoMark", [](ItemInfo& i) { i.cgpath = "x.cg"; }, 9, "   x.cg"},
    TextCase{"SwitcherName", [](ItemInfo& i) { i.mediatype = 1; i.mediapath = "2"; }, 6, "T17040 2"},
    TextCase{"SwitcherNoFolder", [](ItemInfo& i) { i.mediatype = 1; i.mediapath = "2"; }, 10, ""},
    TextCase{"NextListWholeName", [](ItemInfo& i) { i.mediatype = 2; i.mediapath = "b.ply"; }, 6, "b.ply"},
    TextCase{"NextListNoLength", [](ItemInfo& i) { i.mediatype = 2; }, 8, ""},
    TextCase{"NextListInfoText", [](ItemInfo& i) { i.mediatype = 2; }, 11, "T17038"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridRules, StartDayMovesTheDate)
{
    ItemInfo item = Media();
    // 90,000,000 ms is 25 hours: one full day, which moves the date from 1 to 2 March, and one
    // hour, which column 3 shows as 01:00:00.
    item.starttime = 90'000'000;
    EXPECT_TRUE(BuildRowTexts(item, platform::OleDate(2026, 3, 1), Texts()).date == platform::OleDate(2026, 3, 2));
}

// Expected background and text colour of one cell; kNoColor means that the rules set none.
struct ColorCase {
    const char* name;
    std::function<void(ItemInfo&)> change;
    int column;
    std::uint32_t back;
    std::uint32_t text;
};

class RowColorsTable : public ::testing::TestWithParam<ColorCase> {};

TEST_P(RowColorsTable, Cell)
{
    ItemInfo item = Media();
    GetParam().change(item);
    const RowColors c = ComputeRowColors(item);
    // Colours are indexed by the grid column itself, from 0, without the offset of 3 that the row
    // texts have.
    EXPECT_EQ(c.back[static_cast<std::size_t>(GetParam().column)], GetParam().back);
    EXPECT_EQ(c.text[static_cast<std::size_t>(GetParam().column)], GetParam().text);
}

// Background and text are decided separately: a missing file turns the name red while the on-air
// background stays. Disabling paints columns 1 and 12 but leaves column 0 alone, and a stop line
// shows in the number cell.
INSTANTIATE_TEST_SUITE_P(Table, RowColorsTable, ::testing::Values(
    ColorCase{"OnAirMissingFileRedOnGreen", [](ItemInfo& i) { i.playstate = 0; i.fileexist = 0; }, 6, kOnAirBack, kRed},
    ColorCase{"DisabledNumberBrown", [](ItemInfo& i) { i.enablestate = 2; }, 1, kDisabledBack, kNoColor},
    ColorCase{"DisabledEveryColumnBrown", [](ItemInfo& i) { i.enablestate = 2; }, 12, kDisabledBack, kNoColor},
    ColorCase{"DisabledColumnZeroDefault", [](ItemInfo& i) { i.enablestate = 2; }, 0, kNoColor, kNoColor},
    ColorCase{"EnableOneNumberUncoloured", [](ItemInfo& i) { i.enablestate = 1; }, 1, kNoColor, kNoColor},
    ColorCase{"StopLineNumber", [](ItemInfo& i) { i.enablestate = 1; i.StopLineState = 1; }, 1, kStopLineBack, kNoColor},
    ColorCase{"WaitingName", [](ItemInfo& i) { i.playstate = 1; }, 6, kWaitingBack, kNoColor},
    ColorCase{"PlayedNameGrey", [](ItemInfo& i) { i.playstate = 2; }, 6, kNoColor, kPlayedText},
    ColorCase{"TimedModeYellow", [](ItemInfo& i) { i.playmode = 0; }, 5, kNoColor, Rgb(255, 255, 0)},
    ColorCase{"TimeErrorRed", [](ItemInfo& i) { i.timeerror = 1; }, 3, kNoColor, kRed},
    ColorCase{"Separator", [](ItemInfo& i) { i.mediatype = 4; }, 9, kSeparatorBack, kNoColor}),
    [](const auto& info) { return std::string(info.param.name); });

// The grid follows the item on air after a minute without input on an editing machine (RunMode 0
// or 2), after ten seconds on a playout machine (1 or 3).
TEST(GridRules, FollowsOnAirAfterTheIdleLimitOfItsRunMode)
{
    // The limit itself is still too short: 60,000 ms does not follow, 60,001 does.
    EXPECT_FALSE(FollowsOnAir(60'000, 0));
    EXPECT_TRUE(FollowsOnAir(60'001, 0));
    EXPECT_FALSE(FollowsOnAir(60'000, 2));
    EXPECT_TRUE(FollowsOnAir(60'200, 2));
    EXPECT_FALSE(FollowsOnAir(10'000, 1));
    EXPECT_TRUE(FollowsOnAir(10'200, 1));
    EXPECT_TRUE(FollowsOnAir(10'200, 3));
    EXPECT_FALSE(FollowsOnAir(0, 3));
}

TEST(GridRules, FontSnapAndSteps)
{
    // 24 lies midway between the sizes 22 and 26 and goes up. Values outside the range land on its
    // ends, 42 and 20.
    EXPECT_EQ(SnapFontSize(24), 26);
    EXPECT_EQ(SnapFontSize(100), 42);
    EXPECT_EQ(SnapFontSize(-1), 20);
    EXPECT_EQ(StepFontSize(36, true).size, 42);
    // The answer is already false on the step that reaches an end, not just on a step that can't
    // move. From 26 down to 22 it stays true because 20 is still left.
    EXPECT_FALSE(StepFontSize(36, true).answer) << "the last step disables the button";
    EXPECT_EQ(StepFontSize(42, true).size, 42);
    EXPECT_FALSE(StepFontSize(42, true).answer);
    EXPECT_EQ(StepFontSize(22, false).size, 20);
    EXPECT_FALSE(StepFontSize(22, false).answer);
    EXPECT_EQ(StepFontSize(26, false).size, 22);
    EXPECT_TRUE(StepFontSize(26, false).answer);
    EXPECT_FALSE(StepFontSize(20, false).answer);
}

struct ParseCase {
    const char* text;
    bool duration;
    // Empty when the text must be refused; otherwise milliseconds for a clock time or a packed
    // length for a duration.
    std::optional<std::int32_t> expected;
};

class CellTexts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CellTexts, Parse)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(c.duration ? ParseDurationText(c.text) : ParseClockText(c.text), c.expected) << c.text;
}

// 09:05:07 is 32,707 seconds, hence 32,707,000 ms. Hour 24 and minute 60 are refused, and so is
// frame 25, since frames run from 0 to 24. A duration packs into bytes, so 00:00:10.24 becomes (10
// << 8) | 24 = 2584.
INSTANTIATE_TEST_SUITE_P(Table, CellTexts, ::testing::Values(
    ParseCase{"24:00:00", false, std::nullopt},
    ParseCase{"12:60:00", false, std::nullopt},
    ParseCase{"09:05:07", false, 32'707'000},
    ParseCase{"23:59:59", false, 86'399'000},
    ParseCase{"00:00:10.25", true, std::nullopt},
    ParseCase{"00:00:10.24", true, (10 << 8) | 24},
    ParseCase{"01:02:03.04", true, (1 << 24) | (2 << 16) | (3 << 8) | 4}));

TEST(GridRules, ShortHeaderTextLeavesLaterHeadersEmpty)
{
    const QStringList headers = SplitHeaders("No;Date;Time");
    // Three names still give 13 headers. The check is an ASSERT because the lines below index up
    // to 12.
    ASSERT_EQ(headers.size(), 13);
    EXPECT_EQ(headers[2], "Time");
    EXPECT_EQ(headers[3], "");
    EXPECT_EQ(headers[12], "");
}

TEST(GridRules, MenuPerRowKind)
{
    const GridTexts t = Texts();
    // Reduces a menu to its ids so that order and presence are compared without the texts; the 0
    // entries stand between blocks.
    auto ids = [](const std::vector<MenuEntry>& m) {
        std::vector<int> out;
        for (const auto& e : m)
            out.push_back(e.id);
        return out;
    };
    // These entries appear in the same order for each row kind tested here, after the kind's own
    // entries and before the count-down ones.
    const std::vector<int> common{ID_ROW_MOVE_UP, ID_ROW_MOVE_DOWN, ID_ROW_ENABLE, ID_ROW_DISABLE,
                                  ID_ROW_STOP_LINE_ON, ID_ROW_STOP_LINE_OFF, ID_ROW_INSERT_SEPARATOR};
    auto with = [&](std::vector<int> head, std::vector<int> tail) {
        head.insert(head.end(), common.begin(), common.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<int> cd{ID_ROW_COUNTDOWN_BEGIN, ID_ROW_COUNTDOWN_END};
    // a media row with a caption: preview, sources, caption entries
    EXPECT_EQ(ids(BuildRowMenu(0, "a.mxf", "x.cg", 0, t)),
              with({ID_ROW_PREVIEW, ID_ROW_SHOW_SOURCE, ID_ROW_SHOW_CAPTION, ID_ROW_SHOW_NAMED_CAPTION,
                    ID_ROW_SELECT_SAME_MEDIA, 0, ID_ROW_EDIT_CAPTION, ID_ROW_REMOVE_CAPTION, 0},
                   cd));
    // a switcher row has no preview
    EXPECT_EQ(ids(BuildRowMenu(1, "T17040 2", "", 0, t)),
              with({ID_ROW_SHOW_SOURCE, ID_ROW_SHOW_NAMED_CAPTION, ID_ROW_SELECT_SAME_MEDIA, 0}, cd));
    // a separator row has no source entries; a count-down state of 4 no count-down entries
    EXPECT_EQ(ids(BuildRowMenu(4, "sep", "", 4, t)), with({}, {}));
    // the count-down texts offer to set or clear each mark
    const auto menu = BuildRowMenu(2, "n.ply", "", 3, t);
    // State 3 carries both marks, and the two count-down entries come last in the menu. The
    // parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(menu[menu.size() - 2], (MenuEntry{ID_ROW_COUNTDOWN_BEGIN, 17134}));
    EXPECT_EQ(menu.back(), (MenuEntry{ID_ROW_COUNTDOWN_END, 17136}));
}

}  // namespace

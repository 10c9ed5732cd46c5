/*
 * Checks how caption layer settings travel between the layer structs and an XML configuration:
 * unit conversion, values for missing keys, clamps, key order, list rows and failed saves. Tests
 * that touch the configuration build a TempSettingsFile, hand its store to a LayerSettingsIo, then
 * compare structs, stored values or the file's text. Positions are kept in 1920 x 1080 units and
 * converted with the store's video mode on each read and write. Where a test must prove that
 * values reached the disk, Reload() has to come between the save and the check. A
 * RecordingSettingsStore wraps the store where the order of calls matters.
 */
#include "Capsway/settings/LayerSettingsIo.h"

#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using capsway::LayerSettingsIo;
using capsway::ScaleAxis;
using capsway_test::LogCapture;
using capsway_test::RecordingSettingsStore;
using capsway_test::TempSettingsFile;

namespace {

// Both SD modes scale across by 720/1920 = 0.375; down, the factor is 480/1080 = 0.444 here and
// 576/1080 = 0.533 on PAL. HD leaves values as they are.
constexpr int kNtsc = 0;  // 720 x 480
constexpr int kPal = 1;   // 720 x 576
constexpr int kHd = 31;   // 1920 x 1080

// ---- Conversion between stored 1920 x 1080 units and the channel's units ------------------------

struct ScaleCase {
    // The label is printed when a row fails, since the loops run many rows through one EXPECT.
    // Both scaling tests share this struct: the first feeds stored and expects shown, the second
    // feeds shown and expects stored.
    const char* what;
    int videoMode;
    ScaleAxis axis;
    long stored;
    int shown;
};

// Stored to shown multiplies by the channel's size over 1920 or 1080, then rounds once. For
// example, 188 down on 576 lines is 188 * 576 / 1080 = 100.27, shown as 100, while on 480 lines it
// is 83.56, shown as 84.
TEST(LayerSettingsScaling, StoredValuesReadAsTheChannelShowsThem)
{
    const ScaleCase cases[] = {
        // A missing key's -1 goes through the conversion: 0 across on SD, 0 down on 480 lines,
        // -1 down on 576 lines (-0.53), -1 on HD.
        {"missing, across, 576", kPal, ScaleAxis::Horizontal, -1, 0},
        {"missing, down, 576", kPal, ScaleAxis::Vertical, -1, -1},
        {"missing, across, 480", kNtsc, ScaleAxis::Horizontal, -1, 0},
        {"missing, down, 480", kNtsc, ScaleAxis::Vertical, -1, 0},
        {"missing, across, HD", kHd, ScaleAxis::Horizontal, -1, -1},
        {"missing, down, HD", kHd, ScaleAxis::Vertical, -1, -1},
        {"TvlogoY 188 on 576 lines", kPal, ScaleAxis::Vertical, 188, 100},
        {"188 across is exactly 70.5: away from zero", kPal, ScaleAxis::Horizontal, 188, 71},
        {"188 across on 480 lines", kNtsc, ScaleAxis::Horizontal, 188, 71},
        {"188 down on 480 lines", kNtsc, ScaleAxis::Vertical, 188, 84},
        {"188 on HD", kHd, ScaleAxis::Vertical, 188, 188},
        {"CrawlX 1000 on 480 lines", kNtsc, ScaleAxis::Horizontal, 1000, 375},
        {"1000 across on 576 lines", kPal, ScaleAxis::Horizontal, 1000, 375},
        {"1000 down on 576 lines", kPal, ScaleAxis::Vertical, 1000, 533},
        {"1000 down on 480 lines", kNtsc, ScaleAxis::Vertical, 1000, 444},
        {"CrawlX 1000 on 1080 lines", kHd, ScaleAxis::Horizontal, 1000, 1000},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(LayerSettingsIo::StoredToShown(c.stored, c.axis, c.videoMode), c.shown) << c.what;
}

// The opposite direction multiplies by 1920 or 1080 over the channel's size, so one SD unit spans
// about two stored units. It does not undo every read: 188 across shows as 71 on SD, and 71 would
// be stored as 189.
TEST(LayerSettingsScaling, ShownValuesAreStoredInFullHdUnits)
{
    const ScaleCase cases[] = {
        {"TvlogoY 100 on 576 lines: 187.5 rounds away to 188", kPal, ScaleAxis::Vertical, 188, 100},
        {"100 across on 576 lines: 266.67", kPal, ScaleAxis::Horizontal, 267, 100},
        {"100 down on 480 lines", kNtsc, ScaleAxis::Vertical, 225, 100},
        {"100 across on 480 lines", kNtsc, ScaleAxis::Horizontal, 267, 100},
        {"100 on HD", kHd, ScaleAxis::Horizontal, 100, 100},
        {"-1 down on 576 lines: -1.875 rounds away", kPal, ScaleAxis::Vertical, -2, -1},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(LayerSettingsIo::ShownToStored(c.shown, c.axis, c.videoMode), c.stored) << c.what;
}

// Joins both conversions through a real key: 100 is stored as 187.5, rounded to 188, and 188 reads
// back as 100.27, rounded to 100.
TEST(LayerSettingsScaling, CountDownYGoesThroughTheFileAndBack)
{
    TempSettingsFile file("<Config/>", kPal);
    LayerSettingsIo io(&file.Store());
    ASSERT_EQ(io.WriteScaledValue("CountDownY", 100, ScaleAxis::Vertical), 1);
    EXPECT_EQ(file.Store().GetLongValue("CountDownY"), 188);
    EXPECT_EQ(io.ReadScaledValue("CountDownY", ScaleAxis::Vertical), 100);
    // A missing key is not reported as missing here: its -1 is converted like a stored number,
    // -0.53 on 576 lines, and rounds to -1. On 480 lines the same read would give 0, so callers
    // cannot rely on -1 as a marker.
    EXPECT_EQ(io.ReadScaledValue("NoSuchKey", ScaleAxis::Vertical), -1);
}

TEST(LayerSettingsScaling, RoundHalfAwayFromZero)
{
    // 2.5 to 3 rules out rounding half to even, and -0.5 to -1 rules out floor(x + 0.5). -0.375
    // and -0.5333 are what a missing key's -1 becomes across on SD and down on 576 lines; 187.5 is
    // the stored form of 100 on 576 lines.
    const struct {
        double x;
        long long rounded;
    } cases[] = {{0.0, 0}, {0.5, 1}, {-0.5, -1}, {1.5, 2}, {-1.5, -2}, {2.5, 3}, {-2.5, -3},
                 {0.49, 0}, {-0.49, 0}, {-0.375, 0}, {-0.5333, -1}, {187.5, 188}};
    for (const auto& c : cases)
        EXPECT_EQ(LayerSettingsIo::RoundHalfAway(c.x), c.rounded) << c.x;
}

// ---- Count texts ---------------------------------------------------------------------------------

TEST(LayerSettingsParseCounts, ReadsAsWtoiAndFallsBackToTheDefault)
{
    // The texts cover no digits, leading space, trailing letters, zero, a negative and a number
    // too large for an int.
    const QStringList texts{"", "abc", " 7", "5x", "0", "-3", " 0", "99999999999"};
    // A parse that yields 0 is replaced by the default unless the text is plainly "0", which is
    // why "0" stays 0 but " 0" becomes 1. Negative numbers pass through, and 99999999999 stops at
    // the largest int instead of wrapping.
    EXPECT_EQ(LayerSettingsIo::ParseCounts(texts, 1), (std::vector<int>{1, 1, 7, 5, 0, -3, 1, 2147483647}));
    // With a default of 0, unreadable text and a real zero give the same result, so the special
    // case for "0" shows only in the line above.
    EXPECT_EQ(LayerSettingsIo::ParseCounts(texts, 0), (std::vector<int>{0, 0, 7, 5, 0, -3, 0, 2147483647}));
    EXPECT_TRUE(LayerSettingsIo::ParseCounts({}, 1).empty());
}

// ---- Missing keys, clamps and the tables' own zeros ------------------------------------------------

TEST(LayerSettingsRead, AFreshConfigurationKeepsTheDialogsValuesExceptTheFixedOnes)
{
    // The configuration has no keys at all, so each field's outcome shows what its reader does
    // with a missing key: keep the caller's value or set a fixed one.
    TempSettingsFile file("<Config/>", kPal);
    LayerSettingsIo io(&file.Store());
    capsway::CaptionLayerSettings layers;
    // The preset values differ from the fixed ones a reader may set, such as false for show and 5
    // for an interval. A field that was left alone can thus be told from one that was overwritten.
    layers.tvlogo.show = false;
    layers.clock.show = false;
    layers.clock.x = 77;
    layers.clock.textColour = 0x123456;
    layers.animation1.show = false;
    layers.animation1.interval = 5;
    layers.animation1.listInterval = 6;
    layers.animation1.repeat = 7;
    layers.animation1.rows.Append("a.tga", "/pics/a.tga", 4);
    layers.crawl.repeat = 3;
    layers.crawl.listInterval = 4;
    layers.crawl.rows.Append("news", "", 2);
    layers.roll.listInterval = 4;
    layers.roll.interval = 8;
    layers.stext.horizontal = true;
    layers.countDown.show = false;
    layers.countDown.textAlpha = 200;
    layers.countDown.content = "Back in * s";
    layers.countDown.seconds = 30;

    io.LoadLayerSettings(layers);

    // A missing show flag turns the layer on, even though the caller passed false.
    EXPECT_TRUE(layers.tvlogo.show);
    EXPECT_TRUE(layers.clock.show);
    EXPECT_EQ(layers.clock.x, 77) << "a missing position keeps the dialog's value, not -1's conversion";
    EXPECT_EQ(layers.clock.textColour, 0x123456u) << "a missing colour is not -1 (an opaque white box)";
    EXPECT_TRUE(layers.animation1.show);
    // The corner logo's intervals and repeat fall to 0 when missing, whereas the crawl's, checked
    // below, keep 3 and 4. The layers do not share one rule, so a common helper for them would
    // change behaviour.
    EXPECT_EQ(layers.animation1.interval, 0);
    EXPECT_EQ(layers.animation1.listInterval, 0);
    EXPECT_EQ(layers.animation1.repeat, 0);
    EXPECT_EQ(layers.animation1.rows.Size(), 1) << "an empty list leaves the corner logo's pictures";
    EXPECT_EQ(layers.crawl.repeat, 3);
    EXPECT_EQ(layers.crawl.listInterval, 4);
    EXPECT_TRUE(layers.crawl.rows.IsEmpty()) << "an empty list gives a crawl no rows";
    // Within one roll the two intervals differ: a missing list interval becomes 0, but a missing
    // interval keeps the caller's 8.
    EXPECT_EQ(layers.roll.listInterval, 0);
    EXPECT_EQ(layers.roll.interval, 8);
    EXPECT_TRUE(layers.stext.horizontal);
    EXPECT_TRUE(layers.countDown.show);
    // The missing key's -1 goes through the alpha clamp and ends at 0, so the caller's 200 is
    // lost.
    EXPECT_EQ(layers.countDown.textAlpha, 0);
    EXPECT_EQ(layers.countDown.content, "Back in * s");
    EXPECT_EQ(layers.countDown.seconds, 30);
}

TEST(LayerSettingsRead, StoredValuesFollowTheKeysRules)
{
    // Each row carries its own XML and a function that reads one layer and returns the one field
    // under test as an int. The lambdas capture nothing, which is what lets them convert to the
    // plain function pointer.
    struct Case {
        const char* what;
        std::string xml;
        int (*read)(const LayerSettingsIo&);
        int expected;
    };
    // Times count seconds of the day and are taken from 1 to 86399; 0, 86400 and a missing key all
    // give 0, meaning no time. An element without a value reads as 0, unlike a missing one:
    // ClockShow is then hidden and ClockX is 0. Rows that preset 9 prove that the reader wrote the
    // field. On PAL, font size 94 gives 94 * 576 / 1080 = 50.13, so 50, and StextX 800 gives 800 *
    // 0.375 = 300.
    const Case cases[] = {
        {"CountDownTxAlpha 300 clamps", "<CountDownTxAlpha value=\"300\"/>",
         [](const LayerSettingsIo& io) { capsway::CountDownSettings v; io.ReadCountDownSettings(v); return v.textAlpha; }, 255},
        {"CountDownTxAlpha -5 clamps", "<CountDownTxAlpha value=\"-5\"/>",
         [](const LayerSettingsIo& io) { capsway::CountDownSettings v; io.ReadCountDownSettings(v); return v.textAlpha; }, 0},
        {"CountDownTxEdgeAlpha missing", "",
         [](const LayerSettingsIo& io) { capsway::CountDownSettings v; io.ReadCountDownSettings(v); return v.edgeAlpha; }, 0},
        {"Animation1Repeat -1 becomes 0", "<Animation1Repeat value=\"-1\"/>",
         [](const LayerSettingsIo& io) { capsway::CornerLogoSettings v; v.repeat = 9; io.ReadAnimation1Settings(v); return v.repeat; }, 0},
        {"CrawlRepeat -1 stays -1", "<CrawlRepeat value=\"-1\"/>",
         [](const LayerSettingsIo& io) { capsway::CrawlSettings v; v.repeat = 9; io.ReadCrawlSettings(v); return v.repeat; }, -1},
        {"Roll2ListInterval -1 becomes 0", "<Roll2ListInterval value=\"-1\"/>",
         [](const LayerSettingsIo& io) { capsway::RollSettings v; v.listInterval = 9; io.ReadRoll2Settings(v); return v.listInterval; }, 0},
        {"CountDownShow missing is shown", "",
         [](const LayerSettingsIo& io) { capsway::CountDownSettings v; v.show = false; io.ReadCountDownSettings(v); return int(v.show); }, 1},
        {"CountDownShow 0 is hidden", "<CountDownShow value=\"0\"/>",
         [](const LayerSettingsIo& io) { capsway::CountDownSettings v; v.show = true; io.ReadCountDownSettings(v); return int(v.show); }, 0},
        {"ClockShow without a value is hidden", "<ClockShow/>",
         [](const LayerSettingsIo& io) { capsway::ClockSettings v; io.ReadClockSettings(v); return int(v.show); }, 0},
        {"ClockX without a value is 0", "<ClockX/>",
         [](const LayerSettingsIo& io) { capsway::ClockSettings v; io.ReadClockSettings(v); return v.x; }, 0},
        {"CrawlStartTime 3600 sets 01:00:00", "<CrawlStartTime value=\"3600\"/>",
         [](const LayerSettingsIo& io) { capsway::CrawlSettings v; io.ReadCrawlSettings(v); return v.startTime; }, 3600},
        {"CrawlStartTime 0 leaves no time", "<CrawlStartTime value=\"0\"/>",
         [](const LayerSettingsIo& io) { capsway::CrawlSettings v; io.ReadCrawlSettings(v); return v.startTime; }, 0},
        {"CrawlStartTime 86400 leaves no time", "<CrawlStartTime value=\"86400\"/>",
         [](const LayerSettingsIo& io) { capsway::CrawlSettings v; io.ReadCrawlSettings(v); return v.startTime; }, 0},
        {"CrawlStartTime missing leaves no time", "",
         [](const LayerSettingsIo& io) { capsway::CrawlSettings v; io.ReadCrawlSettings(v); return v.startTime; }, 0},
        {"Crawl2EndTime 86399 is the day's last second", "<Crawl2EndTime value=\"86399\"/>",
         [](const LayerSettingsIo& io) { capsway::CrawlSettings v; io.ReadCrawl2Settings(v); return v.endTime; }, 86399},
        {"CountDownFontSize is converted down", "<CountDownFontSize value=\"94\"/>",
         [](const LayerSettingsIo& io) { capsway::CountDownSettings v; io.ReadCountDownSettings(v); return v.fontSize; }, 50},
        {"StextX is converted across", "<StextX value=\"800\"/>",
         [](const LayerSettingsIo& io) { capsway::StaticTextSettings v; io.ReadStextSettings(v); return v.x; }, 300},
    };
    for (const Case& c : cases) {
        // Each case gets a new file holding only its own key, so no earlier case can supply a
        // value.
        TempSettingsFile file("<Config>" + c.xml + "</Config>", kPal);
        const LayerSettingsIo io(&file.Store());
        EXPECT_EQ(c.read(io), c.expected) << c.what;
    }
}

TEST(LayerSettingsRead, ContentRowsComeAsThreeListsWithParsedNumbers)
{
    // The middle crawl row is empty throughout. It must still take a place in all three lists,
    // because a row's text, path and number are matched by index.
    TempSettingsFile file(
        "<Config>"
        "<CrawlContent value=\"0\"><crawl content=\"one\" dir=\"/t/one.txt\" count=\"3\"/>"
        "<crawl content=\"\" dir=\"\" count=\"\"/><crawl content=\"three\" dir=\"\" count=\"0\"/></CrawlContent>"
        "<Animation2Content value=\"0\"><animation content=\"a.png\" dir=\"/p/a.png\" persistence=\"x\"/>"
        "</Animation2Content>"
        "</Config>");
    const LayerSettingsIo io(&file.Store());
    capsway::CrawlSettings crawl;
    io.ReadCrawlSettings(crawl);
    EXPECT_EQ(crawl.rows.contents, (QStringList{"one", "", "three"}));
    EXPECT_EQ(crawl.rows.paths, (QStringList{"/t/one.txt", "", ""}));
    // The crawl parses counts with a default of 1, so the row without a count still gets 1.
    EXPECT_EQ(crawl.rows.numbers, (std::vector<int>{3, 1, 0})) << "an empty count is 1, a \"0\" is 0";

    capsway::CornerLogoSettings logo;
    // A row is already there before the read, so the single row expected below proves that a
    // stored list replaces the old rows instead of being added to them.
    logo.rows.Append("old.tga", "", 9);
    io.ReadAnimation2Settings(logo);
    EXPECT_EQ(logo.rows.contents, (QStringList{"a.png"}));
    // Durations use a default of 0, unlike crawl counts, so "x" becomes 0 here where a crawl would
    // get 1.
    EXPECT_EQ(logo.rows.numbers, (std::vector<int>{0})) << "a duration that is not a number is 0";
}

TEST(LayerSettingsRead, NothingHappensWithoutAHostFrame)
{
    // A null store is a valid argument: loads leave the structs alone and saves answer NoHost.
    LayerSettingsIo io(nullptr);
    capsway::CaptionLayerSettings layers;
    layers.clock.show = false;
    io.LoadLayerSettings(layers);
    // With a store present, a missing ClockShow would have turned this on. Staying false shows
    // that the load stopped before applying even its fixed values.
    EXPECT_FALSE(layers.clock.show);
    EXPECT_EQ(io.SaveClockSettings(layers.clock).status, capsway::SettingsSaveStatus::NoHost);
}

// ---- Orders of reading and writing ---------------------------------------------------------------

TEST(LayerSettingsOrder, CountDownWritesInItsOwnOrder)
{
    TempSettingsFile file;
    // The recorder passes calls on to the real store and notes each one as text, the method's name
    // followed by the key.
    RecordingSettingsStore recorder(file.Store());
    LayerSettingsIo io(&recorder);
    ASSERT_EQ(io.SaveCountDownSettings(capsway::CountDownSettings{}).status, capsway::SettingsSaveStatus::Saved);

    std::vector<std::string> sets;
    for (const std::string& call : recorder.calls) {
        // "SaveCfg" has no space, so find returns npos, npos + 1 wraps to 0 and substr keeps the
        // whole word. For the setters it drops the method name and leaves the key.
        if (call.rfind("Set", 0) == 0 || call == "SaveCfg")
            sets.push_back(call.substr(call.find(' ') + 1));
    }
    // The exact match also proves that SaveCfg comes once and last, after the final value has been
    // set; an earlier call would leave later keys out of the file.
    EXPECT_EQ(sets, (std::vector<std::string>{
                        "CountDownShow", "CountDownX", "CountDownY", "CountDownFontType", "CountDownFontSize",
                        "CountDownShowContent", "CountDownTxColor", "CountDownTxEdgeColor", "CountDownTxAlpha",
                        "CountDownTxEdgeAlpha", "CountDownTxEdgeWidth", "CountDownTimeFomat", "CountDownSecond",
                        "SaveCfg"}));
}

TEST(LayerSettingsOrder, RollsReadTheirSpeedAfterTheTypeAndWriteItAfterTheFontSize)
{
    // The file lists the keys in another order than the expected reads, so the recorded order
    // comes from the reader and not from the document.
    TempSettingsFile file("<Config><RollX value=\"1\"/><RollSpeed value=\"3\"/><RollType value=\"2\"/></Config>");
    RecordingSettingsStore recorder(file.Store());
    LayerSettingsIo io(&recorder);
    capsway::RollSettings roll;
    io.ReadRollSettings(roll);
    const std::vector<std::string> reads = recorder.KeysOf("GetLongValue");
    // Stops the test before begin() + 4 could run past the end of a short list.
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(reads.begin(), reads.begin() + 4),
              (std::vector<std::string>{"RollShow", "RollType", "RollSpeed", "RollX"}));
    EXPECT_EQ(roll.speed, 3);

    // Drops the recorded reads, so the next check sees only what the save does. The save then goes
    // to the Roll2 keys although the values were read from the first roll.
    recorder.Clear();
    io.SaveRoll2Settings(roll);
    const std::vector<std::string> writes = recorder.KeysOf("SetLongValue");
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 7),
              (std::vector<std::string>{"Roll2Show", "Roll2Type", "Roll2X", "Roll2Y", "Roll2Font", "Roll2Fontsize",
                                        "Roll2Speed"}));
    // The list's parent element gets a long value of its own, and it is the last one set, after
    // the layer's plain keys.
    EXPECT_EQ(writes.back(), "Roll2Content");
}

// ---- Content lists are rewritten whole ------------------------------------------------------------

TEST(LayerSettingsContentList, RowsAreWrittenInOrderEmptyOnesIncluded)
{
    // Reads the raw file text instead of going through the store, so the element names, attributes
    // and escaping on disk are pinned too.
    TempSettingsFile file;
    LayerSettingsIo io(&file.Store());
    capsway::CrawlSettings crawl;
    crawl.rows.Append("first", "/t/a.txt", 2);
    crawl.rows.Append("", "", 1);
    crawl.rows.Append("third & <last>", "", 0);
    ASSERT_EQ(io.SaveCrawlSettings(crawl).status, capsway::SettingsSaveStatus::Saved);

    // The XML library writes attributes in name order; readers go by name.
    const std::string text = file.Text();
    EXPECT_NE(text.find("<CrawlContent value=\"0\">"), std::string::npos) << text;
    const auto first = text.find("<crawl content=\"first\" count=\"2\" dir=\"/t/a.txt\"/>");
    const auto second = text.find("<crawl content=\"\" count=\"1\" dir=\"\"/>");
    const auto third = text.find("<crawl content=\"third &amp; &lt;last&gt;\" count=\"0\" dir=\"\"/>");
    // These must stop the test: a position of npos would make the order checks below meaningless,
    // and third + 1 would wrap to 0.
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Starting one character after the third row skips that row's own tag. The search is
    // case-sensitive, so the CrawlContent tags do not count as rows.
    EXPECT_EQ(text.find("<crawl", third + 1), std::string::npos) << "exactly three rows";
}

TEST(LayerSettingsContentList, FiveOldChildrenReplacedByTwoRowsLeaveTwo)
{
    // More old rows than new ones: a save that only overwrote rows in place would leave old2, old3
    // and old4 behind.
    std::string children;
    for (int i = 0; i < 5; ++i)
        children += "<roll content=\"old" + std::to_string(i) + "\" dir=\"\" count=\"1\"/>";
    TempSettingsFile file("<Config><RollContent value=\"0\">" + children + "</RollContent><Other value=\"1\"/></Config>");
    LayerSettingsIo io(&file.Store());
    capsway::RollSettings roll;
    roll.rows.Append("new1", "", 4);
    roll.rows.Append("new2", "/t/b.txt", 5);
    ASSERT_EQ(io.SaveRollSettings(roll).status, capsway::SettingsSaveStatus::Saved);

    // From here the values come from the file again and not from the document that the save
    // changed in memory.
    file.Reload();
    QStringList contents, paths, counts;
    file.Store().GetChildStringValue("RollContent", "content", contents, "dir", paths, "count", counts);
    EXPECT_EQ(contents, (QStringList{"new1", "new2"}));
    EXPECT_EQ(paths, (QStringList{"", "/t/b.txt"}));
    EXPECT_EQ(counts, (QStringList{"4", "5"}));
    EXPECT_EQ(file.Store().GetLongValue("Other"), 1) << "other modules' keys stay";

    // Saving no rows must empty the stored list, not skip it. This second check reads the document
    // in memory, without a reload.
    roll.rows = {};
    ASSERT_EQ(io.SaveRollSettings(roll).status, capsway::SettingsSaveStatus::Saved);
    // Cleared so that the names from the first read cannot be mistaken for stored rows.
    contents.clear();
    file.Store().GetChildStringValue("RollContent", "content", contents, "dir", paths, "count", counts);
    EXPECT_TRUE(contents.isEmpty());
}

// ---- Every layer comes back unchanged after a restart, on every standard --------------------------

capsway::CaptionLayerSettings DistinctLayers()
{
    // Every value here must survive a save and a load exactly, so it has to respect the readers'
    // rules: alphas within 0 to 255, times from 0 to 86399, and no -1 where a reader turns it into
    // 0. Values mostly differ from field to field, so that two swapped keys would show.
    capsway::CaptionLayerSettings l;
    // Brace lists fill members in declaration order, so reordering the struct's members would
    // silently move these values or stop them compiling.
    l.tvlogo = {false, 33, 44, QStringLiteral("/cg/台标 logo.tga")};
    l.clock.show = false;
    l.clock.x = 601;
    l.clock.y = 21;
    l.clock.font = 4;
    l.clock.fontSize = 35;
    l.clock.textColour = 0x00A1B2C3;
    l.clock.textAlpha = 200;
    l.clock.format = 3;
    l.clock.edgeColour = 0x00010203;
    l.clock.edgeAlpha = 100;
    l.clock.edgeWidth = 5;
    l.clock.mode = 2;
    l.animation1 = {false, 11, 401, 2, 3, 4, 3600, 7200, {}};
    l.animation1.rows.Append("a.tga", "/p/a.tga", 5);
    l.animation1.rows.Append("", "", 0);
    l.animation2 = {true, 12, 402, 0, 1, 0, 0, 86399, {}};
    l.animation2.rows.Append("b.png", "/p/b.png", 12);
    l.crawl.show = false;
    l.crawl.type = 2;
    l.crawl.x = 5;
    l.crawl.xEnd = 700;
    l.crawl.y = 450;
    l.crawl.font = 2;
    l.crawl.fontSize = 40;
    l.crawl.speed = 7;
    l.crawl.interval = 3;
    l.crawl.listInterval = 9;
    // A crawl keeps -1 as its repeat. The same value in a corner logo would read back as 0 and
    // break the comparison.
    l.crawl.repeat = -1;
    l.crawl.textAlpha = 1;
    l.crawl.edgeAlpha = 2;
    l.crawl.bgAlpha = 3;
    l.crawl.edgeWidth = 4;
    l.crawl.textColour = 0x00112233;
    l.crawl.edgeColour = 0x00445566;
    l.crawl.bgColour = 0x00778899;
    l.crawl.startTime = 60;
    l.crawl.endTime = 120;
    // Quotes, an ampersand and angle brackets must be escaped in an XML attribute and come back
    // unchanged.
    l.crawl.rows.Append("Breaking: \"quotes\" & <tags>", "/t/n.txt", 2);
    l.crawl.rows.Append("", "", 1);
    // The second crawl starts as a copy and then gets one more row and another xEnd, so reading
    // one crawl's keys into the other would be noticed.
    l.crawl2 = l.crawl;
    l.crawl2.rows.Append("more", "", 7);
    l.crawl2.xEnd = 699;
    l.roll.type = 2;
    l.roll.x = 15;
    l.roll.y = 16;
    l.roll.speed = 3;
    l.roll.listInterval = 8;
    // The roll's plain interval may be negative, but its list interval may not: a stored -1 there
    // reads back as 0.
    l.roll.interval = -1;
    l.roll.startTime = 1;
    l.roll.rows.Append("roll row", "", 3);
    l.roll2 = l.roll;
    l.roll2.show = false;
    l.stext = {true, true, 100, 200, 3, 27, QStringLiteral("News"), 4, 250, 10, 20, 2, 0x00FF0000, 0x0000FF00, 0x000000FF};
    l.countDown.show = true;
    l.countDown.timeFormat = 0;
    l.countDown.x = 120;
    l.countDown.y = 100;
    l.countDown.font = 1;
    l.countDown.fontSize = 60;
    l.countDown.textAlpha = 128;
    l.countDown.edgeAlpha = 64;
    l.countDown.textColour = 0x00FFEEDD;
    l.countDown.edgeColour = 0x00CCBBAA;
    l.countDown.edgeWidth = 6;
    l.countDown.content = QStringLiteral("距离节目开始还有*秒");
    l.countDown.seconds = 45;
    return l;
}

// Shown values survive because stored units are at least as fine as the channel's. Rounding on
// save is off by at most half a stored unit, which is at most 0.27 of an SD unit, so the read
// rounds back to the same number: 601 across becomes 1603, then 601.1, then 601.
TEST(LayerSettingsRoundTrip, EveryLayerReadsBackAsWrittenOnEachStandard)
{
    for (const int mode : {kNtsc, kPal, kHd}) {
        SCOPED_TRACE("video mode " + std::to_string(mode));
        TempSettingsFile file("<Config><RunMode value=\"1\"/></Config>", mode);
        LayerSettingsIo io(&file.Store());
        const capsway::CaptionLayerSettings written = DistinctLayers();
        // All the layers go into one file, one save after another, so a save that disturbed
        // another layer's keys would fail the comparisons below.
        EXPECT_FALSE(io.SaveTvlogoSettings(written.tvlogo).Failed());
        EXPECT_FALSE(io.SaveClockSettings(written.clock).Failed());
        EXPECT_FALSE(io.SaveAnimation1Settings(written.animation1).Failed());
        EXPECT_FALSE(io.SaveAnimation2Settings(written.animation2).Failed());
        EXPECT_FALSE(io.SaveCrawlSettings(written.crawl).Failed());
        EXPECT_FALSE(io.SaveRollSettings(written.roll).Failed());
        EXPECT_FALSE(io.SaveStextSettings(written.stext).Failed());
        EXPECT_FALSE(io.SaveCountDownSettings(written.countDown).Failed());
        EXPECT_FALSE(io.SaveCrawl2Settings(written.crawl2).Failed());
        EXPECT_FALSE(io.SaveRoll2Settings(written.roll2).Failed());

        file.Reload();
        // Starts from a new struct rather than a copy of the written one, so a key that was not
        // stored cannot pass unnoticed unless its default happens to match.
        capsway::CaptionLayerSettings read;  // the dialogs' initial values
        io.LoadLayerSettings(read);
        EXPECT_EQ(read.tvlogo, written.tvlogo);
        EXPECT_EQ(read.clock, written.clock);
        EXPECT_EQ(read.animation1, written.animation1);
        EXPECT_EQ(read.animation2, written.animation2);
        EXPECT_EQ(read.crawl, written.crawl);
        EXPECT_EQ(read.roll, written.roll);
        EXPECT_EQ(read.stext, written.stext);
        EXPECT_EQ(read.countDown, written.countDown);
        EXPECT_EQ(read.crawl2, written.crawl2);
        EXPECT_EQ(read.roll2, written.roll2);
        // A key that belongs to none of the layers must outlive all the saves.
        EXPECT_EQ(file.Store().GetLongValue("RunMode"), 1);
    }
}

TEST(LayerSettingsRoundTrip, PositionsAreStoredInFullHdUnits)
{
    // On PAL the same 100 is stored differently by axis: 100 * 1920 / 720 = 266.67 gives 267
    // across, and 100 * 1080 / 576 = 187.5 gives 188 down.
    TempSettingsFile file("<Config/>", kPal);
    LayerSettingsIo io(&file.Store());
    capsway::StationLogoSettings logo;
    logo.x = 100;
    logo.y = 100;
    ASSERT_FALSE(io.SaveTvlogoSettings(logo).Failed());
    file.Reload();
    EXPECT_EQ(file.Store().GetLongValue("TvlogoX"), 267);
    EXPECT_EQ(file.Store().GetLongValue("TvlogoY"), 188);
    EXPECT_EQ(file.Store().GetLongValue("TvlogoShow"), 1);

    // The same file on an HD channel shows the stored units.
    file.Store().SetVideoMode(kHd);
    capsway::StationLogoSettings hd;
    // The same io object is used after the mode change, so the conversion must ask the store for
    // the mode at each read and not keep the one it was built with.
    io.ReadTvlogoSettings(hd);
    EXPECT_EQ(hd.x, 267);
    EXPECT_EQ(hd.y, 188);
}

// ---- A save that cannot be written ----------------------------------------------------------------

TEST(LayerSettingsSave, AFailedSaveIsLoggedAndReportedAndTheValuesStayInMemory)
{
    TempSettingsFile file("<Config/>", kHd);
    LayerSettingsIo io(&file.Store());
    // Taken before the file is made unwritable, because both the notice and the log line are
    // expected to name it.
    const std::string path = file.File().string();
    file.MakeUnwritable();
    LogCapture log("playout.caption.settings");

    capsway::ClockSettings clock;
    clock.x = 640;
    const capsway::SettingsSaveReport report = io.SaveClockSettings(clock);

    EXPECT_EQ(report.status, capsway::SettingsSaveStatus::Failed);
    EXPECT_TRUE(report.notice.contains("Clock")) << report.notice.toStdString();
    EXPECT_TRUE(report.notice.contains(QString::fromStdString(path))) << report.notice.toStdString();
    // Exactly one error must carry both the layer's name and the path; logging the same failure at
    // two levels would break this.
    EXPECT_EQ(log.ErrorsWith({"Clock", path}), 1);
    // HD is used so that 640 is stored without conversion. The failed write does not roll back the
    // values already set in the document.
    EXPECT_EQ(file.Store().GetLongValue("ClockX"), 640) << "the document in memory keeps the values";
}

TEST(LayerSettingsSave, ARowThatCannotBeStoredIsReportedNotDropped)
{
    // The file itself can be written here, so the failure can only come from the row.
    TempSettingsFile file;
    LayerSettingsIo io(&file.Store());
    LogCapture log("playout.caption.settings");
    capsway::CrawlSettings crawl;
    crawl.rows.Append(QString(QChar(0x0001)) + "bell", "", 1);  // not representable in XML 1.0
    const capsway::SettingsSaveReport report = io.SaveCrawlSettings(crawl);
    EXPECT_EQ(report.status, capsway::SettingsSaveStatus::Failed);
    // The log names the list's key as well as the layer, so the rejected content can be found.
    EXPECT_EQ(log.ErrorsWith({"Crawl", "CrawlContent"}), 1);
}

}  // namespace

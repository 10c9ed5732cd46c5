/*
 * Checks the crawl layer from its pure builders up to a whole apply. The table tests turn values
 * and grid rows into a descriptor and a content list, then compare the list byte for byte with a
 * block assembled by hand, so builder and writer are checked together. The box tests cover the
 * step before that, where dialog texts become numbers or are refused as a whole. The last tests
 * run UpdateLogo against a recording link and look at what was sent, saved and reported, including
 * the hide road and an import file that disappears between two applies.
 */
#include "Capsway/layers/CrawlLayer.h"

#include "Figmora/ContentListBlock.h"
#include "support/RecordingRenderLink.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace capsway;
using capsway_test::RecordingRenderLink;

namespace {

// The content-list block written by hand: header 0, N, 0; N items of six int32; then per item the
// byte length and the UTF-16LE text.
struct ItemBytes {
    std::int32_t fromFile;
    std::int32_t interval;
    std::int32_t playCount;
    QString text;
};

// Low byte first on any host, because the value is shifted rather than copied. The cast to
// unsigned keeps the shifts free of the sign: -1, the endless play count, becomes four bytes of
// 0xFF.
void PutInt(std::vector<std::uint8_t>& out, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(u >> shift));
}

// All item records come before the first text, so the items take two passes. One item with the
// text "a" gives 12 header bytes, 24 for the record, 4 for the length and 2 for the text: 42 in
// all.
std::vector<std::uint8_t> ListBytes(const std::vector<ItemBytes>& items)
{
    std::vector<std::uint8_t> out;
    PutInt(out, 0);
    PutInt(out, static_cast<std::int32_t>(items.size()));
    PutInt(out, 0);
    for (const ItemBytes& item : items) {
        // The zero between interval and play count is the live time, which text rows leave at 0.
        // Six fields of four bytes make the 24-byte record; leaving one out would shift every
        // later record and text.
        for (std::int32_t field : {item.fromFile, item.interval, 0, item.playCount, 0, 0})
            PutInt(out, field);
    }
    for (const ItemBytes& item : items) {
        // The length counts bytes, not characters, and QString::size() counts UTF-16 units, hence
        // the factor of two.
        PutInt(out, static_cast<std::int32_t>(item.text.size() * 2));
        for (QChar c : item.text) {
            out.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
            out.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
        }
    }
    return out;
}

// The buffer has exactly the computed size, so a wrong size shows up in the comparison with
// ListBytes. EXPECT is used because ASSERT cannot appear in a function that returns a value.
std::vector<std::uint8_t> WrittenBytes(const Obj_TimeControl& list)
{
    std::vector<std::uint8_t> block(figmora::ContentListBlockBytes(list));
    EXPECT_TRUE(figmora::WriteContentListBlock(list, block).Ok());
    return block;
}

// One row of the table. The values function edits a default CrawlValues, so a case names just the
// settings it cares about and the rest of the expectations follow from the defaults.
struct BuilderCase {
    const char* name;
    std::function<void(CrawlValues&)> values;
    // Three parallel columns: text, import path (empty for typed text) and play count. Entry i of
    // each belongs to the same row.
    GridRows rows;  // kept rows
    std::set<QString> existingFiles;
    // expected descriptor fields
    std::int32_t type;
    // End minus begin: 1800 - 100 = 1700, and 50 - 100 = -50. The defaults give 1980.
    std::int32_t flyRange;
    QString text;
    std::int32_t repeat;
    // The background alpha sits in the top byte over the 24-bit colour: alpha 128 is 0x80, so
    // colour 0x123456 becomes 0x80123456.
    std::uint32_t bkColor;
    std::int32_t bkAlpha;
    // Seconds since midnight: 28800 + 1800 + 15 = 30615 for 08:30:15.
    std::int32_t startTime;
    std::vector<ItemBytes> list;
};

class CrawlBuilders : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(CrawlBuilders, DescriptorAndListBytes)
{
    const BuilderCase& c = GetParam();
    CrawlValues v;
    c.values(v);
    const Logo_Update_Param d = BuildCrawlDescriptor(8, v, c.rows);
    EXPECT_EQ(d.id, 8);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.visible, 1);
    // Compared with the edited values rather than a literal, so the check follows cases that move
    // the start.
    EXPECT_EQ(d.x, v.xBegin);
    EXPECT_EQ(d.y, v.y);
    EXPECT_EQ(d.flyRange, c.flyRange);
    EXPECT_EQ(d.Text(), c.text);
    EXPECT_EQ(d.startTime, c.startTime);
    EXPECT_EQ(d.operation, 0) << "the road sets it";
    const FontAtrribute a = FontAtrribute::FromBytes(d.attributes);
    // The font, speed, edge and text colour checks use literals because no case edits those
    // settings; a change of a default in CrawlValues has to be matched here.
    EXPECT_EQ(a.font.lfHeight, 50);
    EXPECT_EQ(a.font.FaceName(), QStringLiteral("宋体"));
    EXPECT_EQ(a.speed, 5);
    EXPECT_EQ(a.edgeWidth, 3);
    EXPECT_EQ(a.textColor, 0xFF00FFu);
    EXPECT_EQ(a.edgeColor, 0xFFFFFFu);
    EXPECT_EQ(a.repeat, c.repeat);
    EXPECT_EQ(a.bkColor, c.bkColor);
    EXPECT_EQ(a.bkAlpha, c.bkAlpha);
    EXPECT_FALSE(a.HasContentListFlag()) << "the road sets it";

    // Stands in for the file system, so the import cases decide which paths exist without creating
    // files.
    const auto probe = [&](const QString& path) { return c.existingFiles.count(path) > 0; };
    EXPECT_EQ(WrittenBytes(BuildCrawlContentList(v, c.rows, probe)), ListBytes(c.list));
}

// Longer than ten characters, so the descriptor text is cut to the first ten while the content
// list still carries the whole string.
const QString kTwelve = QStringLiteral("早间新闻今日天气晴转多云有");

// The case name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores. The descriptor text comes from the first row, and its type follows the
// direction: 1 by default, 2 for direction 2.
INSTANTIATE_TEST_SUITE_P(Table, CrawlBuilders, ::testing::Values(
    BuilderCase{"flyRangeAndDefaults", [](CrawlValues& v) { v.xBegin = 100; v.xEnd = 1800; },
                {{"a"}, {""}, {1}}, {},
                1, 1700, "a", 0, 0xFFFF0000u /* alpha 255 over blue 0xFF0000 */, 255, 0,
                {{0, 0, 1, "a"}}},
    // No check on the range: an end left of the start goes as the operator entered it.
    BuilderCase{"flyRangeNegativeLeftToRight", [](CrawlValues& v) { v.xBegin = 100; v.xEnd = 50; v.direction = 2; },
                {{"a"}, {""}, {1}}, {},
                2, -50, "a", 0, 0xFFFF0000u, 255, 0, {{0, 0, 1, "a"}}},
    // A row counted 0 runs without end (-1); the list's own repeat 0 stays 0 for the service.
    BuilderCase{"rowCountZeroIsEndlessListRepeatStays", [](CrawlValues& v) { v.interval = 4; },
                {{"x", "y"}, {"", ""}, {0, 3}}, {},
                1, 1980, "x", 0, 0xFFFF0000u, 255, 0, {{0, 4, -1, "x"}, {0, 4, 3, "y"}}},
    BuilderCase{"twelveCharactersGiveTen", [](CrawlValues&) {},
                {{kTwelve}, {""}, {1}}, {},
                1, 1980, kTwelve.left(10), 0, 0xFFFF0000u, 255, 0, {{0, 0, 1, kTwelve}}},
    // 08:30:15 of a checked picker.
    BuilderCase{"startTime", [](CrawlValues& v) { v.startTime = 8 * 3600 + 30 * 60 + 15; v.repeat = 2; },
                {{"a"}, {""}, {1}}, {},
                1, 1980, "a", 2, 0xFFFF0000u, 255, 30615, {{0, 0, 1, "a"}}},
    BuilderCase{"backgroundAlphaInTopByte", [](CrawlValues& v) { v.bkAlpha = 128; v.bkColor = 0x123456; },
                {{"a"}, {""}, {1}}, {},
                1, 1980, "a", 0, 0x80123456u, 128, 0, {{0, 0, 1, "a"}}},
    // A file that still exists goes as its path; one gone since it was chosen sends the row's text.
    BuilderCase{"importFiles", [](CrawlValues&) {},
                {{"from file", "gone"}, {"/m/news.txt", "/m/gone.txt"}, {2, 1}}, {"/m/news.txt"},
                1, 1980, "from file", 0, 0xFFFF0000u, 255, 0,
                {{1, 0, 2, "/m/news.txt"}, {0, 0, 1, "gone"}}},
    BuilderCase{"emptyList", [](CrawlValues&) {}, {{}, {}, {}}, {},
                1, 1980, "", 0, 0xFFFF0000u, 255, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrawlBoxes, ReadOrRefuseWhole)
{
    struct Case {
        const char* name;
        std::function<void(CrawlBoxTexts&)> edit;
        bool ok;
    };
    // Each case spoils or changes one box of an otherwise valid set. Alphas must lie in 0 to 255,
    // blanks around a number are accepted, and 3000000000 fails because it exceeds the 32-bit
    // maximum of 2147483647.
    const Case cases[] = {
        {"defaults", [](CrawlBoxTexts&) {}, true},
        {"blanksAndSign", [](CrawlBoxTexts& b) { b.xEnd = " -20 "; }, true},
        {"notANumber", [](CrawlBoxTexts& b) { b.xEnd = "12a"; }, false},
        {"empty", [](CrawlBoxTexts& b) { b.y = ""; }, false},
        {"textAlpha300", [](CrawlBoxTexts& b) { b.textAlpha = "300"; }, false},
        {"bkAlphaNegative", [](CrawlBoxTexts& b) { b.bkAlpha = "-1"; }, false},
        {"edgeAlpha255", [](CrawlBoxTexts& b) { b.edgeAlpha = "255"; }, true},
        {"tooBig", [](CrawlBoxTexts& b) { b.interval = "3000000000"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrawlValues values;
        // A marker that differs from the 0 in the default boxes: a successful read overwrites it
        // with 0, a refused one must leave the 7.
        values.xBegin = 7;
        CrawlBoxTexts boxes = CrawlBoxesOf(CrawlValues{});
        c.edit(boxes);
        // The result is an optional message, so an empty one means that the boxes were read.
        const auto message = ReadCrawlBoxes(boxes, values);
        EXPECT_EQ(!message.has_value(), c.ok);
        EXPECT_EQ(values.xBegin, c.ok ? 0 : 7) << "a refused read changes no value";
    }
}

TEST(CrawlLayer, TextAlpha300StopsEverything)
{
    RecordingRenderLink link;
    // The hook would store 0 or 1, so -1 at the end proves that the Apply button was never
    // touched.
    int saves = 0, commits = 0, enabled = -1;
    QStringList messages;
    // Hooks go by position: save, commit, Apply enabling, message and, left empty here, notice.
    CCrawlLayer layer(kCrawl1, link,
                      {[&] { ++saves; return true; }, [&] { ++commits; }, [&](bool on) { enabled = on; },
                       [&](const QString& text) { messages << text; }, {}});
    CrawlValues values;
    CrawlBoxTexts boxes = CrawlBoxesOf(values);
    boxes.textAlpha = "300";
    EXPECT_EQ(layer.UpdateLogo(boxes, values, {{"a"}, {""}, {1}}), ApplyOutcome::Refused);
    EXPECT_TRUE(link.commands.empty());
    EXPECT_EQ(link.contentLists.size(), 0u);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(enabled, -1);
    ASSERT_EQ(messages.size(), 1);
    // The message has to name the upper limit, so that the operator knows what to correct.
    EXPECT_TRUE(messages.first().contains("255"));
    EXPECT_EQ(values.textAlpha, 255);
}

TEST(CrawlLayer, ImportFileDeletedBeforeTheApplySendsTheText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("news.txt");
    {
        // The inner scope closes the file, which flushes it and lets it be removed later on
        // platforms that refuse to delete an open file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("news");
    }
    RecordingRenderLink link;
    CCrawlLayer layer(kCrawl2, link);
    CrawlValues values;
    const GridRows rows{{"news"}, {path}, {1}};
    ASSERT_EQ(layer.UpdateLogo(CrawlBoxesOf(values), values, rows), ApplyOutcome::OnAir);
    EXPECT_EQ(link.contentLists.back().GetItem(0)->fromFile, 1);
    // The same rows are applied again, so only the missing file can change the result: existence
    // is tested at each apply, not remembered from the first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(layer.UpdateLogo(CrawlBoxesOf(values), values, rows), ApplyOutcome::OnAir);
    EXPECT_EQ(link.contentLists.back().GetItem(0)->fromFile, 0);
    EXPECT_EQ(link.contentLists.back().GetItem(0)->text, "news");
    ASSERT_EQ(link.commands.size(), 2u);
    EXPECT_EQ(link.commands[0].layer.id, 8);
    EXPECT_EQ(link.commands[0].layer.operation, 1);
    // The first apply created the layer (operation 1), so the second goes out as an update
    // (operation 2), even though its list content changed from a path to text.
    EXPECT_EQ(link.commands[1].layer.operation, 2);
}

TEST(CrawlLayer, HiddenNeverPushedSendsNothing)
{
    RecordingRenderLink link;
    int saves = 0;
    CCrawlLayer layer(kCrawl1, link, {[&] { ++saves; return true; }, {}, {}, {}, {}});
    CrawlValues values;
    // Show cleared sends UpdateLogo down the hide road. The layer was never created, so there is
    // nothing to hide and only the save remains.
    values.show = 0;
    CrawlBoxTexts boxes = CrawlBoxesOf(values);
    boxes.textAlpha = "300";  // not read on the hide road: the view's save checks its boxes itself
    EXPECT_EQ(layer.UpdateLogo(boxes, values, {}), ApplyOutcome::Saved);
    EXPECT_TRUE(link.commands.empty());
    EXPECT_EQ(saves, 1);
}

}  // namespace

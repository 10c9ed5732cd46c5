// The roll and corner-logo builders: the layer updates and the content-list bytes they produce.
#include "Capsway/layers/CornerLogoBuilder.h"
#include "Capsway/layers/RollBuilder.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace capsway;

namespace {

// The list as the block carries it.
std::vector<std::uint8_t> Block(const Obj_TimeControl& list)
{
    // Sized exactly to the list, so the tests can also check the total length, as the empty grid
    // does.
    std::vector<std::uint8_t> bytes(figmora::ContentListBlockBytes(list));
    EXPECT_TRUE(figmora::WriteContentListBlock(list, bytes).Ok());
    return bytes;
}

// Reads four bytes in the host's byte order. EXPECT_LE records a failure but does not stop, so the
// second bounds test is what keeps memcpy inside the vector; a short block yields 0.
std::int32_t At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::int32_t v = 0;
    EXPECT_LE(offset + 4, bytes.size());
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Item i's field at offset (0 from-file, 4 interval, 8 live time, 12 play count).
std::int32_t ItemField(const std::vector<std::uint8_t>& bytes, int item, std::size_t offset)
{
    // Records have a fixed size and precede the texts, so no text length is needed to find one.
    // With a 12-byte header and 24-byte records, the play count of item 2 is at 12 + 48 + 12 = 72.
    return At(bytes, figmora::kContentListHeaderSize + figmora::kContentListItemSize * std::size_t(item) + offset);
}

// ---- rolls ----

struct RollCase {
    const char* name;
    int canvasHeight;
    int x, y;
    int direction;
    int repeat;
    int expectType;
    int expectRepeat;
};

class RollDescriptor : public ::testing::TestWithParam<RollCase> {};

TEST_P(RollDescriptor, FlyRangeTypeAndRepeat)
{
    const RollCase& c = GetParam();
    RollValues v;
    v.x = c.x;
    v.y = c.y;
    v.direction = c.direction;
    v.repeat = c.repeat;
    // Built with no rows: the fields checked here depend on the values and the canvas height
    // alone.
    const Logo_Update_Param d = BuildRollDescriptor(kRoll2, v, {}, c.canvasHeight, 1);
    EXPECT_EQ(d.id, 9);
    EXPECT_EQ(d.flyRange, c.canvasHeight) << "the canvas height, whatever X and Y";
    // Direction 1 gives type 6 and direction 2 gives type 7.
    EXPECT_EQ(d.type, c.expectType);
    EXPECT_EQ(d.Attributes().repeat, c.expectRepeat);
    EXPECT_EQ(d.x, c.x);
    EXPECT_EQ(d.y, c.y);
}

// The last case places the roll far outside the canvas on purpose: X 5000 and Y -40 must pass
// through unclamped, and a repeat of 3 must stay 3.
INSTANTIATE_TEST_SUITE_P(Rolls, RollDescriptor, ::testing::Values(
    RollCase{"hd_up", 1080, 10, 0, 1, 0, 6, -1},       // list repeat 0 goes as -1 (a crawl sends 0)
    RollCase{"sd_down", 576, 300, 900, 2, 0, 7, -1},
    RollCase{"ntsc_far_x", 480, 5000, -40, 1, 3, 6, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RollDescriptor, DefaultsOfANewRoll)
{
    const RollValues v;
    const Logo_Update_Param d = BuildRollDescriptor(kRoll1, v, {{QStringLiteral("滚动字幕第一条内容很长"), {}, 1}}, 576, 1);
    EXPECT_EQ(d.id, 6);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.type, 6);
    const FontAtrribute a = d.Attributes();
    EXPECT_EQ(a.speed, 4);
    EXPECT_EQ(a.bkAlpha, 0);
    // The top byte is the background alpha, which is 0 for a new roll, whereas a crawl starts at
    // 255.
    EXPECT_EQ(a.bkColor >> 24, 0u);
    EXPECT_EQ(a.font.lfHeight, 50);
    EXPECT_EQ(a.edgeWidth, 3);
    // The roll builder sets the flag itself, while the crawl builder leaves it to the road.
    EXPECT_TRUE(a.HasContentListFlag());
    // The row has eleven characters, so exactly one is cut.
    EXPECT_EQ(d.Text(), QStringLiteral("滚动字幕第一条内容很")) << "the first ten characters";
    EXPECT_FALSE(kRoll1.pushedAtStart);
    EXPECT_FALSE(kRoll2.pushedAtStart);
}

TEST(RollBoxes, ABoxThatIsNoNumberStopsTheApply)
{
    // Boxes go by position. The third is the interval, whose 2 is looked for below; the first is
    // X, the fifth the repeat, the sixth the text alpha and the eighth the background alpha.
    const RollBoxes good{"10", "0", "2", "1", "0", "255", "255", "0"};
    std::vector<QString> messages;
    const auto notice = [&](const QString& m) { messages.push_back(m); };
    // The numbers come back in a new value, and an empty result means refusal, so the base values
    // passed in are not changed.
    const auto read = ReadRollBoxes(good, RollValues{}, notice);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->interval, 2);
    EXPECT_TRUE(messages.empty());

    const struct { const char* what; RollBoxes boxes; } bad[] = {
        {"X abc", {"abc", "0", "0", "0", "0", "255", "255", "0"}},
        {"repeat empty", {"10", "0", "0", "0", "", "255", "255", "0"}},
        {"alpha 300", {"10", "0", "0", "0", "0", "300", "255", "0"}},
        {"background alpha -1", {"10", "0", "0", "0", "0", "255", "255", "-1"}},
    };
    for (const auto& c : bad) {
        // Cleared for each case, so the count below covers one read only.
        messages.clear();
        EXPECT_FALSE(ReadRollBoxes(c.boxes, RollValues{}, notice).has_value()) << c.what;
        EXPECT_EQ(messages.size(), 1u) << c.what << ": one message, then the apply stops";
    }
}

TEST(TextContentList, RowsAsTextOrTheirStillExistingFile)
{
    // One row of each kind: typed text without a file, a file that is gone, and a file that
    // exists. The expected arrays below follow this order.
    const std::vector<TextListRow> rows{
        {QStringLiteral("first"), {}, 0},
        {QStringLiteral("second"), QStringLiteral("/gone.txt"), 2},
        {QStringLiteral("third"), QStringLiteral("/here.txt"), 1},
    };
    const auto exists = [](const QString& p) { return p == QStringLiteral("/here.txt"); };
    // The interval 4 belongs to the whole list and is repeated in each item.
    const auto bytes = Block(BuildTextContentList(rows, 4, exists));
    EXPECT_EQ(At(bytes, 4), 3);
    const int fromFile[] = {0, 0, 1};
    // A row count of 0 becomes -1, endless; other counts pass unchanged.
    const int count[] = {-1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ItemField(bytes, i, 0), fromFile[i]) << i;
        EXPECT_EQ(ItemField(bytes, i, 4), 4) << i;
        EXPECT_EQ(ItemField(bytes, i, 8), 0) << i;
        EXPECT_EQ(ItemField(bytes, i, 12), count[i]) << i;
    }
    // Reading the block back checks the texts behind the records: the row whose file is gone
    // carries its text, the one whose file exists carries the path.
    Obj_TimeControl back;
    ASSERT_TRUE(figmora::ReadContentListBlock(bytes, back).Ok());
    EXPECT_EQ(back.GetItem(1)->text, QStringLiteral("second"));
    EXPECT_EQ(back.GetItem(2)->text, QStringLiteral("/here.txt"));
}

// ---- corner logos ----

TEST(PictureContentList, DurationsInTheLiveTimeAndPlayCountSlots)
{
    struct Case { int duration; std::int32_t slot; };
    // A picture's duration fills both the live time and the play count. Duration 0 becomes -1 in
    // both slots; 5 and 1 stay as they are.
    const Case cases[] = {{0, -1}, {5, 5}, {1, 1}};
    std::vector<PictureListRow> rows;
    for (const Case& c : cases) rows.push_back({QStringLiteral("p"), QStringLiteral("/cg/p.tga"), c.duration});
    const auto bytes = Block(BuildPictureContentList(rows, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ItemField(bytes, i, 0), 1) << i;
        EXPECT_EQ(ItemField(bytes, i, 4), 3) << i;
        EXPECT_EQ(ItemField(bytes, i, 8), cases[i].slot) << "live time of item " << i;
        EXPECT_EQ(ItemField(bytes, i, 12), cases[i].slot) << "play count of item " << i;
    }
}

TEST(PictureContentList, TwoPicturesGoAsTheirPathsFirstPathAsText)
{
    const std::vector<PictureListRow> grid{
        {QStringLiteral("first.tga"), QStringLiteral("/cg/logos/first.tga"), 5},
        {QString(), QStringLiteral("/cg/left-out.tga"), 9},                     // no name: an empty row
        {QStringLiteral("second.png"), QStringLiteral("/nowhere/second.png"), 0},  // missing: still its path
    };
    // A row is kept by its name, not its path, so the middle row goes although it has a path.
    // Descriptor and list are both built from the kept rows and so agree on the first picture.
    const auto kept = KeptPictureRows(grid);
    ASSERT_EQ(kept.size(), 2u);
    CornerLogoValues v;
    v.repeat = 0;
    v.listInterval = 7;
    v.startTime = 30615;
    // The last argument becomes the descriptor's operation, here 2 for an update.
    const Logo_Update_Param d = BuildCornerLogoDescriptor(kCornerLogo1, v, kept, 2);
    EXPECT_EQ(d.id, 2);
    EXPECT_EQ(d.type, 5);
    EXPECT_EQ(d.operation, 2);
    EXPECT_EQ(d.visible, 1);
    // X 10 and Y 400 are the defaults of CornerLogoValues, which this test leaves alone.
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 400);
    EXPECT_EQ(d.flyRange, 0);
    EXPECT_EQ(d.startTime, 30615);
    EXPECT_EQ(d.endTime, 0);
    EXPECT_EQ(d.Text(), QStringLiteral("/cg/logos/first.tga"));
    const FontAtrribute a = d.Attributes();
    EXPECT_EQ(a.repeat, -1) << "list repeat 0 goes as -1";
    EXPECT_EQ(a.listInterval, 7);
    EXPECT_TRUE(a.HasContentListFlag());
    // The text settings must stay zero or empty, since a corner logo sends pictures only.
    EXPECT_EQ(a.font.lfHeight, 0);
    EXPECT_EQ(a.font.FaceName(), QString());
    EXPECT_EQ(a.textColor, 0u);
    EXPECT_EQ(a.textAlpha, 0);
    EXPECT_EQ(a.bkColor, 0u);
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(a.itemInterval, 0);

    const auto bytes = Block(BuildPictureContentList(kept, 0));
    EXPECT_EQ(At(bytes, 4), 2);
    EXPECT_EQ(ItemField(bytes, 0, 0), 1);
    EXPECT_EQ(ItemField(bytes, 1, 0), 1);
    // The second path does not exist and still comes back as a path. Picture rows have no text to
    // fall back on, unlike the rows of a text list.
    Obj_TimeControl back;
    ASSERT_TRUE(figmora::ReadContentListBlock(bytes, back).Ok());
    EXPECT_EQ(back.GetItem(0)->text, QStringLiteral("/cg/logos/first.tga"));
    EXPECT_EQ(back.GetItem(1)->text, QStringLiteral("/nowhere/second.png"));
}

TEST(PictureContentList, AnEmptyGridSendsNoItemsAndNoText)
{
    const auto kept = KeptPictureRows({{QString(), QStringLiteral("/cg/x.tga"), 3}});
    EXPECT_TRUE(kept.empty());
    const auto bytes = Block(BuildPictureContentList(kept, 0));
    // No items leave only the header, whose count field is 0.
    EXPECT_EQ(bytes.size(), figmora::kContentListHeaderSize);
    EXPECT_EQ(At(bytes, 4), 0);
    // The text normally comes from the first kept row, so the builder has to cope with there being
    // none.
    EXPECT_EQ(BuildCornerLogoDescriptor(kCornerLogo2, CornerLogoValues{}, kept, 1).Text(), QString());
    // Both corner logos are marked as pushed at start, while both rolls are not.
    EXPECT_TRUE(kCornerLogo1.pushedAtStart);
    EXPECT_TRUE(kCornerLogo2.pushedAtStart);
}

TEST(CornerLogoBoxes, ABoxThatIsNoNumberStopsTheApply)
{
    int messages = 0;
    const auto notice = [&](const QString&) { ++messages; };
    EXPECT_TRUE(ReadCornerLogoBoxes({"10", "400", "0", "0", "0"}, {}, notice).has_value());
    EXPECT_FALSE(ReadCornerLogoBoxes({"10", "4x", "0", "0", "0"}, {}, notice).has_value());
    // Counts over both reads: the good one is silent and the bad one reports once.
    EXPECT_EQ(messages, 1);
}

}  // namespace

/*
 * Checks the reader and the writer of the content-list block against bytes put together by hand,
 * so a mistake shared by both cannot hide itself. The block is a 12-byte header with the count in
 * its second word, then one 24-byte record per item, then one length-prefixed UTF-16 text per item
 * in the same order. Read cases are rows of a table, each pairing a block with a status and, on
 * success, the list it must give. The write tests compare the output with a hand-built block, read
 * it back, and probe the size limit.
 */
#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

using namespace figmora;

namespace {

// Builds blocks byte by byte, as a peer would, independent of the writer under test.
class BlockBuilder {
public:
    // The count is the first argument but the second word written: Header(3) gives the words 0, 3,
    // 0. It is not checked against the items added later, so a row can announce more records than
    // it holds.
    BlockBuilder& Header(std::int32_t count, std::int32_t first = 0, std::int32_t third = 0)
    {
        I32(first); I32(count); I32(third);
        return *this;
    }
    // Records lie together ahead of the texts, so add the items before the first Text or Length.
    BlockBuilder& Item(std::int32_t fromFile, std::int32_t interval, std::int32_t live, std::int32_t plays,
                       std::int32_t reservedA = 0, std::int32_t reservedB = 0)
    {
        I32(fromFile); I32(interval); I32(live); I32(plays); I32(reservedA); I32(reservedB);
        return *this;
    }
    // The prefix counts bytes, not code units, and no terminator follows: u"ok" becomes the length
    // 4 and then 'o', 0, 'k', 0.
    BlockBuilder& Text(const std::u16string& text)
    {
        I32(static_cast<std::int32_t>(text.size() * 2));
        for (char16_t c : text) { m_bytes.push_back(std::uint8_t(c)); m_bytes.push_back(std::uint8_t(c >> 8)); }
        return *this;
    }
    // Writes a bare prefix, so a row can follow it with too few bytes, an odd number of them or
    // none.
    BlockBuilder& Length(std::int32_t length) { I32(length); return *this; }
    BlockBuilder& Raw(std::initializer_list<std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes); return *this; }
    // Since resize also shortens, size must be at least what has been written so far, or the end
    // of the block is cut off.
    BlockBuilder& PadTo(std::size_t size) { m_bytes.resize(size, 0xEE); return *this; }
    std::vector<std::uint8_t> Bytes() const { return m_bytes; }

private:
    // The value goes through uint32_t so that a negative one shifts as a plain bit pattern: -8
    // comes out as F8 FF FF FF, low byte first on a host of either byte order.
    void I32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    }
    std::vector<std::uint8_t> m_bytes;
};

// The reserved field keeps the item's default, so lists made here suit comparison with what the
// reader gives.
Obj_TimeControlItem MakeItem(int fromFile, int interval, int live, int plays, QString text)
{
    Obj_TimeControlItem item;
    item.fromFile = fromFile;
    item.interval = interval;
    item.liveTime = live;
    item.playCount = plays;
    item.text = std::move(text);
    return item;
}

Obj_TimeControl ListOf(std::initializer_list<Obj_TimeControlItem> items)
{
    Obj_TimeControl list;
    for (const auto& item : items)
        list.AddItem(item);
    return list;
}

// A row without an expected list is a refusal: the test branches on that optional, not on the
// status, so the two must agree.
struct ReadCase {
    const char* name;
    std::vector<std::uint8_t> block;
    ContentListStatus status;
    std::optional<Obj_TimeControl> expected;  // on success
};

class ContentListRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ContentListRead, GivesTheListOrFailsLeavingThePreviousOne)
{
    const ReadCase& c = GetParam();
    // The block sits in a buffer of exactly its size, so ASan catches a read past its end.
    const std::vector<std::uint8_t> block = c.block;
    Obj_TimeControl list;
    // Starts from a list with one item and its set flag on, so both outcomes are visible: a good
    // read must replace the item and drop the flag, a refused one must leave both as they were.
    list.SetSingleItem(QStringLiteral("previous list"), 0);
    const Obj_TimeControl previous = list;
    const ContentListResult r = ReadContentListBlock(block, list);
    EXPECT_EQ(r.status, c.status) << r.reason;
    if (c.expected) {
        EXPECT_TRUE(r.reason.empty());
        EXPECT_EQ(list, *c.expected);
        EXPECT_FALSE(list.IsSet());
    } else {
        EXPECT_FALSE(r.reason.empty());
        EXPECT_EQ(list.Items(), previous.Items()) << "a failed read must keep the caller's list";
        EXPECT_TRUE(list.IsSet());
    }
}

// Good blocks come first, then refusals in the order the parts lie in the block: header, count,
// records, texts. Row names become test names, so keep them unique and made of letters, digits or
// underscores. In CountIntMax, 24 * INT32_MAX wrapped to 32 bits is -24, and adding 12 gives -12,
// which would pass a signed comparison with the 64 bytes present. In LengthPastEnd the second
// length, 6, sits at byte 68 with only 4 bytes behind it.
INSTANTIATE_TEST_SUITE_P(Blocks, ContentListRead, ::testing::Values(
    ReadCase{"EmptyList", BlockBuilder().Header(0).Bytes(), ContentListStatus::Ok, Obj_TimeControl()},
    // L = 0 gives no text, and the next record still starts right after the length.
    ReadCase{"ZeroLengthThenTwoMore",
             BlockBuilder().Header(3).Item(0, 1, 2, 3).Item(1, 4, 5, 6).Item(0, 7, 8, -1)
                 .Length(0).Text(u"二").Text(u"three").Bytes(),
             ContentListStatus::Ok,
             ListOf({MakeItem(0, 1, 2, 3, QString()), MakeItem(1, 4, 5, 6, QStringLiteral("二")),
                     MakeItem(0, 7, 8, -1, QStringLiteral("three"))})},
    ReadCase{"SeveralItemsInABigBlock",
             BlockBuilder().Header(2).Item(1, 3, 10, 1).Item(0, 0, -1, 2).Text(u"/media/a.png").Text(u"新闻 news")
                 .PadTo(4096).Bytes(),
             ContentListStatus::Ok,
             ListOf({MakeItem(1, 3, 10, 1, QStringLiteral("/media/a.png")), MakeItem(0, 0, -1, 2, QStringLiteral("新闻 news"))})},
    // L < 0 is "no text, no bytes": the next length follows at once.
    ReadCase{"NegativeLength",
             BlockBuilder().Header(2).Item(0, 0, 0, 0).Item(0, 0, 0, 0).Length(-8).Text(u"ok").Bytes(),
             ContentListStatus::Ok,
             ListOf({MakeItem(0, 0, 0, 0, QString()), MakeItem(0, 0, 0, 0, QStringLiteral("ok"))})},
    // An odd L yields its whole code units; the next record starts L bytes on, not L - 1.
    ReadCase{"OddLength",
             BlockBuilder().Header(3).Item(0, 0, 0, 0).Item(0, 0, 0, 0).Item(0, 0, 0, 0)
                 .Length(5).Raw({'a', 0, 'b', 0, 'X'}).Length(1).Raw({'Y'}).Text(u"c").Bytes(),
             ContentListStatus::Ok,
             ListOf({MakeItem(0, 0, 0, 0, QStringLiteral("ab")), MakeItem(0, 0, 0, 0, QString("")),
                     MakeItem(0, 0, 0, 0, QStringLiteral("c"))})},
    // Header words 0 and 8 and the last 8 bytes of each item are not read; reserved comes out 0.
    ReadCase{"ReservedFieldsReadAsZero",
             BlockBuilder().Header(1, 0x11111111, 0x22222222).Item(1, 2, 3, 4, 0x33333333, 0x44444444).Text(u"x").Bytes(),
             ContentListStatus::Ok, ListOf({MakeItem(1, 2, 3, 4, QStringLiteral("x"))})},
    ReadCase{"EightByteBlock", BlockBuilder().Raw({0, 0, 0, 0, 1, 0, 0, 0}).Bytes(), ContentListStatus::HeaderTooShort, {}},
    ReadCase{"EmptyBlock", {}, ContentListStatus::HeaderTooShort, {}},
    ReadCase{"CountMinusOne", BlockBuilder().Header(-1).PadTo(1024).Bytes(), ContentListStatus::NegativeCount, {}},
    ReadCase{"CountIntMin", BlockBuilder().Header(INT32_MIN).Bytes(), ContentListStatus::NegativeCount, {}},
    // 12 + 24 * 100,000 is past even the full 2 MiB block.
    ReadCase{"HundredThousandItems", BlockBuilder().Header(100'000).PadTo(kContentListBlockSize).Bytes(),
             ContentListStatus::ItemsPastEnd, {}},
    // 24 * INT32_MAX wraps in 32 bits; the check must not.
    ReadCase{"CountIntMax", BlockBuilder().Header(INT32_MAX).PadTo(64).Bytes(), ContentListStatus::ItemsPastEnd, {}},
    ReadCase{"ItemsFitButNoLengthField", BlockBuilder().Header(1).Item(0, 0, 0, 0).Bytes(), ContentListStatus::TextPastEnd, {}},
    ReadCase{"LengthFieldCutShort", BlockBuilder().Header(1).Item(0, 0, 0, 0).Raw({2, 0}).Bytes(), ContentListStatus::TextPastEnd, {}},
    ReadCase{"LengthPastEnd", BlockBuilder().Header(2).Item(0, 0, 0, 0).Item(0, 0, 0, 0).Text(u"ok").Length(6).Raw({'a', 0, 'b', 0}).Bytes(),
             ContentListStatus::TextPastEnd, {}},
    ReadCase{"LengthIntMax", BlockBuilder().Header(1).Item(0, 0, 0, 0).Length(0x7fffffff).PadTo(256).Bytes(),
             ContentListStatus::TextPastEnd, {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ContentListWrite, RoundTripsThroughTheBlockLayout)
{
    const Obj_TimeControl list = ListOf({MakeItem(1, 3, 10, 1, QStringLiteral("/媒体/a.png")),
                                         MakeItem(0, 0, -1, -1, QString()),
                                         MakeItem(0, 5, 0, 2, QStringLiteral("第三条 third"))});
    // A non-zero fill exposes zeros the writer relies on instead of writing, such as reserved
    // words and the length of the null text.
    std::vector<std::uint8_t> block(kContentListBlockSize, 0xEE);
    const ContentListResult w = WriteContentListBlock(list, block);
    ASSERT_TRUE(w.Ok()) << w.reason;
    // The size computed beforehand must match the size written: 12 + 3 * 24 for header and
    // records, then 22, 4 and 22 for the texts with their prefixes, 132 in total.
    EXPECT_EQ(w.bytes, ContentListBlockBytes(list));

    // The writer produces exactly what a peer would build by hand (reserved words 0).
    const auto expected = BlockBuilder().Header(3).Item(1, 3, 10, 1).Item(0, 0, -1, -1).Item(0, 5, 0, 2)
                              .Text(u"/媒体/a.png").Length(0).Text(u"第三条 third").Bytes();
    ASSERT_EQ(w.bytes, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
    EXPECT_EQ(block[w.bytes], 0xEE) << "bytes behind the list are left alone";

    Obj_TimeControl back;
    const ContentListResult r = ReadContentListBlock(block, back);
    ASSERT_TRUE(r.Ok()) << r.reason;
    // The reader reports the bytes the list takes up, not the size of the whole block it was
    // given.
    EXPECT_EQ(r.bytes, w.bytes);
    EXPECT_EQ(back, list);
}

TEST(ContentListWrite, RefusesAListThatDoesNotFit)
{
    const Obj_TimeControl list = ListOf({MakeItem(0, 0, 0, 1, QStringLiteral("abc"))});
    const std::size_t needed = ContentListBlockBytes(list);
    // Header, one record, the length prefix, and three UTF-16 units of two bytes: 46 in total.
    ASSERT_EQ(needed, 12u + 24u + 4u + 6u);

    // The boundary itself: a block of exactly 46 bytes is accepted, and one of 45 is refused
    // below.
    std::vector<std::uint8_t> exact(needed, 0xEE);
    EXPECT_TRUE(WriteContentListBlock(list, exact).Ok());

    std::vector<std::uint8_t> tooSmall(needed - 1, 0xEE);
    const ContentListResult r = WriteContentListBlock(list, tooSmall);
    EXPECT_EQ(r.status, ContentListStatus::DoesNotFit);
    EXPECT_FALSE(r.reason.empty());
    // An untouched fill shows that the refusal comes before the first byte is written, not when
    // the text runs out of room.
    EXPECT_TRUE(std::all_of(tooSmall.begin(), tooSmall.end(), [](std::uint8_t b) { return b == 0xEE; }))
        << "a refused list writes nothing";

    // A list of many long texts against the real block size.
    Obj_TimeControl big;
    // Each item takes 24 + 4 + 60,000 bytes, so forty need 2,401,132 with the header, more than
    // the 2,097,152 of a 2 MiB block.
    for (int i = 0; i < 40; ++i)
        big.AddItem(MakeItem(0, 0, 0, 1, QString(30'000, QChar(u'字'))));
    std::vector<std::uint8_t> block(kContentListBlockSize);
    EXPECT_EQ(WriteContentListBlock(big, block).status, ContentListStatus::DoesNotFit);
}

}  // namespace

/*
 * Checks the fixed 2004-byte form of the mosaic table: a 32-bit count, then 100 slots of 20 bytes
 * each, whatever the count. Expected bytes are laid out by hand, compared with the encoder's, and
 * decoded back. Other tests cover a full table, refused input and slots behind the count.
 */
#include "Figmora/MosaicTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

using namespace figmora;

namespace {

// The fields are a thousand apart, so for the indexes used here no two share a value and a swapped
// field or slot shows up.
MosaicRect Rect(int i) { return MosaicRect{i, 1000 + i, 2000 + i, 3000 + i, 4000 + i}; }

// Overwrites in place and does not grow the buffer, which must already hold at + 4 bytes.
void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

TEST(MosaicTable, EncodesCountEntriesAndAZeroedTail)
{
    for (int count : {0, 1, 100}) {
        MosaicTable table;
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(table.Add(Rect(i)));
        const auto bytes = table.ToBytes();

        std::vector<std::uint8_t> expected(2004, 0);
        PutI32(expected, 0, count);
        for (int i = 0; i < count; ++i) {
            const std::size_t at = 4 + 20 * std::size_t(i);
            PutI32(expected, at + 0, i);
            PutI32(expected, at + 4, 1000 + i);
            PutI32(expected, at + 8, 2000 + i);
            PutI32(expected, at + 12, 3000 + i);
            PutI32(expected, at + 16, 4000 + i);
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << "count " << count;

        MosaicTable back;
        ASSERT_TRUE(MosaicTable::FromBytes(bytes, back)) << "count " << count;
        EXPECT_EQ(back, table);
    }
}

TEST(MosaicTable, AddingPastAHundredChangesNothing)
{
    MosaicTable table;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(table.Add(Rect(i)));
    const MosaicTable full = table;
    EXPECT_FALSE(table.Add(Rect(100)));
    EXPECT_EQ(table, full);
    EXPECT_EQ(table.m_nMosaicCount, 100);

    table.Reset();
    EXPECT_EQ(table, MosaicTable{});
}

TEST(MosaicTable, ReadingRefusesWhatCannotBeATable)
{
    struct Case { const char* name; std::size_t size; std::int32_t count; bool ok; };
    for (const Case& c : {Case{"count 0", 2004, 0, true}, Case{"count 100", 2004, 100, true},
                          Case{"count 101", 2004, 101, false}, Case{"count -1", 2004, -1, false},
                          Case{"count INT_MIN", 2004, INT32_MIN, false}, Case{"short block", 2003, 1, false},
                          Case{"no block", 0, 0, false}, Case{"longer block", 4096, 2, true}}) {
        std::vector<std::uint8_t> bytes(c.size, 0);
        // The empty block has no room for a count, so writing one would run past its end.
        if (c.size >= 4)
            PutI32(bytes, 0, c.count);
        MosaicTable table;
        // With an entry already in the table, a refused read that cleared or half-filled it would
        // differ from the copy.
        table.Add(Rect(7));
        const MosaicTable before = table;
        std::string reason;
        EXPECT_EQ(MosaicTable::FromBytes(bytes, table, &reason), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(table, before) << c.name;
            EXPECT_FALSE(reason.empty()) << c.name;
        }
    }
}

TEST(MosaicTable, EntriesPastTheCountReadAsZero)
{
    std::vector<std::uint8_t> bytes(2004, 0xAB);
    PutI32(bytes, 0, 2);
    MosaicTable table;
    ASSERT_TRUE(MosaicTable::FromBytes(bytes, table));
    EXPECT_EQ(table.m_nMosaicCount, 2);
    // Slot 1 is inside the count and keeps the fill; slots from 2 on must be zero although their
    // bytes are 0xAB too.
    EXPECT_EQ(table.m_MosaicRects[1].particleSize, std::int32_t(0xABABABABu));
    for (std::size_t i = 2; i < 100; ++i)
        EXPECT_EQ(table.m_MosaicRects[i], MosaicRect{}) << i;
}

}  // namespace

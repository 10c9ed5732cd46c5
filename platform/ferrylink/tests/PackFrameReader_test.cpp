/*
 * Cuts a known byte stream into pieces of several sizes and feeds them to one reader per case.
 * Each pack is taken as soon as Ready says so, and the bytes Feed left unused are offered again.
 * At the end the packs must match the stream in order.
 */
#include "PackFrameReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A stream of packs whose every byte tells where it came from, so a pack put together from the
// wrong pieces shows.
std::vector<std::uint8_t> Stream(std::size_t bytes)
{
    std::vector<std::uint8_t> out(bytes);
    // The product alone repeats every 256 bytes; adding the pack index makes the same offset
    // differ between neighbouring packs.
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>((i * 131u + i / kFerrylinkPackSize) & 0xFF);
    return out;
}

struct CutCase {
    const char* name;
    std::size_t piece;   // bytes handed over per Feed
    std::size_t total;   // stream length
};

class PackFrameReaderCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(PackFrameReaderCuts, GivesWholePacksInOrderAndKeepsTheRest)
{
    const CutCase c = GetParam();
    const auto stream = Stream(c.total);
    ferrylink::PackFrameReader reader;
    std::vector<_DATA_PACK_INFO> packs;
    for (std::size_t at = 0; at < stream.size(); at += c.piece) {
        std::span<const std::uint8_t> in(stream.data() + at, std::min(c.piece, stream.size() - at));
        // Feed returns how many bytes it used; a 0 here would keep the loop from ending.
        while (!in.empty()) {
            in = in.subspan(reader.Feed(in));
            if (reader.Ready())
                packs.push_back(reader.Take());
        }
    }
    // Checked before the comparison, which would read past the stream if there were too many
    // packs.
    ASSERT_EQ(packs.size(), c.total / kFerrylinkPackSize);
    for (std::size_t i = 0; i < packs.size(); ++i)
        EXPECT_TRUE(std::equal(packs[i].data.begin(), packs[i].data.end(), stream.begin() + i * kFerrylinkPackSize))
            << "pack " << i;
    // Four packs less one byte must leave kFerrylinkPackSize - 1 bytes.
    EXPECT_EQ(reader.Partial(), c.total % kFerrylinkPackSize);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PackFrameReaderCuts,
    ::testing::Values(CutCase{"ByteByByte", 1, 2 * kFerrylinkPackSize + 5},
                      CutCase{"OddPieces", 7, 3 * kFerrylinkPackSize},
                      CutCase{"OneShortOfAPack", kFerrylinkPackSize - 1, 2 * kFerrylinkPackSize + 1},
                      CutCase{"ExactPacks", kFerrylinkPackSize, 2 * kFerrylinkPackSize},
                      CutCase{"OnePastAPack", kFerrylinkPackSize + 1, 3 * kFerrylinkPackSize + 100},
                      CutCase{"SeveralPacksAtOnce", 9000, 4 * kFerrylinkPackSize - 1},
                      CutCase{"NothingWhole", 100, kFerrylinkPackSize - 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Tests the wire format of the link from both ends: CPacketDealer packs frames, and FrameReader
 * finds them again in a byte stream. A frame is a 16-byte start marker, a 4-byte type, a 4-byte
 * payload length, the payload and a 16-byte end marker, with both numbers in little-endian order.
 * The stream cases feed good and damaged frames in chunks of several sizes and compare the
 * delivered frames and the error counters. Damaged frames are built by hand, because Pack writes
 * only lengths that match the payload.
 */
#include "Corestead/link/CPacketDealer.h"
#include "Corestead/link/NorvaleFrameReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A delivered frame as the tests record it. The defaulted comparison lets whole vectors of frames
// be compared in one EXPECT_EQ.
struct Frame {
    int type;
    std::string payload;
    friend bool operator==(const Frame&, const Frame&) = default;
};

// googletest finds this overload by argument lookup. It prints the payload's size instead of its
// content, so a mismatch with 1952-byte payloads stays readable.
void PrintTo(const Frame& f, std::ostream* os)
{
    *os << "{type " << f.type << ", " << f.payload.size() << " bytes}";
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The payload may have at most 1952 bytes; beyond that Pack returns an empty vector and the stream
// would simply lack the frame.
Bytes Good(int type, const std::string& payload)
{
    return CPacketDealer::Pack(type, payload.data(), static_cast<int>(payload.size()));
}

// A frame with a wrong length field, as a sender with another limit or a corrupted stream shows it.
Bytes WithLength(int type, int announced, const std::string& payload)
{
    // Type and length are written lowest byte first, the order Pack uses. A length of 1985 (0x7C1)
    // becomes C1 07 00 00, and -1 becomes four FF bytes.
    Bytes f = Text("Norvale_Sync_SOF");
    for (int v : {type, announced})
        for (int i = 0; i < 4; ++i)
            f.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    f.insert(f.end(), payload.begin(), payload.end());
    const Bytes end = Text("Norvale_Sync_EOF");
    f.insert(f.end(), end.begin(), end.end());
    return f;
}

// Feeds the stream in pieces and returns the delivered frames in order. chunkSize must be at least
// 1, or the loop would never advance.
std::vector<Frame> ReadAll(const Bytes& stream, std::size_t chunkSize, playout::FrameReader::Counters* counters = nullptr)
{
    std::vector<Frame> frames;
    // The payload is copied inside the callback, so the recorded frames do not depend on the
    // reader's buffer after the call.
    playout::FrameReader reader("CTcpClient", [&](int type, const std::uint8_t* p, int n) {
        frames.push_back({type, std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))});
    });
    for (std::size_t pos = 0; pos < stream.size(); pos += chunkSize)
        reader.Feed(stream.data() + pos, std::min(chunkSize, stream.size() - pos));
    // Whatever the stream contains, the reader may hold no more than one largest frame plus the
    // last chunk; a bad length must not make it collect data without bound.
    EXPECT_LE(reader.Buffered(), static_cast<std::size_t>(playout::kMaxFrameSize) + chunkSize);
    if (counters != nullptr)
        *counters = reader.GetCounters();
    return frames;
}

}  // namespace

TEST(CPacketDealer, FrameIsByteExact)
{
    const Bytes frame = CPacketDealer::Pack(0x01020304, "ab", 2);
    // The explicit length 4 is needed because a string built from a plain literal would end at the
    // first zero byte, and the length field contains three of them.
    const std::string expected = std::string("Norvale_Sync_SOF") + std::string("\x04\x03\x02\x01", 4) +
                                 std::string("\x02\x00\x00\x00", 4) + "ab" + "Norvale_Sync_EOF";
    EXPECT_EQ(std::string(frame.begin(), frame.end()), expected);

    // A missing payload or a length below 1 makes an empty 40-byte frame.
    for (const auto& [payload, length] : std::vector<std::pair<const char*, int>>{{nullptr, 5}, {"xyz", 0}, {"xyz", -3}}) {
        const Bytes empty = CPacketDealer::Pack(26, payload, length);
        ASSERT_EQ(empty.size(), 40u);
        // The length field starts at offset 20, behind the 16-byte marker and the 4-byte type.
        EXPECT_EQ(std::memcmp(empty.data() + 20, "\0\0\0\0", 4), 0);
    }
}

TEST(CPacketDealer, OneLimitForEveryPayload)
{
    const std::string big(2000, 'p');
    // 1952 payload bytes and 40 bytes of framing give 1992. One byte more is refused with an empty
    // result, not cut short.
    EXPECT_EQ(CPacketDealer::Pack(6, big.data(), 1952).size(), 1992u);
    EXPECT_TRUE(CPacketDealer::Pack(6, big.data(), 1953).empty());
    EXPECT_TRUE(CPacketDealer::Pack(6, big.data(), 1984).empty());

    std::uint8_t small[50];
    // Starts at -1 so that the 0 expected after the failed call proves that Pack wrote it.
    int length = -1;
    EXPECT_FALSE(CPacketDealer::Pack(small, sizeof small, 6, big.data(), 11, length));  // 51 bytes do not fit
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(CPacketDealer::Pack(small, sizeof small, 6, big.data(), 10, length));
    EXPECT_EQ(length, 50);
}

// A stream with the frames that must come out of it. badHeaders counts headers with an impossible
// length, badEnds frames whose end marker is not where the length puts it.
struct ReaderCase {
    const char* name;
    Bytes stream;
    std::vector<Frame> expected;
    std::uint64_t badHeaders;
    std::uint64_t badEnds;
};

void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(FrameReaderCases, DeliversEveryGoodFrameWhateverTheChunks)
{
    const ReaderCase& c = GetParam();
    // The same stream in one chunk, byte by byte, and in chunks that cut markers and headers.
    for (std::size_t chunk : {c.stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{17}, std::size_t{1000}}) {
        playout::FrameReader::Counters counters;
        // A chunk size of 0, which an empty stream would give, is raised to 1 to keep ReadAll
        // moving.
        EXPECT_EQ(ReadAll(c.stream, std::max<std::size_t>(chunk, 1), &counters), c.expected) << "chunks of " << chunk;
        EXPECT_EQ(counters.badHeaders, c.badHeaders);
        EXPECT_EQ(counters.badEnds, c.badEnds);
        EXPECT_EQ(counters.frames, c.expected.size());
    }
}

// In WrongEndMarker the length 3 covers only abc, so the reader looks for the end marker at
// defghijNorvale_S. That raises badEnds and not badHeaders, because 3 is a valid length in itself.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameReaderCases,
    ::testing::Values(
        ReaderCase{"ZeroPayload", Good(3, ""), {{3, ""}}, 0, 0},
        ReaderCase{"LargestPayload", Good(6, std::string(1952, 'L')), {{6, std::string(1952, 'L')}}, 0, 0},
        ReaderCase{"Sequence", Cat({Good(25, "12345678"), Good(0, "abcd"), Good(10000, "abcd")}),
                   {{25, "12345678"}, {0, "abcd"}, {10000, "abcd"}}, 0, 0},
        // A header announcing more than the link carries (the old 1984-byte reader limit included)
        // is rejected; the frames behind it still arrive although the bad frame's size is no
        // multiple of the 16-byte marker.
        ReaderCase{"TooLongHeaderThenGoodFrames",
                   Cat({WithLength(6, 1985, std::string(1985, 'x')), Good(4, "pair-one"), Good(5, "wait")}),
                   {{4, "pair-one"}, {5, "wait"}}, 1, 0},
        ReaderCase{"WireLimitPlusOne", Cat({WithLength(6, 1953, std::string(1953, 'y')), Good(7, std::string("\x01\0\0\0", 4))}),
                   {{7, std::string("\x01\0\0\0", 4)}}, 1, 0},
        ReaderCase{"NegativeLength", Cat({WithLength(9, -1, "abc"), Good(9, std::string("\x02\0\0\0", 4))}),
                   {{9, std::string("\x02\0\0\0", 4)}}, 1, 0},
        // A length that is too short for the payload: the end marker is wrong; the frame is
        // dropped and the next one is found inside the rest of the stream.
        ReaderCase{"WrongEndMarker", Cat({WithLength(8, 3, "abcdefghij"), Good(15, "play")}), {{15, "play"}}, 0, 1},
        ReaderCase{"GarbageBeforeAndBetween",
                   Cat({Text("noise Norvale_Sync_SO"), Good(11, "time"), Text("\x00\xffNorvale"), Good(12, "stamp")}),
                   {{11, "time"}, {12, "stamp"}}, 0, 0},
        ReaderCase{"MarkerInsideAPayloadIsJustPayload", Good(20, "Norvale_Sync_SOFNorvale_Sync_EOF"),
                   {{20, "Norvale_Sync_SOFNorvale_Sync_EOF"}}, 0, 0}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(FrameReader, KeepsAtMostOneFrameOfGarbageAndWaitsForSplitFrames)
{
    std::vector<Frame> frames;
    playout::FrameReader reader("CClientDealer", [&](int type, const std::uint8_t* p, int n) {
        frames.push_back({type, std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))});
    });
    const Bytes noise(100000, 'z');
    reader.Feed(noise.data(), noise.size());
    // Up to 15 trailing bytes may stay, since the start of a 16-byte marker could be among them.
    // Skipped and buffered bytes together must account for all 100000.
    EXPECT_LT(reader.Buffered(), 16u);
    EXPECT_EQ(reader.GetCounters().skippedBytes, noise.size() - reader.Buffered());

    const Bytes frame = Good(13, std::string(100, 'n'));
    // The frame has 140 bytes and 139 are fed. Nothing may be delivered before the end marker is
    // complete, and the noise still buffered in front must not get in the way.
    reader.Feed(frame.data(), frame.size() - 1);
    EXPECT_TRUE(frames.empty());
    reader.Feed(frame.data() + frame.size() - 1, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 13);

    // A new connection forgets a frame cut in the middle.
    reader.Feed(frame.data(), 30);
    // The 30 bytes held the marker, type, length and the first 6 payload bytes. Without Reset the
    // next frame would be taken as the rest of that payload.
    reader.Reset();
    EXPECT_EQ(reader.Buffered(), 0u);
    reader.Feed(frame.data(), frame.size());
    EXPECT_EQ(frames.size(), 2u);
}

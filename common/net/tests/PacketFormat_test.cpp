// The bytes on the wire: outside clients speak this format, so these tests pin every byte.
#include "RawPeer.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wirelode;
using wirelode_test::HandPacket;
using wirelode_test::Pattern;

namespace {

// Takes ints because a byte such as 0x86 does not fit a signed char and would be refused as
// narrowing in a braced list of char; the cast keeps the low eight bits.
std::vector<char> Bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Handler for PacketStreamParser::Feed. It copies the bytes, so the bodies can be compared after
// Feed has returned, and one object collects over several Feed calls. Returning true asks for the
// next packet; false would end the stream with Status::Stopped.
struct Collected {
    std::vector<std::vector<char>> bodies;
    bool operator()(std::span<const char> body)
    {
        bodies.emplace_back(body.begin(), body.end());
        return true;
    }
};

}  // namespace

// The packet is eight 4-byte little-endian words, 32 bytes. The length field counts the five words
// from kind to reserved, 5 * 4 = 20, and leaves out the head magic, itself and the tail magic.
// Type 12345 is 0x3039, hence 0x39 0x30 on the wire.
TEST(PacketFormat, EmptyMessageIsA32BytePacketWithLength20)
{
    const std::vector<char> expected = Bytes({
        0x86, 0x86, 0x86, 0x86,  // head magic
        20, 0, 0, 0,             // length
        0, 0, 0, 0,              // kind: whole
        0xFF, 0xFF, 0xFF, 0xFF,  // part index -1
        0x39, 0x30, 0, 0,        // type 12345
        0, 0, 0, 0,              // payload length
        0, 0, 0, 0,              // reserved
        0xEF, 0xEF, 0xEF, 0xEF,  // tail magic
    });
    EXPECT_EQ(BuildPacket(PACKET_KIND_WHOLE, -1, 12345, {}), expected);
    // HandPacket is held to the same literal bytes, so the later tests can use it as a second,
    // independent builder.
    EXPECT_EQ(HandPacket(0, -1, 12345, ""), expected);
}

// A packet is its payload plus 32 bytes and the length field is the payload plus 20, with no
// padding: 3 bytes give 35 and 23, a full part of 8192 gives 8224 and 8212.
TEST(PacketFormat, PacketSizesFollowThePayload)
{
    struct Case {
        std::size_t payload;
        std::size_t packet;
        std::uint32_t lengthField;
    };
    for (const Case& c : {Case{0, 32, 20}, Case{1, 33, 21}, Case{3, 35, 23}, Case{8192, 8224, 8212}}) {
        const std::vector<char> payload = Pattern(c.payload, 7);
        const std::vector<char> packet = BuildPacket(PACKET_KIND_PART, 5, 1001, payload);
        ASSERT_EQ(packet.size(), c.packet) << c.payload;
        // Fixed offsets: length at 4, kind at 8, part index at 12, payload length at 20, payload
        // from 24. The type at 16 is covered by the comparison of the whole packet below.
        EXPECT_EQ(LoadLe32(packet.data() + 4), c.lengthField);
        EXPECT_EQ(LoadLe32Signed(packet.data() + 8), PACKET_KIND_PART);
        EXPECT_EQ(LoadLe32Signed(packet.data() + 12), 5);
        EXPECT_EQ(LoadLe32Signed(packet.data() + 20), std::int32_t(c.payload));
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), packet.begin() + 24));
        // The trailer follows the last payload byte directly. With 3 payload bytes the zero word
        // starts at 27 and the tail magic at 31, so both have to be read at unaligned positions.
        EXPECT_EQ(LoadLe32(packet.data() + 24 + c.payload), 0u);
        EXPECT_EQ(LoadLe32(packet.data() + 28 + c.payload), PACKET_TAIL_MAGIC);
        EXPECT_EQ(packet, HandPacket(PACKET_KIND_PART, 5, 1001, std::string(payload.begin(), payload.end())));
    }
}

// The seven letters of "impulse" give 7 + 32 = 39 bytes and a length field of 7 + 20 = 27. The
// three heartbeats differ in the type field alone.
TEST(PacketFormat, HeartbeatIsThe39BytePacketCarryingImpulse)
{
    for (int type : {IMPULSE_ON_TICK, IMPULSE_ON_IMPULSE, IMPULSE_ON_DATA}) {
        const std::vector<char> packet = BuildImpulsePacket(type);
        EXPECT_EQ(packet.size(), 39u);
        EXPECT_EQ(packet, HandPacket(PACKET_KIND_WHOLE, -1, type, "impulse"));
        EXPECT_EQ(LoadLe32(packet.data() + 4), 27u);
    }
}

// The last part carries index -1 instead of its own number, which is how a receiver knows the
// message is complete. 20000 bytes become parts 0 and 1 of 8192 bytes and a last part of 20000 -
// 16384 = 3616.
TEST(PacketFormat, LargeMessagesAreSplitIn8192ByteParts)
{
    struct Case {
        std::size_t length;
        std::vector<std::pair<int, std::size_t>> parts;  // index, length
    };
    const std::vector<Case> cases = {
        {8192, {{-1, 8192}}},
        {8193, {{0, 8192}, {-1, 1}}},
        {16384, {{0, 8192}, {-1, 8192}}},
        {20000, {{0, 8192}, {1, 8192}, {-1, 3616}}},
    };
    for (const Case& c : cases) {
        const std::vector<PartPlan> plan = PlanParts(c.length);
        ASSERT_EQ(plan.size(), c.parts.size()) << c.length;
        std::size_t offset = 0;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].partIndex, c.parts[i].first) << c.length << " part " << i;
            EXPECT_EQ(plan[i].length, c.parts[i].second) << c.length << " part " << i;
            // Offsets must run on without gap or overlap, so the expected one is the sum of the
            // lengths before it.
            EXPECT_EQ(plan[i].offset, offset);
            offset += plan[i].length;
        }
    }
    // The switch to parts comes at exactly 8192: such a message still fits one packet, but goes
    // out as a single part with index -1.
    EXPECT_FALSE(NeedsParts(8191));
    EXPECT_TRUE(NeedsParts(8192));
}

// The bytes SendData puts on the wire for a message of any size are exactly the format's packets.
TEST(PacketFormat, MessagePacketsEqualTheFormatsPackets)
{
    // Sizes on both sides of the split point, and 65536 + 5, which makes eight full parts and a
    // last one of 5 bytes.
    for (std::size_t length : {0u, 1u, 8191u, 8192u, 8193u, 20000u, 65536u + 5u}) {
        const std::vector<char> payload = Pattern(length, int(length));
        std::vector<char> expected;
        // The kind depends on the size, not on the number of packets: 8191 bytes go out as one
        // whole packet, 8192 as one packet of kind part.
        if (!NeedsParts(length)) {
            expected = HandPacket(PACKET_KIND_WHOLE, -1, 4242, std::string(payload.begin(), payload.end()));
        } else {
            for (const PartPlan& part : PlanParts(length)) {
                const auto packet = HandPacket(PACKET_KIND_PART, part.partIndex, 4242,
                                               std::string(payload.begin() + std::ptrdiff_t(part.offset),
                                                           payload.begin() + std::ptrdiff_t(part.offset + part.length)));
                expected.insert(expected.end(), packet.begin(), packet.end());
            }
        }
        std::vector<char> wire;
        wire.reserve(MessageWireSize(length));
        // Remembered to show that MessageWireSize is large enough: had the reserved room been too
        // small, the vector would have moved and data() would differ afterwards.
        const char* const storage = wire.data();
        AppendMessagePackets(wire, 4242, payload);
        EXPECT_EQ(MessageWireSize(length), expected.size()) << length;
        EXPECT_EQ(wire, expected) << length;
        EXPECT_EQ(wire.data(), storage) << "appending within the reserved size must not reallocate";
    }
}

TEST(PacketStreamParser, DeliversBodiesWhateverTheChunking)
{
    // Payloads of 0, 2048, 4096, 6144 and 8192 bytes. A body starts after the 8-byte head (magic
    // and length) and ends before the 4-byte tail magic, so it still includes the reserved zero
    // word.
    std::vector<char> stream;
    std::vector<std::vector<char>> expectedBodies;
    for (int i = 0; i < 5; ++i) {
        const std::vector<char> payload = Pattern(std::size_t(i) * 2048, i);  // up to one full part
        const auto packet = BuildPacket(PACKET_KIND_WHOLE, -1, 100 + i, payload);
        stream.insert(stream.end(), packet.begin(), packet.end());
        expectedBodies.emplace_back(packet.begin() + 8, packet.end() - 4);
    }
    // Chunks of 1 split every field, 7 ends one byte short of the first head, 8 ends exactly
    // behind it, and the full size brings all five packets in one Feed.
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(4096), stream.size()}) {
        PacketStreamParser parser;
        Collected got;
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - pos);
            ASSERT_EQ(parser.Feed(std::span<const char>(stream.data() + pos, n), got), PacketStreamParser::Status::Ok);
        }
        EXPECT_EQ(got.bodies, expectedBodies) << "chunk " << chunk;
        // The stream ends on a packet boundary, so the parser must be waiting for a new head and
        // not for the rest of a body.
        EXPECT_FALSE(parser.InsidePacket());
    }
}

// The search for a head moves by 8 bytes, the size of a head. 24 stray bytes are three such steps,
// so the real head is met exactly and its packet is delivered.
TEST(PacketStreamParser, StrayBytesInStepsOfEightAreSkipped)
{
    std::vector<char> stream(24, 'x');  // three stray heads
    const auto packet = BuildPacket(PACKET_KIND_WHOLE, -1, 9, std::vector<char>{'o', 'k'});
    stream.insert(stream.end(), packet.begin(), packet.end());
    PacketStreamParser parser;
    Collected got;
    EXPECT_EQ(parser.Feed(stream, got), PacketStreamParser::Status::Ok);
    ASSERT_EQ(got.bodies.size(), 1u);
    EXPECT_EQ(parser.SkippedBytes(), 24u);
}

// The length field alone decides where the next packet starts. A wrong tail magic is therefore
// counted, but the body is delivered and the packet behind it is still found.
TEST(PacketStreamParser, DamagedTailStillCounts)
{
    auto packet = BuildPacket(PACKET_KIND_WHOLE, -1, 9, std::vector<char>{'a'});
    packet.back() = 0;
    const auto next = BuildPacket(PACKET_KIND_WHOLE, -1, 10, std::vector<char>{'b'});
    packet.insert(packet.end(), next.begin(), next.end());
    PacketStreamParser parser;
    Collected got;
    EXPECT_EQ(parser.Feed(packet, got), PacketStreamParser::Status::Ok);
    EXPECT_EQ(got.bodies.size(), 2u);
    EXPECT_EQ(parser.DamagedTails(), 1u);
}

// A packet here is 4000 + 32 = 4032 bytes, a multiple of 8, so all four heads stay three bytes off
// the 8-byte steps. Other payload sizes could bring a later head back into step and the test would
// no longer show a lost stream.
TEST(PacketStreamParser, MisalignedStreamIsGivenUpInsteadOfSkippedForEver)
{
    std::vector<char> stream(3, 'x');  // three stray bytes: every later head is off by three
    for (int i = 0; i < 4; ++i) {
        const auto packet = BuildPacket(PACKET_KIND_WHOLE, -1, 9, Pattern(4000, i));
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    PacketStreamParser parser;
    Collected got;
    EXPECT_EQ(parser.Feed(stream, got), PacketStreamParser::Status::LostSync);
    EXPECT_TRUE(got.bodies.empty());
    // Failed for good: further bytes are not looked at.
    const auto good = BuildPacket(PACKET_KIND_WHOLE, -1, 9, {});
    EXPECT_EQ(parser.Feed(good, got), PacketStreamParser::Status::LostSync);
    EXPECT_TRUE(got.bodies.empty());
}

// The allowed range is 20 (empty payload) to 8212 (8192 + 20). Feeding just the 8-byte head shows
// that the length is judged before any body arrives, and BadLengthValue reports it as a signed
// number.
TEST(PacketStreamParser, LengthsOutsideTheFormatStopTheStream)
{
    for (std::int32_t length : {-1, 0, 19, 8213, 0x7FFFFFFF, std::int32_t(0x80000000)}) {
        std::vector<char> head(8);
        StoreLe32(head.data(), PACKET_HEAD_MAGIC);
        StoreLe32(head.data() + 4, static_cast<std::uint32_t>(length));
        PacketStreamParser parser;
        Collected got;
        EXPECT_EQ(parser.Feed(head, got), PacketStreamParser::Status::BadLength) << length;
        EXPECT_EQ(parser.BadLengthValue(), length);
    }
    // Both ends of the range are accepted. Ok here means that the parser is waiting for the body,
    // which is never fed.
    for (std::int32_t length : {20, 8212}) {
        std::vector<char> head(8);
        StoreLe32(head.data(), PACKET_HEAD_MAGIC);
        StoreLe32(head.data() + 4, static_cast<std::uint32_t>(length));
        PacketStreamParser parser;
        Collected got;
        EXPECT_EQ(parser.Feed(head, got), PacketStreamParser::Status::Ok) << length;
    }
}

// The handler returns false on its first call, as 1 > 5 does not hold. The second packet lies in
// the same Feed and must not reach it.
TEST(PacketStreamParser, HandlerCanStopTheStream)
{
    auto stream = BuildPacket(PACKET_KIND_WHOLE, -1, 9, {});
    const auto second = BuildPacket(PACKET_KIND_WHOLE, -1, 10, {});
    stream.insert(stream.end(), second.begin(), second.end());
    PacketStreamParser parser;
    int calls = 0;
    EXPECT_EQ(parser.Feed(stream, [&](std::span<const char>) { return ++calls > 5; }), PacketStreamParser::Status::Stopped);
    EXPECT_EQ(calls, 1);
}

TEST(ParseBody, ChecksThePayloadLengthAgainstTheBody)
{
    struct Case {
        const char* name;
        std::vector<char> body;
        bool ok;
        std::size_t payload;
    };
    // Builds a body whose stated payload length is independent of the bytes present: 16 bytes of
    // fields, the payload, then 4 zero bytes.
    auto body = [](std::int32_t payloadLength, std::size_t payloadBytes) {
        std::vector<char> b(16 + payloadBytes + 4);
        StoreLe32(b.data(), 0);
        StoreLe32(b.data() + 4, std::uint32_t(-1));
        StoreLe32(b.data() + 8, 77);
        StoreLe32(b.data() + 12, static_cast<std::uint32_t>(payloadLength));
        return b;
    };
    // With 10 payload bytes a stated 4 is accepted and yields 4, while 11 would reach into the
    // closing zero bytes. 19 bytes are one short of the smallest body, 16 + 4.
    const std::vector<Case> cases = {
        {"exact", body(10, 10), true, 10},
        {"empty", body(0, 0), true, 0},
        {"shorter than the body allows", body(4, 10), true, 4},
        {"into the zero bytes", body(11, 10), false, 0},
        {"past the body", body(1000, 10), false, 0},
        {"negative", body(-1, 10), false, 0},
        {"body too short", std::vector<char>(19), false, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseBody(c.body);
        // Must be an ASSERT: it leaves the test on a mismatch, before an empty result could be
        // dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(parsed->type, 77) << c.name;
            EXPECT_EQ(parsed->payload.size(), c.payload) << c.name;
        }
    }
}

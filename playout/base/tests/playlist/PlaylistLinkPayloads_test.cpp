/*
 * Pins the byte format of the messages that two playlist peers exchange. Each kind has an encoder
 * that makes the bytes and a decoder that returns a value or nothing, and the tests run them
 * against fixed hex, against each other and against input of the wrong length or content. Integers
 * travel as four little-endian bytes and items as archives. The caption payloads work differently:
 * they are fixed buffers holding a GBK path cut to a limit.
 */
#include "Corestead/playlist/PlaylistLinkPayloads.h"

#include "PlatformOs/TextCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using playout::HotMachinePayload;

// The span only borrows the string. Given a temporary, as in most calls here, it is valid until
// the end of the full expression, so the decoder has to be called in that same expression.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Peers of other builds read these bytes: any change of order, width or endianness breaks the link.
TEST(PlaylistLinkPayloads, GoldenBytesOfTheFixedPayloads)
{
    EXPECT_EQ(Hex(playout::EncodeHotMachinePayload({1, 1})), "0100000001000000");
    EXPECT_EQ(Hex(playout::EncodeHotMachinePayload({0, 0})), "0000000000000000");
    // A negative int32 must go out as two's complement, not sign-extended to 8 bytes.
    EXPECT_EQ(Hex(playout::EncodeInt32Payload(-1)), "ffffffff");
    EXPECT_EQ(Hex(playout::EncodeInt32Payload(0x01020304)), "04030201");
    // The date is day 46373 in OLE counting, sent as a double whose last four bytes are a0 a4 e6
    // 40. Four bytes of status follow, 0 for a valid date, which makes 12 in all.
    EXPECT_EQ(Hex(playout::EncodeListBeginPayload(platform::OleDate(2026, 12, 17))), "00000000a0a4e64000000000");
    // Skipping 16 hex digits passes over the eight bytes of the double, so only the status of 1 is
    // fixed for an invalid date.
    EXPECT_EQ(Hex(playout::EncodeListBeginPayload(platform::OleDate::MakeInvalid())).substr(16), "01000000");
}

// Decoding must give back an equal value for each kind. The Chinese mediapath shows that item
// texts cross the link without loss.
TEST(PlaylistLinkPayloads, RoundTripsEveryKind)
{
    const HotMachinePayload hot{1, 0};
    EXPECT_EQ(playout::DecodeHotMachinePayload(Bytes(playout::EncodeHotMachinePayload(hot))), hot);
    EXPECT_EQ(playout::DecodeInt32Payload(Bytes(playout::EncodeInt32Payload(5))), 5);
    EXPECT_EQ(playout::DecodeInt32Payload(Bytes(playout::EncodeInt32Payload(-7))), -7);
    const platform::OleDate date(2026, 12, 17);
    const auto decodedDate = playout::DecodeListBeginPayload(Bytes(playout::EncodeListBeginPayload(date)));
    ASSERT_TRUE(decodedDate.has_value());
    EXPECT_EQ(*decodedDate, date);
    EXPECT_TRUE(playout::CheckEmptyPayload({}));

    ItemInfo item;
    item.index = 4;
    item.totallen = 0x00010203;
    item.mediapath = QStringLiteral("新闻联播.ply");
    const auto encoded = playout::EncodeItemPayload(item);
    ASSERT_TRUE(encoded.has_value());
    const auto decoded = playout::DecodeItemPayload(Bytes(*encoded));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, item);
}

// A message of the wrong length is refused before a byte is read, whatever kind it claims to be.
TEST(PlaylistLinkPayloads, RefusesWrongLengths)
{
    std::string error;
    // The sizes lie on both sides of the exact length, 8 bytes here, 4 for an integer and 12 for a
    // list begin. Surplus bytes are refused as well: 16 would hold two whole payloads and is still
    // an error.
    for (std::size_t size : {0u, 4u, 7u, 9u, 16u}) {
        const std::string bytes(size, '\x01');
        EXPECT_FALSE(playout::DecodeHotMachinePayload(Bytes(bytes), &error).has_value()) << size;
        EXPECT_FALSE(error.empty());
    }
    for (std::size_t size : {0u, 3u, 5u, 8u}) {
        const std::string bytes(size, '\x01');
        EXPECT_FALSE(playout::DecodeInt32Payload(Bytes(bytes)).has_value()) << size;
    }
    for (std::size_t size : {0u, 8u, 11u, 13u}) {
        const std::string bytes(size, '\0');
        EXPECT_FALSE(playout::DecodeListBeginPayload(Bytes(bytes)).has_value()) << size;
    }
    // A kind without payload accepts zero bytes only, so even a single zero byte is refused.
    EXPECT_FALSE(playout::CheckEmptyPayload(Bytes(std::string(1, '\0')), &error));
}

TEST(PlaylistLinkPayloads, RefusesBadArchives)
{
    ItemInfo item;
    item.mediapath = QStringLiteral("a.mxf");
    const std::string good = *playout::EncodeItemPayload(item);
    std::string error;
    EXPECT_FALSE(playout::DecodeItemPayload({}, &error).has_value());
    EXPECT_FALSE(playout::DecodeItemPayload(Bytes(good.substr(0, good.size() / 2)), &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(playout::DecodeItemPayload(Bytes(std::string(64, '\xff'))).has_value());
}

// Reads up to the first zero byte, so the size of the result is the length of the path in bytes
// without the fill behind it.
std::string PayloadText(const CaptionPathPayload& payload)
{
    return std::string(payload.data());
}

// The caption plug-in copies all 260 bytes it is given; the path inside is cut to the message's limit
// and never ends in half a GBK character.
TEST(CaptionPathPayload, CutsToTheLimitInAZeroFilledBuffer)
{
    // The input is unit repeated chars times, while the two expected values count bytes after
    // conversion to GBK. The open message keeps at most 254 bytes and the start message 259, so
    // 255 letters are cut in the first and whole in the second.
    struct Case { std::size_t chars; const char16_t* unit; std::size_t expectOpen; std::size_t expectStart; };
    const Case cases[] = {
        {10, u"a", 10, 10},
        {254, u"a", 254, 254},
        {255, u"a", 254, 255},
        {259, u"a", 254, 259},
        {400, u"a", 254, 259},
        {200, u"节", 254, 258},  // two bytes each: 127 characters fit 254, 129 fit 259
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf16(c.unit).repeated(static_cast<int>(c.chars));
        const CaptionPathPayload open = playout::MakeOpenCgFilePayload(path);
        const CaptionPathPayload start = playout::MakeItemStartPayload(path);
        EXPECT_EQ(PayloadText(open).size(), c.expectOpen) << c.chars;
        EXPECT_EQ(PayloadText(start).size(), c.expectStart) << c.chars;
        for (std::size_t i = PayloadText(open).size(); i < open.size(); ++i)
            ASSERT_EQ(open[i], '\0') << "byte " << i;
        // A start path of 259 bytes leaves only this last byte of the buffer to end the text.
        EXPECT_EQ(start.back(), '\0');
    }
    EXPECT_EQ(platform::FromAnsi(PayloadText(playout::MakeOpenCgFilePayload(QStringLiteral("CGMain\\节目.cg")))),
              QStringLiteral("CGMain\\节目.cg"));
}

}  // namespace

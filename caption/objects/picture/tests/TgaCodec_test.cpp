/*
 * Checks how TGA pictures are read: expanding run-length packets into pixels, widening 24-bit
 * pixels to 32 bits, and parsing the 18-byte header. Most tests are tables of small hand-made
 * inputs, each with its expected result and a text that is printed on failure. Larger packet
 * streams are built from seeded random numbers and decoded twice, once by the decoder under test
 * and once by a simple byte-wise one, and the two must agree. Refused input matters as much as
 * good input, so destinations are prefilled or sized exactly to show stray writes.
 */
#include "Figmora/TgaCodec.h"

#include "Figmora/PictureLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using figmora::TgaHeader;

namespace {

using Bytes = std::vector<unsigned char>;

// ------------------------------------------------------------------ run-length decoding

struct RleCase {
    const char* what;
    Bytes src;
    // Signed, so that a case can pass a negative or zero side straight to the decoder.
    long width, height, depth;
    bool ok;
    Bytes expected;  // compared only when ok
};

class DecompressGta : public ::testing::TestWithParam<RleCase> {};

TEST_P(DecompressGta, DecodesOrRefusesWithinBothBuffers)
{
    const RleCase& c = GetParam();
    // A side of zero or less counts as no room, which keeps a negative value from turning into a
    // huge unsigned size. A picture of 3 x 1 at 24 bits gives 9 bytes.
    const std::size_t outBytes = std::size_t(c.width > 0 ? c.width : 0) * std::size_t(c.height > 0 ? c.height : 0) *
                                 std::size_t(c.depth == 32 ? 4 : 3);
    // Exactly sized heap buffers: ASan reports any read past the source or write past the picture.
    std::vector<unsigned char> dest(outBytes ? outBytes : 1, 0xEE);
    // An empty source still gets a real pointer, so the decoder has to refuse it for its length of
    // zero and not for a null buffer.
    auto* src = new unsigned char[c.src.size() ? c.src.size() : 1];
    if (!c.src.empty())
        std::memcpy(src, c.src.data(), c.src.size());
    const bool ok = decompress_gta(dest.data(), src, long(c.src.size()), c.width, c.height, c.depth);
    delete[] src;
    EXPECT_EQ(ok, c.ok) << c.what;
    // After a refusal the destination is not compared, so the decoder may leave pixels it had
    // already written.
    if (c.ok && ok) {
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + long(outBytes)), c.expected) << c.what;
    }
}

// The top bit of a packet's first byte marks a run and the low seven bits hold the count minus
// one: 0x82 is a run of 2 + 1 = 3 pixels, 0x01 is two raw pixels. In the depth 16 and depth 8
// cases the source holds exactly one whole pixel of that depth, so the refusal has to come from
// the depth and not from missing bytes.
INSTANTIATE_TEST_SUITE_P(
    Packets, DecompressGta,
    ::testing::Values(
        RleCase{"run 0x82 repeats one pixel three times", {0x82, 1, 2, 3}, 3, 1, 24, true, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
        RleCase{"raw 0x01 copies the two pixels that follow", {0x01, 1, 2, 3, 4, 5, 6}, 2, 1, 24, true, {1, 2, 3, 4, 5, 6}},
        RleCase{"32-bit run keeps the fourth byte", {0x81, 9, 8, 7, 6}, 1, 2, 32, true, {9, 8, 7, 6, 9, 8, 7, 6}},
        RleCase{"packets continue across rows", {0x80, 1, 1, 1, 0x02, 2, 2, 2, 3, 3, 3, 4, 4, 4}, 2, 2, 24, true,
                {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        RleCase{"run ending one pixel past the picture", {0x83, 1, 2, 3}, 3, 1, 24, false, {}},
        RleCase{"raw packet one pixel too long", {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, 1, 24, false, {}},
        RleCase{"source ends inside a run's pixel", {0x82, 1, 2}, 3, 1, 24, false, {}},
        RleCase{"source ends inside raw pixels", {0x02, 1, 2, 3, 4, 5, 6, 7}, 3, 1, 24, false, {}},
        RleCase{"source ends before the picture is full", {0x80, 1, 2, 3}, 3, 1, 24, false, {}},
        RleCase{"empty source", {}, 1, 1, 24, false, {}},
        RleCase{"depth 16 is refused", {0x80, 1, 2}, 1, 1, 16, false, {}},
        RleCase{"depth 8 is refused", {0x80, 1}, 1, 1, 8, false, {}},
        RleCase{"zero width", {0x80, 1, 2, 3}, 0, 1, 24, false, {}},
        RleCase{"negative height", {0x80, 1, 2, 3}, 1, -1, 24, false, {}}));

TEST(DecompressGtaBounds, RefusesANegativeSourceLengthAndNullBuffers)
{
    unsigned char dest[3] = {};
    const unsigned char src[4] = {0x80, 1, 2, 3};
    // Taken as an unsigned size, -1 would be an enormous length and pass every check for remaining
    // bytes.
    EXPECT_FALSE(decompress_gta(dest, src, -1, 1, 1, 24));
    EXPECT_FALSE(decompress_gta(nullptr, src, 4, 1, 1, 24));
    EXPECT_FALSE(decompress_gta(dest, nullptr, 4, 1, 1, 24));
    // The same data with nothing wrong succeeds, which shows that each refusal above came from its
    // one bad argument.
    EXPECT_TRUE(decompress_gta(dest, src, 4, 1, 1, 24));
}

TEST(DecompressGtaBounds, ExtraSourceBytesAfterTheLastPixelAreIgnored)
{
    // Files carry a footer after the pixel data; the decoder stops at the last pixel.
    unsigned char dest[3] = {};
    // The first packet fills the 1 x 1 picture. If decoding went on, 0xFF would read as a run of
    // 128 pixels with no room left, and the call would fail.
    const unsigned char src[] = {0x80, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(decompress_gta(dest, src, long(sizeof src), 1, 1, 24));
    EXPECT_EQ(dest[2], 3);
}

// A plain decoder, one byte at a time, to hold the decoder's wide stores against.
bool ReferenceDecode(const Bytes& src, std::size_t pixels, std::size_t step, Bytes& out)
{
    out.clear();
    std::size_t in = 0;
    // Stops as soon as the picture is full, so bytes left over in the source do not make the
    // result false.
    while (out.size() < pixels * step) {
        if (in >= src.size())
            return false;
        const unsigned char h = src[in++];
        const std::size_t count = std::size_t(h & 0x7F) + 1;
        // Whole pixels are appended, so the division is exact. With 3 pixels wanted and 2 done,
        // the room is 1 and a packet of 2 is refused before anything of it is written.
        if (count > pixels - out.size() / step)
            return false;
        // A run stores one pixel however often it repeats, while a raw packet stores them all: at
        // 3 bytes per pixel, 0x82 is followed by 3 bytes and 0x02 by 9.
        const std::size_t bytes = (h & 0x80) ? step : count * step;
        // The position never passes the end of the source, so this subtraction cannot wrap.
        // Checking the whole packet here lets the loop below index without further tests.
        if (src.size() - in < bytes)
            return false;
        // For a run the index ignores i and reads the same pixel again; the position moves on only
        // once the packet is finished.
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t b = 0; b < step; ++b)
                out.push_back(src[in + ((h & 0x80) ? b : i * step + b)]);
        in += bytes;
    }
    return true;
}

// Streams of every packet kind and length (short runs and literals of a gradient's edges, runs and
// literals of the full 128 pixels), ending exactly at the last pixel, near the ends of both
// buffers where wide stores and loads no longer fit, and cut or overlong there.
TEST(DecompressGtaStreams, LargePicturesDecodeAsPixelByPixelWithinBothBuffers)
{
    struct Case {
        const char* what;
        std::size_t pixels;
        int maxCount;      // longest packet, 1..128
        int cut;           // bytes taken off the end of the stream (or added to the last packet's count when negative)
        bool endRuns = false;  // a literal, then five runs of 128 pixels: the stream ends long before the picture's room
    };
    const Case cases[] = {
        {"short packets of a gradient", 4099, 10, 0},
        {"packets of every length", 20011, 128, 0},
        {"one pixel picture-end packets", 997, 1, 0},
        {"stream cut inside its last packet", 3001, 12, 2},
        {"stream cut by a whole packet's worth", 3001, 128, 40},
        {"last packet one pixel too long", 3001, 9, -1},
        {"literal close to the stream's end, far from the picture's", 3001, 9, 0, true},
    };
    // Bytes per pixel; multiplied by 8 it becomes the depth passed to the decoder, 24 or 32.
    for (const std::size_t step : {std::size_t(3), std::size_t(4)}) {
        for (const Case& c : cases) {
            // The seed depends only on the case and the pixel size, so a failing stream comes out
            // the same on the next run.
            std::mt19937 random(static_cast<unsigned>(c.pixels * step));
            Bytes stream;
            std::size_t done = 0;
            std::size_t lastHeader = 0;
            // Leaves room for the fixed ending of 3 raw pixels and five runs of 128: 3001 - 640 -
            // 3 = 2358 pixels are random.
            const std::size_t randomPixels = c.endRuns ? c.pixels - 5 * 128 - 3 : c.pixels;
            while (done < c.pixels) {
                // Clipped so that the random packets end exactly at their limit. Once that limit
                // is reached the value is useless, even wrapped around when done is past it, and
                // the block below replaces it.
                std::size_t count = std::min<std::size_t>(1 + random() % unsigned(c.maxCount), randomPixels - done);
                bool run = random() % 2 == 0;
                if (done >= randomPixels) {
                    // The literal comes first, then the runs. After it only 5 * (1 + step) bytes
                    // remain, 20 or 25, while 640 pixels of the picture are still to be filled.
                    count = done == randomPixels ? 3 : 128;
                    run = count == 128;
                }
                lastHeader = stream.size();
                // The count lies between 1 and 128, so count - 1 fits in seven bits and cannot
                // disturb the run bit.
                stream.push_back(static_cast<unsigned char>((run ? 0x80 : 0) | (count - 1)));
                for (std::size_t b = 0; b < (run ? step : count * step); ++b)
                    stream.push_back(static_cast<unsigned char>(random()));
                done += count;
            }
            // The stream ends exactly at the last pixel, so every byte is needed and any cut must
            // make decoding fail.
            if (c.cut > 0)
                stream.erase(stream.end() - c.cut, stream.end());
            // A count field of 0x7F is left alone, because adding one would carry into the run bit
            // and change the packet's kind. Packets here have at most 9 pixels, so the field has
            // room.
            if (c.cut < 0 && (stream[lastHeader] & 0x7F) < 0x7F)
                stream[lastHeader] = static_cast<unsigned char>(stream[lastHeader] + 1);
            Bytes expected;
            const bool expectedOk = ReferenceDecode(stream, c.pixels, step, expected);
            // Exactly sized heap buffers: ASan reports any read past the stream or write past the picture.
            std::vector<unsigned char> dest(c.pixels * step, 0xEE);
            std::unique_ptr<unsigned char[]> src(new unsigned char[stream.size()]);
            std::memcpy(src.get(), stream.data(), stream.size());
            const bool ok = decompress_gta(dest.data(), src.get(), long(stream.size()), long(c.pixels), 1, long(step * 8));
            EXPECT_EQ(ok, expectedOk) << c.what << ", " << step * 8 << " bits";
            // Does not rely on the reference decoder: only uncut streams may succeed, so a mistake
            // shared by both decoders, or a badly built stream, still shows up.
            EXPECT_EQ(ok, c.cut == 0) << c.what << ", " << step * 8 << " bits";
            if (ok && expectedOk) {
                EXPECT_TRUE(dest == expected) << c.what << ", " << step * 8 << " bits";
            }
        }
    }
}

// ------------------------------------------------------------------ 24 to 32 bits

TEST(TransPixel24To32, ConvertsWholePixelsIntoTheRoomThereIs)
{
    const unsigned char src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* what;
        long srcBytes, destCount;
        bool ok;
        // Number of leading pixels that must be written; all later ones must keep their fill
        // value. It is 0 for refusals, which therefore may not touch the destination.
        int converted;
    } cases[] = {
        {"9 bytes into 2 pixels: 2 converted", 9, 2, true, 2},
        {"9 bytes into 3 pixels: 3 converted", 9, 3, true, 3},
        {"9 bytes into 5 pixels: 3 converted, rest untouched", 9, 5, true, 3},
        {"10 bytes: not whole pixels", 10, 4, false, 0},
        {"no room", 9, 0, false, 0},
        {"negative room", 9, -1, false, 0},
        {"nothing to convert", 0, 2, true, 0},
    };
    for (const Case& c : cases) {
        // With no room or negative room there is still one element, so the loop below can see that
        // it was not written.
        std::vector<std::uint32_t> dest(std::size_t(c.destCount > 0 ? c.destCount : 1), 0xDEADBEEFu);
        EXPECT_EQ(trans_pixel_24_to_32(dest.data(), c.destCount, src, c.srcBytes), c.ok) << c.what;
        for (int i = 0; i < int(dest.size()); ++i) {
            if (i < c.converted) {
                // Compares bytes in memory order, so the check does not depend on how the machine
                // orders the bytes of an integer.
                const auto* b = reinterpret_cast<const unsigned char*>(&dest[std::size_t(i)]);
                EXPECT_EQ(b[0], src[3 * i]) << c.what;  // blue
                EXPECT_EQ(b[1], src[3 * i + 1]) << c.what;
                EXPECT_EQ(b[2], src[3 * i + 2]) << c.what;
                EXPECT_EQ(b[3], 255) << c.what;  // opaque, like a PNG without alpha
            } else {
                EXPECT_EQ(dest[std::size_t(i)], 0xDEADBEEFu) << c.what << " pixel " << i;
            }
        }
    }
}

// ------------------------------------------------------------------ header

Bytes Header(unsigned char type, unsigned char depth, unsigned w, unsigned h, unsigned char descriptor = 0,
             unsigned char idLength = 0, unsigned char mapType = 0, unsigned mapLength = 0, unsigned char mapBits = 0)
{
    // Bytes that are not set below stay zero.
    Bytes b(18, 0);
    b[0] = idLength;
    b[1] = mapType;
    b[2] = type;
    // Two-byte fields are stored low byte first: 256 becomes 0x00, 0x01. The sides are split the
    // same way, so 640 becomes 0x80, 0x02.
    b[5] = static_cast<unsigned char>(mapLength & 0xFF);
    b[6] = static_cast<unsigned char>(mapLength >> 8);
    b[7] = mapBits;
    b[12] = static_cast<unsigned char>(w & 0xFF);
    b[13] = static_cast<unsigned char>(w >> 8);
    b[14] = static_cast<unsigned char>(h & 0xFF);
    b[15] = static_cast<unsigned char>(h >> 8);
    b[16] = depth;
    b[17] = descriptor;
    return b;
}

struct HeaderCase {
    const char* what;
    Bytes head;
    std::uint64_t fileSize;  // 0: the header's own length
    bool ok;
    std::uint64_t dataOffset;  // checked when ok
};

class TgaHeaderParse : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TgaHeaderParse, AcceptsOnlyDrawableHeadersInsideTheFile)
{
    const HeaderCase& c = GetParam();
    TgaHeader h;
    // The file size is passed apart from the bytes, so a case can claim a large file while
    // supplying only the header. The parser has to work out the data offset without seeing the
    // image id or the colour map.
    const bool ok = figmora::ParseTgaHeader(c.head, c.fileSize ? c.fileSize : c.head.size(), h);
    EXPECT_EQ(ok, c.ok) << c.what;
    // Follows the result actually returned, so the refusal text must agree with it even when that
    // result is not the expected one.
    if (ok) {
        EXPECT_EQ(h.dataOffset, c.dataOffset) << c.what;
        EXPECT_EQ(h.refusal, nullptr);
    } else {
        EXPECT_NE(h.refusal, nullptr) << c.what;
    }
}

// The pixel data starts after the header, the image id and the colour map: 18 + 2 + 256 * 3 = 788
// in the colour-map case. Refusals by type or depth use a 1 x 1 picture and 100 bytes, ample for
// its pixel, so only the tested field can be the cause.
INSTANTIATE_TEST_SUITE_P(
    Fields, TgaHeaderParse,
    ::testing::Values(
        HeaderCase{"type 2, 24 bits", Header(2, 24, 4, 3), 18 + 36, true, 18},
        HeaderCase{"type 10, 32 bits", Header(10, 32, 4, 3), 100, true, 18},
        HeaderCase{"image id skipped", Header(2, 24, 1, 1, 0, 5), 30, true, 23},
        HeaderCase{"colour map skipped: 256 entries of 24 bits", Header(2, 24, 1, 1, 0, 2, 1, 256, 24), 18 + 2 + 768 + 3,
                   true, 18 + 2 + 768},
        HeaderCase{"colour-map length ignored without a colour map", Header(2, 24, 1, 1, 0, 0, 0, 256, 24), 21, true, 18},
        HeaderCase{"colour map reaching past the file", Header(2, 24, 1, 1, 0, 0, 1, 256, 24), 18 + 100, false, 0},
        HeaderCase{"image id reaching past the file", Header(2, 24, 1, 1, 0, 200), 100, false, 0},
        HeaderCase{"type 1 (colour-mapped) refused", Header(1, 24, 1, 1), 100, false, 0},
        HeaderCase{"type 3 (grey) refused", Header(3, 24, 1, 1), 100, false, 0},
        HeaderCase{"type 9 (run-length colour-mapped) refused", Header(9, 24, 1, 1), 100, false, 0},
        HeaderCase{"depth 16 refused", Header(2, 16, 1, 1), 100, false, 0},
        HeaderCase{"depth 8 refused", Header(2, 8, 1, 1), 100, false, 0},
        HeaderCase{"width 0 refused", Header(2, 24, 0, 1), 100, false, 0},
        HeaderCase{"height 0 refused", Header(2, 24, 1, 0), 100, false, 0},
        HeaderCase{"largest side accepted", Header(2, 32, 8192, 1), 18 + 8192 * 4, true, 18},
        // Mend: an 18-byte header sized a buffer for the picture it claimed, whatever the file held.
        HeaderCase{"raw data one pixel short refused", Header(2, 32, 8192, 1), 18 + 8191 * 4, false, 0},
        HeaderCase{"raw data a byte short of the last pixel refused", Header(2, 24, 4, 3), 18 + 35, false, 0},
        HeaderCase{"8192 x 8192 header alone refused", Header(2, 32, 8192, 8192), 18, false, 0},
        // A run-length packet of 1 + 4 bytes makes at most 128 pixels.
        HeaderCase{"run-length data that can make the picture", Header(10, 32, 128, 2), 18 + 10, true, 18},
        HeaderCase{"run-length data too short for the picture", Header(10, 32, 128, 2), 18 + 9, false, 0},
        // 65535 x 65535 x 4 overflows 32 bits: such a header must never reach an allocation.
        HeaderCase{"65535 x 65535 refused", Header(2, 32, 65535, 65535), 100, false, 0},
        HeaderCase{"8193 wide refused", Header(2, 32, 8193, 1), 100, false, 0},
        HeaderCase{"17 bytes refused", Bytes(17, 0), 17, false, 0}));

TEST(TgaHeaderFields, DescriptorBit0x20MeansTopRowFirst)
{
    // 0x08 and 0x28 set another bit as well, to show that it has no influence on the row order.
    for (const unsigned char descriptor : {0x00, 0x08, 0x20, 0x28}) {
        TgaHeader h;
        // The claimed size must be plausible for the picture: 307200 pixels need at least 2400
        // packets of 5 bytes, 12018 bytes with the header. A refusal ends the test, since the
        // fields checked below would mean nothing.
        ASSERT_TRUE(figmora::ParseTgaHeader(Header(10, 32, 640, 480, descriptor), 20000, h));
        EXPECT_EQ(h.IsTopDown(), (descriptor & 0x20) != 0) << int(descriptor);
        EXPECT_TRUE(h.IsCompressed());
        EXPECT_EQ(h.width, 640);
        EXPECT_EQ(h.height, 480);
        EXPECT_EQ(h.BytesPerPixel(), 4);
        EXPECT_EQ(h.PixelBytes(), 640u * 480u * 4u);
    }
}

TEST(TgaHeaderFields, PixelBytesAreComputedIn64Bits)
{
    // Filled in by hand, because the parser refuses a header with these sides. Keeping only the
    // low 32 bits of the product would give 4294443012.
    TgaHeader h;
    h.width = 65535;
    h.height = 65535;
    h.pixelDepth = 32;
    EXPECT_EQ(h.PixelBytes(), 65535ull * 65535ull * 4ull);  // 17 GB, not a wrapped 32-bit value
}

}  // namespace

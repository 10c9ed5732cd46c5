/*
 * Sends pictures through libpng's writer and back through PngImage, and compares the BGRA bytes
 * that come out. A PngLayout describes a picture as the file stores it, WritePng encodes it, and
 * Pixels copies the decoded buffer out for comparison. The refusal tests take a good file and cut
 * or alter it, or build one chunk by chunk. The last tests turn to who owns the memory: one
 * decoder reused for several sizes, a buffer lent by the caller, and a QImage frame that may still
 * be shared.
 */
#include "Figmora/PngImage.h"

#include "Figmora/PictureFile.h"
#include "Figmora/PictureLimits.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A small PNG as the test writes it with libpng's own writer: every case is made here, so no
// binary picture sits in the tree.
struct PngLayout {
    // The defaults give a 2 x 2 RGB picture of 8 bits, so a case sets only what differs from that.
    int width = 2;
    int height = 2;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    // One entry per row, each long enough for width x channels x bitDepth bits rounded up to
    // bytes, because libpng reads that many through a bare pointer. Two pixels take 6 bytes in
    // 8-bit RGB and 1 byte in 1-bit grey.
    std::vector<Bytes> rows;         // packed as the file stores them
    std::vector<png_color> palette;  // colour type 3
    Bytes paletteAlpha;              // tRNS of a palette picture
    bool hasTrnsColor = false;       // tRNS of a grey or RGB picture
    png_color_16 trnsColor{};
    bool interlaced = false;
};

// Returns false when the file cannot be opened or libpng reports an error, so callers assert on
// the result before they decode.
bool WritePng(const std::string& path, const PngLayout& layout)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports a failure by jumping back to this point, where
    // setjmp then returns nonzero. The write struct and the file are released here because the
    // normal end of the function is not reached.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
    if (layout.hasTrnsColor)
        png_set_tRNS(png, info, nullptr, 0, &layout.trnsColor);
    std::vector<png_bytep> rows;
    // libpng wants non-const row pointers but only reads through them when writing. They point
    // into the layout's own rows, which must stay alive until png_write_png is done.
    for (const Bytes& row : layout.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    png_set_rows(png, info, rows.data());
    // The identity transform stores the rows as they are given, so packed grey and big-endian
    // 16-bit samples must already be in file order. For an interlaced layout libpng picks the
    // seven passes out of the full rows itself.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes ReadFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // Truncating matters because the refusal tests write case after case to one path: a short case
    // must not keep the tail of a longer one. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Takes the rows as lying end to end, 4 bytes a pixel with no padding. Without pixels the result
// is empty, so a failed decode shows as a mismatch and not as a read through null.
Bytes Pixels(const PngImage& image)
{
    const auto* p = image.GetPixels();
    return p ? Bytes(p, p + std::size_t(image.GetWidth()) * std::size_t(image.GetHeight()) * 4) : Bytes{};
}

class PngImageTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (m_dir.path() + "/" + name).toStdString(); }
    // Made anew for each test and deleted with it, so equal file names in different tests do not
    // meet.
    QTemporaryDir m_dir;
};

// ------------------------------------------------------------------ colour types

struct DecodeCase {
    // Goes into the failure messages, to tell which case broke.
    const char* what;
    PngLayout layout;
    Bytes expected;  // BGRA, top row first
};

// Joins the fixture with the parameter, so each DecodeCase runs as a test with a directory of its
// own.
class PngDecode : public PngImageTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PngDecode, GivesExactTopDownBgra)
{
    const DecodeCase& c = GetParam();
    const std::string path = PathOf("picture.png");
    ASSERT_TRUE(WritePng(path, c.layout)) << c.what;
    PngImage image;
    ASSERT_TRUE(image.Load(path.c_str())) << c.what;
    EXPECT_TRUE(image.IsLoaded());
    EXPECT_EQ(image.GetWidth(), c.layout.width);
    EXPECT_EQ(image.GetHeight(), c.layout.height);
    EXPECT_EQ(Pixels(image), c.expected) << c.what;

    // The same bytes from memory decode the same.
    const Bytes file = ReadFile(path);
    // A fresh object, so pixels left over from the file load cannot make this comparison pass.
    PngImage fromMemory;
    ASSERT_TRUE(fromMemory.LoadFromMemory(file.data(), file.size())) << c.what;
    EXPECT_EQ(Pixels(fromMemory), c.expected) << c.what;
}

// The size stays at 2 x 2 and the rows come packed, leftmost pixel in the highest bits: at depth
// 1, 0x80 is white then black and 0x40 is black then white.
PngLayout Grey(int depth, std::vector<Bytes> rows)
{
    PngLayout s;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

// Works on its own copy and returns it, so a table entry can state a changed layout in a single
// expression and kept layouts are not touched.
PngLayout With(PngLayout s, auto&& change)
{
    change(s);
    return s;
}

// Entries are red, green, blue, so index 0 has to come out as 30, 20, 10 in BGRA.
const std::vector<png_color> kPalette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};

// In the 2-bit case 0xD0 starts with 11 01, which gives 3 x 85 = 255 and 1 x 85 = 85; 0x20 starts
// with 00 10, which gives 0 and 170. Colour is not multiplied by alpha: the keyed grey keeps its
// value 10 beside alpha 0, and RGBA 1, 2, 3, 4 comes out as 3, 2, 1, 4.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngDecode,
    ::testing::Values(
        // Sub-byte grey is scaled to the full 8-bit range: 1 -> 255, 2 bits x 85, 4 bits x 17.
        DecodeCase{"grey 1 bit", Grey(1, {{0x80}, {0x40}}), {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        DecodeCase{"grey 2 bits", Grey(2, {{0xD0}, {0x20}}), {255, 255, 255, 255, 85, 85, 85, 255, 0, 0, 0, 255, 170, 170, 170, 255}},
        DecodeCase{"grey 4 bits", Grey(4, {{0xF2}, {0x0A}}), {255, 255, 255, 255, 34, 34, 34, 255, 0, 0, 0, 255, 170, 170, 170, 255}},
        DecodeCase{"grey 8 bits", Grey(8, {{10, 200}, {0, 255}}), {10, 10, 10, 255, 200, 200, 200, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        DecodeCase{"grey with tRNS: the keyed grey turns transparent",
                   With(Grey(8, {{10, 200}, {10, 11}}), [](PngLayout& s) { s.hasTrnsColor = true; s.trnsColor.gray = 10; }),
                   {10, 10, 10, 0, 200, 200, 200, 255, 10, 10, 10, 0, 11, 11, 11, 255}},
        DecodeCase{"RGB: red and blue change places, alpha 255",
                   With(PngLayout{}, [](PngLayout& s) { s.rows = {{1, 2, 3, 4, 5, 6}, {255, 0, 0, 0, 0, 255}}; }),
                   {3, 2, 1, 255, 6, 5, 4, 255, 0, 0, 255, 255, 255, 0, 0, 255}},
        DecodeCase{"grey with alpha",
                   With(PngLayout{}, [](PngLayout& s) { s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA; s.rows = {{7, 100, 8, 0}, {9, 255, 10, 1}}; }),
                   {7, 7, 7, 100, 8, 8, 8, 0, 9, 9, 9, 255, 10, 10, 10, 1}},
        DecodeCase{"RGBA",
                   With(PngLayout{}, [](PngLayout& s) { s.colorType = PNG_COLOR_TYPE_RGBA; s.rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}; }),
                   {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
        DecodeCase{"palette without tRNS: opaque",
                   With(PngLayout{}, [](PngLayout& s) { s.colorType = PNG_COLOR_TYPE_PALETTE; s.palette = kPalette; s.rows = {{0, 1}, {2, 0}}; }),
                   {30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 30, 20, 10, 255}},
        DecodeCase{"palette with tRNS: entries past the alpha table stay opaque",
                   With(PngLayout{}, [](PngLayout& s) { s.colorType = PNG_COLOR_TYPE_PALETTE; s.palette = kPalette; s.paletteAlpha = {128, 0}; s.rows = {{0, 1}, {2, 0}}; }),
                   {30, 20, 10, 128, 60, 50, 40, 0, 90, 80, 70, 255, 30, 20, 10, 128}},
        // 16-bit samples are reduced to their high byte (samples stored big-endian).
        DecodeCase{"RGBA 16 bits",
                   With(PngLayout{}, [](PngLayout& s) {
                       s.colorType = PNG_COLOR_TYPE_RGBA; s.bitDepth = 16; s.width = 1;
                       // One pixel a row, two bytes a sample. The first row keeps 0x12, 0x56, 0x9A
                       // and 0xDE, then red and blue change places. In the second, green 0x0001
                       // falls to 0 and alpha 0x0100 to 1.
                       s.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, {0xFF, 0xFF, 0x00, 0x01, 0x80, 0x7F, 0x01, 0x00}};
                   }),
                   {0x9A, 0x56, 0x12, 0xDE, 0x80, 0x00, 0xFF, 0x01}}));

TEST_F(PngImageTest, InterlacedPicturesDecodeToTheSamePixels)
{
    // 9 x 7 covers all seven interlace passes, with partial blocks at the right and bottom.
    PngLayout layout;
    layout.width = 9;
    layout.height = 7;
    layout.colorType = PNG_COLOR_TYPE_RGBA;
    Bytes expected;
    for (int y = 0; y < layout.height; ++y) {
        Bytes row;
        for (int x = 0; x < layout.width; ++x) {
            // With x up to 8 and y up to 6 nothing wraps: red ends at 160, green at 180, blue at
            // 48, and alpha goes down to 241. Red alone gives the column and green the row, so a
            // pixel put in the wrong place cannot match.
            const auto r = static_cast<unsigned char>(x * 20), g = static_cast<unsigned char>(y * 30),
                       b = static_cast<unsigned char>(x * y), a = static_cast<unsigned char>(255 - x - y);
            row.insert(row.end(), {r, g, b, a});
            expected.insert(expected.end(), {b, g, r, a});
        }
        layout.rows.push_back(row);
    }
    // Both files are held against the same expected bytes. The plain one goes first and shows that
    // the layout itself is right before the interlaced one is judged.
    for (const bool interlaced : {false, true}) {
        layout.interlaced = interlaced;
        const std::string path = PathOf(interlaced ? "adam7.png" : "plain.png");
        ASSERT_TRUE(WritePng(path, layout));
        PngImage image;
        ASSERT_TRUE(image.Load(path.c_str())) << interlaced;
        EXPECT_EQ(Pixels(image), expected) << "interlaced " << interlaced;
    }
}

TEST_F(PngImageTest, LoadsAPathWithChineseCharacters)
{
    // Native paths are UTF-8; a path in a code page would miss this file.
    const QString path = m_dir.path() + QString::fromUtf8("/台标 新闻.png");
    // The file is created under the bytes of encodeName and then opened through the QString
    // overload, so the two must arrive at the same name. IsPngFile below gets the encoded bytes.
    ASSERT_TRUE(WritePng(QFile::encodeName(path).toStdString(), With(PngLayout{}, [](PngLayout& s) { s.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}; })));
    PngImage image;
    EXPECT_TRUE(image.Load(path));
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_TRUE(PngImage::IsPngFile(QFile::encodeName(path).constData()));
}

// ------------------------------------------------------------------ refusals

// A PNG whose only content is a header claiming width x height, with a correct checksum, so that
// only the size can be the reason to refuse it.
Bytes PngWithHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG stores its numbers with the highest byte first: 13 becomes 0, 0, 0, 13.
    auto put32 = [&b](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<unsigned char>(v >> shift));
    };
    // Writes length, type, data and checksum. The length counts the data alone, while the checksum
    // covers type and data but not the length, which is why `start` is taken after the length has
    // been written.
    auto chunk = [&](const char* type, const Bytes& data) {
        put32(std::uint32_t(data.size()));
        const std::size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        put32(std::uint32_t(crc32(0, b.data() + start, uInt(b.size() - start))));
    };
    // Gathered apart from `b`, because the chunk's length has to be written before its data. Two
    // 4-byte sides and the 5 bytes below make the 13 bytes an IHDR must have.
    Bytes ihdr;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<unsigned char>(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter 0, not interlaced
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return b;
}

TEST_F(PngImageTest, RefusesDamagedAndCraftedFilesCleanly)
{
    const std::string good = PathOf("good.png");
    ASSERT_TRUE(WritePng(good, With(PngLayout{}, [](PngLayout& s) { s.width = 64; s.height = 64; s.rows.assign(64, Bytes(64 * 3, 0x55)); })));
    const Bytes goodBytes = ReadFile(good);
    // The cut case below takes 30 bytes off the end: 12 of IEND, 4 of the IDAT checksum and the
    // rest from the picture data. The file has to be long enough for that.
    ASSERT_GT(goodBytes.size(), 60u);

    // An uncompressed 24-bit TGA of 2 x 2: 18 header bytes and 2 x 2 x 3 = 12 of pixels. The name
    // ends in .png, so only the content can give it away.
    Bytes tga(18 + 12, 0);
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;

    Bytes brokenIdat = goodBytes;
    // Walks the chunks from behind the 8-byte signature. Each takes 4 bytes of length, 4 of type,
    // its data and 4 of checksum, hence the step of 12 + length: IHDR at 8 with 13 data bytes puts
    // the next chunk at 33.
    for (std::size_t i = 8; i + 8 < brokenIdat.size();) {
        const std::uint32_t length = (std::uint32_t(brokenIdat[i]) << 24) | (brokenIdat[i + 1] << 16) |
                                     (brokenIdat[i + 2] << 8) | brokenIdat[i + 3];
        if (std::equal(brokenIdat.begin() + long(i) + 4, brokenIdat.begin() + long(i) + 8, "IDAT")) {
            brokenIdat[i + 8 + length] ^= 0x01;  // first byte of the chunk's checksum
            break;
        }
        i += 12 + length;
    }
    // Had the walk found no IDAT, the copy would still be the good file and the checksum case
    // would test nothing.
    ASSERT_NE(brokenIdat, goodBytes);

    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a TGA named .png", tga},
        {"cut after the signature", Bytes(goodBytes.begin(), goodBytes.begin() + 8)},
        {"cut inside the picture data", Bytes(goodBytes.begin(), goodBytes.end() - 30)},
        {"broken IDAT checksum", brokenIdat},
        // 100,000 x 100,000 x 4 is 40 GB: refused from the header, before anything is allocated
        // (an allocation that size would abort the test under the sanitizer).
        {"100,000 x 100,000", PngWithHeaderOnly(100'000, 100'000)},
        {"one column past the largest side", PngWithHeaderOnly(figmora::kMaxPictureSide + 1, 1)},
        {"one row past the largest side", PngWithHeaderOnly(1, figmora::kMaxPictureSide + 1)},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf("refused.png");
        WriteFile(path, c.bytes);
        PngImage image;
        // The object first holds a good picture, so anything a failed load leaves behind would be
        // seen.
        ASSERT_TRUE(image.Load(good.c_str()));
        // A failed decode leaves nothing of the picture before it.
        EXPECT_FALSE(image.Load(path.c_str())) << c.what;
        EXPECT_FALSE(image.IsLoaded()) << c.what;
        EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
        // The memory route must refuse the same bytes. For the empty file it gets size 0 and
        // perhaps a null pointer.
        EXPECT_FALSE(image.LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(image.GetPixels(), nullptr) << c.what;
    }
    // By now refused.png holds the last case, the empty file.
    EXPECT_FALSE(PngImage::IsPngFile(PathOf("refused.png").c_str()));
    EXPECT_TRUE(PngImage::IsPngFile(good.c_str()));

    // A missing file, a null path and null memory are ordinary failures that return false.
    PngImage image;
    EXPECT_FALSE(image.Load(PathOf("missing.png").c_str()));
    EXPECT_FALSE(image.Load(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(PngImage::IsPngFile(PathOf("missing.png").c_str()));
    EXPECT_FALSE(image.LoadFromMemory(nullptr, 0));
}

// The picture data is checked by the chunks' CRC-32 alone: a damaged byte inside the data is
// refused, while a stream whose zlib sum alone is wrong (the chunk's CRC made over it, as by a
// writer that got the sum wrong) shows its pixels.
TEST_F(PngImageTest, ThePictureDataIsCheckedByTheChunkChecksum)
{
    const std::string good = PathOf("sum.png");
    ASSERT_TRUE(WritePng(good, With(PngLayout{}, [](PngLayout& s) {
        s.width = 3;
        s.height = 2;
        s.rows = {{1, 2, 3, 40, 50, 60, 7, 8, 9}, {100, 110, 120, 13, 14, 15, 160, 170, 180}};
    })));
    const Bytes goodBytes = ReadFile(good);
    PngImage reference;
    ASSERT_TRUE(reference.Load(good.c_str()));
    // A copy of the 24 bytes the undamaged file decodes to, which the case that is shown must
    // match.
    const std::vector<unsigned char> pixels(reference.GetPixels(), reference.GetPixels() + 3 * 2 * 4);

    // Offsets of the first IDAT chunk's data and length.
    std::size_t data = 0, length = 0;
    // The same walk over the chunks as in the refusal test, but here it keeps where the data
    // starts and how long it is.
    for (std::size_t i = 8; i + 8 < goodBytes.size();) {
        const std::size_t n = (std::size_t(goodBytes[i]) << 24) | (std::size_t(goodBytes[i + 1]) << 16) |
                              (std::size_t(goodBytes[i + 2]) << 8) | goodBytes[i + 3];
        if (std::equal(goodBytes.begin() + long(i) + 4, goodBytes.begin() + long(i) + 8, "IDAT")) {
            data = i + 8;
            length = n;
            break;
        }
        i += 12 + n;
    }
    // A zlib stream has 2 header bytes and 4 of sum, so more than 6 means there is compressed data
    // between them. It also fails when no IDAT was found, as the length is then still 0.
    ASSERT_GT(length, 6u);
    // Works on a copy. The checksum starts 4 bytes before the data, at the chunk type, and so runs
    // over length + 4 bytes; it is stored right behind the data, highest byte first.
    const auto withCrc = [&](Bytes b) {
        const std::uint32_t crc = std::uint32_t(crc32(0, b.data() + data - 4, uInt(length + 4)));
        for (int k = 0; k < 4; ++k)
            b[data + length + std::size_t(k)] = static_cast<unsigned char>(crc >> (24 - 8 * k));
        return b;
    };
    // The chunk's stored checksum is left alone and no longer fits the changed byte.
    Bytes dataDamaged = goodBytes;
    dataDamaged[data + length / 2] ^= 0x40;
    Bytes sumWrong = goodBytes;
    sumWrong[data + length - 1] ^= 0x01;  // the last byte of zlib's sum of the inflated rows
    struct Case {
        const char* what;
        Bytes bytes;
        bool shown;
    } cases[] = {
        {"a data byte damaged, the chunk's CRC as written", dataDamaged, false},
        {"zlib's sum wrong, the chunk's CRC made over it", withCrc(sumWrong), true},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf("sum-case.png");
        WriteFile(path, c.bytes);
        PngImage image;
        EXPECT_EQ(image.Load(path.c_str()), c.shown) << c.what;
        EXPECT_EQ(image.LoadFromMemory(c.bytes.data(), c.bytes.size()), c.shown) << c.what;
        // These are the pixels of the memory load, which ran last. The null check is needed
        // because a failed EXPECT lets the loop go on.
        if (c.shown && image.GetPixels()) {
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.GetPixels())) << c.what;
        }
    }
}

TEST_F(PngImageTest, OneObjectDecodesPicturesOfChangingSizes)
{
    // An animation reuses one decoder: a smaller picture goes into the kept buffer, a larger one
    // into a new buffer, and each comes out whole.
    PngImage image;
    int n = 0;
    // The order makes the picture shrink, grow past the first size, stay the same and shrink to a
    // single pixel, all in one object.
    for (const auto& [w, h] : {std::pair{4, 4}, {2, 3}, {8, 8}, {8, 8}, {1, 1}}) {
        PngLayout layout;
        layout.colorType = PNG_COLOR_TYPE_RGBA;
        layout.width = w;
        layout.height = h;
        Bytes expected;
        for (int y = 0; y < h; ++y) {
            Bytes row;
            for (int x = 0; x < w; ++x) {
                // The step of 40 sets each picture apart from the one before, so stale pixels show
                // even between the two 8 x 8 pictures. The highest start value is 3 x 40 + 63 =
                // 183, so nothing wraps.
                const auto v = static_cast<unsigned char>(n * 40 + y * w + x);
                row.insert(row.end(), {v, static_cast<unsigned char>(v + 1), static_cast<unsigned char>(v + 2), 200});
                expected.insert(expected.end(), {static_cast<unsigned char>(v + 2), static_cast<unsigned char>(v + 1), v, 200});
            }
            layout.rows.push_back(row);
        }
        // The same path is written anew each time, so the decoder has to read the file again and
        // may not go by the name.
        const std::string path = PathOf("frame.png");
        ASSERT_TRUE(WritePng(path, layout));
        ASSERT_TRUE(image.Load(path.c_str())) << n;
        EXPECT_EQ(image.GetWidth(), w);
        EXPECT_EQ(image.GetHeight(), h);
        EXPECT_EQ(Pixels(image), expected) << "picture " << n;
        ++n;
    }
}

TEST_F(PngImageTest, FreePixelsKeepsTheSize)
{
    const std::string path = PathOf("size.png");
    ASSERT_TRUE(WritePng(path, With(PngLayout{}, [](PngLayout& s) { s.width = 3; s.height = 1; s.rows = {Bytes(9, 1)}; })));
    PngImage image;
    ASSERT_TRUE(image.Load(path.c_str()));
    // From here on the size describes a picture whose pixels are gone, so GetPixels, not GetWidth,
    // tells whether there is something to read.
    image.FreePixels();
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 1);
}

// An RGBA picture of w x h whose every byte differs, and its BGRA pixels as the decoders give them.
PngLayout Rgba(int w, int h, Bytes& expected)
{
    PngLayout layout;
    layout.colorType = PNG_COLOR_TYPE_RGBA;
    layout.width = w;
    layout.height = h;
    // The caller's vector may hold an earlier picture; without this the new pixels would be
    // appended to it.
    expected.clear();
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x) {
            // Each pixel takes four successive values, so the bytes all differ only up to 64
            // pixels. The 5 x 3 picture, the largest asked for here, ends at 59.
            const auto v = static_cast<unsigned char>(4 * (y * w + x));
            row.insert(row.end(), {v, static_cast<unsigned char>(v + 1), static_cast<unsigned char>(v + 2), static_cast<unsigned char>(v + 3)});
            expected.insert(expected.end(), {static_cast<unsigned char>(v + 2), static_cast<unsigned char>(v + 1), v, static_cast<unsigned char>(v + 3)});
        }
        layout.rows.push_back(row);
    }
    return layout;
}

TEST_F(PngImageTest, LoadIntoFillsTheCallersBufferAndNeverWritesPastIt)
{
    Bytes expected;
    const std::string path = PathOf("into.png");
    ASSERT_TRUE(WritePng(path, Rgba(5, 3, expected)));
    // The 5 x 3 picture holds only values from 0 to 59, so 0xA5 cannot be mistaken for a decoded
    // byte.
    constexpr unsigned char kUntouched = 0xA5;
    constexpr std::size_t kGuard = 64;
    struct Case {
        const char* what;
        // What the decoder is told it may fill. The real buffer is kGuard bytes longer, so a write
        // past the limit lands in memory the test owns and can inspect.
        std::size_t capacity;
        bool decodes;
    };
    for (const Case& c : {Case{"exactly the picture's bytes", 5 * 3 * 4, true},
                          Case{"more room than the picture needs", 5 * 3 * 4 + 7, true},
                          Case{"one byte short", 5 * 3 * 4 - 1, false},
                          Case{"no room", 0, false}}) {
        Bytes buffer(c.capacity + kGuard, kUntouched);
        PngImage image;
        ASSERT_EQ(image.LoadInto(QString::fromStdString(path), buffer.data(), c.capacity), c.decodes) << c.what;
        EXPECT_EQ(image.GetPixels(), nullptr) << c.what;  // the pixels are the caller's
        if (c.decodes) {
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(expected.size())), expected) << c.what;
        }
        // After a decode the check begins behind the 60 picture bytes, so in the roomier case the
        // 7 spare bytes must be intact as well as the guard. After a refusal it begins at 0: a
        // buffer that is too small must not be filled even in part.
        for (std::size_t i = c.decodes ? expected.size() : 0; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], kUntouched) << c.what << ": byte " << i << " written";
    }
    PngImage image;
    // The stated 1000 bytes would be enough for the 60 needed, so only the null pointer can be the
    // reason to refuse.
    EXPECT_FALSE(image.LoadInto(QString::fromStdString(path), nullptr, 1000));
}

TEST_F(PngImageTest, APictureIsDecodedIntoAFrameGivenBackOnlyWhenNobodyElseHoldsIt)
{
    Bytes expected;
    const QString path = QString::fromStdString(PathOf("frame.png"));
    ASSERT_TRUE(WritePng(path.toStdString(), Rgba(4, 3, expected)));
    // constBits reads without detaching; bits() would first copy a shared image and so move the
    // memory this test compares. Rows of 4-byte pixels need no padding, so the size is exactly
    // width x height x 4.
    const auto bytesOf = [](const QImage& image) {
        return Bytes(image.constBits(), image.constBits() + image.sizeInBytes());
    };
    QString reason;

    QImage free(4, 3, QImage::Format_ARGB32);
    free.fill(0x11111111u);
    // Noted before the move, since `free` may not hold the image afterwards. The same address in
    // the result shows that no new frame was allocated.
    const uchar* memory = free.constBits();
    const QImage into = figmora::DecodePictureFile(path, figmora::ImageType::Png, reason, 1'000'000, std::move(free));
    EXPECT_EQ(into.constBits(), memory) << "the frame given back was not decoded into";
    EXPECT_EQ(bytesOf(into), expected);

    // A frame still shown elsewhere keeps its pixels.
    QImage shown(4, 3, QImage::Format_ARGB32);
    shown.fill(0x22222222u);
    // Copying a QImage shares its pixels, so after `shown` is moved away this second holder still
    // refers to them. Decoding into that memory would change the picture `held` shows.
    const QImage held = shown;
    const QImage beside = figmora::DecodePictureFile(path, figmora::ImageType::Png, reason, 1'000'000, std::move(shown));
    EXPECT_EQ(bytesOf(beside), expected);
    EXPECT_NE(beside.constBits(), held.constBits());
    // The fill value is one byte repeated four times, so the untouched frame is 48 bytes of 0x22
    // in whatever byte order.
    EXPECT_EQ(bytesOf(held), Bytes(4 * 3 * 4, 0x22));

    // A frame of another size or format is not used.
    for (QImage other : {QImage(2, 2, QImage::Format_ARGB32), QImage(4, 3, QImage::Format_RGB32)}) {
        // `other` starts as a copy that shares its pixels with the list's element. Filling it
        // detaches it, so it is the sole holder and only its size or format can rule it out. The
        // RGB32 frame has the right size and the same 4 bytes a pixel, which leaves the format
        // alone to tell.
        other.fill(0);
        const QImage decoded = figmora::DecodePictureFile(path, figmora::ImageType::Png, reason, 1'000'000, std::move(other));
        EXPECT_EQ(decoded.size(), QSize(4, 3));
        EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
        EXPECT_EQ(bytesOf(decoded), expected);
    }
}

}  // namespace

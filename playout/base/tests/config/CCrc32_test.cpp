/*
 * Holds CCrc32 to zlib's crc32 as the reference, over byte buffers, chained updates and QString
 * text. ZlibCrc wraps the zlib call, and the tests compare its sum of the expected bytes with what
 * the class returns. The object is const throughout, so no call depends on an earlier one.
 */
#include "Corestead/config/CCrc32.h"

#include <QString>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {
unsigned int ZlibCrc(const std::string& bytes)
{
    return static_cast<unsigned int>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
}  // namespace

TEST(CCrc32, MatchesZlibOnKnownAndRandomInput)
{
    const CCrc32 crc;
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(crc.crc32(reinterpret_cast<const unsigned char*>(check.data()), 9), 0xCBF43926u);

    // The fixed seed gives the same bytes in every run.
    std::mt19937 rng(7);
    for (int size : {1, 2, 3, 255, 256, 4096, 100000}) {
        std::string bytes(static_cast<size_t>(size), '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng());
        EXPECT_EQ(crc.crc32(reinterpret_cast<const unsigned char*>(bytes.data()), size), ZlibCrc(bytes)) << size;
    }
}

TEST(CCrc32, EmptyAndNullGiveZero)
{
    const CCrc32 crc;
    const unsigned char byte = 0x41;
    EXPECT_EQ(crc.crc32(&byte, 0), 0u);
    EXPECT_EQ(crc.crc32(nullptr, 5), 0u);
    EXPECT_EQ(crc.crc32(&byte, -1), 0u);
    EXPECT_EQ(crc.crc32(QString(), 0), 0u);
}

TEST(CCrc32, UpdateInPiecesEqualsWhole)
{
    const CCrc32 crc;
    const std::string a = "hello ", b = "world";
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    // The first sum seeds the second call; 0 starts the chain.
    EXPECT_EQ(crc.Update(crc.Update(0, pa, a.size()), pb, b.size()), ZlibCrc(a + b));
}

TEST(CCrc32, TextIsSummedInTheAnsiCodePage)
{
    const CCrc32 crc;
    // The length counts characters, not bytes: 2 covers four GBK bytes, 1 covers D6 D0.
    EXPECT_EQ(crc.crc32(QString::fromUtf8("中文"), 2), ZlibCrc("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(crc.crc32(QString::fromUtf8("中文"), 1), ZlibCrc("\xD6\xD0"));
    // -1 sums the whole text with its terminator.
    EXPECT_EQ(crc.crc32(QStringLiteral("abc"), -1), ZlibCrc(std::string("abc\0", 4)));
}

/*
 * Checks the playlist record ItemInfo through copying, CRC-32 fingerprinting and binary archiving.
 * Distinct() supplies a filled record to tests of all three. The fingerprint tests rebuild the
 * summed bytes by hand, with PutInt and GBK literals, and pass them to zlib, so the expected sum
 * does not come from the code under test. The archive tests pin the layout byte by byte once, and
 * use the same offsets to damage archives at chosen places. A load that fails must leave the
 * target record as it was.
 */
#include "Corestead/playlist/ItemInfo.h"

#include <QString>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The loop variable is unsigned because a plain char may be negative, and shifting it would then
// index before the start of digits. The byte 0xD0 becomes "d0".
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

// Pairs digits into bytes and holds a half-read byte in nibble, where -1 means that none is
// pending. Only lowercase digits count: any other character, an uppercase digit included, is
// skipped like a blank, and an unpaired last digit is dropped. "16 00" gives the two bytes 0x16
// and 0x00.
std::string FromHex(std::string_view hex)
{
    std::string out;
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;  // blanks and line breaks only group the bytes
        if (nibble < 0) {
            nibble = v;
        } else {
            // The first digit is the high half: '4' then 'd' gives 4 << 4 | 13 = 0x4d.
            out.push_back(static_cast<char>(nibble << 4 | v));
            nibble = -1;
        }
    }
    return out;
}

// Appends the four bytes in the machine's own order. The literals in these tests are
// little-endian, so 5 has to come out as 05 00 00 00.
void PutInt(std::string& out, std::int32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// Reference sum for the fingerprint tests: CRC-32 started from 0, which makes the sum of an empty
// string 0.
std::uint32_t Zlib(const std::string& bytes)
{
    return static_cast<std::uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A record whose every field differs from its default and from the others.
ItemInfo Distinct()
{
    ItemInfo item;
    item.soleid = 101;
    item.index = 7;
    item.mediatype = 3;
    item.totallen = 0x00011800;
    item.inpoint = 0x00000105;
    item.outpoint = 0x00011700;
    item.breakpoint = 0x00000a00;
    item.mediawidth = 1920;
    item.mediaheight = 1080;
    item.mediafps = 50;
    item.starttime = 36000000;
    item.playtime = 36005000;
    item.playmode = 2;
    item.reserved1 = -5;
    item.mediapath = QStringLiteral("MediaMain\\news\\a.mxf");
    item.reserved2 = -6;
    item.cgpath = QString::fromUtf8("CGMain\\台标.cg");
    item.remark = QString::fromUtf8("备注 \xF0\x9F\x8E\xAC é ☃");  // a surrogate pair and characters GBK lacks
    item.enablestate = 2;
    item.timeerror = 1;
    item.fileexist = 0;
    item.playstate = 1;
    item.audiochannel = 0;
    item.StopLineState = 1;
    item.CountDownState = 3;
    item.IsCountDown = 1;
    // A fixed number rather than the record's computed fingerprint, so a copy or a load that
    // recalculated crc instead of carrying it would show up.
    item.crc = 0xDEADBEEF;
    return item;
}

}  // namespace

// Other tests lean on these values. GoldenBytes leaves mediafps, playtime, fileexist and
// audiochannel alone and expects 25, -1, 1 and 3 in the archive, and the first case of
// WorkedValues is the fingerprint of exactly this record. Changing a default therefore changes
// those expectations too.
TEST(ItemInfo, Defaults)
{
    const ItemInfo item;
    EXPECT_EQ(item.soleid, 0);
    EXPECT_EQ(item.index, -1);
    EXPECT_EQ(item.mediatype, 0);
    EXPECT_EQ(item.totallen, 0);
    EXPECT_EQ(item.inpoint, 0);
    EXPECT_EQ(item.outpoint, 0);
    EXPECT_EQ(item.breakpoint, 0);
    EXPECT_EQ(item.mediawidth, 0);
    EXPECT_EQ(item.mediaheight, 0);
    EXPECT_EQ(item.mediafps, 25);
    EXPECT_EQ(item.starttime, 0);
    EXPECT_EQ(item.playtime, -1);
    EXPECT_EQ(item.playmode, -1);
    EXPECT_EQ(item.reserved1, -1);
    EXPECT_TRUE(item.mediapath.isEmpty());
    EXPECT_EQ(item.reserved2, -1);
    EXPECT_TRUE(item.cgpath.isEmpty());
    EXPECT_TRUE(item.remark.isEmpty());
    EXPECT_EQ(item.enablestate, 0);
    EXPECT_EQ(item.timeerror, 0);
    EXPECT_EQ(item.fileexist, 1);
    EXPECT_EQ(item.playstate, 3);
    EXPECT_EQ(item.audiochannel, 3);
    EXPECT_EQ(item.StopLineState, 0);
    EXPECT_EQ(item.CountDownState, 0);
    EXPECT_EQ(item.IsCountDown, 0);
    EXPECT_EQ(item.crc, 0u);
}

TEST(ItemInfo, CopiesCarryEveryFieldIncludingReservedAndFingerprint)
{
    const ItemInfo source = Distinct();
    const ItemInfo copy(source);
    EXPECT_EQ(copy, source);
    // The reserved fields and crc are also compared by value, so the test holds even if operator==
    // were to leave them out.
    EXPECT_EQ(copy.reserved1, -5);
    EXPECT_EQ(copy.reserved2, -6);
    EXPECT_EQ(copy.crc, 0xDEADBEEFu);
    ItemInfo assigned;
    assigned = source;
    EXPECT_EQ(assigned, source);
    // Copies are independent values.
    assigned.remark = QStringLiteral("changed");
    EXPECT_NE(assigned.remark, source.remark);
}

struct FingerprintCase {
    const char* name;
    ItemInfo item;
    std::uint32_t expected;
};

// The 84 bytes of the default record are 21 integers of four bytes, 13 before the texts and 8
// after them. An empty text adds nothing, since neither a length nor a terminator is summed; "abc"
// adds just its three bytes.
TEST(ItemInfoFingerprint, WorkedValues)
{
    ItemInfo abc;
    abc.mediapath = QStringLiteral("abc");
    const FingerprintCase cases[] = {
        {"default record (84 bytes, empty texts)", ItemInfo{}, 0xE7BD532Bu},
        {"mediapath abc", abc, 0x91184477u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playout::ComputeItemFingerprint(c.item), c.expected) << c.name;

    // No items means no bytes to sum, and a CRC-32 started from 0 stays 0.
    EXPECT_EQ(playout::ComputeListFingerprint({}), 0u);
    ItemInfo only;
    // The list sum reads the crc stored in each item, so it has to be filled in first. Here it
    // becomes 0xE7BD532B, as in the first case above, and the list sum covers its four bytes.
    only.crc = playout::ComputeItemFingerprint(only);
    const std::vector<ItemInfo> list = {only};
    EXPECT_EQ(playout::ComputeListFingerprint(list), 0x5788C0E4u);
}

// Builds the expected input in the order the fingerprint must follow: the integers from soleid to
// playmode, then the three texts converted to GBK, then the integers from enablestate to
// IsCountDown. Moving a field in this order changes the fingerprint of nearly any record.
TEST(ItemInfoFingerprint, CoversTheDocumentedBytesInOrder)
{
    const ItemInfo item = Distinct();
    std::string bytes;
    for (std::int32_t v : {item.soleid, item.index, item.mediatype, item.totallen, item.inpoint, item.outpoint,
                           item.breakpoint, item.mediawidth, item.mediaheight, item.mediafps, item.starttime,
                           item.playtime, item.playmode})
        PutInt(bytes, v);
    bytes += "MediaMain\\news\\a.mxf";
    bytes += "CGMain\\\xCC\xA8\xB1\xEA.cg";        // 台标 in GBK
    // The clapper board is two UTF-16 code units but gives a single '?', so the conversion has to
    // treat a surrogate pair as one character.
    bytes += "\xB1\xB8\xD7\xA2 ? \xA8\xA6 ?";  // 备注, é in GBK; the clapper board and ☃ become '?'
    for (std::int32_t v : {item.enablestate, item.timeerror, item.fileexist, item.playstate, item.audiochannel,
                           item.StopLineState, item.CountDownState, item.IsCountDown})
        PutInt(bytes, v);
    EXPECT_EQ(playout::ComputeItemFingerprint(item), Zlib(bytes));

    // Neither the reserved fields nor the stored fingerprint take part.
    ItemInfo other = item;
    // Leaving crc out of the sum lets a record that already carries a fingerprint be summed again
    // with the same result.
    other.reserved1 = 99;
    other.reserved2 = 98;
    other.crc = 1;
    EXPECT_EQ(playout::ComputeItemFingerprint(other), playout::ComputeItemFingerprint(item));
    // Every other field does.
    other.IsCountDown = 0;
    // The reserved fields and crc still differ here, but the check above showed that they have no
    // effect, so the new result comes from IsCountDown alone. It is the last value summed, which
    // shows that the sum reaches the end of the record.
    EXPECT_NE(playout::ComputeItemFingerprint(other), playout::ComputeItemFingerprint(item));
}

TEST(ItemInfoFingerprint, LongTextsAreSummedWhole)
{
    // Texts far longer than one step of the summing, plain and converted, and a list of many items.
    ItemInfo item;
    item.mediapath = QString(1500, QLatin1Char('m'));
    item.cgpath = QString(700, QChar(0x53F0));  // 台, two bytes each in GBK
    // The leading x puts every two-byte é at an odd offset in the converted text, so a step of
    // even size ends in the middle of a character. In GBK the remark takes 1 + 600 * 2 + 1 = 1202
    // bytes.
    item.remark = QStringLiteral("x") + QString(600, QChar(0x00E9)) + QStringLiteral("y");
    std::string bytes;
    for (std::int32_t v : {item.soleid, item.index, item.mediatype, item.totallen, item.inpoint, item.outpoint,
                           item.breakpoint, item.mediawidth, item.mediaheight, item.mediafps, item.starttime,
                           item.playtime, item.playmode})
        PutInt(bytes, v);
    bytes += std::string(1500, 'm');
    for (int i = 0; i < 700; ++i)
        bytes += "\xCC\xA8";
    bytes += "x";
    for (int i = 0; i < 600; ++i)
        bytes += "\xA8\xA6";
    bytes += "y";
    for (std::int32_t v : {item.enablestate, item.timeerror, item.fileexist, item.playstate, item.audiochannel,
                           item.StopLineState, item.CountDownState, item.IsCountDown})
        PutInt(bytes, v);
    EXPECT_EQ(playout::ComputeItemFingerprint(item), Zlib(bytes));

    std::vector<ItemInfo> list(300);
    std::string crcs;
    for (std::size_t k = 0; k < list.size(); ++k) {
        // The product is cut to 32 bits, and as the multiplier is odd, all 300 values differ. For
        // k = 2 the product 5308871522 becomes 1013904226.
        list[k].crc = static_cast<std::uint32_t>(k * 2654435761u);
        PutInt(crcs, static_cast<std::int32_t>(list[k].crc));
    }
    EXPECT_EQ(playout::ComputeListFingerprint(list), Zlib(crcs));
}

// Each stored crc enters as four little-endian bytes, so 0x01020304 is summed as 04 03 02 01. The
// items need not carry their true fingerprints, because the list sum takes crc as it stands.
// Swapping two items changes the result.
TEST(ItemInfoFingerprint, ListSumsTheStoredFingerprintsInOrder)
{
    ItemInfo a, b;
    a.crc = 0x01020304;
    b.crc = 0xA0B0C0D0;
    const std::vector<ItemInfo> ab = {a, b}, ba = {b, a};
    EXPECT_EQ(playout::ComputeListFingerprint(ab), Zlib(std::string("\x04\x03\x02\x01\xD0\xC0\xB0\xA0", 8)));
    EXPECT_NE(playout::ComputeListFingerprint(ab), playout::ComputeListFingerprint(ba));
}

// The reserved fields are not in the archive and a load does not touch them, so they keep whatever
// the target held. The stored crc is archived like any other field and comes back as 0xDEADBEEF.
TEST(ItemInfoArchive, RoundTripKeepsEveryArchivedFieldAndNotTheReservedOnes)
{
    const ItemInfo source = Distinct();
    const auto archive = playout::SaveItemArchive(source);
    ASSERT_TRUE(archive);
    ItemInfo loaded;
    std::string error;
    ASSERT_TRUE(playout::LoadItemArchive(archive->data(), archive->size(), loaded, &error)) << error;
    ItemInfo expected = source;
    expected.reserved1 = -1;  // a fresh record keeps its own reserved values
    expected.reserved2 = -1;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.remark, source.remark);  // characters outside the ANSI code page survive exactly

    // Loading into a record that holds other reserved values keeps those.
    ItemInfo target;
    target.reserved1 = 42;
    target.reserved2 = 43;
    ASSERT_TRUE(playout::LoadItemArchive(archive->data(), archive->size(), target));
    EXPECT_EQ(target.reserved1, 42);
    EXPECT_EQ(target.reserved2, 43);
}

// The 145 fixed bytes are a 45-byte head, 13 integers (52), three text counts (12), 8 integers
// (32) and crc (4). Texts are stored as UTF-16, so the second record adds 100 + 1 + 2 = 103 units
// of two bytes.
TEST(ItemInfoArchive, SizeIsFixedPartPlusTwoBytesPerCodeUnit)
{
    ItemInfo item;
    EXPECT_EQ(playout::SaveItemArchive(item)->size(), 145u);
    item.mediapath = QString(100, u'x');
    item.cgpath = QString::fromUtf8("字");
    item.remark = QString::fromUtf8("\xF0\x9F\x8E\xAC");  // two code units
    EXPECT_EQ(playout::SaveItemArchive(item)->size(), 145u + 2 * 103);
}

// One record archived with the Boost release of this build; a change here means peers of two
// builds would no longer understand each other.
TEST(ItemInfoArchive, GoldenBytes)
{
    ItemInfo item;
    item.soleid = 5;
    item.index = 2;
    item.totallen = 0x00011800;
    item.outpoint = 0x00011800;
    item.starttime = 3600000;
    item.playmode = 2;
    item.mediapath = QStringLiteral("M\\a");
    item.remark = QString::fromUtf8("中");
    item.playstate = 1;
    item.crc = 0x11223344;
    // The signature starts with its own length in eight bytes, 0x16 = 22, followed by 22
    // characters, which makes 30 bytes. Version, sizes and byte order take 10 more and the class
    // information 5, so soleid starts at offset 45. CorruptArchivesAreErrors and
    // RandomGarbageNeverCrashes count on these offsets.
    const std::string golden = FromHex(
        "1600000000000000 73657269616c697a6174696f6e3a3a61726368697665"  // signature
        "1200 04080408 01000000"                                          // library version 18, native sizes, byte order
        "00 00000000"                                                     // class information: not tracked, version 0
        "05000000 02000000 00000000 00180100 00000000 00180100 00000000"  // soleid .. breakpoint
        "00000000 00000000 19000000 80ee3600 ffffffff 02000000"           // mediawidth .. playmode
        "03000000 4d005c006100"                                           // mediapath "M\\a"
        "00000000"                                                        // cgpath ""
        "01000000 2d4e"                                                   // remark U+4E2D
        "00000000 00000000 01000000 01000000 03000000 00000000 00000000 00000000"  // enablestate .. IsCountDown
        "44332211");                                                      // crc
    const auto archive = playout::SaveItemArchive(item);
    ASSERT_TRUE(archive);
    // Compared as hex so that a failure prints readable digits instead of raw bytes.
    EXPECT_EQ(Hex(*archive), Hex(golden));

    ItemInfo loaded;
    ASSERT_TRUE(playout::LoadItemArchive(golden.data(), golden.size(), loaded));
    EXPECT_EQ(loaded, item);
}

TEST(ItemInfoArchive, EveryTruncationIsAnErrorAndLeavesTheRecordUntouched)
{
    const auto archive = playout::SaveItemArchive(Distinct());
    ASSERT_TRUE(archive);
    const ItemInfo before = Distinct();
    // Runs from an empty archive up to one that lacks just its last byte, so the cut falls inside
    // each part of the layout in turn.
    for (std::size_t size = 0; size < archive->size(); ++size) {
        ItemInfo target = before;
        std::string error;
        EXPECT_FALSE(playout::LoadItemArchive(archive->data(), size, target, &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
        ASSERT_EQ(target, before) << "half-filled record after " << size << " bytes";
    }
    ItemInfo target = before;
    // A null pointer must be refused even when the length claims ten bytes.
    EXPECT_FALSE(playout::LoadItemArchive(nullptr, 10, target));
    EXPECT_EQ(target, before);
}

// Overwrites the bytes from offset on with the same number of new ones, so the archive keeps its
// length.
struct Corruption {
    const char* name;
    std::size_t offset;
    std::string bytes;
};

TEST(ItemInfoArchive, CorruptArchivesAreErrors)
{
    const auto good = playout::SaveItemArchive(Distinct());
    ASSERT_TRUE(good);
    // The count of mediapath follows the 45-byte head and the 13 integers, at offset 97. It has to
    // move if either of them changes.
    const std::size_t mediapathCount = 45 + 13 * 4;
    // Values with zero bytes are built with an explicit length, because a plain literal would stop
    // at the first zero. The count 00 10 00 00 means 4096 code units, or 8192 bytes, far more than
    // the archive holds.
    const Corruption cases[] = {
        {"signature", 8, "X"},
        {"signature length", 0, std::string("\xff\xff\xff\x7f", 4)},
        {"newer library version", 30, std::string("\xc8\x00", 2)},
        {"native long size", 33, "\x04"},
        {"class version", 41, "\x07"},
        {"text count past the end", mediapathCount, std::string("\x00\x10\x00\x00", 4)},
        {"text count of gigabytes", mediapathCount, std::string("\xff\xff\xff\xff", 4)},
    };
    for (const auto& c : cases) {
        std::string bad = *good;
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        ItemInfo target;
        std::string error;
        EXPECT_FALSE(playout::LoadItemArchive(bad.data(), bad.size(), target, &error)) << c.name;
        EXPECT_EQ(target, ItemInfo{}) << c.name;
    }
}

// The fixed seed gives the same 3000 inputs in each run, so a failing round can be repeated. A
// load may succeed, as a changed integer is still a valid value; only a refused load has to leave
// the target unchanged.
TEST(ItemInfoArchive, RandomGarbageNeverCrashes)
{
    std::mt19937 rng(11);
    const auto good = playout::SaveItemArchive(Distinct());
    ASSERT_TRUE(good);
    const std::string header = good->substr(0, 45);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        switch (round % 3) {
        case 0:  // noise
            bytes.resize(rng() % 400);
            for (char& b : bytes)
                b = static_cast<char>(rng());
            break;
        case 1:  // a valid header followed by noise
            bytes = header;
            bytes.resize(header.size() + rng() % 400);
            for (std::size_t i = header.size(); i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(rng());
            break;
        default:  // a valid archive with a few bytes changed after the signature
            bytes = *good;
            // Offset 30 is the first byte after the signature, so the changes land in the version,
            // the class information or the record itself.
            for (int flips = 0; flips < 3; ++flips)
                bytes[30 + rng() % (bytes.size() - 30)] = static_cast<char>(rng());
            break;
        }
        ItemInfo target;
        const ItemInfo before = target;
        if (!playout::LoadItemArchive(bytes.data(), bytes.size(), target)) {
            ASSERT_EQ(target, before) << "round " << round;
        }
    }
}

// The limit itself is still allowed: one unit above it is refused with an error text, and chopping
// that unit makes the same record archivable.
TEST(ItemInfoArchive, TextsTooLongToArchiveAreRefused)
{
    ItemInfo item;
    item.remark = QString(static_cast<qsizetype>(playout::detail::kMaxArchivedTextUnits) + 1, u'r');
    std::string error;
    EXPECT_FALSE(playout::SaveItemArchive(item, &error));
    EXPECT_FALSE(error.empty());
    item.remark.chop(1);
    EXPECT_TRUE(playout::SaveItemArchive(item));
}

// The list file the store writes element by element is byte for byte the document the store wrote
// before through a tree of the whole list (CXmlParser), on a list that uses what a file can hold:
// markup characters, line ends, other scripts and characters beyond 16 bits, empty texts, the
// extremes of the numbers, and more than ten thousand items.
#include "StorageTestRig.h"

#include "Corestead/config/CXmlParser.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

using namespace storage_test;

namespace {

QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The order matters: it is the order of the values inside a group, and other code uses positions
// in it as plain numbers. Position 1 is the running index, and 13 to 15 are the three texts. A tag
// that moves takes changes in RichList and in TreeWrittenList with it.
const std::array<const char*, 24> kTags = {
    "soleid",     "index",       "mediatype", "totallen",    "inpoint",   "outpoint",  "breakpoint",   "mediawidth",
    "mediaheight", "mediafps",   "starttime", "playtime",    "playmode",  "mediapath", "cgpath",       "remark",
    "enablestate", "timeerror",  "fileexist", "playstate",   "audiochannel", "StopLineState", "CountDownState",
    "IsCountDown"};

// Texts a list may hold, each as the file spells it (escaped) and as the store holds it.
const std::array<std::pair<const char*, QString>, 10> kTexts = {{
    {"MediaMain\\news\\clip.mxf", QStringLiteral("MediaMain\\news\\clip.mxf")},
    {"a&amp;b &lt;1&gt; &gt;", QStringLiteral("a&b <1> >")},
    {"\"quoted\" 'single'", QStringLiteral("\"quoted\" 'single'")},
    {"line one&#xD;\nline\ttwo", QStringLiteral("line one\r\nline\ttwo")},
    {"早间新闻 第一条", QStringLiteral("早间新闻 第一条")},
    {"beyond 16 bits \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD", QString::fromUtf8("beyond 16 bits \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD")},
    {"]]&gt; %d %s", QStringLiteral("]]> %d %s")},
    {"\xC2\x85 \xC3\xA9 \xEF\xBF\xBD", QString::fromUtf8("\xC2\x85 \xC3\xA9 \xEF\xBF\xBD")},
    {"", QString()},
    {"CGMain\\lower third.cg", QStringLiteral("CGMain\\lower third.cg")},
}};

// RichList picks by item plus tag modulo six, so a number field it fills from here meets all six
// values within six successive items.
constexpr std::array<long long, 6> kNumbers = {0, -1, INT_MIN, INT_MAX, 25'200'000, 0x00011810};

// The list as a file: every value of every item taken from the tables in turn.
std::string RichList(int count)
{
    // The header is spelled as the file spells it, so the version is already escaped here. Its
    // plain form is 2.1 & <beta>, which the test hands to the tree writer.
    std::string text = "<Cuefolio><Itemcount>" + std::to_string(count) +
                       "</Itemcount><GlobalID>7</GlobalID><fileversion>2.1 &amp; &lt;beta&gt;</fileversion>"
                       "<createdate>2016-3-7</createdate><storagedate>早间 \"x\"</storagedate><inplayid>3</inplayid>"
                       "<waitplayid>4</waitplayid>";
    for (int i = 0; i < count; ++i) {
        // %04d sets a least width, not a fixed one: 7 gives item0007 and 10002 gives item10002.
        // That is nine characters and the closing zero, well within 16 bytes.
        char group[16];
        std::snprintf(group, sizeof group, "item%04d", i);
        text += std::string("<") + group + ">";
        for (std::size_t f = 0; f < kTags.size(); ++f) {
            std::string value;
            // The text is number (i * 3 + f - 13) modulo 10. Item 1 gets texts 3, 4 and 5, item 2
            // gets 6, 7 and 8. As 3 and 10 share no factor, each of the three fields goes through
            // all ten texts in ten items.
            if (f >= 13 && f <= 15)
                value = kTexts[(static_cast<std::size_t>(i) * 3 + (f - 13)) % kTexts.size()].first;
            else if (f == 1)
                value = std::to_string(i);
            else
                value = std::to_string(kNumbers[(static_cast<std::size_t>(i) + f) % kNumbers.size()]);
            text += std::string("<") + kTags[f] + ">" + value + "</" + kTags[f] + ">";
        }
        text += std::string("</") + group + ">";
    }
    return text + "</Cuefolio>";
}

// The file as the store wrote it through the document tree: the header values, then one group of
// 24 values per item, each set as a text through the parser, and the tree saved.
std::string TreeWrittenList(CCuefolioStorageObject& store, const QString& version, const QString& storageDate,
                            const std::filesystem::path& path)
{
    // The reference is built from what the store holds after loading, not from the source text.
    // The two header texts come in as parameters instead.
    const std::vector<ItemInfo> items = store.GetItems();
    const platform::OleDate date = store.GetBaseDate();
    CXmlParser parser;
    EXPECT_TRUE(parser.CreateXmlFile(Q(path), QStringLiteral("Cuefolio")));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.Itemcount"), QString::number(items.size())));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.GlobalID"), QString::number(store.GetGlobalID())));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.fileversion"), version));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.createdate"), QStringLiteral("%1-%2-%3")
                                                                                   .arg(date.GetYear())
                                                                                   .arg(date.GetMonth())
                                                                                   .arg(date.GetDay())));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.storagedate"), storageDate));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.inplayid"), QString::number(store.GetInPlay())));
    EXPECT_TRUE(parser.SetStringValue(QStringLiteral("Cuefolio.waitplayid"), QString::number(store.GetWaitPlay())));
    // The names are filled in once and stay; the loop over the items replaces just the second
    // halves, so every one of the 24 must be set anew for each item.
    std::array<std::pair<QString, QString>, 24> values;
    for (std::size_t f = 0; f < kTags.size(); ++f)
        values[f].first = QString::fromUtf8(kTags[f]);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemInfo& it = items[i];
        // These are the 21 numbers in the order of kTags with the three texts left out, so they
        // line up with the tags up to 12 and are three places behind from 16 on.
        const std::array<std::int32_t, 21> numbers = {
            it.soleid,     it.index,     it.mediatype,  it.totallen,  it.inpoint,      it.outpoint,      it.breakpoint,
            it.mediawidth, it.mediaheight, it.mediafps, it.starttime, it.playtime,     it.playmode,      it.enablestate,
            it.timeerror,  it.fileexist,  it.playstate, it.audiochannel, it.StopLineState, it.CountDownState, it.IsCountDown};
        for (std::size_t f = 0; f < 13; ++f)
            values[f].second = QString::number(numbers[f]);
        values[13].second = it.mediapath;
        values[14].second = it.cgpath;
        values[15].second = it.remark;
        // Tag 16, enablestate, takes numbers[13], and tag 23, IsCountDown, takes numbers[20], the
        // last one.
        for (std::size_t f = 16; f < 24; ++f)
            values[f].second = QString::number(numbers[f - 3]);
        // rightJustified pads to four digits and cuts nothing off, which matches the %04d of
        // RichList also above item 9999.
        const QString prefix = QStringLiteral("Cuefolio.item") + QString::number(i).rightJustified(4, u'0');
        EXPECT_TRUE(parser.SetChildValues(prefix, values)) << prefix.toStdString();
    }
    EXPECT_TRUE(parser.SaveXmlFile());
    return airvane_test::ReadFileBytes(path);
}

}  // namespace

TEST_F(StoreTest, ListSavedElementByElementIsTheDocumentTheTreeWrote)
{
    StoreRig rig(0);
    CCuefolioStorageObject& store = *rig.store;
    airvane_test::TempDir dir;
    const auto source = dir / "rich.ply";
    // Items run from 0 to 10002, so the last three have a group name with five digits.
    airvane_test::WriteFileBytes(source, RichList(10'003));
    ASSERT_TRUE(store.LoadFile(Q(source)));
    ASSERT_EQ(store.GetItemCount(), 10'003);
    const std::vector<ItemInfo> items = store.GetItems();
    // Item 1 takes text (1 * 3 + 0) % 10 = 3 as its path, the one with the escaped carriage
    // return. The next line checks (2 * 3 + 2) % 10 = 8, the empty text.
    EXPECT_EQ(items[1].mediapath, kTexts[3].second) << "the fixture loads as meant";
    EXPECT_EQ(items[2].remark, kTexts[8].second);

    const auto saved = dir / "saved.ply";
    ASSERT_TRUE(store.SaveFile(Q(saved)));
    const std::string bytes = airvane_test::ReadFileBytes(saved);
    const std::string expected =
        TreeWrittenList(store, QStringLiteral("2.1 & <beta>"), QStringLiteral("早间 \"x\""), dir / "tree.ply");
    // Two empty strings would compare equal, so a reference that came out empty must stop the test
    // here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bytes.size(), expected.size());
    // The comparison is made inside EXPECT_TRUE so that a failure does not print both documents.
    // The mismatch call is given both ends because the lengths may differ.
    EXPECT_TRUE(bytes == expected) << "first difference at byte "
                                   << std::distance(bytes.begin(), std::mismatch(bytes.begin(), bytes.end(),
                                                                                 expected.begin(), expected.end())
                                                                       .first);
    EXPECT_NE(bytes.find("<item10002><soleid>"), std::string::npos);

    // And it loads back to the same list.
    ASSERT_TRUE(store.LoadFile(Q(saved)));
    const std::vector<ItemInfo> again = store.GetItems();
    ASSERT_EQ(again.size(), items.size());
    // Steps of 997 give eleven samples, from 0 to 9970. They still meet all ten texts in each text
    // field and all six start times, because 997 shares no factor with 10 or 6.
    for (std::size_t i = 0; i < items.size(); i += 997) {
        EXPECT_EQ(again[i].mediapath, items[i].mediapath) << i;
        EXPECT_EQ(again[i].cgpath, items[i].cgpath) << i;
        EXPECT_EQ(again[i].remark, items[i].remark) << i;
        EXPECT_EQ(again[i].starttime, items[i].starttime) << i;
    }
}

// The playlist store's list files: the ".ply" document, the old binary format, and the faults that
// would lose or wipe a list.
#include "StorageTestRig.h"

#include "Corestead/config/CIni.h"
#include "PlatformOs/TextCodec.h"

#include "AirvaneTest/FileSizeLimit.h"
#include "AirvaneTest/TempDir.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <string>

using namespace storage_test;

namespace {

using airvane_test::ReadFileBytes;
using airvane_test::WriteFileBytes;

QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A store on an edit station (no link, no threads) with the rig's host texts and clock (today is
// 2016-03-07).
struct FileRig {
    FileRig() : rig(0) {}
    CCuefolioStorageObject& store() { return *rig.store; }
    StoreRig rig;
    airvane_test::TempDir dir;
};

// A record with every stored field away from its default.
ItemInfo FullItem(int index, int soleid)
{
    ItemInfo item;
    item.soleid = soleid;
    item.index = index;
    item.mediatype = 3;
    item.totallen = 0x00011810;
    item.inpoint = 0x00000105;
    item.outpoint = 0x00011000;
    item.breakpoint = 0x00000a00;
    item.mediawidth = 1920;
    item.mediaheight = 1080;
    item.mediafps = 30;
    item.starttime = 25'200'000 + index;
    item.playtime = -7;
    item.playmode = 2;
    item.mediapath = QStringLiteral("MediaMain\\新闻\\a&b <1>.mxf");
    item.cgpath = QStringLiteral("CGMain\\logo \"x\".cg");
    item.remark = QStringLiteral("line one\r\nline\ttwo ]]> %d");
    item.enablestate = 2;
    item.timeerror = 1;
    item.fileexist = 0;
    item.playstate = 0;
    item.audiochannel = 1;
    item.StopLineState = 1;
    item.CountDownState = 3;
    item.IsCountDown = 1;
    return item;
}

void Insert(CCuefolioStorageObject& store, ItemInfo item)
{
    ASSERT_TRUE(store.InsertItem(item));
}

// A list file with the header values given and the item groups given as raw XML.
std::string PlyFile(const std::string& count, const std::string& groups, const std::string& createDate = "2016-3-7")
{
    return "<Cuefolio><Itemcount>" + count + "</Itemcount><GlobalID>99</GlobalID><fileversion>2.1</fileversion>"
           "<createdate>" + createDate + "</createdate><storagedate>Morning</storagedate><inplayid>4</inplayid>"
           "<waitplayid>5</waitplayid>" + groups + "</Cuefolio>";
}

std::string Group(int position, const std::string& body)
{
    char tag[16];
    std::snprintf(tag, sizeof tag, "item%04d", position);
    return std::string("<") + tag + ">" + body + "</" + tag + ">";
}

// Everything a load may change, to show a failed load changed nothing.
struct StoreState {
    std::vector<ItemInfo> items;
    int globalId;
    int inPlay;
    int waitPlay;
    double baseDays;
    std::uint32_t listCrc;
    friend bool operator==(const StoreState&, const StoreState&) = default;
};

StoreState StateOf(CCuefolioStorageObject& store)
{
    return {store.GetItems(), store.GetGlobalID(), store.GetInPlay(), store.GetWaitPlay(),
            store.GetBaseDate().GetDays(), store.GetListCrc()};
}

}  // namespace

// ---- The document -------------------------------------------------------------------------------

TEST_F(StoreTest, SavedFileIsTheDocumentOtherInstallationsRead)
{
    FileRig f;
    Insert(f.store(), Item(0, 42, QStringLiteral("MediaMain\\a.mxf")));
    f.store().SetInPlay(42, 0);
    f.store().SetWaitPlay(43);
    f.store().SetGlobalID(44);
    const auto path = f.dir / "list.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(path)));

    // Root first (no declaration, no byte-order mark), the seven list values in order, then the
    // item's 24 values in order; integers in plain decimal, the base date without leading zeros.
    EXPECT_EQ(ReadFileBytes(path),
              "<Cuefolio><Itemcount>1</Itemcount><GlobalID>44</GlobalID><fileversion>1.0</fileversion>"
              "<createdate>2016-3-7</createdate><storagedate>SaveDate</storagedate><inplayid>42</inplayid>"
              "<waitplayid>43</waitplayid>"
              "<item0000><soleid>42</soleid><index>0</index><mediatype>0</mediatype><totallen>4138</totallen>"
              "<inpoint>0</inpoint><outpoint>4138</outpoint><breakpoint>0</breakpoint><mediawidth>0</mediawidth>"
              "<mediaheight>0</mediaheight><mediafps>25</mediafps><starttime>0</starttime><playtime>-1</playtime>"
              "<playmode>-1</playmode><mediapath>MediaMain\\a.mxf</mediapath><cgpath></cgpath><remark></remark>"
              "<enablestate>0</enablestate><timeerror>0</timeerror><fileexist>1</fileexist><playstate>3</playstate>"
              "<audiochannel>3</audiochannel><StopLineState>0</StopLineState><CountDownState>0</CountDownState>"
              "<IsCountDown>0</IsCountDown></item0000></Cuefolio>");
    EXPECT_TRUE(f.store().IsCuefolioFile(Q(path)));
}

// A save killed before its rename leaves "list.ply.XXXXXX"; the next load and the next save of that
// list clear such leftovers away, and a fresh one (a save in progress) stays.
TEST_F(StoreTest, LoadAndSaveRemoveTheTemporariesOfSavesThatDidNotFinish)
{
    namespace fs = std::filesystem;
    FileRig f;
    Insert(f.store(), Item(0, 42, QStringLiteral("MediaMain\\a.mxf")));
    const auto path = f.dir / "list.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    auto leftover = [&](const char* name, bool old) {
        airvane_test::WriteFileBytes(f.dir / name, "<Cuefolio><Itemc");
        if (old)
            fs::last_write_time(f.dir / name, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    };
    leftover("list.ply.q7Rz0a", true);
    leftover("list.ply.Fresh1", false);
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    EXPECT_FALSE(fs::exists(f.dir / "list.ply.q7Rz0a"));
    EXPECT_TRUE(fs::exists(f.dir / "list.ply.Fresh1"));

    leftover("list.ply.b8Kk2Z", true);
    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    EXPECT_FALSE(fs::exists(f.dir / "list.ply.b8Kk2Z"));
    EXPECT_TRUE(fs::exists(f.dir / "list.ply.Fresh1"));
}

TEST_F(StoreTest, RoundTripRenumbersIdsAndKeepsEveryStoredField)
{
    FileRig f;
    // Ids as a list has them after some edits: neither in order nor equal to the positions.
    const std::vector<int> ids = {7, 3, 12};
    for (int i = 0; i < 3; ++i)
        Insert(f.store(), FullItem(i, ids[static_cast<std::size_t>(i)]));
    f.store().SetBaseDate(platform::OleDate(2016, 3, 7));
    f.store().SetGlobalID(13);
    const auto path = f.dir / "day.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(path)));

    FileRig other;
    ASSERT_TRUE(other.store().LoadFile(Q(path)));
    const auto loaded = other.store().GetItems();
    ASSERT_EQ(loaded.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        ItemInfo expected = FullItem(k, k);
        expected.crc = playout::ComputeItemFingerprint(expected);
        EXPECT_EQ(loaded[static_cast<std::size_t>(k)], expected) << "item " << k;
        int fileId = -1;
        EXPECT_TRUE(other.store().GetFileSoleId(k, fileId));
        EXPECT_EQ(fileId, ids[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(other.store().GetGlobalID(), 3);  // the item count, not the file's 13
    EXPECT_EQ(other.store().GetListCrc(), playout::ComputeListFingerprint(loaded));
    EXPECT_EQ(other.store().GetBaseDate(), platform::OleDate(2016, 3, 7));

    // Saved again, the loaded list gives the same file apart from the new ids.
    const auto again = f.dir / "again.ply";
    ASSERT_TRUE(other.store().SaveFile(Q(again)));
    ASSERT_TRUE(f.store().LoadFile(Q(again)));
    EXPECT_EQ(f.store().GetItems(), loaded);
}

TEST_F(StoreTest, LoadTakesTheListValuesOfTheFile)
{
    FileRig f;
    const auto path = f.dir / "values.ply";
    WriteFileBytes(path, PlyFile("1", Group(0, "<soleid>9</soleid><index>0</index>")));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    EXPECT_EQ(f.store().GetInPlay(), 4);
    EXPECT_EQ(f.store().GetWaitPlay(), 5);
    EXPECT_EQ(f.store().GetGlobalID(), 1);

    // The version and storage date travel on into the next save.
    const auto saved = f.dir / "saved.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(saved)));
    const std::string bytes = ReadFileBytes(saved);
    EXPECT_NE(bytes.find("<fileversion>2.1</fileversion><createdate>2016-3-7</createdate>"
                         "<storagedate>Morning</storagedate>"),
              std::string::npos)
        << bytes;
}

TEST_F(StoreTest, ItemsBeyondTenThousandKeepTheirGroups)
{
    FileRig f;
    constexpr int kItems = 10'002;
    std::string groups;
    for (int i = 0; i < kItems; ++i)
        groups += Group(i, "<soleid>" + std::to_string(i) + "</soleid><index>" + std::to_string(i) + "</index>");
    const auto path = f.dir / "long.ply";
    WriteFileBytes(path, PlyFile(std::to_string(kItems), groups));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    ASSERT_EQ(f.store().GetItemCount(), kItems);

    const auto saved = f.dir / "saved.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(saved)));
    const std::string bytes = ReadFileBytes(saved);
    EXPECT_NE(bytes.find("<item9999><soleid>9999<"), std::string::npos);
    EXPECT_NE(bytes.find("<item10001><soleid>10001<"), std::string::npos);
    FileRig other;
    ASSERT_TRUE(other.store().LoadFile(Q(saved)));
    EXPECT_EQ(other.store().GetItems(), f.store().GetItems());
}

TEST_F(StoreTest, TextsXmlCannotCarryAreSavedAsQuestionMarks)
{
    FileRig f;
    ItemInfo item = Item(0, 1);
    item.remark = QStringLiteral("cue") + QChar(0x01) + QStringLiteral("x") + QChar(0xD800);
    Insert(f.store(), item);
    const auto path = f.dir / "odd.ply";
    // One odd remark must not make the whole list unsavable.
    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    FileRig other;
    ASSERT_TRUE(other.store().LoadFile(Q(path)));
    EXPECT_EQ(other.store().GetItem(0).remark, QStringLiteral("cue?x?"));
}

// ---- Reading values ----------------------------------------------------------------------------

struct DateCase {
    const char* text;
    int year, month, day;  // 0: today (the clock says 2020-05-20)
};

class CreateDates : public StoreTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(CreateDates, BaseDateIsTheCreationDayOrToday)
{
    const DateCase& c = GetParam();
    FileRig f;
    f.rig.clock.Set(*platform::LocalFileTimeFromCalendar({2020, 5, 3, 20, 16, 45, 0, 0}));
    const auto path = f.dir / "dated.ply";
    WriteFileBytes(path, PlyFile("1", Group(0, "<index>0</index>"), c.text));
    f.store().SetBaseDate(platform::OleDate(2010, 1, 1));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    const platform::OleDate expected =
        c.year == 0 ? platform::OleDate(2020, 5, 20) : platform::OleDate(c.year, c.month, c.day);
    EXPECT_EQ(f.store().GetBaseDate(), expected) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, CreateDates, ::testing::Values(
    DateCase{"2016-3-7", 2016, 3, 7},
    DateCase{"2016-03-07", 2016, 3, 7},
    DateCase{" 2016- 3- 7", 2016, 3, 7},      // blanks before a number, as scanf allows
    DateCase{"2000-1-1", 2000, 1, 1},
    DateCase{"3000-12-31", 3000, 12, 31},
    DateCase{"1999-12-31", 0, 0, 0},
    DateCase{"3001-1-1", 0, 0, 0},
    DateCase{"2016-13-1", 0, 0, 0},
    DateCase{"2016-0-1", 0, 0, 0},
    DateCase{"2016-2-30", 0, 0, 0},           // within 1 to 31 but no such day
    DateCase{"2016-3", 0, 0, 0},
    DateCase{"2016/3/7", 0, 0, 0},
    DateCase{"", 0, 0, 0},
    DateCase{"99999999999-3-7", 0, 0, 0}));

TEST_F(StoreTest, PlayModesLoadByNameOrNumber)
{
    FileRig f;
    const auto path = f.dir / "modes.ply";
    std::string groups;
    const char* modes[] = {"顺序播", "4", "定时播", " -2x", "unknown", "顺序播 "};
    for (int i = 0; i < 6; ++i)
        groups += Group(i, "<index>0</index><playmode>" + std::string(modes[i]) + "</playmode>");
    WriteFileBytes(path, PlyFile("6", groups));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    std::vector<int> loaded;
    for (const ItemInfo& item : f.store().GetItems())
        loaded.push_back(item.playmode);
    // A name that is no play mode reads as a number: digits after blanks and a sign, else 0.
    EXPECT_EQ(loaded, (std::vector<int>{3, 4, 0, -2, 0, 0}));
}

TEST_F(StoreTest, APlayModeNameWithoutAUtf8FormMatchesNoFileText)
{
    // A lone surrogate has no UTF-8 form; what a conversion would make of it ("?") is text a file
    // may hold, and must not select the mode.
    FileRig f;
    f.rig.host.texts[17013] = QString(QChar(0xD800)) + QStringLiteral("x");
    const auto path = f.dir / "surrogate.ply";
    WriteFileBytes(path, PlyFile("3", Group(0, "<index>0</index><playmode>?x</playmode>") +
                                          Group(1, "<index>0</index><playmode>\xEF\xBF\xBDx</playmode>") +
                                          Group(2, "<index>0</index><playmode>插入播</playmode>")));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    std::vector<int> loaded;
    for (const ItemInfo& item : f.store().GetItems())
        loaded.push_back(item.playmode);
    EXPECT_EQ(loaded, (std::vector<int>{0, 0, 2}));
}

TEST_F(StoreTest, IntegersReadAsTheCRunTimeReadsThem)
{
    FileRig f;
    const auto path = f.dir / "numbers.ply";
    const std::pair<const char*, int> cases[] = {
        {"  17", 17}, {"+8", 8}, {"-8", -8}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"- 3", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"\t\n5", 5}, {"0x1F", 0},
        {"\r 7", 7}, {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1}, {"000000000000000000042", 42}, {"４２", 0}, {"+-1", 0},
    };
    std::string groups;
    int i = 0;
    for (const auto& [text, value] : cases)
        groups += Group(i++, "<index>0</index><mediawidth>" + std::string(text) + "</mediawidth>");
    WriteFileBytes(path, PlyFile(std::to_string(i), groups));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    const auto items = f.store().GetItems();
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t k = 0; k < items.size(); ++k)
        EXPECT_EQ(items[k].mediawidth, cases[k].second) << '"' << cases[k].first << '"';
}

TEST_F(StoreTest, DisplayNamesOfLogicalRootsBecomeTheRoots)
{
    FileRig f;
    const auto path = f.dir / "paths.ply";
    struct PathCase {
        const char* stored;     // as mediapath and as cgpath
        const char* mediapath;  // as loaded
        const char* cgpath;
    };
    const PathCase cases[] = {
        {"主素材库\\news\\a.mxf", "MediaMain\\news\\a.mxf", "主素材库\\news\\a.mxf"},
        {"字幕库\\logo.cg", "字幕库\\logo.cg", "CGMain\\logo.cg"},  // each root's name in its own field only
        {"主素材库", "主素材库", "主素材库"},                             // no backslash: unchanged
        {"字幕库", "字幕库", "字幕库"},
        {"主素材库x\\a.mxf", "主素材库x\\a.mxf", "主素材库x\\a.mxf"},
        {"MediaMain\\a.mxf", "MediaMain\\a.mxf", "MediaMain\\a.mxf"},
        {"主素材库\\主素材库\\b", "MediaMain\\主素材库\\b", "主素材库\\主素材库\\b"},  // the first part only
        {"\\a.mxf", "\\a.mxf", "\\a.mxf"},
    };
    std::string groups;
    int i = 0;
    for (const PathCase& c : cases)
        groups += Group(i++, "<index>0</index><mediapath>" + std::string(c.stored) + "</mediapath><cgpath>" +
                                 std::string(c.stored) + "</cgpath>");
    WriteFileBytes(path, PlyFile(std::to_string(i), groups));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    const auto items = f.store().GetItems();
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(items[k].mediapath, QString::fromUtf8(cases[k].mediapath)) << cases[k].stored;
        EXPECT_EQ(items[k].cgpath, QString::fromUtf8(cases[k].cgpath)) << cases[k].stored;
    }
}

TEST_F(StoreTest, GroupsWithANegativeIndexAreSkippedAndStillCount)
{
    FileRig f;
    const auto path = f.dir / "skip.ply";
    WriteFileBytes(path, PlyFile("3", Group(0, "<soleid>10</soleid><index>0</index><remark>a</remark>") +
                                          Group(1, "<soleid>11</soleid><index>-1</index><remark>b</remark>") +
                                          Group(2, "<soleid>12</soleid><index>2</index><remark>c</remark>")));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    const auto items = f.store().GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].soleid, 0);
    EXPECT_EQ(items[1].soleid, 2);  // the skipped group's position still counts for the ids
    EXPECT_EQ(items[1].remark, QStringLiteral("c"));
    // Indexes stay the list positions: every store operation finds items by index, so a gap would
    // hide the item after it from a reader walking the rows.
    EXPECT_EQ(items[0].index, 0);
    EXPECT_EQ(items[1].index, 1);
    EXPECT_EQ(f.store().GetItem(1).remark, QStringLiteral("c"));
    EXPECT_EQ(f.store().GetGlobalID(), 3);
    int fileId = 0;
    EXPECT_FALSE(f.store().GetFileSoleId(1, fileId));
    EXPECT_TRUE(f.store().GetFileSoleId(2, fileId));
    EXPECT_EQ(fileId, 12);
}

TEST_F(StoreTest, MissingValuesKeepTheRecordDefaults)
{
    FileRig f;
    const auto path = f.dir / "sparse.ply";
    // Only the item count: no version, dates or ids; one group without index (skipped), one
    // without soleid.
    WriteFileBytes(path, "<Cuefolio><Itemcount>2</Itemcount>" + Group(0, "<remark>x</remark>") +
                             Group(1, "<index>1</index>") + "</Cuefolio>");
    f.store().SetInPlay(6, 0);
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    const auto items = f.store().GetItems();
    ASSERT_EQ(items.size(), 1u);
    ItemInfo expected;
    expected.soleid = 1;
    expected.index = 0;
    expected.crc = playout::ComputeItemFingerprint(expected);
    EXPECT_EQ(items[0], expected);
    EXPECT_EQ(f.store().GetInPlay(), 6);
    EXPECT_EQ(f.store().GetBaseDate(), platform::OleDate(2016, 3, 7));  // today
    int fileId = 0;
    EXPECT_FALSE(f.store().GetFileSoleId(1, fileId));
}

TEST_F(StoreTest, GroupsAreFoundByTheirExactTagWhereverTheyStand)
{
    // The first group of a position counts, wherever it stands (also before the count); other
    // spellings of a number and positions beyond the count are not items; a repeated count is ignored.
    const std::string early = "<item0001><soleid>21</soleid><index>1</index><remark>first</remark></item0001>";
    const std::string rest =
        "<item1><index>0</index><remark>other spelling</remark></item1>"
        "<item0000><soleid>20</soleid><index>0</index><remark>zero</remark></item0000>"
        "<item0001><index>1</index><remark>second</remark></item0001>"
        "<item00002><index>2</index></item00002><item0003><index>3</index></item0003>";
    const std::string layouts[] = {
        "<Cuefolio>" + early + "<Itemcount>3</Itemcount><Itemcount>1</Itemcount>" + rest + "</Cuefolio>",
        "<Cuefolio><Itemcount>3</Itemcount>" + early + "<Itemcount>1</Itemcount>" + rest + "</Cuefolio>",
    };
    for (const std::string& bytes : layouts) {
        FileRig f;
        const auto path = f.dir / "order.ply";
        WriteFileBytes(path, bytes);
        ASSERT_TRUE(f.store().LoadFile(Q(path))) << bytes;
        const auto items = f.store().GetItems();
        ASSERT_EQ(items.size(), 2u) << bytes;
        EXPECT_EQ(items[0].remark, QStringLiteral("zero"));
        EXPECT_EQ(items[1].remark, QStringLiteral("first"));
        EXPECT_EQ(items[1].soleid, 1);
        EXPECT_EQ(f.store().GetGlobalID(), 3);
        int fileId = 0;
        EXPECT_TRUE(f.store().GetFileSoleId(1, fileId));
        EXPECT_EQ(fileId, 21);
        EXPECT_FALSE(f.store().GetFileSoleId(2, fileId));
    }
}

// ---- Files that must not change the list ------------------------------------------------------

struct BadFile {
    const char* name;
    std::string bytes;  // empty: the file does not exist
};
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class UnloadableFiles : public StoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnloadableFiles, LeaveListIdsAndDatesAsTheyWere)
{
    FileRig f;
    for (int i = 0; i < 3; ++i)
        Insert(f.store(), FullItem(i, 20 + i));
    f.store().SetGlobalID(23);
    f.store().SetInPlay(21, 0);
    f.store().SetWaitPlay(22);
    f.store().SetBaseDate(platform::OleDate(2015, 6, 1));
    const StoreState before = StateOf(f.store());

    const auto path = f.dir / "bad.ply";
    if (!GetParam().bytes.empty())
        WriteFileBytes(path, GetParam().bytes);
    EXPECT_FALSE(f.store().LoadFile(Q(path)));
    EXPECT_EQ(StateOf(f.store()), before);

    // A later save still writes the list it had.
    const auto saved = f.dir / "after.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(saved)));
    EXPECT_NE(ReadFileBytes(saved).find("<soleid>22</soleid>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, UnloadableFiles, ::testing::Values(
    BadFile{"Missing", ""},
    BadFile{"NegativeCount", PlyFile("-2", Group(0, "<index>0</index>"))},
    BadFile{"ZeroCount", PlyFile("0", Group(0, "<index>0</index>"))},
    BadFile{"CountNotANumber", PlyFile("many", Group(0, "<index>0</index>"))},
    BadFile{"NoCount", "<Cuefolio><GlobalID>1</GlobalID>" + Group(0, "<index>0</index>") + "</Cuefolio>"},
    BadFile{"AbsurdCount", PlyFile("2000000000", Group(0, "<index>0</index>"))},
    BadFile{"Truncated", PlyFile("2", Group(0, "<index>0</index>") + Group(1, "<index>1</index>")).substr(0, 200)},
    BadFile{"NotXml", "\x01\x02 binary list"},
    // End tags before any start tag: the XML reader's scan once went below its table of names.
    BadFile{"StrayEndTags", "<Cuefolio/>" + [] { std::string s; for (int i = 0; i < 42; ++i) s += "</b>"; return s; }() + "<n>"},
    BadFile{"OtherRoot", "<Playlist><Itemcount>1</Itemcount></Playlist>"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ATruncatedSaveOfTheRealFormatIsRefused)
{
    FileRig f;
    for (int i = 0; i < 5; ++i)
        Insert(f.store(), Item(i, i));
    const auto path = f.dir / "cut.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    const std::string whole = ReadFileBytes(path);
    WriteFileBytes(path, whole.substr(0, whole.size() / 2));

    FileRig other;
    Insert(other.store(), Item(0, 77));
    EXPECT_FALSE(other.store().LoadFile(Q(path)));
    ASSERT_EQ(other.store().GetItemCount(), 1);
    EXPECT_EQ(other.store().GetItem(0).soleid, 77);
}

TEST_F(StoreTest, EveryLoadReadsTheFileAgain)
{
    // The engine reloads "TempList.ply" under the same name after it was replaced on disk.
    FileRig f;
    const auto path = f.dir / "TempList.ply";
    WriteFileBytes(path, PlyFile("1", Group(0, "<index>0</index><remark>first</remark>")));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    WriteFileBytes(path, PlyFile("1", Group(0, "<index>0</index><remark>second</remark>")));
    ASSERT_TRUE(f.store().LoadFile(Q(path)));
    EXPECT_EQ(f.store().GetItem(0).remark, QStringLiteral("second"));
}

// ---- Saving -------------------------------------------------------------------------------------

TEST_F(StoreTest, AnEmptyListIsNotSaved)
{
    FileRig f;
    const auto path = f.dir / "empty.ply";
    EXPECT_FALSE(f.store().SaveFile(Q(path)));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StoreTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    FileRig f;
    Insert(f.store(), Item(0, 1));
    const auto path = f.dir / "TempList.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    const std::string old = ReadFileBytes(path);

    // A list too long for the disk: the file size limit stands in for a full disk (it also
    // holds for root, unlike permissions).
    for (int i = 1; i < 200; ++i)
        Insert(f.store(), Item(i, i + 1));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(old.size() + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool result = f.store().SaveFile(Q(path));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result);
    EXPECT_EQ(ReadFileBytes(path), old);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(f.dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file left behind";

    EXPECT_FALSE(f.store().SaveFile(Q(f.dir / "no-such-folder" / "list.ply")));
}

// A day list is written into its file while the save makes it, a chunk at a time: a disk that
// fills at any point of that leaves the list file on disk as it was and no temporary beside it, and
// the store saves whole again once there is room.
class StoreSaveOnAFullDisk : public ::testing::TestWithParam<double> {};

TEST_P(StoreSaveOnAFullDisk, KeepsTheOldFileWholeAndSavesAgainAfterwards)
{
    const double fits = GetParam();  // share of the new file the disk takes
    FileRig f;
    const auto path = f.dir / "day.ply";
    Insert(f.store(), Item(0, 1));
    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    const std::string old = ReadFileBytes(path);

    constexpr int kItems = 3'000;  // about 2.5 MB: several of the chunks the file is written in
    std::string groups;
    for (int i = 0; i < kItems; ++i)
        groups += Group(i, "<index>" + std::to_string(i) + "</index><remark>" + std::string(200, 'r') + "</remark>");
    const auto day = f.dir / "source.ply";
    WriteFileBytes(day, PlyFile(std::to_string(kItems), groups));
    ASSERT_TRUE(f.store().LoadFile(Q(day)));
    const auto reference = f.dir / "reference.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(reference)));
    const std::string whole = ReadFileBytes(reference);
    std::filesystem::remove(reference);
    std::filesystem::remove(day);
    ASSERT_GT(whole.size(), std::size_t{1} << 20);

    {
        const airvane_test::FileSizeLimit full(static_cast<std::size_t>(fits * static_cast<double>(whole.size())));
        ASSERT_TRUE(full.Set());
        EXPECT_FALSE(f.store().SaveFile(Q(path)));
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(f.dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file left behind";

    ASSERT_TRUE(f.store().SaveFile(Q(path)));
    EXPECT_TRUE(ReadFileBytes(path) == whole);
    FileRig other;
    ASSERT_TRUE(other.store().LoadFile(Q(path)));
    EXPECT_EQ(other.store().GetItems(), f.store().GetItems());
}

INSTANTIATE_TEST_SUITE_P(Shares, StoreSaveOnAFullDisk, ::testing::Values(0.0, 0.05, 0.5, 0.9999));

TEST_F(StoreTest, NumbersDoNotFollowTheProcessLocale)
{
    FileRig f;
    ItemInfo item = Item(0, 1234567);
    item.starttime = 86'399'999;
    Insert(f.store(), item);
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // where it is installed: "1.234.567" and "," decimals
    const QLocale qtLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    const auto path = f.dir / "locale.ply";
    const bool saved = f.store().SaveFile(Q(path));
    FileRig other;
    const bool loaded = other.store().LoadFile(Q(path));

    QLocale::setDefault(qtLocale);
    std::setlocale(LC_ALL, cLocale.c_str());
    ASSERT_TRUE(saved);
    ASSERT_TRUE(loaded);
    const std::string bytes = ReadFileBytes(path);
    EXPECT_NE(bytes.find("<soleid>1234567</soleid>"), std::string::npos);
    EXPECT_NE(bytes.find("<starttime>86399999</starttime>"), std::string::npos);
    EXPECT_EQ(other.store().GetItem(0).starttime, 86'399'999);
}

// ---- Telling list files from old lists ---------------------------------------------------------

TEST_F(StoreTest, ListFilesAreToldByTheirFirstTenBytes)
{
    FileRig f;
    const std::pair<std::string, bool> cases[] = {
        {"<Cuefolio><Itemcount>1</Itemcount></Cuefolio>", true},
        {"<CUEFOLIO>", true},
        {"<cueFolio>anything", true},
        {"<?xml version=\"1.0\"?><Cuefolio></Cuefolio>", false},
        {"\xEF\xBB\xBF<Cuefolio></Cuefolio>", false},
        {"<Cuefolio", false},
        {"", false},
        {std::string(1212, '\0'), false},
    };
    int i = 0;
    for (const auto& [bytes, expected] : cases) {
        const auto path = f.dir / ("f" + std::to_string(i++));
        WriteFileBytes(path, bytes);
        EXPECT_EQ(f.store().IsCuefolioFile(Q(path)), expected) << bytes.substr(0, 20);
    }
    // A file that cannot be opened is no list: the conversion dialog must not call it one.
    EXPECT_FALSE(f.store().IsCuefolioFile(Q(f.dir / "missing.ply")));
    EXPECT_FALSE(f.store().IsCuefolioFile(Q(f.dir.Path())));
}

// ---- The old binary format ---------------------------------------------------------------------

namespace {

struct OldRecord {
    std::string number, playMode, startTime, source, format, inOut, length, caption, folder, remark;
};

void PutField(std::string& record, std::size_t offset, std::size_t span, const std::string& utf8)
{
    const std::string gbk = platform::ToAnsi(QString::fromStdString(utf8)).value();
    ASSERT_LE(gbk.size(), span);
    record.replace(offset, gbk.size(), gbk);
}

std::string OldBytes(const OldRecord& r)
{
    std::string record(1212, '\0');
    PutField(record, 0, 8, r.number);
    PutField(record, 8, 48, r.playMode);
    PutField(record, 56, 32, r.startTime);
    PutField(record, 88, 255, r.source);
    PutField(record, 343, 37, r.format);
    PutField(record, 380, 32, r.inOut);
    PutField(record, 412, 32, r.length);
    PutField(record, 444, 255, r.caption);
    PutField(record, 699, 255, r.folder);
    PutField(record, 954, 258, r.remark);
    return record;
}

std::string AnsiPath(const std::filesystem::path& path)
{
    return platform::ToAnsi(Q(path)).value();
}

}  // namespace

TEST_F(StoreTest, OldListImportsWholeRecordsAndIgnoresATail)
{
    FileRig f;
    const std::string bytes =
        OldBytes({"1", "顺序播", "07:30:15", "新闻\\早间.mpg", "720 x 576 25", "00:00:01.05-00:29:59.24", "00:30:00.00",
                  "CG\\台标.cg", "D:\\素材", "第一条"}) +
        OldBytes({"2", "定时播", "08:00:00", "转播-Studio 2 ", " 1920  x 1080 30", "-00:00:10.00", "1:2:3.4",
                  "", "D:\\素材", ""}) +
        std::string(100, 'x');
    const auto path = f.dir / "旧播表.lst";
    WriteFileBytes(path, bytes);
    ASSERT_TRUE(f.store().ImportOldFile(AnsiPath(path).c_str()));

    const auto saved = f.dir / "旧播表_new.ply";
    ASSERT_TRUE(f.store().SaveImportedFile(Q(saved)));
    const std::string file = ReadFileBytes(saved);
    // The import's own count is its next id; it has no item on air or waiting.
    EXPECT_EQ(file.rfind("<Cuefolio><Itemcount>2</Itemcount><GlobalID>2</GlobalID><fileversion>1.0</fileversion>"
                         "<createdate>2016-3-7</createdate><storagedate>SaveDate</storagedate><item0000>",
                         0),
              0u)
        << file.substr(0, 300);

    FileRig other;
    ASSERT_TRUE(other.store().LoadFile(Q(saved)));
    const auto items = other.store().GetItems();
    ASSERT_EQ(items.size(), 2u);

    ItemInfo first;
    first.soleid = 0;
    first.index = 0;
    first.playmode = 3;
    first.starttime = (7 * 3600 + 30 * 60 + 15) * 1000;
    first.mediatype = playout::kMediaTypeClip;
    first.mediapath = QStringLiteral("D:\\素材\\新闻\\早间.mpg");
    first.mediawidth = 720;
    first.mediaheight = 576;
    first.mediafps = 25;
    first.inpoint = 0x00000105;
    first.outpoint = 0x001D3B18;
    first.totallen = 0x001E0000;
    first.cgpath = QStringLiteral("CG\\台标.cg");
    first.remark = QStringLiteral("第一条");
    first.crc = playout::ComputeItemFingerprint(first);
    EXPECT_EQ(items[0], first);

    ItemInfo second;
    second.soleid = 1;
    second.index = 1;
    second.playmode = 0;
    second.starttime = 8 * 3600 * 1000;
    second.mediatype = playout::kMediaTypeSwitcher;
    second.mediapath = QStringLiteral("Studio 2");
    second.mediawidth = 0;  // the format starts with a blank: its first word is empty
    second.mediaheight = 0;
    second.mediafps = 1080;
    second.inpoint = 0;  // starts with the separator: the in point is the empty first word
    second.outpoint = 0x00000A00;
    second.totallen = 0x01020304;
    second.crc = playout::ComputeItemFingerprint(second);
    EXPECT_EQ(items[1], second);
}

TEST_F(StoreTest, OldSourceNamesGiveTheKindOfItem)
{
    FileRig f;
    const std::pair<const char*, std::pair<int, const char*>> cases[] = {
        {"转播-Studio 2 ", {playout::kMediaTypeSwitcher, "Studio 2"}},
        {"卫星转播-  通道3\t", {playout::kMediaTypeSwitcher, "通道3"}},
        {"待播播表-晚间.lst", {playout::kMediaTypeListFile, "晚间.lst"}},
        {"转播", {playout::kMediaTypeSwitcher, ""}},
        {"新闻.mpg", {playout::kMediaTypeClip, "F:\\新闻.mpg"}},
        {"", {playout::kMediaTypeClip, "F:\\"}},
    };
    std::string bytes;
    int n = 1;
    for (const auto& c : cases)
        bytes += OldBytes({std::to_string(n++), "", "", c.first, "", "", "", "", "F:", ""});
    const auto path = f.dir / "sources.lst";
    WriteFileBytes(path, bytes);
    ASSERT_TRUE(f.store().ImportOldFile(AnsiPath(path).c_str()));
    const auto saved = f.dir / "sources.ply";
    ASSERT_TRUE(f.store().SaveImportedFile(Q(saved)));
    ASSERT_TRUE(f.store().LoadFile(Q(saved)));
    const auto items = f.store().GetItems();
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].mediatype, cases[k].second.first) << cases[k].first;
        EXPECT_EQ(items[k].mediapath, QString::fromUtf8(cases[k].second.second)) << cases[k].first;
        EXPECT_EQ(items[k].playmode, -1);  // an empty mode name matches none
    }
}

TEST_F(StoreTest, EmptyInterfaceTextsNameNothing)
{
    // Without a language table every name is empty; an empty play mode name, or a path starting
    // with a backslash, must not pass for play mode 0 or a logical root.
    FileRig f;
    f.rig.host.texts.clear();
    const auto path = f.dir / "bare.lst";
    WriteFileBytes(path, OldBytes({"1", "", "", "x.mpg", "", "", "", "", "", ""}));
    ASSERT_TRUE(f.store().ImportOldFile(AnsiPath(path).c_str()));
    ASSERT_TRUE(f.store().SaveImportedFile(Q(f.dir / "bare.ply")));
    ASSERT_TRUE(f.store().LoadFile(Q(f.dir / "bare.ply")));
    EXPECT_EQ(f.store().GetItem(0).playmode, -1);
    EXPECT_EQ(f.store().GetItem(0).mediapath, QStringLiteral("\\x.mpg"));
}

TEST_F(StoreTest, FieldsFillingTheirWholeSpanEndAtTheSpan)
{
    FileRig f;
    std::string record = OldBytes({"1", "", "", "", "", "", "", "", "", ""});
    record.replace(954, 258, std::string(258, 'r'));  // remark without a terminating zero
    record.replace(0, 8, "00000012");                 // number without one, running into the mode
    const auto path = f.dir / "full.lst";
    WriteFileBytes(path, record);
    ASSERT_TRUE(f.store().ImportOldFile(AnsiPath(path).c_str()));
    ASSERT_TRUE(f.store().SaveImportedFile(Q(f.dir / "full.ply")));
    ASSERT_TRUE(f.store().LoadFile(Q(f.dir / "full.ply")));
    EXPECT_EQ(f.store().GetItem(0).remark, QString(258, u'r'));
}

TEST_F(StoreTest, OldListImportFailuresAndEmptyImports)
{
    FileRig f;
    EXPECT_FALSE(f.store().ImportOldFile(AnsiPath(f.dir / "missing.lst").c_str()));
    EXPECT_FALSE(f.store().ImportOldFile(nullptr));
    EXPECT_FALSE(f.store().SaveImportedFile(Q(f.dir / "nothing.ply")));

    // Shorter than one record: imports nothing, and nothing is written.
    const auto shortFile = f.dir / "short.lst";
    WriteFileBytes(shortFile, std::string(1211, '1'));
    EXPECT_TRUE(f.store().ImportOldFile(AnsiPath(shortFile).c_str()));
    EXPECT_FALSE(f.store().SaveImportedFile(Q(f.dir / "short.ply")));
    EXPECT_FALSE(std::filesystem::exists(f.dir / "short.ply"));
}

TEST_F(StoreTest, ConvertingAFileLeavesTheListOnAirAlone)
{
    FileRig f;
    for (int i = 0; i < 3; ++i)
        Insert(f.store(), Item(i, 40 + i));
    f.store().SetGlobalID(43);
    const auto before = f.store().GetItems();
    const auto path = f.dir / "old.lst";
    WriteFileBytes(path, OldBytes({"1", "", "", "a.mpg", "", "", "", "", "F:", ""}));
    ASSERT_TRUE(f.store().ImportOldFile(AnsiPath(path).c_str()));
    ASSERT_TRUE(f.store().SaveImportedFile(Q(f.dir / "old.ply")));
    // The next id of the list on air stays its own: ids handed out after a conversion must not
    // repeat ids the list already has.
    EXPECT_EQ(f.store().GetGlobalID(), 43);
    EXPECT_EQ(f.store().GetItems(), before);
}

// ---- The resume point across a reload ----------------------------------------------------------

TEST_F(StoreTest, TheBreakPointFindsItsItemAfterEditsAndAReload)
{
    FileRig f;
    // A loaded list: ids 0..4, the item with id 3 on air.
    for (int i = 0; i < 5; ++i)
        Insert(f.store(), Item(i, i));
    ASSERT_TRUE(f.store().SaveFile(Q(f.dir / "day.ply")));
    ASSERT_TRUE(f.store().LoadFile(Q(f.dir / "day.ply")));

    // The operator inserts two items above it (fresh ids 5 and 6) and deletes the first item; the
    // engine saves its temporary list and the break point of the item on air, as it does every
    // second ("%u" values).
    Insert(f.store(), Item(1, 5));
    Insert(f.store(), Item(1, 6));
    ASSERT_TRUE(f.store().DeleteItem(0));
    ItemInfo onAir = f.store().GetItem(4);
    ASSERT_EQ(onAir.soleid, 3);
    onAir.playstate = 0;
    ASSERT_TRUE(f.store().UpdateItem(onAir));
    const auto tempList = f.dir / "TempList.ply";
    ASSERT_TRUE(f.store().SaveFile(Q(tempList)));
    CIni breakPoint;
    breakPoint.SetFilePath(Q(f.dir / "BreakPoint.ini"));
    ASSERT_TRUE(breakPoint.SetValue(QStringLiteral("TempList.ply"), QStringLiteral("BreakID"), QString::number(3u)));
    ASSERT_TRUE(breakPoint.SetValue(QStringLiteral("TempList.ply"), QStringLiteral("BreakPoint"),
                                    QString::number(0x00010203u)));

    // Restart: the temporary list is loaded and renumbered; the resuming item is the one on air.
    FileRig restarted;
    ASSERT_TRUE(restarted.store().LoadFile(Q(tempList)));
    const auto items = restarted.store().GetItems();
    const auto resuming = std::find_if(items.begin(), items.end(), [](const ItemInfo& i) { return i.playstate == 0; });
    ASSERT_NE(resuming, items.end());
    EXPECT_EQ(resuming->mediapath, QStringLiteral("MediaMain\\clip3.mxf"));
    const int storedBreakId = breakPoint.GetValue(QStringLiteral("TempList.ply"), QStringLiteral("BreakID")).toInt();
    EXPECT_NE(resuming->soleid, storedBreakId) << "renumbered on load";
    int fileId = -1;
    ASSERT_TRUE(restarted.store().GetFileSoleId(resuming->soleid, fileId));
    EXPECT_EQ(fileId, storedBreakId);

    // No other item claims that id, and items that did not come from the file have none.
    for (const ItemInfo& item : items) {
        int id = -1;
        ASSERT_TRUE(restarted.store().GetFileSoleId(item.soleid, id));
        EXPECT_EQ(id == storedBreakId, item.soleid == resuming->soleid);
    }
    ItemInfo added = Item(static_cast<int>(items.size()), restarted.store().GetGlobalID());
    Insert(restarted.store(), added);
    EXPECT_FALSE(restarted.store().GetFileSoleId(added.soleid, fileId));
    EXPECT_FALSE(restarted.store().GetFileSoleId(-1, fileId));
    ASSERT_TRUE(restarted.store().ClearItems());
    EXPECT_FALSE(restarted.store().GetFileSoleId(0, fileId));
}

// A list file loads alike whatever form of the same document it has: as the store writes it (read
// straight from its bytes) or edited into any other form (read through the XML tree).
#include "StorageTestRig.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace storage_test;

namespace {

QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

struct Loaded {
    std::vector<ItemInfo> items;
    int globalId = 0;
    int inPlay = 0;
    int waitPlay = 0;
    double baseDays = 0;
    std::uint32_t listCrc = 0;
    int fileSoleId1 = -1;
    friend bool operator==(const Loaded&, const Loaded&) = default;
};

std::optional<Loaded> Load(const std::filesystem::path& path)
{
    StoreRig rig(0);
    CCuefolioStorageObject& store = *rig.store;
    // Something on the list first: a load replaces it whole.
    ItemInfo old = Item(0, 90);
    EXPECT_TRUE(store.InsertItem(old));
    if (!store.LoadFile(Q(path)))
        return std::nullopt;
    Loaded l{store.GetItems(), store.GetGlobalID(), store.GetInPlay(), store.GetWaitPlay(),
             store.GetBaseDate().GetDays(), store.GetListCrc()};
    store.GetFileSoleId(1, l.fileSoleId1);
    return l;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

TEST_F(StoreTest, AListLoadsAlikeInTheStoresOwnFormAndInAnyOtherFormOfTheSameDocument)
{
    airvane_test::TempDir dir;
    const auto own = dir / "own.ply";
    {
        StoreRig rig(0);
        for (int i = 0; i < 4; ++i) {
            ItemInfo item = Item(i, 10 + i);
            item.remark = QStringLiteral("早间新闻 %1").arg(i);
            if (i == 3) {
                // Texts the file holds as references.
                item.mediapath = QStringLiteral("MediaMain\\news & weather\\<late>.mxf");
                item.remark = QStringLiteral("line one\r\nline two");
            }
            item.playmode = i;
            item.starttime = 25'200'000 + i * 30'000;
            ASSERT_TRUE(rig.store->InsertItem(item));
        }
        rig.store->SetInPlay(11, 0);
        rig.store->SetWaitPlay(12);
        ASSERT_TRUE(rig.store->SaveFile(Q(own)));
    }
    const std::string bytes = airvane_test::ReadFileBytes(own);
    ASSERT_NE(bytes.find("news &amp; weather\\&lt;late&gt;"), std::string::npos);
    ASSERT_NE(bytes.find("line one&#xD;\nline two"), std::string::npos);
    const std::optional<Loaded> expected = Load(own);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(expected->items.size(), 4u);
    EXPECT_EQ(expected->items[2].remark, QStringLiteral("早间新闻 2"));
    EXPECT_EQ(expected->fileSoleId1, 11);
    EXPECT_EQ(expected->items[3].mediapath, QStringLiteral("MediaMain\\news & weather\\<late>.mxf"));
    EXPECT_EQ(expected->items[3].remark, QStringLiteral("line one\r\nline two"));

    const std::size_t rootEnd = bytes.rfind("</Cuefolio>");
    const std::size_t secondGroup = bytes.find("<item0001>");
    struct Form {
        const char* name;
        std::string bytes;
    };
    const Form forms[] = {
        {"one element a line, Windows line ends", ReplaceAll(bytes, "><", ">\r\n<")},
        {"indented with blanks and tabs", ReplaceAll(ReplaceAll(bytes, "><item", ">\n  <item"), "><soleid", ">\n\t\t<soleid")},
        {"with a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + bytes},
        // Plain up to its last bytes: a walk from the bytes that gets that far starts over as a tree.
        {"a comment before the root's end", std::string(bytes).insert(rootEnd, "<!-- checked -->")},
        {"an element the store does not know in the second item", std::string(bytes).insert(secondGroup + 10, "<x>&amp;</x>")},
        {"the remark as character references", ReplaceAll(bytes, "早间新闻", "&#x65E9;&#x95F4;&#x65B0;&#x95FB;")},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const auto path = dir / "form.ply";
        airvane_test::WriteFileBytes(path, form.bytes);
        const std::optional<Loaded> loaded = Load(path);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, *expected);
    }

    // Damaged files are refused on either road and leave the list as it was.
    const std::string damaged[] = {
        std::string(bytes).insert(secondGroup, "</item0000>"),  // an end tag with no start
        bytes.substr(0, rootEnd),                               // cut before the root's end
        std::string(bytes).insert(secondGroup + 10, "\x01"),    // a control character
    };
    for (const std::string& d : damaged) {
        const auto path = dir / "damaged.ply";
        airvane_test::WriteFileBytes(path, d);
        EXPECT_FALSE(Load(path).has_value()) << d;
    }
}

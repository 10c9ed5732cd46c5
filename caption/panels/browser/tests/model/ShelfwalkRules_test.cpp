// The browser's rules without widgets: size texts, drop kinds, the sort order and the name search.
#include "Shelfwalk/ShelfwalkRules.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace shelfwalk;

namespace {

// Checks the size text both ways: bytes to whole KB with grouped digits, and the text back to the
// KB number. Zero stays 0 KB, while 1 and 1023 bytes both show as 1 KB.
TEST(ShelfwalkRules, SizeTexts)
{
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1023, "1 KB"},
        {1024, "1 KB"},
        {1048576, "1,024 KB"},
        {1536000, "1,500 KB"},
        {999 * 1024, "999 KB"},
        {3LL * 1024 * 1024 * 1024, "3,145,728 KB"},  // past 32 bits
        {5LL * 1024 * 1024 * 1024 * 1024, "5,368,709,120 KB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
        // The expected number is rebuilt from the bytes: 1536000 / 1024 = 1500, and 1 / 1024 = 0
        // is raised to 1.
        EXPECT_EQ(SizeTextValue(SizeText(c.bytes)), c.bytes <= 0 ? 0 : std::max<std::int64_t>(1, c.bytes / 1024));
    }
}

// Only the last extension counts: a.cg.png is a picture, a.png.cg a caption. A name with neither
// kind of extension is in no list, yet its drop kind falls back to picture.
TEST(ShelfwalkRules, ListedAndDroppedByExtensionInAnyCase)
{
    const struct {
        const char* name;
        bool caption;
        bool picture;
        int dropKind;
    } cases[] = {
        {"page.cg", true, false, kDropCaption},
        {"PAGE.CG", true, false, kDropCaption},
        {"logo.tga", false, true, kDropPicture},
        {"logo.PNG", false, true, kDropPicture},
        {"a.cg.png", false, true, kDropPicture},
        {"a.png.cg", true, false, kDropCaption},
        {"notes.txt", false, false, kDropPicture},
        {"cg", false, false, kDropPicture},
        {".cg", true, false, kDropCaption},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(ListsFile(name, ListMode::Captions), c.caption) << c.name;
        EXPECT_EQ(ListsFile(name, ListMode::Pictures), c.picture) << c.name;
        EXPECT_EQ(DropKind(QStringLiteral("/x.y/") + name), c.dropKind) << c.name;
    }
}

// Blank counts as empty, and a trailing slash is cut except when the path is the slash alone.
TEST(ShelfwalkRules, EmptyRootIsTheHomeFolder)
{
    EXPECT_EQ(RootFolder(QString()), QDir::homePath());
    EXPECT_EQ(RootFolder(QStringLiteral("  ")), QDir::homePath());
    EXPECT_EQ(RootFolder(QStringLiteral("/srv/captions/")), QStringLiteral("/srv/captions"));
    EXPECT_EQ(RootFolder(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(ShelfwalkRules, SortOrderIsStableInBothDirections)
{
    const std::vector<ListRow> rows = {
        {"b.cg", "2 KB"}, {"A.cg", "1,000 KB"}, {"c.cg", "2 KB"}, {"a2.cg", "9 KB"},
    };
    // Descending by size is not the ascending result reversed: rows 0 and 2, both 2 KB, stay in
    // that order each way. Column 2 leaves the rows as given.
    const struct {
        int column;
        bool ascending;
        std::vector<int> order;
    } cases[] = {
        {0, true, {1, 3, 0, 2}},
        {0, false, {2, 0, 3, 1}},
        {1, true, {0, 2, 3, 1}},   // numbers, not texts: "1,000" after "9"; equal sizes keep their order
        {1, false, {1, 3, 0, 2}},
        {2, true, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SortOrder(rows, c.column, c.ascending), c.order) << c.column << " " << c.ascending;
}

TEST(ShelfwalkRules, SearchFindsInAnyCaseAndF3WrapsOnce)
{
    const QStringList names = {"Alpha.cg", "beta.cg", "ALPHABET.cg", "gamma.cg", "alp.cg"};
    NameSearch search;
    EXPECT_EQ(search.FindFirst(names), -1);  // no text: no search
    search.SetText("Al");
    EXPECT_EQ(search.FindFirst(names), 0);
    // Hits for "Al" are 0, 2 and 4, so from 0 the search steps to 2 and 4, then wraps to 0.
    const int expected[] = {2, 4, 0, 2};
    for (int hit : expected)
        EXPECT_EQ(search.FindNext(names), hit);

    search.SetText("beta");
    EXPECT_EQ(search.FindFirst(names), 1);
    EXPECT_EQ(search.FindNext(names), 1);  // the only hit, found again after the wrap
    search.SetText("zzz");
    EXPECT_EQ(search.FindFirst(names), -1);
    EXPECT_EQ(search.FindNext(names), -1);
    EXPECT_EQ(search.Found(), 1);          // a failed search keeps the hit it had
    // Empty text, unlike a failed search, also forgets the last hit.
    search.SetText(QString());
    EXPECT_FALSE(search.Active());
    EXPECT_EQ(search.Found(), -1);
}

}  // namespace

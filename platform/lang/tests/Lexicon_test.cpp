/*
 * Checks the table reader on short texts written in the tests, on a path where no file exists, and
 * on the three shipped tables in the source tree. The parsing tests look at the table and the
 * problem list together, since a line may be reported and still count, as a repeated number does.
 */
#include "Lexicon/Lexicon.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

using platform::Lexicon;
using platform::LexiconMenuEntry;

TEST(Lexicon, ReadsTextsWithEscapesAndCrlf)
{
    QStringList problems;
    // The first line carries a byte-order mark, and the last ends in a bare LF where the others
    // have CRLF, so both line ends are read in one table.
    const Lexicon table = Lexicon::Parse(QString::fromUtf8("\xEF\xBB\xBF# header\r\n"
                                                           "10010\t播出监看\r\n"
                                                           "\r\n"
                                                           "10011\ttab\\there\\nnewline \\\\ back\\q\r\n"
                                                           "10012\t\r\n"
                                                           "10013\t  kept blanks  \n"),
                                         QStringLiteral("t"), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(table.Text(10010), QString::fromUtf8("播出监看"));
    EXPECT_EQ(table.Text(10011), QStringLiteral("tab\there\nnewline \\ back\\q"));
    // A number with a tab and nothing after it counts as given, unlike 99999 below, though both
    // texts are empty.
    EXPECT_TRUE(table.HasText(10012));
    EXPECT_TRUE(table.Text(10012).isEmpty());
    EXPECT_EQ(table.Text(10013), QStringLiteral("  kept blanks  "));
    EXPECT_FALSE(table.HasText(99999));
    EXPECT_TRUE(table.Text(99999).isEmpty());
    EXPECT_EQ(table.TextCount(), 4u);
}

TEST(Lexicon, MalformedLinesAreReportedAndSkipped)
{
    QStringList problems;
    const Lexicon table = Lexicon::Parse(QStringLiteral("10010\tgood\n"
                                                        "12x\tbad number\n"
                                                        "10011 no tab\n"
                                                        "hello\n"
                                                        "item\t5\toutside\n"
                                                        "10010\tlater\n"
                                                        "99999999999999\ttoo big\n"),
                                         QStringLiteral("bad.lang"), &problems);
    EXPECT_EQ(table.Text(10010), QStringLiteral("later"));
    EXPECT_FALSE(table.HasText(10011));
    ASSERT_EQ(problems.size(), 6) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("bad.lang:2:")));
    // The fifth report is for the repeated 10010, whose later text is kept all the same.
    EXPECT_TRUE(problems[4].startsWith(QStringLiteral("bad.lang:6:")));
}

TEST(Lexicon, BuildsNestedMenus)
{
    QStringList problems;
    // Inside Layouts the open path is {0, 2}. The first "end" leaves {0}, the second leaves it
    // empty, so About joins the menu itself, and the third stores menu 10100.
    const Lexicon table = Lexicon::Parse(QStringLiteral("menu\t10100\n"
                                                        "popup\t&File\n"
                                                        "item\t32771\t&Open\n"
                                                        "separator\n"
                                                        "popup\tLayouts\n"
                                                        "item\t10102\tLayout 1\n"
                                                        "end\n"
                                                        "end\n"
                                                        "item\t10109\tAbout\n"
                                                        "end\n"
                                                        "menu\t200\n"
                                                        "item\t1\tunclosed\n"),
                                         QStringLiteral("m"), &problems);
    const auto* menu = table.Menu(10100);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries.size(), 2u);
    const LexiconMenuEntry& file = menu->entries[0];
    EXPECT_EQ(file.kind, LexiconMenuEntry::Kind::Popup);
    EXPECT_EQ(file.text, QStringLiteral("&File"));
    // Open, the separator and Layouts; the item inside Layouts belongs to the next level down.
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].commandId, 32771u);
    EXPECT_EQ(file.children[1].kind, LexiconMenuEntry::Kind::Separator);
    ASSERT_EQ(file.children[2].children.size(), 1u);
    EXPECT_EQ(file.children[2].children[0].commandId, 10102u);
    EXPECT_EQ(menu->entries[1].commandId, 10109u);
    // The unclosed menu is kept but reported.
    ASSERT_NE(table.Menu(200), nullptr);
    // The single report comes from Finish, for menu 200.
    EXPECT_EQ(problems.size(), 1);
    EXPECT_EQ(table.Menu(300), nullptr);
}

TEST(Lexicon, LoadFileReportsAMissingFile)
{
    airvane_test::TempDir dir;
    QStringList problems;
    EXPECT_FALSE(Lexicon::LoadFile(QString::fromStdString((dir / "none.lang").string()), &problems));
    // The opening failure itself is the one entry, as no line gets parsed.
    EXPECT_EQ(problems.size(), 1);
}

// The shipped tables: every text number of one table is in the other two, so switching the
// language never leaves an interface text empty.
TEST(Lexicon, ShippedTablesCoverTheSameNumbers)
{
    const QString folder = QStringLiteral(AIRVANE_SOURCE_DIR "/data/");
    std::vector<Lexicon> tables;
    for (int language = 0; language < 3; ++language) {
        QStringList problems;
        auto table = Lexicon::LoadFile(folder + platform::LexiconFileName(language), &problems);
        // Stops the test here, because the table is dereferenced below.
        ASSERT_TRUE(table.has_value()) << language;
        // A number given twice would also be reported, so this rules out repeats within a table.
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        tables.push_back(std::move(*table));
    }
    EXPECT_EQ(tables[0].TextCount(), tables[1].TextCount());
    EXPECT_EQ(tables[0].TextCount(), tables[2].TextCount());
    for (unsigned int id : {10000u, 10001u, 10010u, 10017u, 10205u, 10303u, 10404u, 10504u, 17012u, 17017u})
        for (const Lexicon& table : tables)
            EXPECT_FALSE(table.Text(id).isEmpty()) << id;
    // One value on each side of the valid range 0 to 2.
    EXPECT_EQ(platform::LexiconFileName(3), QString());
    EXPECT_EQ(platform::LexiconFileName(-1), QString());
}

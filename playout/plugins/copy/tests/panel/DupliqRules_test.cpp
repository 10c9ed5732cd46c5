/*
 * Checks the panel's plain rules without a window, a host or an engine: the text for a result
 * code, the byte columns, which list paths are taken, and where the controls go. The answers
 * depend on the arguments alone, so tables of cases are enough. The text rule gets its strings
 * through the Load function below, which lets a case name the string id it expects.
 */
#include "Dupliq/panel/DupliqRules.h"

#include <gtest/gtest.h>

using namespace dupliq;

namespace {
// Most ids come back as "T" and the number, so an expected text shows which id was chosen. Two ids
// carry a "%d" for the rule to fill: code 1 with 2 newer files gives "T13011" and then "2 newer".
QString Load(unsigned int id)
{
    switch (id) {
    case 13030:
        return QStringLiteral("error %d");
    case 13025:
        return QStringLiteral("%d newer");
    default:
        return QStringLiteral("T%1").arg(id);
    }
}
}  // namespace

// Every ending of a server's run has a text; code 2 used to leave the line empty.
TEST(DupliqRules, ResultTexts)
{
    struct Case {
        int code;
        int newer;
        const char* text;
    };
    // Codes above 100 are 100 plus an error number. Some have a text of their own, as 212 (error
    // 112) does; others fall back to the number, so 10099 reads "error 9999". The -1 is shown as
    // it is, without taking off 100.
    const Case cases[] = {
        {1, 0, "T13011"},        {2, 0, "T13024"},          {3, 0, "T13012"},     {6, 0, "T13015"},
        {7, 0, "T13016"},        {8, 0, "T13017"},          {102, 0, "T13031"},   {105, 0, "T13033"},
        {212, 0, "T13038"},      {1335, 0, "T13041"},       {153, 0, "T13036"},   {100 + 9999, 0, "error 9999"},
        {-1, 0, "error -1"},     {1, 2, "T13011 2 newer"},  {7, 1, "T13016 1 newer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyResultText(c.code, c.newer, Load).toStdString(), c.text) << c.code;
}

TEST(DupliqRules, ByteColumnsAroundOneMiB)
{
    // The second number picks the unit for both: 1048575 keeps bytes, 1048576 turns to MB. MB are
    // cut, not rounded, so 1048575 of 1048576 reads "0 MB/1 MB".
    EXPECT_EQ(BytesPairText(1000, 1048575), QStringLiteral("1000 B/1048575 B"));
    EXPECT_EQ(BytesPairText(1048575, 1048576), QStringLiteral("0 MB/1 MB"));
    EXPECT_EQ(BytesPairText(1048576, 2097152), QStringLiteral("1 MB/2 MB"));  // half of a 2 MiB file
    EXPECT_EQ(BytesPairText(0, 0), QStringLiteral("0 B/0 B"));
}

TEST(DupliqRules, OnlyPlyListsAreTaken)
{
    struct Case {
        const char* path;
        int code;
    };
    // The ending is compared with its case, and a name must stand before it: "news.PLY" and ".ply"
    // are both refused.
    for (const Case& c : {Case{"x.ply", 0}, Case{"/srv/lists/Day 1.ply", 0}, Case{"news.PLY", 2}, Case{".ply", 2},
                          Case{"a.ply.bak", 2}, Case{"noext", 2}, Case{"", 2}})
        EXPECT_EQ(CheckListPath(QString::fromUtf8(c.path)), c.code) << c.path;
}

TEST(DupliqRules, LayoutLeavesNoGapForADisabledServer)
{
    const DupliqLayout both = ComputeDupliqLayout(true, true);
    EXPECT_EQ(both.start, QRect(24, 9, 90, 25));
    EXPECT_EQ(both.check, QRect(169, 9, 90, 25));
    EXPECT_EQ(both.remove, QRect(324, 9, 140, 25));
    EXPECT_EQ(both.line1, QRect(4, 35, 500, 20));
    EXPECT_EQ(both.caption1.topLeft(), QPoint(24, 60));
    EXPECT_EQ(both.result1.topLeft(), QPoint(4 + 75 + 35, 60));
    EXPECT_EQ(both.grid1, QRect(24, 85, 459, 149));
    EXPECT_EQ(both.line2, QRect(4, 85 + 149 + 10, 500, 20));
    EXPECT_EQ(both.grid2.top(), 85 + 149 + 10 + 50);
    EXPECT_EQ(both.grid2.size(), QSize(459, 154));

    const DupliqLayout second = ComputeDupliqLayout(false, true);
    EXPECT_FALSE(second.server1);
    EXPECT_EQ(second.line2, both.line1);  // server 2 takes server 1's place
    EXPECT_EQ(second.grid2.top(), both.grid1.top());
    const DupliqLayout none = ComputeDupliqLayout(false, false);
    EXPECT_FALSE(none.server1 || none.server2);
    EXPECT_EQ(none.start, both.start);
}

#include "PlatformOs/Paths.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using platform::JoinPath;
using platform::StoredPathToNative;

struct StoredCase {
    const char* stored;
    const char* native;  // nullptr: refused
};

class StoredPath : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredPath, ConvertsOrRefuses)
{
    const auto result = StoredPathToNative(QString::fromUtf8(GetParam().stored));
    if (GetParam().native == nullptr) {
        EXPECT_FALSE(result.has_value()) << GetParam().stored;
    } else {
        ASSERT_TRUE(result.has_value()) << GetParam().stored;
        EXPECT_EQ(result->toStdString(), GetParam().native);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StoredPath, ::testing::Values(
    StoredCase{"MediaMain\\news\\a.mxf", "MediaMain/news/a.mxf"},
    StoredCase{"\\MediaMain\\a.mxf", "/MediaMain/a.mxf"},
    StoredCase{"MediaMain\\\\news\\.\\a.mxf", "MediaMain/news/a.mxf"},
    StoredCase{"a/b\\c", "a/b/c"},
    StoredCase{"新闻\\片头.mxf", "新闻/片头.mxf"},
    StoredCase{"", ""},
    StoredCase{"MediaMain\\..\\etc\\passwd", nullptr},
    StoredCase{"..", nullptr},
    StoredCase{"/x/../y", nullptr},
    StoredCase{"a\\..b\\c", "a/..b/c"}));

TEST(Paths, JoinAddsExactlyOneSeparator)
{
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(JoinPath("a", "/b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("a", ""), "a");
}

TEST(Paths, ProgramFolderHoldsTheRunningTest)
{
    const QString folder = platform::ProgramFolder();
    EXPECT_TRUE(platform::IsAbsolutePath(folder));
    EXPECT_FALSE(folder.endsWith('/'));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

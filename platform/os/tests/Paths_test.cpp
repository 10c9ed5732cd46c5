/*
 * Checks path handling on real strings and real files. A table converts stored paths with
 * backslashes to native ones or expects a refusal, and two short tests cover joining and the
 * program's own folder. The longest test fills a temporary folder with look-alike names, runs the
 * clean-up of leftover save files and checks what survives, then repeats the clean-up beside a
 * live QSaveFile.
 */
#include "PlatformOs/Paths.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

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
    // A refusal is an empty optional, not an empty string: the stored path "" is accepted and
    // converts to "".
    if (GetParam().native == nullptr) {
        EXPECT_FALSE(result.has_value()) << GetParam().stored;
    } else {
        ASSERT_TRUE(result.has_value()) << GetParam().stored;
        EXPECT_EQ(result->toStdString(), GetParam().native);
    }
}

// Only a whole ".." component is refused, wherever it stands and whichever separator is used;
// "..b" is an ordinary name. Doubled separators and "." components vanish, while a leading
// separator is kept.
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
    // An empty side adds no separator; otherwise the relative "b" would turn into the absolute
    // "/b".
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

// A save killed before its rename leaves "<name>.XXXXXX" beside the document; the next save or load
// removes it once nothing has written it for a while, and touches nothing else.
TEST(Paths, StaleSaveTemporariesAreRemovedAndNothingElse)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder(dir.path().toStdString());
    const QString target = QString::fromStdString((folder / "list.ply").string());
    // Files marked old are dated back five minutes, so the clean-up's default waiting time has to
    // be shorter than that for them to count as stale.
    auto make = [&](const char* name, bool old) {
        const fs::path file = folder / name;
        std::ofstream(file) << "x";
        if (old)
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    };
    make("list.ply", true);
    make("list.ply.Ab12Cd", true);   // stale: removed
    make("list.ply.Zz99yy", false);  // a save in progress: kept
    // These four are as old as the stale file, so only their names can save them: a suffix of
    // three characters, one of seven, one with a hyphen, and one that belongs to another document.
    make("list.ply.bak", true);
    make("list.ply.Ab12Cd7", true);
    make("list.ply.Ab-2Cd", true);
    make("other.ply.Ab12Cd", true);
    fs::create_directory(folder / "list.ply.Dir123");

    const QStringList removed = platform::RemoveStaleSaveTemporaries(target);
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0], QString::fromStdString((folder / "list.ply.Ab12Cd").string()));
    for (const char* kept : {"list.ply", "list.ply.Zz99yy", "list.ply.bak", "list.ply.Ab12Cd7", "list.ply.Ab-2Cd",
                             "other.ply.Ab12Cd", "list.ply.Dir123"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;

    // The pattern is the one Qt's atomic save really uses.
    QSaveFile save(target);
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    save.write("y");
    save.flush();
    EXPECT_EQ(platform::RemoveStaleSaveTemporaries(target, std::chrono::seconds(0)).size(), 1);
    // The save is dropped instead of committed, so list.ply is never replaced.
    save.cancelWriting();
}

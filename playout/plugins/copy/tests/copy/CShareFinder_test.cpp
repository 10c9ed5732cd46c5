// Where a file of the station goes on a playout server, on the local-folder stand-in. The server is
// 127.0.0.2: on this machine's /24 network (127.0.0.1), as a playout server is on the station's.
#include "Dupliq/copy/CShareFinder.h"

#include "PlatformShares/CFolderShareClient.h"

#include "support/CopyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using platform::shares::CFolderShareClient;

namespace {

const QString kHost = QStringLiteral("127.0.0.2");

struct RemoteCase {
    const char* why;
    std::vector<std::string> shares;  // enumerated; empty: the guess alone
    const char* local;
    int code;
    // Empty in the rows with code 2: a refused path must leave no half-built address behind.
    const char* remote;
};

class RemotePaths : public ::testing::TestWithParam<RemoteCase> {};

}  // namespace

TEST_P(RemotePaths, FollowTheShareConventionOnWholeComponents)
{
    const RemoteCase& c = GetParam();
    airvane_test::TempDir dir;
    auto client = std::make_shared<CFolderShareClient>();
    CFolderShareClient::ShareMap shares;
    // The shares can all point to one folder, since the expected addresses depend on the share
    // names and not on what is behind them.
    for (const std::string& s : c.shares)
        shares[s] = dir.Path().string();
    client->AddHost(kHost.toStdString(), shares);
    CShareFinder finder(kHost, client);
    // With no share the host still answers, but the listing gives 4; the translation below must
    // work all the same, by guessing.
    EXPECT_EQ(finder.GetShareLocalPath(), c.shares.empty() ? 4 : 0);
    QString remote;
    EXPECT_EQ(finder.GetRemotePath(QString::fromUtf8(c.local), remote), c.code) << c.why;
    EXPECT_EQ(remote.toStdString(), c.remote) << c.why;
}

// An accepted path keeps what follows the chosen folder: /srv/Media/News/a.mpg on share media
// leaves News/a.mpg, and the share's own spelling goes into the address. Where no folder matches,
// as with media2, the first folder stands in for the share, so /data/media2/x.mpg goes to share
// data. The characters # and ? have to be encoded because they would otherwise end the path part
// of a URL.
INSTANTIATE_TEST_SUITE_P(
    ShareConvention, RemotePaths,
    ::testing::Values(
        RemoteCase{"a share named after its folder; case of the path kept", {"media"}, "/srv/Media/News/a.mpg", 0,
                   "smb://127.0.0.2/media/News/a.mpg"},
        RemoteCase{"no enumerated share: the first folder below / is guessed", {}, "/Media/News/a.mpg", 0,
                   "smb://127.0.0.2/Media/News/a.mpg"},
        RemoteCase{"the deepest folder naming a share wins", {"media", "news"}, "/data/media/news/a.mpg", 0,
                   "smb://127.0.0.2/news/a.mpg"},
        RemoteCase{"media does not cover media2 (whole components)", {"media"}, "/data/media2/x.mpg", 0,
                   "smb://127.0.0.2/data/media2/x.mpg"},
        RemoteCase{"the share's own folder, not the first place its name occurs", {"media"},
                   "/data/mediafiles/media/a.mpg", 0, "smb://127.0.0.2/media/a.mpg"},
        RemoteCase{"share names compare without case", {"MEDIA"}, "/srv/media/Clip.MXF", 0,
                   "smb://127.0.0.2/MEDIA/Clip.MXF"},
        RemoteCase{"a file named like a share is not a folder", {"a.mpg"}, "/srv/x/a.mpg", 0,
                   "smb://127.0.0.2/srv/x/a.mpg"},
        RemoteCase{"names are percent-encoded", {"media"}, "/srv/media/a #1?.mpg", 0,
                   "smb://127.0.0.2/media/a%20%231%3F.mpg"},
        RemoteCase{"a file in / has no folder to be a share", {}, "/a.mpg", 2, ""},
        RemoteCase{"empty path", {"media"}, "", 2, ""},
        RemoteCase{"relative path", {"media"}, "media/a.mpg", 2, ""},
        RemoteCase{"a .. component could leave the share", {"media"}, "/srv/media/../../etc/passwd", 2, ""},
        RemoteCase{"already a remote path", {"media"}, "smb://127.0.0.2/media/a.mpg", 2, ""}));

TEST(CShareFinder, EnumeratesDiskSharesOfAnAnsweringHostOnly)
{
    airvane_test::TempDir dir;
    auto client = std::make_shared<CFolderShareClient>();
    // Both shares have the same folder behind them, so only the name can keep c$ out of the list
    // below.
    client->AddHost("127.0.0.2", {{"media", dir.Path().string()}, {"c$", dir.Path().string()}});
    CShareFinder finder(kHost, client);
    EXPECT_EQ(finder.GetShareLocalPath(), 0);
    EXPECT_EQ(finder.Shares(), QStringList{QStringLiteral("media")});
    // The same finder is asked again: the list from its first call has to be emptied, or a silent
    // host would still seem to offer shares.
    client->SetAnswers("127.0.0.2", false);
    EXPECT_EQ(finder.GetShareLocalPath(), 5);
    EXPECT_TRUE(finder.Shares().isEmpty());
    EXPECT_EQ(CShareFinder(QStringLiteral("playout1"), client).GetShareLocalPath(), 5);  // a name is never on the /24
    // Host texts that can't stand in an address get 2, not the 5 of a host that doesn't answer. In
    // a URL an @ would split off a user name and a slash would end the host.
    EXPECT_EQ(CShareFinder(QString(), client).GetShareLocalPath(), 2);
    EXPECT_EQ(CShareFinder(QStringLiteral("h@x"), client).GetShareLocalPath(), 2);
    QString remote;
    EXPECT_EQ(CShareFinder(QStringLiteral("a/b"), client).GetRemotePath(QStringLiteral("/srv/a.mpg"), remote), 2);
}

// Folders are made from the first one below the share; the share itself is never created.
TEST(CShareFinder, CreateFolderTreeMakesTheFoldersBelowTheShare)
{
    airvane_test::TempDir dir;
    fs::create_directories(dir / "media");
    auto client = std::make_shared<CFolderShareClient>();
    // The share gone is known to the client, but unlike media its folder is not on disk.
    client->AddHost("127.0.0.2", {{"media", (dir / "media").string()}, {"gone", (dir / "gone").string()}});
    CShareFinder finder(kHost, client);
    // The last component is the file name and is not made; parents come before children, so news
    // is made before 2024.
    EXPECT_TRUE(finder.CreateFolderTree(QStringLiteral("smb://127.0.0.2/media/news/2024/a.mpg")));
    EXPECT_EQ(client->MadeDirs(), (std::vector<std::string>{"smb://127.0.0.2/media/news",
                                                           "smb://127.0.0.2/media/news/2024"}));
    EXPECT_TRUE(fs::is_directory(dir / "media" / "news" / "2024"));
    EXPECT_TRUE(finder.CreateFolderTree(QStringLiteral("smb://127.0.0.2/media/news/b.mpg")));
    EXPECT_EQ(client->MadeDirs().size(), 2u);  // nothing more to make
    // Making x would need the share's own folder first, so the call fails and must leave the disk
    // as it was.
    EXPECT_FALSE(finder.CreateFolderTree(QStringLiteral("smb://127.0.0.2/gone/x/a.mpg")));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_FALSE(finder.CreateFolderTree(QStringLiteral("/srv/media/a.mpg")));
}

// "Same file" decides whether a clip is copied again: a changed clip of unchanged size must be
// (the old rule compared name and size only), and a newer other version on the server is left.
TEST(CShareFinder, ComparesNameSizeAndTime)
{
    airvane_test::TempDir dir;
    fs::create_directories(dir / "media");
    fs::create_directories(dir / "local");
    auto client = std::make_shared<CFolderShareClient>();
    client->AddHost("127.0.0.2", {{"media", (dir / "media").string()}});
    CShareFinder finder(kHost, client);
    using S = CShareFinder::Sameness;
    struct Case {
        const char* why;
        std::size_t hostSize;
        std::int64_t hostTime;
        S expected;
    };
    // Each row is set against a local file of 100 bytes at time 1000. With equal size, a host time
    // of 1000 or later counts as the same; with another size, a later time marks a newer version,
    // while 50 bytes at 999 merely differ.
    const Case cases[] = {
        {"copied before: same size and time", 100, 1000, S::Same},
        {"same size, host copy newer (to the second)", 100, 1001, S::Same},
        {"same size, host copy older: the local clip changed", 100, 999, S::Differs},
        {"other size, host older: a stale or cut copy", 50, 999, S::Differs},
        {"other size, host newer: another version put there", 50, 1001, S::NewerOnHost},
    };
    const fs::path local = dir / "local" / "a.mpg";
    airvane_test::WriteFileBytes(local, copy_test::Bytes(100, 'x'));
    // The time is set after the write, because writing stamps the file with the current time.
    copy_test::SetMTime(local, 1000);
    const QString l = QString::fromStdString(local.string());
    const QString r = QStringLiteral("smb://127.0.0.2/media/a.mpg");
    EXPECT_EQ(finder.CompareFiles(l, r), S::Missing);
    for (const Case& c : cases) {
        // The host's bytes are y and the local ones x, yet equal size and time still give Same:
        // the contents have no say.
        airvane_test::WriteFileBytes(dir / "media" / "a.mpg", copy_test::Bytes(c.hostSize, 'y'));
        copy_test::SetMTime(dir / "media" / "a.mpg", c.hostTime);
        EXPECT_EQ(finder.CompareFiles(l, r), c.expected) << c.why;
    }
    airvane_test::WriteFileBytes(dir / "media" / "b.mpg", copy_test::Bytes(100, 'x'));
    copy_test::SetMTime(dir / "media" / "b.mpg", 1000);
    // Size, time and contents all match here; the name alone makes the files differ.
    EXPECT_EQ(finder.CompareFiles(l, QStringLiteral("smb://127.0.0.2/media/b.mpg")), S::Differs);  // another name
}

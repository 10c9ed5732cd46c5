// The expired-file deleter on the local-folder stand-in for the servers (whose creation times are
// the files' modification times, so a test can age them): what it refuses, what it keeps.
#include "Dupliq/delete/CExpiredFileDeleter.h"

#include "PlatformOs/FileTime.h"
#include "PlatformShares/CFolderShareClient.h"

#include "support/CopyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using copy_test::Station;

namespace {

// Time stands still here, so a file's age is exactly the number a test gave to Put, however slowly
// the test runs.
class FixedClock final : public platform::IWallClock {
public:
    explicit FixedClock(std::int64_t utc) : m_utc(utc) {}
    platform::LocalFileTime NowLocal() const override { return {}; }
    std::int64_t NowUtcSeconds() const override { return m_utc; }

private:
    std::int64_t m_utc;
};

// UTC seconds, the scale that SetMTime is given too, so ages can be subtracted from it directly.
constexpr std::int64_t kNow = 1750000000;
constexpr std::int64_t kDay = 86400;

// Two separate trees are in play: requests name folders of the station's own media tree, while the
// files that may go lie in the server's tree, which the client shares as "media". The tests
// therefore ask with m_station.Media() and look with OnServer(). The deleter holds a pointer to
// m_clock; each test makes its deleter as a local, so it is gone before the fixture's members are.
class ExpiredFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_station.Server("srv") / "media");
        fs::create_directories(m_station.Media() / "news");
        m_client->AddHost("127.0.0.2", {{"media", (m_station.Server("srv") / "media").string()}});
        // Server 1 has the address the client knows as a host; server 2 has this machine's own, so
        // it must drop out when the deleter starts.
        m_station.Host().m_strPlayServer1Ip = "127.0.0.2";
        m_station.Host().m_strPlayServer2Ip = "127.0.0.1";
        m_station.Host().m_nDupliqOutdateDays = 7;
    }
    std::unique_ptr<CExpiredFileDeleter> Make()
    {
        CExpiredFileDeleter::Seams seams;
        seams.clock = &m_clock;
        // Whatever host is asked for, the deleter gets the fixture's own client, so an error set
        // on m_client is met by the deleter's calls.
        seams.makeClient = [this](const QString&) { return m_client; };
        return std::make_unique<CExpiredFileDeleter>(seams);
    }
    fs::path OnServer(const std::string& relative) { return m_station.Server("srv") / "media" / relative; }
    // The age is in seconds before kNow: 8 * kDay gives the modification time 1750000000 - 691200
    // = 1749308800.
    void Put(const std::string& relative, std::int64_t age)
    {
        fs::create_directories(OnServer(relative).parent_path());
        airvane_test::WriteFileBytes(OnServer(relative), "x");
        // Set after the write, because writing gives the file the present time again.
        copy_test::SetMTime(OnServer(relative), kNow - age);
    }

    Station m_station;
    FixedClock m_clock{kNow};
    std::shared_ptr<platform::shares::CFolderShareClient> m_client = std::make_shared<platform::shares::CFolderShareClient>();
};

}  // namespace

TEST(ExpiredFileDeleter, MediaFilesByExtension)
{
    struct Case {
        const char* name;
        bool media;
    };
    // Case does not matter, and the last extension decides: "a.mxf.dupliq-part", a copy still
    // under way, is not media although ".mxf" is in its name. A bare ".ts" counts, but "mxf"
    // without a dot does not.
    for (const Case& c : {Case{"clip.MPG", true}, Case{".ts", true}, Case{"a.m2ts", true}, Case{"x.mov", true},
                          Case{"notes.txt", false}, Case{"noext", false}, Case{"a.mxf.dupliq-part", false},
                          Case{"mxf", false}})
        EXPECT_EQ(CExpiredFileDeleter::IsMediaFile(QString::fromLatin1(c.name)), c.media) << c.name;
}

TEST_F(ExpiredFiles, OldMediaGoesTheRestStays)
{
    // With 7 days kept, the 8-day-old file is over the limit and the 6-day-old one below is not;
    // the text file is old enough but fails the extension check.
    Put("news/old.mxf", 8 * kDay);
    Put("news/sub/deep/old.ts", 30 * kDay);
    Put("news/young.mxf", 6 * kDay);
    Put("news/old.txt", 30 * kDay);
    Put("other/old.mxf", 30 * kDay);  // not below the requested folder
    auto deleter = Make();
    deleter->Start(&m_station.Host(), true, true);
    EXPECT_EQ(deleter->Host1(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(deleter->Host2().isEmpty()) << "this machine is never cleaned through the network";
    ASSERT_EQ(deleter->AddRequest(QString::fromStdString((m_station.Media() / "news").string())), 0);
    // AddRequest's 0 says that the request was taken, not that it is done; the server's folder may
    // be looked at only after this wait.
    deleter->WaitIdle();
    EXPECT_FALSE(fs::exists(OnServer("news/old.mxf")));
    EXPECT_FALSE(fs::exists(OnServer("news/sub/deep/old.ts")));
    EXPECT_TRUE(fs::exists(OnServer("news/young.mxf")));
    EXPECT_TRUE(fs::exists(OnServer("news/old.txt")));
    EXPECT_TRUE(fs::exists(OnServer("other/old.mxf")));
    EXPECT_TRUE(fs::is_directory(OnServer("news/sub/deep")));  // folders stay, even empty
    const QStringList lines = m_station.Host().Lines().filter(QStringLiteral("删除文件="));
    EXPECT_EQ(lines.size(), 2);
}

// Only folders at or below the media folders, judged after resolving them on this station.
TEST_F(ExpiredFiles, RefusesFoldersOutsideTheMediaFolders)
{
    // It lies directly in the share's root and is well past 7 days, so a bad request taken as the
    // media folder itself would delete it and show up at the end.
    Put("old.mxf", 30 * kDay);
    fs::create_directories(m_station.Dir() / "elsewhere" / "media");
    // By its text media/link-out/media lies below the media folder, but the link leads out of it,
    // so a comparison of path texts alone would let it through.
    fs::create_symlink(m_station.Dir() / "elsewhere", m_station.Media() / "link-out");
    auto deleter = Make();
    deleter->Start(&m_station.Host(), true, false);
    const std::string media = m_station.Media().string();
    // Besides plain outside paths, the list has one that climbs out by "..", one through the link,
    // a relative one, one that merely starts with the same letters (media + "2") and an empty one.
    for (const std::string& folder : {std::string("/"), (m_station.Dir() / "elsewhere").string(),
                                      media + "/../../elsewhere/media", media + "/link-out/media", std::string("media"),
                                      media + "2", std::string()}) {
        EXPECT_EQ(deleter->AddRequest(QString::fromStdString(folder)), 2) << folder;
    }
    deleter->WaitIdle();
    EXPECT_TRUE(fs::exists(OnServer("old.mxf")));
    // One line at least for each of the seven folders.
    EXPECT_GE(m_station.Host().Lines().filter(QStringLiteral("refused a request")).size(), 7);
}

// An empty or 0 day count would delete every media file below the folder: it deletes nothing.
TEST_F(ExpiredFiles, DayCountBelowOneDeletesNothing)
{
    // At 300 days it would go under any sensible limit, so its survival shows that the day count
    // itself stopped the deletion.
    Put("news/old.mxf", 300 * kDay);
    for (int days : {0, -5}) {
        m_station.Host().m_nDupliqOutdateDays = days;
        auto deleter = Make();
        deleter->Start(&m_station.Host(), true, false);
        ASSERT_EQ(deleter->AddRequest(QString::fromStdString((m_station.Media() / "news").string())), 0);
        // The same request again, to see that the message about the day count does not come with
        // every request.
        ASSERT_EQ(deleter->AddRequest(QString::fromStdString((m_station.Media() / "news").string())), 0);
        deleter->WaitIdle();
        EXPECT_TRUE(fs::exists(OnServer("news/old.mxf"))) << days;
    }
    // The host's lines cover both passes: four requests in all leave one such line.
    EXPECT_EQ(m_station.Host().Lines().filter(QStringLiteral("DupliqOutdateDaysNumber is 0")).size(), 1);
}

TEST_F(ExpiredFiles, NoServerLeftDropsRequests)
{
    // Now both addresses are this machine's own, so Start is left without a host to clean.
    m_station.Host().m_strPlayServer1Ip = "127.0.0.1";
    Put("news/old.mxf", 300 * kDay);
    auto deleter = Make();
    deleter->Start(&m_station.Host(), true, true);
    EXPECT_TRUE(deleter->Host1().isEmpty());
    // The folder itself would be accepted, as the tests above show; the 2 comes from the lack of a
    // server.
    EXPECT_EQ(deleter->AddRequest(QString::fromStdString((m_station.Media() / "news").string())), 2);
    EXPECT_EQ(m_station.Host().Lines().filter(QStringLiteral("no playout server")).size(), 1);
    EXPECT_TRUE(fs::exists(OnServer("news/old.mxf")));
}

// A file the server does not let go is reported as not deleted, never as deleted.
TEST_F(ExpiredFiles, AFailedDeleteIsAWarningNotADeletionLine)
{
    Put("news/old.mxf", 30 * kDay);
    // The client's deletions now fail with code 5, which must come back in the warning's text.
    m_client->SetRemoveError(5);
    auto deleter = Make();
    deleter->Start(&m_station.Host(), true, false);
    // Still 0, as the failure comes later, while the request is worked on, and can be seen in the
    // log alone.
    ASSERT_EQ(deleter->AddRequest(QString::fromStdString((m_station.Media() / "news").string())), 0);
    deleter->WaitIdle();
    EXPECT_TRUE(fs::exists(OnServer("news/old.mxf")));
    EXPECT_TRUE(m_station.Host().Lines().filter(QString::fromUtf8("删除文件=")).isEmpty());
    const QStringList warnings = m_station.Host().Lines().filter(QStringLiteral("not deleted"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.front().contains(QStringLiteral("error 5")));
}

// The expired-file deleter against a real server (smbd on 127.0.0.2; skipped when not root): ages
// come from the server's creation times, so the deleter's clock is moved forward instead.
#include "Dupliq/delete/CExpiredFileDeleter.h"

#include "PlatformOs/FileTime.h"
#include "PlatformShares/CSmbShareClient.h"
#include "SharesTesting/SambaServer.h"

#include "support/CopyTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The real time plus a shift. Files made a moment ago look days old to the deleter, without
// touching the creation times the server keeps.
class MovableClock final : public platform::IWallClock {
public:
    platform::LocalFileTime NowLocal() const override { return {}; }
    std::int64_t NowUtcSeconds() const override { return std::time(nullptr) + m_ahead; }
    std::int64_t m_ahead = 0;
};

}  // namespace

TEST(DeleterSamba, OldMediaGoesTxtYoungerFilesAndFoldersStay)
{
    copy_test::Station station;
    const fs::path share = station.Server("srv") / "media";
    fs::create_directories(share / "news" / "sub");
    // The same folder on the station, because a request names a station folder and is judged there
    // before anything is sought on the server.
    fs::create_directories(station.Media() / "news");
    shares_testing::SambaServer server("127.0.0.2", {{"media", share.string()}});
    std::string why;
    if (!server.Start(why)) {
        // A machine that cannot run the server skips the test; on one that can, a failed start is
        // a real failure.
        if (!shares_testing::SambaTestsCanRun(why))
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    for (const char* f : {"news/a.mxf", "news/b.MPG", "news/sub/c.ts", "news/notes.txt", "keep.mxf"})
        airvane_test::WriteFileBytes(share / f, "clip");
    station.Host().m_strPlayServer1Ip = "127.0.0.2";
    station.Host().m_nDupliqOutdateDays = 9;
    MovableClock clock;
    // The files are now 8 days old to the deleter: above a limit of 7 days, below one of 9.
    clock.m_ahead = 8 * 86400;
    CExpiredFileDeleter::Seams seams;
    seams.clock = &clock;
    // User, password and port are read from the running server when a client is made. The server
    // is captured by reference and, being declared before the deleter, outlives it.
    seams.makeClient = [&](const QString&) {
        platform::shares::ShareCredentials k;
        k.user = server.User();
        k.password = server.Password();
        k.port = server.Port();
        return std::make_shared<platform::shares::CSmbShareClient>(k);
    };
    CExpiredFileDeleter deleter(seams);
    deleter.Start(&station.Host(), true, false);
    const QString folder = QString::fromStdString((station.Media() / "news").string());

    ASSERT_EQ(deleter.AddRequest(folder), 0);  // 8 days old, 9 kept: all younger
    deleter.WaitIdle();
    for (const char* f : {"news/a.mxf", "news/b.MPG", "news/sub/c.ts"})
        EXPECT_TRUE(fs::exists(share / f)) << f;

    // Changed on the host without a new Start: the running deleter must read the day count again
    // for the next request. With 7 days kept, the same files are now too old.
    station.Host().m_nDupliqOutdateDays = 7;
    ASSERT_EQ(deleter.AddRequest(folder), 0);
    deleter.WaitIdle();
    for (const char* f : {"news/a.mxf", "news/b.MPG", "news/sub/c.ts"})
        EXPECT_FALSE(fs::exists(share / f)) << f << "\n" << server.Log();
    EXPECT_TRUE(fs::exists(share / "news/notes.txt"));
    EXPECT_TRUE(fs::exists(share / "keep.mxf"));  // above the requested folder
    EXPECT_TRUE(fs::is_directory(share / "news/sub"));
    // a.mxf, b.MPG and sub/c.ts, one line each; the first request added none.
    EXPECT_EQ(station.Host().Lines().filter(QStringLiteral("删除文件=")).size(), 3);
}

// The SMB client against a real smbd of the test's own on 127.0.0.2 (skipped when not root).
#include "PlatformShares/CSmbShareClient.h"
#include "PlatformShares/CopyToShare.h"
#include "PlatformShares/ShareErrors.h"
#include "PlatformShares/ShareUrl.h"
#include "SharesTesting/SambaServer.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

using namespace platform::shares;
namespace fs = std::filesystem;

namespace {

class SmbShareClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "media");
        fs::create_directories(m_dir / "hidden");
        // The second share's name ends in a dollar sign, which by Windows convention hides a share
        // from browsing, so the listing test has something to leave out.
        m_server = std::make_unique<shares_testing::SambaServer>(
            "127.0.0.2", std::vector<shares_testing::SambaServer::Share>{
                             {"media", (m_dir / "media").string()}, {"admin$", (m_dir / "hidden").string()}});
        std::string why;
        // A failed start skips the test only when SambaTestsCanRun rules this environment out; any
        // other failure is fatal. Either way gtest does not run the test body, so the tests use
        // m_server without checking it.
        if (!m_server->Start(why)) {
            if (!shares_testing::SambaTestsCanRun(why))
                GTEST_SKIP() << why;
            FAIL() << why;
        }
    }
    // The password is a parameter so that a test can get it wrong while user and port still match
    // the running server.
    ShareCredentials Account(const std::string& password) const
    {
        ShareCredentials k;
        k.user = m_server->User();
        k.password = password;
        k.port = m_server->Port();
        return k;
    }
    airvane_test::TempDir m_dir;
    // Declared after m_dir and so destroyed before it: the server object is gone by the time the
    // folders it shares are removed.
    std::unique_ptr<shares_testing::SambaServer> m_server;
};

}  // namespace

TEST_F(SmbShareClientTest, ListsDiskSharesAndCopiesAtomically)
{
    CSmbShareClient client(Account(m_server->Password()));
    ASSERT_TRUE(client.IsReady());
    EXPECT_TRUE(client.Answers("127.0.0.2"));
    std::vector<std::string> shares;
    ASSERT_EQ(client.ListShares("127.0.0.2", shares), 0) << m_server->Log();
    EXPECT_EQ(shares, std::vector<std::string>{"media"});  // no "admin$", no "IPC$"

    // The space here and the # in the file name below have to survive the trip through a URL; an
    // unescaped # would start a fragment and cut the name short.
    const std::string folder = MakeShareUrl("127.0.0.2", "media", {"news 24"});
    ASSERT_EQ(client.MakeDir(folder), 0);
    const fs::path local = m_dir / "a#1.mxf";
    std::string bytes(9 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 253 bytes, which does not divide 4 MiB, so swapped or repeated
    // blocks show up: byte 0 is 0, the byte at 4 MiB is 151.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 % 253);
    airvane_test::WriteFileBytes(local, bytes);
    // A fixed time in the past, so the mtime check below fails if the copy merely carries the time
    // it was written.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, local.c_str(), times, 0);
    const std::string url = MakeShareUrl("127.0.0.2", "media", {"news 24", "a#1.mxf"});
    std::vector<std::int64_t> calls;
    ASSERT_EQ(CopyFileToShare(client, local.string(), url, [&](std::int64_t, std::int64_t d) { calls.push_back(d); },
                              nullptr),
              0);
    // Progress starts at 0 and then grows in 4 MiB steps; the 17 odd bytes make the last step a
    // short one, ending at 9437201.
    EXPECT_EQ(calls, (std::vector<std::int64_t>{0, 4 << 20, 8 << 20, 9 * 1024 * 1024 + 17}));
    EXPECT_EQ(airvane_test::ReadFileBytes(m_dir / "media" / "news 24" / "a#1.mxf"), bytes);
    ShareStat st;
    ASSERT_EQ(client.Stat(url, st), 0);
    EXPECT_EQ(st.size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(st.mtime, 1700000000);
    std::vector<ShareEntry> entries;
    ASSERT_EQ(client.ListDir(folder, entries), 0);
    ASSERT_EQ(entries.size(), 1u);  // no part file left
    EXPECT_EQ(entries[0].name, "a#1.mxf");
    EXPECT_GT(entries[0].btime, 0);
    EXPECT_EQ(client.Stat(MakeShareUrl("127.0.0.2", "media", {"none"}), st), kErrFileNotFound);
    ASSERT_EQ(client.Remove(url), 0);
    EXPECT_FALSE(fs::exists(m_dir / "media" / "news 24" / "a#1.mxf"));
}

TEST_F(SmbShareClientTest, AWrongPasswordIsAccessDenied)
{
    CSmbShareClient client(Account("not-the-password"));
    std::vector<std::string> shares;
    EXPECT_EQ(client.ListShares("127.0.0.2", shares), kErrAccessDenied);
    ShareStat st;
    // With no path parts the URL names the share itself, so the refusal cannot be mistaken for a
    // missing file.
    EXPECT_EQ(client.Stat(MakeShareUrl("127.0.0.2", "media", {}), st), kErrAccessDenied);
}

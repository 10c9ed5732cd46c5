// The copy engine against two real servers (smbd on 127.0.0.2 and 127.0.0.3, started here; skipped
// when not root), with the account file a station keeps beside Airvane.cfg.
#include "Dupliq/copy/CLogicalCopy.h"
#include "Dupliq/copy/CShareFinder.h"

#include "PlatformShares/CSmbShareClient.h"
#include "SharesTesting/SambaServer.h"

#include "support/CopyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;
using copy_test::Station;
using shares_testing::SambaServer;

namespace {

// Two servers run side by side, each with its own folders and account, so a file that turns up
// under one host's folder was really sent to that host.
class DupliqSamba : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* host : {"127.0.0.2", "127.0.0.3"}) {
            std::vector<SambaServer::Share> shares;
            for (const char* f : {"media", "captions", "lists"}) {
                const fs::path folder = m_station.Server(host) / f;
                fs::create_directories(folder);
                shares.push_back({f, folder.string()});
            }
            // A hidden share over the server's whole folder. The files below could be reached
            // through it too, which makes it a good test that the share finder leaves it out.
            shares.push_back({"admin$", m_station.Server(host).string()});
            m_servers.push_back(std::make_unique<SambaServer>(host, shares));
            std::string why;
            if (!m_servers.back()->Start(why)) {
                // A skip or failure here, in SetUp, keeps the test's body from running, so the
                // bodies can count on both servers being up.
                if (!shares_testing::SambaTestsCanRun(why))
                    GTEST_SKIP() << why;
                FAIL() << why;
            }
        }
    }
    // Writes one account file with a section for each server. Server 1's section stays right; in
    // server 2's the password is replaced by password2, so passing the real one leaves the file
    // fully valid.
    void WriteCredentials(const std::string& password2, mode_t mode)
    {
        const fs::path path = m_station.Dir() / "station" / "Dupliq.cred";
        std::string text = m_servers[0]->CredentialSection();
        std::string second = m_servers[1]->CredentialSection();
        const auto at = second.find(m_servers[1]->Password());
        // If the password were not in the section, the position would be npos and replace would
        // throw, so a changed section format cannot go unnoticed.
        second.replace(at, m_servers[1]->Password().size(), password2);
        // The mode is set after the write by chmod, which the umask does not touch, so the file
        // has exactly the bits the case asks for.
        airvane_test::WriteFileBytes(path, text + second);
        ::chmod(path.c_str(), mode);
    }

    Station m_station;
    // Declared after the station and so destroyed before it, while the folders that the servers
    // share are still there.
    std::vector<std::unique_ptr<SambaServer>> m_servers;
};

}  // namespace

TEST_F(DupliqSamba, CopiesTheListToBothServersByteForByte)
{
    WriteCredentials(m_servers[1]->Password(), 0600);
    // 5 MiB and 3 bytes: the odd end makes the last block a short one for any even block size, so
    // a copy that loses or pads the tail shows up.
    const fs::path a = m_station.WriteMedia("news/2024/a.mxf", 5 * 1024 * 1024 + 3, 1700000000, 'a');
    // Spaces and "#" in the name must reach the server unchanged.
    const fs::path b = m_station.WriteMedia("b clip #2.mxf", 1000, 1700000500, 'b');
    const fs::path cg = m_station.WriteMedia(m_station.Captions().string() + "/t.cg", 77, 1700000900, 'c');
    const fs::path list = m_station.WriteMedia(m_station.Lists().string() + "/day.ply", 50, 1700001000, 'l');
    // Items name files by a root and backslashes: MediaMain leads to the media folder and CGMain
    // to the captions. This one brings two files, a clip and its caption.
    m_station.AddItem(QStringLiteral("MediaMain\\news\\2024\\a.mxf"), QStringLiteral("CGMain\\t.cg"));
    m_station.AddItem(QStringLiteral("MediaMain\\b clip #2.mxf"));

    for (const char* host : {"127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(host);
        CLogicalCopy engine(&m_station.Host(), QString::fromLatin1(host));
        engine.SetListPath(QString::fromStdString(list.string()));
        ASSERT_EQ(engine.StartCopy(), 0);
        ASSERT_EQ(copy_test::WaitForResult(engine), kCopyResultDone) << m_servers[0]->Log();
        // The run is closed before the server's folder is read and before the same engine is
        // started again below.
        engine.StopCopy();
        const fs::path srv = m_station.Server(host);
        struct Expect {
            fs::path local;
            fs::path remote;
        };
        for (const Expect& e : {Expect{a, srv / "media/news/2024/a.mxf"}, Expect{b, srv / "media/b clip #2.mxf"},
                                Expect{cg, srv / "captions/t.cg"}, Expect{list, srv / "lists/day.ply"}}) {
            EXPECT_EQ(airvane_test::ReadFileBytes(e.remote), airvane_test::ReadFileBytes(e.local)) << e.remote;
            EXPECT_EQ(copy_test::MTime(e.remote), copy_test::MTime(e.local)) << e.remote;
        }
        // The copy is written under this name first; once it is done, no such file may be left
        // beside the clip.
        EXPECT_FALSE(fs::exists(srv / "media/news/2024/a.mxf.dupliq-part"));
        // Nothing is left to copy, so the start itself is refused and no second run begins.
        EXPECT_EQ(engine.StartCopy(), kCopyResultHostHasAll);
    }
    // The hidden share never counts as a share of the server.
    CShareFinder finder(QStringLiteral("127.0.0.2"), std::make_shared<platform::shares::CSmbShareClient>([&] {
                            platform::shares::ShareCredentials k;
                            k.user = m_servers[0]->User();
                            k.password = m_servers[0]->Password();
                            k.port = m_servers[0]->Port();
                            return k;
                        }()));
    ASSERT_EQ(finder.GetShareLocalPath(), 0);
    QStringList shares = finder.Shares();
    // Sorted because the order in which the server lists its shares is not promised.
    shares.sort();
    EXPECT_EQ(shares, (QStringList{QStringLiteral("captions"), QStringLiteral("lists"), QStringLiteral("media")}));
}

// A refused account ends the copy with "access denied" (105), and neither the wrong nor the right
// password ever reaches the log; an account file others can read is not used at all (logged).
TEST_F(DupliqSamba, RefusedAccountsEndIn105WithoutPasswordsInTheLog)
{
    m_station.WriteMedia("a.mxf", 1000);
    m_station.AddItem(QStringLiteral("MediaMain\\a.mxf"));
    struct Case {
        const char* why;
        std::string password;
        mode_t mode;
        bool refusedFile;
        int result;
    };
    // The refused file is not used at all, its port neither: the server is not found on 445.
    const Case cases[] = {{"wrong password", "Wrong-Pw-123", 0600, false, kCopyResultErrorBase + 5},
                          {"group-readable account file", m_servers[1]->Password(), 0640, true, kCopyResultErrorBase + 53}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteCredentials(c.password, c.mode);
        CLogicalCopy engine(&m_station.Host(), QStringLiteral("127.0.0.3"));
        // The start succeeds even so: an account problem comes out as the result of the run, not
        // as a refusal to start.
        ASSERT_EQ(engine.StartCopy(), 0);
        EXPECT_EQ(copy_test::WaitForResult(engine), c.result);
        engine.StopCopy();
        EXPECT_FALSE(fs::exists(m_station.Server("127.0.0.3") / "media" / "a.mxf"));
        const QString lines = m_station.Host().Lines().join(QLatin1Char('\n'));
        // The station's log runs on from case to case, so the case that expects no refusal line
        // has to come first in the table.
        EXPECT_EQ(lines.contains(QStringLiteral("Dupliq.cred refused")), c.refusedFile) << lines.toStdString();
        // Server 1's password is looked for as well, since it stands in the same file although
        // this engine does not talk to that server.
        for (const std::string& secret : {c.password, m_servers[1]->Password(), m_servers[0]->Password()})
            EXPECT_FALSE(lines.contains(QString::fromStdString(secret)));
    }
}

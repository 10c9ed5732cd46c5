// The copy engine of one playout server on the local-folder stand-in: a station with a list in its
// store, a server at 127.0.0.2 sharing folders named like the station's media, caption and list
// folders, writes that can be made to wait or fail.
#include "Dupliq/copy/CLogicalCopy.h"
#include "Dupliq/copy/CWaitEvent.h"

#include "PlatformShares/CFolderShareClient.h"
#include "PlatformShares/CopyToShare.h"

#include "support/CopyTestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using copy_test::Station;
using platform::shares::CFolderShareClient;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

class LogicalCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"media", "captions", "lists"})
            fs::create_directories(m_station.Server("srv") / f);
        m_client->AddHost("127.0.0.2", {{"media", (m_station.Server("srv") / "media").string()},
                                        {"captions", (m_station.Server("srv") / "captions").string()},
                                        {"lists", (m_station.Server("srv") / "lists").string()}});
        m_engine = std::make_unique<CLogicalCopy>(&m_station.Host(), QStringLiteral("127.0.0.2"), m_client);
        m_event.Create();
        m_engine->SetProgressEvent(&m_event);
    }
    fs::path OnServer(const std::string& relative) const { return m_station.Server("srv") / "media" / relative; }
    // Counts the writes per file.
    void CountWrites()
    {
        m_client->SetWriteHook([this](const std::string& url, std::int64_t offset) {
            std::lock_guard lock(m_writesLock);
            m_writes[url].push_back(offset);
            return 0;
        });
    }

    Station m_station;
    std::shared_ptr<CFolderShareClient> m_client = std::make_shared<CFolderShareClient>();
    CWaitEvent m_event;
    std::unique_ptr<CLogicalCopy> m_engine;
    std::mutex m_writesLock;
    std::map<std::string, std::vector<std::int64_t>> m_writes;
};

}  // namespace

// A clip used by two items goes once; a clip missing on this station is not in the set; the list
// file goes first, into the server's list share.
TEST_F(LogicalCopy, CopiesEachFileOfTheListOnce)
{
    m_station.WriteMedia("news/a.mxf", 3000);
    m_station.WriteMedia(m_station.Captions().string() + "/t.cg", 10);
    const fs::path list = m_station.WriteMedia(m_station.Lists().string() + "/day.ply", 20);
    m_station.AddItem(QStringLiteral("MediaMain\\news\\a.mxf"), QStringLiteral("CGMain\\t.cg"));
    m_station.AddItem(QStringLiteral("MediaMain\\news\\a.mxf"));
    m_station.AddItem(QStringLiteral("MediaMain\\news\\missing.mxf"));
    m_engine->SetListPath(QString::fromStdString(list.string()));
    CountWrites();

    CopyProgressInfo check;
    ASSERT_EQ(m_engine->CheckCopy(check), 0);
    EXPECT_EQ(check.totalFiles, 3);
    EXPECT_EQ(check.filesToCopy, 3);
    EXPECT_EQ(check.totalBytes, 3030);

    ASSERT_EQ(m_engine->StartCopy(), 0);
    EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultDone);
    m_engine->StopCopy();
    EXPECT_EQ(m_writes.size(), 3u);
    EXPECT_EQ(m_writes["smb://127.0.0.2/media/news/a.mxf.dupliq-part"].size(), 1u);
    EXPECT_EQ(airvane_test::ReadFileBytes(OnServer("news/a.mxf")), copy_test::Bytes(3000, 'a'));
    EXPECT_EQ(copy_test::MTime(OnServer("news/a.mxf")), 1700000000);
    EXPECT_TRUE(fs::exists(m_station.Server("srv") / "lists" / "day.ply"));
    EXPECT_TRUE(fs::exists(m_station.Server("srv") / "captions" / "t.cg"));
    CopyProgressInfo done;
    m_engine->GetProgress(done);
    EXPECT_EQ(done.overallPercent, 100);
    EXPECT_EQ(done.filesToCopy, 0);

    // Now the server has everything: no thread, code 7; a check shows 0 of 3.
    EXPECT_EQ(m_engine->StartCopy(), kCopyResultHostHasAll);
    EXPECT_EQ(m_engine->GetResult(), 0);
    ASSERT_EQ(m_engine->CheckCopy(check), 0);
    EXPECT_EQ(check.filesToCopy, 0);
    EXPECT_EQ(check.totalFiles, 3);

    // A clip changed on the station (same size, newer) is copied again.
    m_station.WriteMedia("news/a.mxf", 3000, 1700000100, 'b');
    ASSERT_EQ(m_engine->CheckCopy(check), 0);
    EXPECT_EQ(check.filesToCopy, 1);
}

TEST_F(LogicalCopy, RefusalsBeforeAnyThread)
{
    EXPECT_EQ(m_engine->StartCopy(), kCopyResultNothing);  // an empty list
    m_station.AddItem(QStringLiteral("MediaMain\\missing.mxf"));
    EXPECT_EQ(m_engine->StartCopy(), kCopyResultNothing);  // none of its files is here
    m_station.Host().m_pStorage.reset();
    EXPECT_EQ(m_engine->StartCopy(), kCopyResultNoFiles);
    CopyProgressInfo check;
    EXPECT_EQ(m_engine->CheckCopy(check), kCopyResultNoFiles);
}

// Stop in the middle of a clip: 1335, and the server holds only the part file (the old clip, if
// any, stays whole). The next start continues the part; a part whose tail no longer matches the
// station's clip is started over.
TEST_F(LogicalCopy, StopMidFileThenResumeOrRestart)
{
    struct Case {
        const char* why;
        bool changeTail;
        std::int64_t firstOffset;
    };
    for (const Case& c : {Case{"unchanged clip: continued", false, 8 * kMiB}, Case{"changed tail: started over", true, 0}}) {
        SCOPED_TRACE(c.why);
        fs::remove_all(OnServer("big"));
        const fs::path clip = m_station.WriteMedia("big/clip.mxf", 9 * kMiB + 5);
        if (m_station.Host().m_pStorage->GetItemCount() == 0)
            m_station.AddItem(QStringLiteral("MediaMain\\big\\clip.mxf"));
        std::atomic<bool> inSecondChunk{false};
        m_client->SetWriteHook([this, &inSecondChunk](const std::string&, std::int64_t offset) {
            if (offset >= static_cast<std::int64_t>(4 * kMiB)) {
                inSecondChunk = true;
                while (!m_engine->IsStopping())  // the operator presses Stop during the second chunk
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        });
        ASSERT_EQ(m_engine->StartCopy(), 0);
        while (!inSecondChunk)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_engine->StopCopy();
        EXPECT_EQ(m_engine->GetResult(), kCopyResultErrorBase + 1235);
        EXPECT_FALSE(fs::exists(OnServer("big/clip.mxf")));
        EXPECT_EQ(fs::file_size(OnServer("big/clip.mxf.dupliq-part")), 8 * kMiB);

        if (c.changeTail) {
            std::string bytes = airvane_test::ReadFileBytes(clip);
            bytes[8 * kMiB - 3] ^= 0x5a;
            airvane_test::WriteFileBytes(clip, bytes);
            copy_test::SetMTime(clip, 1700000000);
        }
        m_writes.clear();
        CountWrites();
        ASSERT_EQ(m_engine->StartCopy(), 0);
        EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultDone);
        m_engine->StopCopy();
        EXPECT_EQ(m_writes["smb://127.0.0.2/media/big/clip.mxf.dupliq-part"].front(), c.firstOffset);
        EXPECT_EQ(airvane_test::ReadFileBytes(OnServer("big/clip.mxf")), airvane_test::ReadFileBytes(clip));
        EXPECT_FALSE(fs::exists(OnServer("big/clip.mxf.dupliq-part")));
    }
}

// Another, newer version of a clip on the server is never overwritten: left, logged with both times
// and counted; the rest is copied.
TEST_F(LogicalCopy, NewerFileOnTheServerIsLeftAndCounted)
{
    m_station.WriteMedia("a.mxf", 100);
    m_station.WriteMedia("b.mxf", 200);
    m_station.AddItem(QStringLiteral("MediaMain\\a.mxf"));
    m_station.AddItem(QStringLiteral("MediaMain\\b.mxf"));
    airvane_test::WriteFileBytes(OnServer("b.mxf"), "the server's own cut");
    copy_test::SetMTime(OnServer("b.mxf"), 1800000000);
    CopyProgressInfo check;
    ASSERT_EQ(m_engine->CheckCopy(check), 0);
    EXPECT_EQ(check.filesToCopy, 1);
    EXPECT_EQ(check.newerOnHost, 1);
    ASSERT_EQ(m_engine->StartCopy(), 0);
    EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultDone);
    m_engine->StopCopy();
    EXPECT_EQ(airvane_test::ReadFileBytes(OnServer("b.mxf")), "the server's own cut");
    CopyProgressInfo done;
    m_engine->GetProgress(done);
    EXPECT_EQ(done.newerOnHost, 1);
    const QStringList lines = m_station.Host().Lines().filter(QStringLiteral("b.mxf"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().contains(QDateTime::fromSecsSinceEpoch(1800000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    EXPECT_TRUE(lines.front().contains(QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
}

// How a copy run ends besides "all copied".
TEST_F(LogicalCopy, EveryRunEndsWithAResult)
{
    m_station.WriteMedia("a.mxf", 100);
    const fs::path b = m_station.WriteMedia("b.mxf", 200);
    m_station.AddItem(QStringLiteral("MediaMain\\a.mxf"));
    m_station.AddItem(QStringLiteral("MediaMain\\b.mxf"));

    // b vanishes from the station while a is copied: 100 + 2.
    m_client->SetWriteHook([&](const std::string& url, std::int64_t) {
        if (url.find("a.mxf") != std::string::npos)
            fs::remove(b);
        return 0;
    });
    ASSERT_EQ(m_engine->StartCopy(), 0);
    EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultErrorBase + 2);
    m_engine->StopCopy();

    // b becomes identical on the server while a is copied: the set runs out before "files to copy"
    // reaches 0. The run still ends with 1 (it used to end with no result at all, and the panel
    // waited for ever).
    fs::remove(OnServer("a.mxf"));
    m_station.WriteMedia("b.mxf", 200);
    m_client->SetWriteHook([&](const std::string& url, std::int64_t) {
        if (url.find("a.mxf") != std::string::npos) {
            fs::copy_file(b, OnServer("b.mxf"), fs::copy_options::overwrite_existing);
            copy_test::SetMTime(OnServer("b.mxf"), 1700000000);
        }
        return 0;
    });
    ASSERT_EQ(m_engine->StartCopy(), 0);
    EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultDone);
    m_engine->StopCopy();

    // A folder that cannot be made on the server: 8. A write the server refuses: 100 + its error.
    fs::remove(OnServer("a.mxf"));
    fs::remove(OnServer("b.mxf"));
    m_station.WriteMedia("sub/c.mxf", 10);
    m_station.AddItem(QStringLiteral("MediaMain\\sub\\c.mxf"));
    m_client->SetWriteHook([](const std::string& url, std::int64_t) {
        return url.find("b.mxf") != std::string::npos ? 112 : 0;
    });
    ASSERT_EQ(m_engine->StartCopy(), 0);
    EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultErrorBase + 112);
    m_engine->StopCopy();
    m_client->SetWriteHook({});
    m_client->SetMakeDirError(5);
    ASSERT_EQ(m_engine->StartCopy(), 0);
    EXPECT_EQ(copy_test::WaitForResult(*m_engine), kCopyResultFolderFailed);
    m_engine->StopCopy();
}

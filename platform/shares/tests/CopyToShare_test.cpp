// The copy of one file to a host share, on the local-folder stand-in for the server.
#include "PlatformShares/CFolderShareClient.h"
#include "PlatformShares/CopyToShare.h"
#include "PlatformShares/ShareErrors.h"
#include "PlatformShares/ShareUrl.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

using namespace platform::shares;
namespace fs = std::filesystem;

namespace {

// Small against the 10000-byte clip, which therefore goes out in three writes: 4096, 4096 and 1808
// bytes.
constexpr std::int64_t kChunk = 4096;

// The bytes repeat every 251 positions, which does not divide kChunk: the second chunk starts 80
// steps into the pattern (4096 % 251), so a chunk written at the wrong offset shows up.
std::string Pattern(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

std::int64_t MTime(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Sets whole seconds, so that MTime, which drops fractions, reads back the same number.
void SetMTime(const fs::path& path, std::int64_t t)
{
    const timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Gives each test a local clip of 10000 bytes with a fixed time, and a folder that stands in for
// the share "media". m_url reaches that folder through the client, Target() and Part() directly on
// disk. m_stop is handed to the copy by address, so a write hook can stop it midway.
class CopyToShare : public ::testing::Test {
public:
    void SetUp() override
    {
        fs::create_directories(m_dir / "local");
        fs::create_directories(m_dir / "host");
        m_client.AddHost("10.0.0.5", {{"media", (m_dir / "host").string()}});
        m_local = m_dir / "local" / "a.mxf";
        airvane_test::WriteFileBytes(m_local, Pattern(10000, 'a'));
        // Has to follow the write, which sets the time to now.
        SetMTime(m_local, 1700000000);
        m_url = MakeShareUrl("10.0.0.5", "media", {"a.mxf"});
    }
    int Copy(std::vector<std::int64_t>* calls = nullptr)
    {
        CopyOptions options;
        options.chunkBytes = kChunk;
        return CopyFileToShare(
            m_client, m_local.string(), m_url,
            [calls](std::int64_t total, std::int64_t done) {
                EXPECT_EQ(total, 10000);
                if (calls != nullptr)
                    calls->push_back(done);
            },
            &m_stop, options);
    }
    fs::path Target() const { return m_dir / "host" / "a.mxf"; }
    fs::path Part() const { return m_dir / "host" / "a.mxf.dupliq-part"; }

    airvane_test::TempDir m_dir;
    CFolderShareClient m_client;
    fs::path m_local;
    std::string m_url;
    std::atomic<int> m_stop{0};
};

}  // namespace

TEST_F(CopyToShare, CopiesWholeWithTheLocalTimeAndReportsEveryChunk)
{
    airvane_test::WriteFileBytes(Target(), "old version");
    std::vector<std::int64_t> calls;
    ASSERT_EQ(Copy(&calls), 0);
    EXPECT_EQ(airvane_test::ReadFileBytes(Target()), airvane_test::ReadFileBytes(m_local));
    EXPECT_EQ(MTime(Target()), 1700000000);
    EXPECT_FALSE(fs::exists(Part()));
    // One call before any data, then the running sum after each chunk; the last is 8192 + 1808.
    EXPECT_EQ(calls, (std::vector<std::int64_t>{0, 4096, 8192, 10000}));
}

// A stop or a broken link must never leave a short clip under the clip's name (it would air cut
// short): the old target stays as it was, only the part file holds what arrived.
TEST_F(CopyToShare, StopOrFailureLeavesOnlyThePart)
{
    airvane_test::WriteFileBytes(Target(), "old version");
    m_client.SetWriteHook([this](const std::string&, std::int64_t offset) {
        if (offset >= kChunk)
            m_stop = 1;  // the operator presses Stop while the second chunk goes out
        // Returning 0 lets the write go through, so the second chunk still lands and the part
        // holds 8192 bytes.
        return 0;
    });
    EXPECT_EQ(Copy(), kErrRequestAborted);
    EXPECT_EQ(airvane_test::ReadFileBytes(Target()), "old version");
    EXPECT_EQ(fs::file_size(Part()), 2 * kChunk);

    m_stop = 0;
    m_client.SetWriteHook([](const std::string&, std::int64_t offset) { return offset >= kChunk ? kErrDiskFull : 0; });
    // Without this the copy could resume from the part left above instead of starting at 0.
    fs::remove(Part());
    EXPECT_EQ(Copy(), kErrDiskFull);
    EXPECT_EQ(airvane_test::ReadFileBytes(Target()), "old version");

    fs::remove(m_local);
    EXPECT_EQ(Copy(), kErrFileNotFound);
}

// A stopped copy continues where it stopped, but only when the part is provably a prefix of this
// version of the local file; a changed clip is copied from the start.
TEST_F(CopyToShare, ResumesAMatchingPartAndRestartsOtherwise)
{
    // change runs between the stopped copy and the second one; firstWrite is the offset where the
    // second must begin, 8192 for a resume and 0 for a restart.
    struct Case {
        const char* what;
        std::function<void(CopyToShare&)> change;
        std::int64_t firstWrite;
    };
    const Case cases[] = {
        {"unchanged", [](CopyToShare&) {}, 2 * kChunk},
        {"tail of the part differs",
         [](CopyToShare& t) {
             std::string bytes = airvane_test::ReadFileBytes(t.m_local);
             // Byte 8182 is among the last ten of the 8192 in the part, and the XOR makes sure it
             // changes. The size stays 10000 and the time is set back, so only the content
             // differs.
             bytes[2 * kChunk - 10] ^= 0x55;
             airvane_test::WriteFileBytes(t.m_local, bytes);
             SetMTime(t.m_local, 1700000000);
         },
         0},
        {"local file newer than the part", [](CopyToShare& t) { SetMTime(t.Part(), 1600000000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rounds share one fixture, so leftovers of the previous one are removed first.
        fs::remove(Part());
        fs::remove(Target());
        m_stop = 0;
        m_client.SetWriteHook([this](const std::string&, std::int64_t offset) {
            if (offset >= kChunk)
                m_stop = 1;
            return 0;
        });
        ASSERT_EQ(Copy(), kErrRequestAborted);
        c.change(*this);
        m_stop = 0;
        std::vector<std::int64_t> writes;
        // Takes the place of the stopping hook and records offsets. It refers to this round's
        // writes, so it must be replaced before another copy runs, as the next round does.
        m_client.SetWriteHook([&writes](const std::string&, std::int64_t offset) {
            writes.push_back(offset);
            return 0;
        });
        ASSERT_EQ(Copy(), 0);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), c.firstWrite);
        EXPECT_EQ(airvane_test::ReadFileBytes(Target()), airvane_test::ReadFileBytes(m_local));
        EXPECT_FALSE(fs::exists(Part()));
    }
}

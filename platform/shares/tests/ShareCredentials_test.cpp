/*
 * Tests ReadShareCredentials on real files in a temporary folder: which section is chosen, and
 * which files are refused. Write puts an exact mode on the files it makes, since the mode alone
 * can decide the result.
 */
#include "PlatformShares/ShareCredentials.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform::shares;

namespace {

// The default section has a domain but no port, the host's a port but no domain, so a mix of the
// two would show.
const std::string kFile =
    "# accounts of the playout servers\n"
    "[default]\nuser = copy\npassword = s3cret\ndomain = STATION\n"
    "[192.168.1.21]\nuser = other\npassword = pw2\nport = 1445\n";

// The explicit chmod makes the mode exact, whatever the umask or an earlier file at the same path
// left.
std::string Write(const airvane_test::TempDir& dir, const std::string& text, mode_t mode)
{
    const std::string path = (dir / kCredentialFileName).string();
    airvane_test::WriteFileBytes(path, text);
    ::chmod(path.c_str(), mode);
    return path;
}

}  // namespace

TEST(ShareCredentials, HostSectionWinsOverDefault)
{
    airvane_test::TempDir dir;
    const std::string path = Write(dir, kFile, 0600);
    ShareCredentials k;
    std::string reason;
    ASSERT_EQ(ReadShareCredentials(path, "192.168.1.20", k, reason), CredentialRead::Found);
    EXPECT_EQ(k.user, "copy");
    EXPECT_EQ(k.password, "s3cret");
    EXPECT_EQ(k.domain, "STATION");
    // The default section names no port, so the struct's initial value stays.
    EXPECT_EQ(k.port, kSmbPort);
    // k still holds the first answer here, so the empty domain below also shows that the struct is
    // replaced as a whole.
    ASSERT_EQ(ReadShareCredentials(path, "192.168.1.21", k, reason), CredentialRead::Found);
    EXPECT_EQ(k.user, "other");
    EXPECT_EQ(k.domain, "");  // the host's section as a whole, nothing mixed in from the default
    EXPECT_EQ(k.port, 1445);
    EXPECT_EQ(ReadShareCredentials((dir / "none").string(), "h", k, reason), CredentialRead::Missing);
}

// A password file others can read is a leaked password: refused, and the reason never quotes it.
TEST(ShareCredentials, RefusesFilesOthersCanReachOrThatAreNotPlainFiles)
{
    airvane_test::TempDir dir;
    ShareCredentials k;
    std::string reason;
    for (mode_t mode : {0640, 0604, 0620, 0660}) {
        const std::string path = Write(dir, kFile, mode);
        EXPECT_EQ(ReadShareCredentials(path, "192.168.1.20", k, reason), CredentialRead::Refused) << std::oct << mode;
        EXPECT_EQ(reason.find("s3cret"), std::string::npos);
        // A refusal leaves k as it was, which is empty here.
        EXPECT_TRUE(k.password.empty());
    }
    const std::string real = Write(dir, kFile, 0600);
    const std::string link = (dir / "link.cred").string();
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // The target is 0600 and a regular file, so only the link can be the cause.
    EXPECT_EQ(ReadShareCredentials(link, "192.168.1.20", k, reason), CredentialRead::Refused);
    const std::string badPort = (dir / "port.cred").string();
    airvane_test::WriteFileBytes(badPort, "[default]\nuser=a\nport=70000\n");
    ::chmod(badPort.c_str(), 0600);
    EXPECT_EQ(ReadShareCredentials(badPort, "h", k, reason), CredentialRead::Refused);
}

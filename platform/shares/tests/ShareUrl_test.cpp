#include "PlatformShares/ShareUrl.h"

#include <gtest/gtest.h>

using namespace platform::shares;

// A host text is put into the URL as it stands, so it must not be able to add a user, a port, a
// path or another scheme, nor name an address that is not one.
TEST(ShareUrl, HostTexts)
{
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.20", true},  {"playout-1", true},       {"srv.station.local", true},
        {"", false},             {"256.1.1.1", false},      {"1.2.3", false},
        {"01234.1.1.1", false},  {"user@host", false},      {"host:445", false},
        {"host/share", false},   {"-host", false},          {"host-", false},
        {"a..b", false},         {"host name", false},      {"smb://x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidHostText(c.host), c.valid) << c.host;
}

TEST(ShareUrl, ComponentsAreEncodedAndComeBackUnchanged)
{
    const std::string url = MakeShareUrl("10.0.0.5", "Media", {"News 24", "a#1?%.mxf"});
    EXPECT_EQ(url, "smb://10.0.0.5/Media/News%2024/a%231%3F%25.mxf");
    ParsedShareUrl parsed;
    ASSERT_TRUE(ParseShareUrl(url, parsed));
    EXPECT_EQ(parsed.host, "10.0.0.5");
    EXPECT_EQ(parsed.share, "Media");
    EXPECT_EQ(parsed.components, (std::vector<std::string>{"News 24", "a#1?%.mxf"}));
    EXPECT_EQ(UrlFileName(url), "a#1?%.mxf");
    EXPECT_EQ(UrlFolder(url), "smb://10.0.0.5/Media/News%2024/");
}

TEST(ShareUrl, RefusesWhatCouldLeaveTheShare)
{
    EXPECT_EQ(MakeShareUrl("10.0.0.5", "media", {"..", "etc"}), "");
    EXPECT_EQ(MakeShareUrl("10.0.0.5", "media", {"a/b"}), "");
    EXPECT_EQ(MakeShareUrl("bad host", "media", {}), "");
    EXPECT_EQ(MakeShareUrl("10.0.0.5", "", {"x"}), "");
    ParsedShareUrl parsed;
    EXPECT_FALSE(ParseShareUrl("smb://10.0.0.5/media/%2E%2E/x", parsed));  // an encoded ".." is still ".."
    EXPECT_FALSE(ParseShareUrl("smb://10.0.0.5/media/a%2Fb", parsed));     // an encoded "/" splits nothing
    EXPECT_FALSE(ParseShareUrl("smb://u:p@10.0.0.5/media", parsed));
    EXPECT_FALSE(ParseShareUrl("file:///etc/passwd", parsed));
    ASSERT_TRUE(ParseShareUrl("smb://10.0.0.5/", parsed));
    EXPECT_TRUE(parsed.share.empty());
}

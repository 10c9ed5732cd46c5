/*
 * Checks the address helpers on the machine itself: the text comparison of IPv4 prefixes, the list
 * of local addresses, and a TCP probe against a socket the test opens, so no other host is needed.
 */
#include "PlatformShares/HostReach.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::shares;

TEST(HostReach, SameSlash24ComparesTheTextBeforeTheLastDot)
{
    const std::vector<std::string> local = {"127.0.0.1", "192.168.1.7"};
    EXPECT_TRUE(SameSlash24(local, "192.168.1.20"));
    EXPECT_TRUE(SameSlash24(local, "127.0.0.2"));
    EXPECT_FALSE(SameSlash24(local, "192.168.10.20"));  // a longer text with the same start
    EXPECT_FALSE(SameSlash24(local, "192.168.2.20"));
    EXPECT_FALSE(SameSlash24(local, "playout1"));       // a name never matches
    EXPECT_FALSE(SameSlash24({}, "192.168.1.20"));
}

TEST(HostReach, LocalAddressesHoldLoopback)
{
    const auto addresses = LocalIPv4Addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
}

TEST(HostReach, TcpAnswersOnlyWhereSomeoneListens)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port in the zeroed struct is 0, so the kernel chooses a free one and getsockname has to
    // follow bind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::uint16_t port = ntohs(a.sin_port);
    // No accept is needed: the kernel completes the connection from the listen queue.
    EXPECT_TRUE(TcpAnswers("127.0.0.1", port, std::chrono::seconds(1)));
    ::close(fd);
    // The same port must give false once its listener is closed.
    EXPECT_FALSE(TcpAnswers("127.0.0.1", port, std::chrono::seconds(1)));
    EXPECT_FALSE(TcpAnswers("playout1", port, std::chrono::seconds(1)));  // no name lookup
}

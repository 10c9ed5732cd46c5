/*
 * Runs a real CTcpClient over loopback sockets, with a RawListener in the partner's place, and
 * checks when it connects, reconnects or stays idle. Each test hands the client settings, an event
 * and a queue set, then watches it from both sides: its own state calls and what the listener
 * accepts. Connecting goes on in the background, so state changes are polled with WaitFor instead
 * of being read once. The idle cases need no listener, because WillConnect already answers from
 * the settings.
 */
#include "Corestead/link/CPacketDealer.h"
#include "Corestead/link/CTcpClient.h"
#include "Corestead/link/NorvaleAddress.h"
#include "link/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace link_test;

TEST(CTcpClient, ConnectsFromItsOwnAddressAndReconnectsAfterAClose)
{
    const unsigned short port = FreePort({"127.0.0.3"});
    RawListener partner("127.0.0.3", port);
    ASSERT_TRUE(partner.Ok());
    platform::Event event;
    playout::OwnedQueueSet queues;
    CTcpClient client(Settings("127.0.0.2", "127.0.0.3", port), &event, queues.Set());
    ASSERT_TRUE(client.WillConnect());
    EXPECT_EQ(client.GetLocalAddress(), "127.0.0.2");

    auto accepted = partner.Accept();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->second, "127.0.0.2");  // the partner recognises this machine by it
    ASSERT_TRUE(WaitFor([&] { return client.IsConnected(); }));
    // Port text "0" would mean that no local port has been assigned.
    EXPECT_NE(client.GetLocalPort(), "0");

    ASSERT_TRUE(client.Send(CONSULT_MSG_LIFE, "12345678", 8));
    const auto frame = CPacketDealer::Pack(CONSULT_MSG_LIFE, "12345678", 8);
    // The frame is 48 bytes: 40 bytes ahead of the payload plus the 8 payload bytes.
    EXPECT_EQ(accepted->first.Read(48), std::string(frame.begin(), frame.end()));
    // The length is passed explicitly because the payload holds zero bytes, which would end a C
    // string after its first byte.
    const auto echo = CPacketDealer::Pack(IMPULSE_MSG_ECHO, "\x03\0\0\0", 4);
    accepted->first.Send(echo);
    ASSERT_TRUE(WaitFor([&] { return !queues.Set().received->empty(); }));

    accepted->first.Close();
    // Seeing the link down first makes the last check speak of the new connection and not of the
    // closed one.
    EXPECT_TRUE(WaitFor([&] { return !client.IsConnected(); }));
    auto again = partner.Accept();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(WaitFor([&] { return client.IsConnected(); }));
}

TEST(CTcpClient, KeepsTryingUntilThePartnerListens)
{
    const unsigned short port = FreePort({"127.0.0.3"});
    platform::Event event;
    playout::OwnedQueueSet queues;
    playout::NorvaleLinkSettings settings = Settings("127.0.0.2", "127.0.0.3", port);
    CTcpClient client(settings, &event, queues.Set());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.Send(IMPULSE_MSG_PING, "\x01\0\0\0", 4));  // nothing to write to
    // The listener opens after the client was built and had already refused a Send, so an accepted
    // connection here shows that the client tries by itself until someone listens.
    RawListener partner("127.0.0.3", port);
    ASSERT_TRUE(partner.Ok());
    EXPECT_TRUE(partner.Accept().has_value());
    EXPECT_TRUE(WaitFor([&] { return client.IsConnected(); }));
}

struct PartnerCase {
    const char* local;
    const char* peer;
    const char* port;
};

class UnusablePartner : public ::testing::TestWithParam<PartnerCase> {};

TEST_P(UnusablePartner, LeavesTheClientIdle)
{
    playout::NorvaleLinkSettings settings;
    settings.localAddress = GetParam().local;
    settings.peerAddress = GetParam().peer;
    settings.port = GetParam().port;
    platform::Event event;
    playout::OwnedQueueSet queues;
    CTcpClient client(settings, &event, queues.Set());
    EXPECT_FALSE(client.WillConnect());
    // An explicit attempt must fail too: the settings rule the partner out, not the timing of the
    // background attempts.
    EXPECT_FALSE(client.TryConnect());
    EXPECT_FALSE(client.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Table, UnusablePartner,
                         ::testing::Values(PartnerCase{"127.0.0.2", "127.0.0.1", "9000"},
                                           PartnerCase{"127.0.0.2", "127.0.0.2", "9000"},
                                           PartnerCase{"127.0.0.2", "127.000.0.2", "9000"},
                                           PartnerCase{"127.0.0.2", "0.0.0.0", "9000"},
                                           PartnerCase{"127.0.0.2", "224.0.0.1", "9000"},
                                           PartnerCase{"127.0.0.2", "playout2", "9000"},
                                           PartnerCase{"127.0.0.2", "300.1.1.1", "9000"},
                                           PartnerCase{"127.0.0.2", "1:2", "9000"},
                                           PartnerCase{"127.0.0.2", "", "9000"},
                                           PartnerCase{"127.0.0.2", "127.0.0.3", ""},
                                           PartnerCase{"127.0.0.2", "127.0.0.3", "0"},
                                           PartnerCase{"127.0.0.2", "127.0.0.3", "70000"},
                                           PartnerCase{"127.0.0.2", "127.0.0.3", "90x"}));

// A machine without a bound address that names one of its own interfaces as the partner would link
// to itself: the link stays down, whatever the host-name lookup says.
TEST(CTcpClient, APartnerAddressOfThisMachinesInterfacesLeavesTheClientIdle)
{
    std::vector<std::string> addresses = playout::MachineAddresses();
    addresses.push_back("127.0.1.1");
    for (const std::string& address : addresses) {
        playout::NorvaleLinkSettings settings;
        // localAddress is left at its default, so the refusal cannot come from comparing the peer
        // with a configured local address.
        settings.peerAddress = address;
        settings.port = "9000";
        platform::Event event;
        playout::OwnedQueueSet queues;
        CTcpClient client(settings, &event, queues.Set());
        EXPECT_FALSE(client.WillConnect()) << address;
    }
}


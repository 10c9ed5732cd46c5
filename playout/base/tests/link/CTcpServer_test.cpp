#include "Corestead/link/CPacketDealer.h"
#include "Corestead/link/CTcpServer.h"
#include "link/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace link_test;

namespace {

// Empties the queue while copying it, in arrival order, so a second call would show just what came
// in since.
std::vector<std::pair<int, std::string>> Received(CNorvaleQueue& q)
{
    std::vector<std::pair<int, std::string>> out;
    CNorvaleMsg m;
    // The text is built from pointer and m_nLength, so zero bytes in a payload survive the
    // comparison.
    while (q.pop_front(m))
        out.emplace_back(m.m_nType, std::string(reinterpret_cast<const char*>(m.m_data.data()),
                                                static_cast<std::size_t>(m.m_nLength)));
    return out;
}

// Lowest byte first, whatever the byte order of the host: Int32(1985) gives C1 07 00 00.
std::string Int32(std::uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string Frame(int type, const std::string& payload)
{
    const auto f = CPacketDealer::Pack(type, payload.data(), static_cast<int>(payload.size()));
    return std::string(f.begin(), f.end());
}

// Members are destroyed in reverse order, so the server goes before the event and the queues whose
// addresses it was given. Keep server as the last member.
class ServerRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = FreePort({"127.0.0.2"});
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies can use server
        // without checking it.
        ASSERT_NE(port, 0);
        server = std::make_unique<CTcpServer>(Settings("127.0.0.2", "127.0.0.3", port), &event, queues.Set());
        ASSERT_TRUE(server->IsListening());
    }
    RawSocket ConnectPartner() { return RawSocket::Connect("127.0.0.3", "127.0.0.2", port); }

    unsigned short port = 0;
    playout::OwnedQueueSet queues;
    platform::Event event;
    std::unique_ptr<CTcpServer> server;
};

}  // namespace

TEST_F(ServerRig, ServesOnlyThePartnerMachine)
{
    // A stranger on another address of the same machine is closed at once, whatever it sends.
    RawSocket stranger = RawSocket::Connect("127.0.0.4", "127.0.0.2", port);
    ASSERT_TRUE(stranger.Valid());
    // Both frames are well formed, so the empty queue below shows that the sender was refused and
    // not that its data was bad.
    stranger.Send(Frame(CONSULT_MSG_RESET_LIFE, std::string(8, '\0')) + Frame(SYNC_OP_PEER_SHUTDOWN, Int32(1)));
    EXPECT_TRUE(stranger.ClosedByPeer());
    EXPECT_TRUE(WaitFor([&] { return server->GetRefusedCount() == 1; }));
    EXPECT_FALSE(server->GetDealer().IsConnected());
    EXPECT_TRUE(queues.Set().received->empty());

    RawSocket partner = ConnectPartner();
    ASSERT_TRUE(partner.Valid());
    EXPECT_TRUE(WaitFor([&] { return server->GetDealer().IsConnected(); }));
    EXPECT_EQ(server->GetDealer().GetRemoteAddress(), "127.0.0.3");

    // Another stranger while the partner is served: refused, and the partner stays.
    RawSocket second = RawSocket::Connect("127.0.0.5", "127.0.0.2", port);
    EXPECT_TRUE(second.ClosedByPeer());
    EXPECT_TRUE(WaitFor([&] { return server->GetRefusedCount() == 2; }));
    // A frame that still arrives from the partner proves more than IsConnected alone: the
    // connection kept working through the refusal.
    ASSERT_TRUE(partner.Send(Frame(IMPULSE_MSG_PING, Int32(1))));
    EXPECT_TRUE(WaitFor([&] { return !queues.Set().received->empty(); }));
    EXPECT_TRUE(server->GetDealer().IsConnected());
}

TEST_F(ServerRig, ReadsEveryGoodFrameAndWritesByteExactFrames)
{
    RawSocket partner = ConnectPartner();
    ASSERT_TRUE(WaitFor([&] { return server->GetDealer().IsConnected(); }));
    // A frame announcing too much, then two good frames, in one write.
    std::string bad = Frame(6, std::string(40, 'x'));
    bad[20] = '\xC1';  // announces 1985 bytes: above the limit
    bad[21] = '\x07';
    partner.Send(bad + Frame(4, "12345678") + Frame(10000, Int32(5)));
    // The three frames are 80, 48 and 44 bytes long. Exactly two messages arriving means that the
    // reader dropped the first and found the start of the next one, although its length field
    // could not be used to skip it.
    ASSERT_TRUE(WaitFor([&] { return queues.Set().received->size() == 2; }));
    EXPECT_EQ(Received(*queues.Set().received),
              (std::vector<std::pair<int, std::string>>{{4, "12345678"}, {10000, Int32(5)}}));

    CClientDealer& dealer = server->GetDealer();
    ASSERT_TRUE(dealer.Send(SYNC_OP_SET_INPLAY, "pairpair", 8));
    EXPECT_EQ(partner.Read(48), Frame(SYNC_OP_SET_INPLAY, "pairpair"));
    // 1952 payload bytes is the most Send takes; with the 40 bytes ahead of them the frame is 1992
    // bytes long. One byte more is refused below.
    const std::string largest(1952, 'L');
    ASSERT_TRUE(dealer.Send(SYNC_OP_UPDATE_ITEM, largest.data(), 1952));
    EXPECT_EQ(partner.Read(1992), Frame(SYNC_OP_UPDATE_ITEM, largest));
    EXPECT_FALSE(dealer.Send(SYNC_OP_UPDATE_ITEM, std::string(1953, 'L').data(), 1953));
    const std::string frame(1993, 'f');
    // Write takes finished frame bytes, so its limit is the whole frame: 1993 is refused where
    // 1992 would fit. A negative length is refused as well, while zero succeeds and sends nothing.
    EXPECT_FALSE(dealer.Write(frame.data(), 1993));
    EXPECT_FALSE(dealer.Write(frame.data(), -1));
    EXPECT_TRUE(dealer.Write(frame.data(), 0));
    EXPECT_FALSE(partner.Read(1, 200ms).has_value());  // nothing of the refused frames went out
}

TEST_F(ServerRig, GoesOnAcceptingAfterAnAcceptError)
{
    // The error is counted before the partner connects, so the connection below must be accepted
    // by a loop that has already been through the failure.
    server->InjectAcceptErrorForTest();
    ASSERT_TRUE(WaitFor([&] { return server->GetAcceptErrorCount() == 1; }));
    RawSocket partner = ConnectPartner();
    ASSERT_TRUE(partner.Valid());
    EXPECT_TRUE(WaitFor([&] { return server->GetDealer().IsConnected(); }));
}

TEST_F(ServerRig, ServesThePartnerAgainAfterItClosedOrReconnected)
{
    {
        RawSocket partner = ConnectPartner();
        ASSERT_TRUE(WaitFor([&] { return server->GetDealer().IsConnected(); }));
    }
    // Leaving the block destroyed the partner's socket. The server has to notice that before the
    // next connection, or the wait after it could be met by the old one.
    EXPECT_TRUE(WaitFor([&] { return !server->GetDealer().IsConnected(); }));

    RawSocket first = ConnectPartner();
    ASSERT_TRUE(WaitFor([&] { return server->GetDealer().IsConnected(); }));
    // The partner restarted and connects again while its old connection still looks open here.
    RawSocket second = ConnectPartner();
    EXPECT_TRUE(first.ClosedByPeer());
    ASSERT_TRUE(second.Send(Frame(IMPULSE_MSG_ECHO, Int32(9))));
    EXPECT_TRUE(WaitFor([&] { return queues.Set().received->size() == 1; }));
    EXPECT_TRUE(server->GetDealer().IsConnected());
    // A newer connection from the partner replaces the older one, and closing the older one does
    // not count as a refusal.
    EXPECT_EQ(server->GetRefusedCount(), 0u);
}

TEST(CTcpServer, UnusableSettingsAreReportedNotFatal)
{
    platform::Event event;
    playout::OwnedQueueSet queues;
    // Port 0 and an address that does not parse both leave the object constructed but not
    // listening.
    for (const auto& settings : {Settings("127.0.0.2", "127.0.0.3", 0), Settings("not-an-address", "127.0.0.3", 1234)}) {
        CTcpServer server(settings, &event, queues.Set());
        EXPECT_FALSE(server.IsListening());
    }
    // Without a usable partner address every connection is refused.
    const unsigned short port = FreePort({"127.0.0.2"});
    // The listening side is valid here, so the server does listen; just the peer text fails to
    // name an address, and no caller can match it.
    CTcpServer server(Settings("127.0.0.2", "nobody", port), &event, queues.Set());
    ASSERT_TRUE(server.IsListening());
    RawSocket someone = RawSocket::Connect("127.0.0.3", "127.0.0.2", port);
    EXPECT_TRUE(someone.ClosedByPeer());
}

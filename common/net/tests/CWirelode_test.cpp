// CWirelode over real sockets on 127.0.0.1: messages, peers, events and role changes.
#include "RawPeer.h"
#include "Wirelode/CWirelode.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace wirelode_test;

namespace {

// Heartbeats that never expire during a test, unless the test is about them.
wirelode::Settings QuietSettings()
{
    wirelode::Settings settings;
    // A stored interval of 60 s, which Server and Client set below, comes to 120 of these
    // half-second ticks (the table test shows 2 s giving 4), far longer than a test runs.
    settings.impulseTick = std::chrono::milliseconds(500);
    return settings;
}

// A server on 127.0.0.1 and an ephemeral port, with a recorder.
struct Server {
    explicit Server(const wirelode::Settings& settings = QuietSettings()) : net(settings)
    {
        // Attached before StartServer so that no event can come before there is a recorder to note
        // it.
        recorder.Attach(net);
        net.SetImpulseInterval(60);
        net.SetServerIPAndPort(0, "127.0.0.1");
        int error = 0;
        // EXPECT and not ASSERT here: gtest's fatal checks return from the function, which a
        // constructor does not allow. A failed start is recorded, and the tests then fail on their
        // own waits.
        EXPECT_EQ(net.StartServer(error), 1);
        // The configured port 0 lets the system pick a free one, so tests do not collide on a
        // fixed number. The clients need the real port, which can only be asked for once the
        // server listens.
        port = net.GetListenPort();
        EXPECT_GT(port, 0);
    }
    Recorder recorder;  // outlives the object that calls it
    CWirelode net;
    int port = 0;
};

// A client connected to a port, with a recorder.
struct Client {
    explicit Client(int port, const wirelode::Settings& settings = QuietSettings()) : net(settings)
    {
        recorder.Attach(net);
        net.SetImpulseInterval(60);
        net.SetServerIPAndPort(port, "127.0.0.1");
        int error = 0;
        // Connect returns 0 even when the attempt goes on to succeed; the outcome comes later as
        // an event. Tests must therefore call WaitConnected, or wait for a failure event, before
        // they rely on the link.
        EXPECT_EQ(net.Connect(error), 0);
    }
    // Waits for the event first and then polls the state, so a test goes on only once both agree.
    // Sends that follow depend on the connected state, not on the event.
    bool WaitConnected() { return recorder.WaitEvent(NETEXC_CONNECTED) && Eventually([this] { return net.GetState() == NETSTATE_CONNECTED; }); }
    Recorder recorder;  // outlives the object that calls it
    CWirelode net;
};

// SendData takes a non-const pointer, hence the cast. The default null linker suits a client,
// which has one peer; a server must pass the handle from its accept event, since it refuses a null
// one.
int Send(CWirelode& net, int type, const std::vector<char>& data, void* linker = nullptr)
{
    return net.SendData(type, const_cast<char*>(data.data()), int(data.size()), linker);
}

// Sizes around the 8192-byte split: one below, exact, one above, and two full pieces (16384). The
// largest, 5242883 bytes, is 640 full pieces and 3 bytes over. The empty message must stay at
// index 1, because the loopback test looks for it there.
const std::vector<std::size_t> kSizes = {1, 0, 8191, 8192, 8193, 20000, 5 * 1024 * 1024 + 3, 7, 16384};

}  // namespace

// Each direction has its own range of types and its own pattern seeds (i to the server, 100 + i to
// the client), so a message that is swapped, out of order or sent the wrong way cannot pass for
// the right one.
TEST(CWirelodeLoopback, MessagesOfEverySizeArriveWholeAndInOrderBothWays)
{
    Server server;
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    void* handle = nullptr;
    // This handle is how the server names the client in its sends, and it must come back as the
    // linker of each message from that client.
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));
    ASSERT_NE(handle, nullptr);

    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        ASSERT_EQ(Send(client.net, 1000 + int(i), Pattern(kSizes[i], int(i))), 1) << kSizes[i];
        ASSERT_EQ(Send(server.net, 2000 + int(i), Pattern(kSizes[i], 100 + int(i)), handle), 1) << kSizes[i];
    }
    ASSERT_TRUE(server.recorder.WaitMessages(kSizes.size()));
    ASSERT_TRUE(client.recorder.WaitMessages(kSizes.size()));

    // Copied once the expected count is in, so the checks below work on a fixed list. The size
    // check must be fatal, because the loop indexes both lists up to kSizes.size().
    const auto atServer = server.recorder.Messages();
    const auto atClient = client.recorder.Messages();
    ASSERT_EQ(atServer.size(), kSizes.size());
    ASSERT_EQ(atClient.size(), kSizes.size());
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        EXPECT_EQ(atServer[i].type, 1000 + int(i));
        EXPECT_EQ(atServer[i].linker, handle);
        EXPECT_TRUE(atServer[i].data == Pattern(kSizes[i], int(i))) << "to server, size " << kSizes[i];
        EXPECT_EQ(atClient[i].type, 2000 + int(i));
        // On the client side the linker is null: there is only the server it could have come from.
        EXPECT_EQ(atClient[i].linker, nullptr);
        EXPECT_TRUE(atClient[i].data == Pattern(kSizes[i], 100 + int(i))) << "to client, size " << kSizes[i];
    }
    // An empty message arrives as length 0 with no data.
    EXPECT_TRUE(atServer[1].dataWasNull);
    // A null pointer is accepted when the length is 0; with a length above 0 it is refused, as the
    // bad-arguments test shows. This is the tenth message to the server, after the nine of kSizes.
    EXPECT_EQ(client.net.SendData(77, nullptr, 0, nullptr), 1);
    ASSERT_TRUE(server.recorder.WaitMessages(kSizes.size() + 1));
    EXPECT_EQ(server.recorder.Messages().back().type, 77);
    EXPECT_TRUE(server.recorder.Messages().back().data.empty());
}

TEST(CWirelodeLoopback, ManyClientsAtOnceKeepTheirOwnOrderAndHandles)
{
    constexpr int kClients = 12;
    constexpr int kMessages = 6;
    Server server;
    // The server echoes every message back to the peer that sent it.
    server.recorder.onMessage = [&server](const Recorder::Message& m) {
        server.net.SendData(m.type + 1, m.data.empty() ? nullptr : const_cast<char*>(m.data.data()), int(m.data.size()), m.linker);
    };
    std::vector<std::unique_ptr<Client>> clients;
    for (int c = 0; c < kClients; ++c)
        clients.push_back(std::make_unique<Client>(server.port));
    for (auto& client : clients)
        ASSERT_TRUE(client->WaitConnected());
    // A client can see itself connected before the server has reported it, so the server's own
    // count is awaited as well.
    ASSERT_TRUE(server.recorder.WaitFor([&] { return server.recorder.CountEvents(NETEXC_LINKER_ACCEPTED) == kClients; }));

    std::vector<std::thread> senders;
    for (int c = 0; c < kClients; ++c)
        senders.emplace_back([&, c] {
            // Types are unique over all clients and grow with m: client 1, message 2 has type 100
            // + 10 * 8 = 180. The step of 10 leaves room for the echo, 181. Odd messages of 20000
            // bytes need three pieces, the even ones a single piece. A refused send is not checked
            // here; it would show as a missing message below.
            for (int m = 0; m < kMessages; ++m)
                Send(clients[c]->net, 100 + 10 * (c * kMessages + m), Pattern(m % 2 ? 20000 : 100, c * 100 + m));
        });
    for (auto& t : senders)
        t.join();

    ASSERT_TRUE(server.recorder.WaitMessages(kClients * kMessages));
    std::map<void*, std::vector<int>> typesByPeer;
    // The arrival order of different clients is open, so messages are grouped by linker and order
    // is checked within each group only.
    for (const auto& m : server.recorder.Messages())
        typesByPeer[m.linker].push_back(m.type);
    const auto accepted = server.recorder.Handles(NETEXC_LINKER_ACCEPTED);
    // A set drops duplicates, so a size of 12 proves that no two clients share a handle.
    EXPECT_EQ(std::set<void*>(accepted.begin(), accepted.end()).size(), std::size_t(kClients));
    EXPECT_EQ(typesByPeer.size(), std::size_t(kClients));
    for (const auto& [peer, types] : typesByPeer) {
        EXPECT_TRUE(std::count(accepted.begin(), accepted.end(), peer) == 1);
        // Types rise with the sending order inside one client, so a sorted list means the order
        // was kept.
        EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
        EXPECT_EQ(types.size(), std::size_t(kMessages));
    }
    for (int c = 0; c < kClients; ++c) {
        ASSERT_TRUE(clients[c]->recorder.WaitMessages(kMessages)) << "client " << c;
        const auto echoes = clients[c]->recorder.Messages();
        for (int m = 0; m < kMessages; ++m) {
            // The type holds the client's number, so an echo meant for another client fails here
            // even if its size is the same.
            EXPECT_EQ(echoes[m].type, 100 + 10 * (c * kMessages + m) + 1);
            EXPECT_TRUE(echoes[m].data == Pattern(m % 2 ? 20000 : 100, c * 100 + m));
        }
    }
    EXPECT_EQ(server.net.GetLinkerCount(), kClients);
}

TEST(CWirelodeLoopback, ClientThatLeavesIsReportedOnceWithItsOwnHandle)
{
    Server server;
    std::vector<void*> accepted;
    for (int round = 0; round < 5; ++round) {
        Client client(server.port);
        ASSERT_TRUE(client.WaitConnected());
        void* handle = nullptr;
        // The recorder keeps the events of earlier rounds, so the last argument asks for the one
        // numbered round + 1. Without it, the second round would be satisfied by the first round's
        // event.
        ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle, std::size_t(round) + 1));
        accepted.push_back(handle);
        int error = 0;
        EXPECT_EQ(client.net.Disconnect(error), 1);
        // Read straight after Disconnect with no wait: the state must already be settled when the
        // call returns.
        EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
        void* gone = nullptr;
        ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_GONE, kWait, &gone, std::size_t(round) + 1));
        EXPECT_EQ(gone, handle);
        EXPECT_EQ(Send(server.net, 50, {'x'}, handle), 0) << "sending to a peer that left must fail";
        // The one event is NETEXC_CONNECTED from the start of the round; the client is new each
        // time, so its recorder holds nothing older.
        EXPECT_TRUE(client.recorder.Events().size() == 1) << "Disconnect raises no event of its own";
    }
    // Handles are never reused, even though each peer's objects were freed before the next came.
    EXPECT_EQ(std::set<void*>(accepted.begin(), accepted.end()).size(), accepted.size());
    EXPECT_EQ(server.net.GetLinkerCount(), 0);
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_GONE), accepted.size());
}

TEST(CWirelodeLoopback, LinkerAddressNamesEachListedPeer)
{
    struct Case {
        const char* listen;    // the server's address
        const char* from;      // the peer's own address
        const char* connectTo;
        const char* expected;  // what GetLinkerAddress says
    };
    // The peer address differs from the server's in most rows, so an answer that gave the server's
    // own address would fail.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.2"},
        {"", "127.0.0.3", "127.0.0.1", "127.0.0.3"},  // every IPv4 address
        {"::1", "::1", "::1", "::1"},
        {"::", "127.0.0.4", "127.0.0.1", "127.0.0.4"},  // an IPv4 peer of a dual-stack server: its IPv4 form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listen) + " <- " + c.from);
        Recorder recorder;
        CWirelode server(QuietSettings());
        recorder.Attach(server);
        server.SetServerIPAndPort(0, QString::fromLatin1(c.listen));
        int error = 0;
        ASSERT_EQ(server.StartServer(error), 1);
        // Known already while event 1 runs, so the owner can decide there whether to keep the peer.
        QString duringEvent;
        // Set before the peer connects, so the accept event cannot be missed. The lookup runs
        // inside the callback, which shows that the peer is already listed at that point.
        recorder.onEvent = [&](const Recorder::Event& e) {
            if (e.type == NETEXC_LINKER_ACCEPTED)
                duringEvent = server.GetLinkerAddress(e.handle);
        };
        auto peer = RawSocket::ConnectFrom(c.from, c.connectTo, server.GetListenPort());
        ASSERT_TRUE(peer);
        void* handle = nullptr;
        ASSERT_TRUE(recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));
        EXPECT_EQ(duringEvent, QString::fromLatin1(c.expected));
        EXPECT_EQ(server.GetLinkerAddress(handle), QString::fromLatin1(c.expected));
        // Null and a made-up value both give an empty string; an unknown handle is an ordinary
        // answer and not an error.
        EXPECT_EQ(server.GetLinkerAddress(nullptr), QString());
        EXPECT_EQ(server.GetLinkerAddress(reinterpret_cast<void*>(std::uintptr_t(1) << 40)), QString());

        // A peer that is gone (closed by the owner, or left) is no longer named.
        EXPECT_EQ(server.DisconnectClientLinker(handle, error), 1);
        EXPECT_EQ(server.GetLinkerAddress(handle), QString());
        peer->Close();
        server.StopServer(error);
    }
    // A client has no listed peers.
    Server server;
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    void* handle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));
    EXPECT_EQ(server.net.GetLinkerAddress(handle), QStringLiteral("127.0.0.1"));
    // A handle means something only to the object that issued it: the same value that the server
    // resolves is unknown to the client.
    EXPECT_EQ(client.net.GetLinkerAddress(handle), QString());
}

TEST(CWirelodeLoopback, DisconnectedPeerIsRemovedAndSendingToItFails)
{
    Server server;
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    void* handle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));
    int error = 0;
    EXPECT_EQ(server.net.DisconnectClientLinker(handle, error), 1);
    // Checked with no wait: the peer is off the list by the time DisconnectClientLinker returns,
    // so the send and the second disconnect below both return 0.
    EXPECT_EQ(server.net.GetLinkerCount(), 0);
    EXPECT_EQ(Send(server.net, 50, {'x'}, handle), 0);
    EXPECT_EQ(server.net.DisconnectClientLinker(handle, error), 0);
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_DISCONNECTED));
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
    EXPECT_EQ(Send(client.net, 50, {'x'}), 0);
    // The owner closed it: no event 2 follows.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_GONE), 0u);
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_RESERVED_6), 0u);
}

TEST(CWirelodeLoopback, StoppedServerDropsItsClientsAndCanStartAgain)
{
    Server server;
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    int error = 0;
    EXPECT_EQ(server.net.StopServer(error), 1);
    EXPECT_EQ(server.net.GetState(), NETSTATE_SERVER_STOPPED);
    EXPECT_EQ(server.net.GetLinkerCount(), 0);
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_DISCONNECTED));
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);

    // The first start used port 0, and another start with 0 could get a different port. Naming the
    // old one lets the client reconnect with the address it already has.
    server.net.SetServerIPAndPort(server.port, "127.0.0.1");
    ASSERT_EQ(server.net.StartServer(error), 1);
    EXPECT_EQ(server.net.GetState(), NETSTATE_SERVER_RUNNING);
    EXPECT_EQ(client.net.Connect(error), 0);
    // The first NETEXC_CONNECTED is still in the recorder, so the second is asked for; otherwise
    // the wait would end at once.
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_CONNECTED, kWait, nullptr, 2));
    ASSERT_TRUE(Eventually([&] { return client.net.GetState() == NETSTATE_CONNECTED; }));
    EXPECT_EQ(Send(client.net, 60, {'h', 'i'}), 1);
    ASSERT_TRUE(server.recorder.WaitMessages(1));
}

TEST(CWirelodeLoopback, MessagesSentJustBeforeThePeerLeftAreStillDelivered)
{
    Server server;
    auto raw = RawSocket::Connect(server.port);
    ASSERT_TRUE(raw);
    void* handle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));
    // Judging by the wire tests below, the first argument counts the sender's messages from 0 and
    // the second numbers the piece, with -1 for the last. This is thus a complete first message in
    // one packet.
    ASSERT_TRUE(raw->Write(HandPacket(0, -1, 300, "last words")));
    raw->Close();
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_GONE));
    // Awaited separately from the departure, so the test demands that the message arrives but not
    // whether it comes before or after the event.
    ASSERT_TRUE(server.recorder.WaitMessages(1));
    const auto message = server.recorder.Messages().front();
    EXPECT_EQ(message.type, 300);
    EXPECT_EQ(message.linker, handle);
    EXPECT_EQ(std::string(message.data.begin(), message.data.end()), "last words");

    // The same on the client side: the server's last message before it closed.
    RawListener listener;
    Client client(listener.Port());
    auto peer = listener.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(client.WaitConnected());
    ASSERT_TRUE(peer->Write(HandPacket(0, -1, 301, "bye")));
    peer->Close();
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_DISCONNECTED));
    ASSERT_TRUE(client.recorder.WaitMessages(1));
    EXPECT_EQ(client.recorder.Messages().front().type, 301);
}

TEST(CWirelodeEvents, RefusedConnectionReportsFailureOnly)
{
    Client client(UnusedPort());
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_CONNECT_FAILED));
    // The whole list is compared, so an extra event fails too, such as the timeout that an
    // unanswered attempt reports first.
    EXPECT_EQ(client.recorder.EventTypes(), std::vector<int>{NETEXC_CONNECT_FAILED});
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
    EXPECT_EQ(Send(client.net, 50, {'x'}), 0);
}

TEST(CWirelodeEvents, UnansweredConnectionReportsTimeoutThenFailure)
{
    // A listener whose backlog is full drops further connection requests unanswered.
    RawListener listener(0);
    // Never accepted, so it stays in the listener's queue and fills it. The short sleep below lets
    // it settle there before the client tries.
    auto first = RawSocket::Connect(listener.Port());
    ASSERT_TRUE(first);
    wirelode::Settings settings = QuietSettings();
    settings.connectTimeout = 300ms;
    std::this_thread::sleep_for(50ms);
    Client client(listener.Port(), settings);
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_CONNECT_FAILED));
    // The failure is the last of the two events, so waiting for it is enough to have both. The
    // extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(client.recorder.EventTypes(), (std::vector<int>{NETEXC_CONNECT_TIMEOUT, NETEXC_CONNECT_FAILED}));
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
}

TEST(CWirelodeEvents, AddressThatIsNotNumericFailsTheAttempt)
{
    Recorder recorder;
    CWirelode net(QuietSettings());
    recorder.Attach(net);
    net.SetServerIPAndPort(1, "playout-server");
    int error = 0;
    // A bad address does not change the return value of Connect; a client learns of it from the
    // event only. StartServer below reports the same kind of mistake directly, by returning 0 and
    // leaving the object idle.
    EXPECT_EQ(net.Connect(error), 0);
    ASSERT_TRUE(recorder.WaitEvent(NETEXC_CONNECT_FAILED));
    EXPECT_EQ(net.GetState(), NETSTATE_DISCONNECTED);

    CWirelode server(QuietSettings());
    server.SetServerIPAndPort(0, "not an address");
    EXPECT_EQ(server.StartServer(error), 0);
    EXPECT_EQ(server.GetState(), NETSTATE_IDLE);
}

TEST(CWirelodeEvents, PortInUseFailsStartAndLeavesTheObjectUsable)
{
    Server first;
    CWirelode second(QuietSettings());
    second.SetServerIPAndPort(first.port, "127.0.0.1");
    int error = 0;
    EXPECT_EQ(second.StartServer(error), 0);
    EXPECT_EQ(second.GetState(), NETSTATE_IDLE);
    // The same object is used again on purpose: a failed start must leave nothing behind that
    // blocks the next one.
    second.SetServerIPAndPort(0, "127.0.0.1");
    EXPECT_EQ(second.StartServer(error), 1);
    EXPECT_EQ(second.GetState(), NETSTATE_SERVER_RUNNING);
}

TEST(CWirelodeRoles, ConnectOnAServerDropsItsPeersAndBecomesAClient)
{
    Server a;
    Client peer(a.port);
    ASSERT_TRUE(peer.WaitConnected());
    Server other;

    a.net.SetServerIPAndPort(other.port, "127.0.0.1");
    int error = 0;
    EXPECT_EQ(a.net.Connect(error), 0);
    ASSERT_TRUE(peer.recorder.WaitEvent(NETEXC_DISCONNECTED));
    ASSERT_TRUE(a.recorder.WaitEvent(NETEXC_CONNECTED));
    ASSERT_TRUE(Eventually([&] { return a.net.GetState() == NETSTATE_CONNECTED; }));
    // No longer listening, so the listen port reads 0. The send below needs no linker, since the
    // object now acts as a client.
    EXPECT_EQ(a.net.GetListenPort(), 0);
    EXPECT_EQ(Send(a.net, 90, {'c'}), 1);
    ASSERT_TRUE(other.recorder.WaitMessages(1));
}

TEST(CWirelodeRoles, StartServerOnAConnectedClientDisconnectsFirst)
{
    Server server;
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    void* handle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));

    // Replaces the remote port the client had connected to; with 0 the object gets a fresh port of
    // its own to listen on, which the second client then reads back.
    client.net.SetServerIPAndPort(0, "127.0.0.1");
    int error = 0;
    ASSERT_EQ(client.net.StartServer(error), 1);
    EXPECT_EQ(client.net.GetState(), NETSTATE_SERVER_RUNNING);
    void* gone = nullptr;
    // The old server must see the client go, which proves that the connection was really closed
    // and not just forgotten by the object that changed roles.
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_GONE, kWait, &gone));
    EXPECT_EQ(gone, handle);

    Client second(client.net.GetListenPort());
    ASSERT_TRUE(second.WaitConnected());
}

TEST(CWirelodeRoles, SendDataIsRefusedWithoutAConnectionOrWithBadArguments)
{
    CWirelode idle(QuietSettings());
    EXPECT_EQ(idle.GetState(), NETSTATE_IDLE);
    EXPECT_EQ(Send(idle, 50, {'x'}), 0);

    Server server;
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    char byte = 'x';
    EXPECT_EQ(client.net.SendData(50, &byte, -1, nullptr), 0) << "negative length";
    EXPECT_EQ(client.net.SendData(50, nullptr, 4, nullptr), 0) << "no data";
    for (int reserved : {1, 2, 3})
        EXPECT_EQ(client.net.SendData(reserved, &byte, 1, nullptr), 0) << "heartbeat type " << reserved;
    // The bound is inclusive: 1001 bytes are refused and 1000 pass. It is set on the client, the
    // side that sends here.
    client.net.SetMaxMessageSize(1000);
    EXPECT_EQ(Send(client.net, 50, Pattern(1001, 1)), 0) << "above the size bound";
    EXPECT_EQ(Send(client.net, 50, Pattern(1000, 1)), 1);
    EXPECT_EQ(Send(server.net, 50, {'x'}, reinterpret_cast<void*>(0x1234)), 0) << "no such peer";
    EXPECT_EQ(Send(server.net, 50, {'x'}, nullptr), 0) << "no peer named";

    int error = 0;
    server.net.StopServer(error);
    EXPECT_EQ(Send(server.net, 50, {'x'}), 0) << "stopped server";
}

TEST(CWirelodeRoles, DisconnectWhileConnectingEndsTheAttempt)
{
    RawListener listener(0);
    auto first = RawSocket::Connect(listener.Port());  // fills the backlog: further attempts hang
    std::this_thread::sleep_for(50ms);
    wirelode::Settings settings = QuietSettings();
    // Much longer than the 300 ms sleep below, so the timeout cannot be what ends the attempt;
    // only Disconnect can.
    settings.connectTimeout = 10s;
    Client client(listener.Port(), settings);
    EXPECT_EQ(client.net.GetState(), NETSTATE_CONNECTING);
    int error = 0;
    EXPECT_EQ(client.net.Disconnect(error), 1);
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
    // Gives a leftover of the cancelled attempt time to change the state or raise an event;
    // neither may happen.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
    EXPECT_TRUE(client.recorder.Events().empty());
}

TEST(CWirelodeRoles, RapidConnectAndDisconnectLeaveAConsistentState)
{
    Server server;
    Client client(server.port);
    int error = 0;
    // The first Disconnect meets the attempt started by Client's constructor. The pause after
    // every third Connect gives that attempt time to get further, so disconnects hit connections
    // at different stages.
    for (int i = 0; i < 25; ++i) {
        client.net.Disconnect(error);
        ASSERT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED) << i;
        client.net.Connect(error);
        if (i % 3 == 0)
            std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(Eventually([&] { return client.net.GetState() == NETSTATE_CONNECTED; }));
    client.net.Disconnect(error);
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
    // Every peer the server saw is gone again, each reported once.
    ASSERT_TRUE(Eventually([&] { return server.net.GetLinkerCount() == 0; }));
    // A count of 0 alone could be seen before a late connection is accepted, so the test also
    // waits until departures match arrivals.
    ASSERT_TRUE(server.recorder.WaitFor([&] {
        return server.recorder.CountEvents(NETEXC_LINKER_GONE) == server.recorder.CountEvents(NETEXC_LINKER_ACCEPTED);
    }));
    const auto accepted = server.recorder.Handles(NETEXC_LINKER_ACCEPTED);
    const auto gone = server.recorder.Handles(NETEXC_LINKER_GONE);
    // Multisets ignore order but keep repeats, so a handle reported twice, or one that was never
    // accepted, breaks the equality.
    EXPECT_EQ(std::multiset<void*>(accepted.begin(), accepted.end()), std::multiset<void*>(gone.begin(), gone.end()));
}

TEST(CWirelodeRoles, RoleOperationsFromInsideACallbackAreRefusedNotDeadlocked)
{
    Server server;
    // Atomic because the callback writes it while the test polls it. The value -1 means the
    // callback has not run, as the two calls cannot produce it.
    std::atomic<int> results{-1};
    server.recorder.onEvent = [&](const Recorder::Event& e) {
        if (e.type == NETEXC_LINKER_ACCEPTED) {
            int error = 0;
            // Packs both results into one number: 10 would mean that StopServer went through, and
            // 0 that both calls returned 0. Connect also returns 0 for an attempt it accepts, so
            // the state check below is what shows that the server did not change roles.
            results = server.net.StopServer(error) * 10 + server.net.Connect(error);
        }
    };
    Client client(server.port);
    ASSERT_TRUE(client.WaitConnected());
    ASSERT_TRUE(Eventually([&] { return results.load() != -1; }));
    EXPECT_EQ(results.load(), 0);
    EXPECT_EQ(server.net.GetState(), NETSTATE_SERVER_RUNNING);
    // Sending from inside a callback is allowed.
    server.recorder.onMessage = [&](const Recorder::Message& m) { server.net.SendData(m.type + 1, nullptr, 0, m.linker); };
    EXPECT_EQ(Send(client.net, 40, {'q'}), 1);
    ASSERT_TRUE(client.recorder.WaitMessages(1));
    EXPECT_EQ(client.recorder.Messages().front().type, 41);
}

TEST(CWirelodeSettings, ImpulseIntervalTable)
{
    struct Case {
        unsigned long seconds;
        unsigned long storedInterval;  // starting from 2
        int liveLimit;                 // given to a live server (ticks of 500 ms), starting from 4
    };
    // With 500 ms ticks the live limit is twice the seconds, so 3 gives 6. Zero changes nothing.
    // One is the odd case: the live server goes to 2 ticks while the stored interval stays at 2.
    for (const Case& c : {Case{0, 2, 4}, Case{1, 2, 2}, Case{2, 2, 4}, Case{3, 3, 6}, Case{200, 200, 400}}) {
        // A new object for each row, because the expected values assume a start from 2 s and 4
        // ticks.
        CWirelode net;
        net.SetServerIPAndPort(0, "127.0.0.1");
        int error = 0;
        ASSERT_EQ(net.StartServer(error), 1);
        EXPECT_EQ(net.GetImpulseLimit(), 4);
        net.SetImpulseInterval(c.seconds);
        EXPECT_EQ(net.GetImpulseInterval(), c.storedInterval) << c.seconds;
        EXPECT_EQ(net.GetImpulseLimit(), c.liveLimit) << c.seconds;
    }
    // The stored interval is what the next server starts with.
    CWirelode net;
    // There is no limit to report before a server runs; the interval set next is only stored until
    // StartServer turns it into 400 ticks.
    EXPECT_EQ(net.GetImpulseLimit(), 0);
    net.SetImpulseInterval(200);
    net.SetServerIPAndPort(0, "127.0.0.1");
    int error = 0;
    ASSERT_EQ(net.StartServer(error), 1);
    EXPECT_EQ(net.GetImpulseLimit(), 400);
    EXPECT_EQ(net.GetServerIP(), QString("127.0.0.1"));
    // The configured port, still 0 while the server listens on a port the system chose;
    // GetListenPort gives the real one.
    EXPECT_EQ(net.GetServerPort(), 0);
}

TEST(CWirelodeWire, ClientWritesTheFormatsBytes)
{
    RawListener listener;
    Client client(listener.Port());
    auto peer = listener.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(client.WaitConnected());

    ASSERT_EQ(Send(client.net, 77, {'a', 'b', 'c'}), 1);
    // 35 bytes are a 32-byte header and the 3 of "abc".
    EXPECT_EQ(peer->Read(35), HandPacket(0, -1, 77, "abc"));

    const std::vector<char> big = Pattern(8193, 3);
    ASSERT_EQ(Send(client.net, 78, big), 1);
    // 8193 bytes split into 8192 and 1, each behind its own header, which makes 8257 bytes on the
    // wire. Both packets carry message number 1, since "abc" was number 0; the first is piece 0
    // and the last is marked -1.
    std::vector<char> expected = HandPacket(1, 0, 78, std::string(big.begin(), big.begin() + 8192));
    const auto last = HandPacket(1, -1, 78, std::string(big.begin() + 8192, big.end()));
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(peer->Read(expected.size()), expected);
}

TEST(CWirelodeWire, HeartbeatPacketsGoOutOncePerTick)
{
    RawListener listener;
    wirelode::Settings settings;
    settings.impulseTick = 20ms;
    Recorder recorder;
    CWirelode net(settings);
    recorder.Attach(net);
    net.SetImpulseInterval(60);
    net.SetServerIPAndPort(listener.Port(), "");  // an empty address means this machine
    int error = 0;
    net.Connect(error);
    auto peer = listener.Accept();
    ASSERT_TRUE(peer);
    // Taken after the accept, when part of the first tick may already have passed. The first
    // packet can therefore come almost at once, and only the two full periods after it, 40 ms, are
    // certain. No upper limit is checked, since a busy machine may be slow.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(peer->Read(39), HandPacket(0, -1, wirelode::IMPULSE_ON_TICK, "impulse")) << i;
    // Three ticks cannot pass in less than two tick periods.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
}

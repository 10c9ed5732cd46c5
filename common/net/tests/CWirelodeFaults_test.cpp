// Peers that misbehave: bad packets, lost parts, silence and floods. Each is dropped or survived
// without harm to the other peers of the same server.
#include "RawPeer.h"
#include "Wirelode/CWirelode.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace wirelode_test;
using Clock = std::chrono::steady_clock;

namespace {

wirelode::Settings Quiet()
{
    wirelode::Settings settings;
    settings.impulseTick = 500ms;
    return settings;
}

struct Endpoint {
    explicit Endpoint(const wirelode::Settings& settings = Quiet()) : net(settings) { recorder.Attach(net); }
    bool Listen()
    {
        net.SetServerIPAndPort(0, "127.0.0.1");
        int error = 0;
        return net.StartServer(error) == 1;
    }
    bool Connect(int port)
    {
        net.SetServerIPAndPort(port, "127.0.0.1");
        int error = 0;
        net.Connect(error);
        return recorder.WaitEvent(NETEXC_CONNECTED) && Eventually([this] { return net.GetState() == NETSTATE_CONNECTED; });
    }
    Recorder recorder;  // outlives the object that calls it
    CWirelode net;
};

int Send(CWirelode& net, int type, const std::vector<char>& data, void* linker = nullptr)
{
    return net.SendData(type, const_cast<char*>(data.data()), int(data.size()), linker);
}

std::vector<char> Head(std::int32_t length)
{
    std::vector<char> head(8);
    wirelode::StoreLe32(head.data(), wirelode::PACKET_HEAD_MAGIC);
    wirelode::StoreLe32(head.data() + 4, static_cast<std::uint32_t>(length));
    return head;
}

std::vector<char> Parts(int type, int count, std::size_t partSize)
{
    std::vector<char> out;
    for (int i = 0; i < count; ++i) {
        const auto part = HandPacket(1, i, type, std::string(partSize, char('a' + i % 26)));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<char> Truncated(std::vector<char> bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

struct BadPeerCase {
    const char* name;
    std::vector<char> bytes;
    bool peerClosesItself;
};

class BadPeers : public ::testing::TestWithParam<BadPeerCase> {};

}  // namespace

TEST_P(BadPeers, AreDroppedWhileOthersGoOn)
{
    const BadPeerCase& c = GetParam();
    Endpoint server;
    server.net.SetImpulseInterval(60);
    ASSERT_TRUE(server.Listen());
    server.net.SetMaxMessageSize(64 * 1024);
    Endpoint good;
    good.net.SetImpulseInterval(60);
    ASSERT_TRUE(good.Connect(server.net.GetListenPort()));

    auto bad = RawSocket::Connect(server.net.GetListenPort());
    ASSERT_TRUE(bad);
    void* badHandle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &badHandle, 2));
    ASSERT_TRUE(bad->Write(c.bytes));
    if (c.peerClosesItself)
        bad->Close();
    else
        EXPECT_TRUE(bad->WaitClosed()) << c.name << ": the server must close the connection";

    void* gone = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_GONE, kWait, &gone)) << c.name;
    EXPECT_EQ(gone, badHandle);
    EXPECT_EQ(server.net.GetLinkerCount(), 1);
    EXPECT_EQ(Send(server.net, 700, {'n', 'o'}, badHandle), 0);

    ASSERT_EQ(Send(good.net, 701, {'o', 'k'}), 1);
    ASSERT_TRUE(server.recorder.WaitMessages(1));
    const auto messages = server.recorder.Messages();
    ASSERT_EQ(messages.size(), 1u) << c.name << ": nothing of the bad peer may be delivered";
    EXPECT_EQ(messages[0].type, 701);
    EXPECT_EQ(good.net.GetState(), NETSTATE_CONNECTED);
    EXPECT_EQ(good.recorder.CountEvents(NETEXC_DISCONNECTED), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPeers,
    ::testing::Values(
        BadPeerCase{"garbage", Pattern(20000, 99), false},
        BadPeerCase{"huge length", Head(0x7FFFFFFF), false},
        BadPeerCase{"negative length", Head(-5), false},
        BadPeerCase{"length below the fixed fields", Head(19), false},
        BadPeerCase{"length above one part", Head(8213), false},
        BadPeerCase{"payload length past the body", HandPacket(0, -1, 500, "abcd", -1, 100), false},
        BadPeerCase{"negative payload length", HandPacket(0, -1, 500, "abcd", -1, -3), false},
        BadPeerCase{"split message above the size bound", Parts(500, 9, 8192), false},
        BadPeerCase{"truncated packet, then gone", Truncated(HandPacket(0, -1, 500, std::string(1000, 'z')), 30), true}),
    [](const ::testing::TestParamInfo<BadPeerCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST(CWirelodeFaults, MessageWithALostPartIsNeverDeliveredAndTheNextOnesAre)
{
    Endpoint server;
    server.net.SetImpulseInterval(60);
    ASSERT_TRUE(server.Listen());
    auto peer = RawSocket::Connect(server.net.GetListenPort());
    ASSERT_TRUE(peer);

    std::vector<char> bytes;
    auto add = [&bytes](const std::vector<char>& packet) { bytes.insert(bytes.end(), packet.begin(), packet.end()); };
    add(HandPacket(1, 0, 600, "first part "));
    add(HandPacket(1, 2, 600, "third part "));  // part 1 never came
    add(HandPacket(0, -1, 601, "between"));     // whole messages are not disturbed
    add(HandPacket(1, -1, 600, "last part"));   // must not complete the broken message
    add(HandPacket(1, 0, 602, "hello, "));
    add(HandPacket(0, -1, 2, "impulse"));       // a heartbeat between parts
    add(HandPacket(1, -1, 602, "world"));
    ASSERT_TRUE(peer->Write(bytes));

    ASSERT_TRUE(server.recorder.WaitMessages(2));
    std::this_thread::sleep_for(100ms);
    const auto messages = server.recorder.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, 601);
    EXPECT_EQ(messages[1].type, 602);
    EXPECT_EQ(std::string(messages[1].data.begin(), messages[1].data.end()), "hello, world");
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_GONE), 0u) << "a lost part is no reason to drop the peer";
}

// Parts of full size are read straight into the message being joined; every packet that is not
// such a part (a heartbeat, a short last part, a part out of order, the next message's first part)
// must still be seen where it lies in the stream.
TEST(CWirelodeFaults, FullSizePartsAmongOtherPacketsJoinTheRightMessages)
{
    Endpoint server;
    server.net.SetImpulseInterval(60);
    ASSERT_TRUE(server.Listen());
    auto peer = RawSocket::Connect(server.net.GetListenPort());
    ASSERT_TRUE(peer);

    constexpr std::size_t kPart = 8192;
    std::vector<char> bytes;
    std::vector<std::string> expected;
    auto add = [&bytes](const std::vector<char>& packet) { bytes.insert(bytes.end(), packet.begin(), packet.end()); };
    auto chunk = [](int seed) {
        const std::vector<char> p = Pattern(kPart, seed);
        return std::string(p.begin(), p.end());
    };
    // 1: three hundred full parts (more than two reads hold), heartbeats among them in the first
    // read's and a later read's share, a short last part.
    std::string first;
    for (int i = 0; i < 300; ++i) {
        add(HandPacket(1, i, 700, chunk(i)));
        first += chunk(i);
        if (i == 17 || i == 200)
            add(HandPacket(0, -1, 2, "impulse"));
    }
    add(HandPacket(1, -1, 700, "tail"));
    expected.push_back(first + "tail");
    // 2: a full-size last part, with the next message's first part right behind it.
    add(HandPacket(1, 0, 701, chunk(50)));
    add(HandPacket(1, -1, 701, chunk(51)));
    expected.push_back(chunk(50) + chunk(51));
    // 3: part 2 lost among full parts: the message is dropped, up to and including its last part.
    add(HandPacket(1, 0, 702, chunk(60)));
    add(HandPacket(1, 1, 702, chunk(61)));
    add(HandPacket(1, 3, 702, chunk(63)));
    add(HandPacket(1, 4, 702, chunk(64)));
    add(HandPacket(1, -1, 702, chunk(65)));
    // 4: a whole message after it, then a split one whose first part is full size.
    add(HandPacket(0, -1, 703, "between"));
    expected.push_back("between");
    add(HandPacket(1, 0, 704, chunk(70)));
    add(HandPacket(1, 1, 704, chunk(71)));
    add(HandPacket(1, -1, 704, "end"));
    expected.push_back(chunk(70) + chunk(71) + "end");
    ASSERT_TRUE(peer->Write(bytes));

    ASSERT_TRUE(server.recorder.WaitMessages(expected.size()));
    std::this_thread::sleep_for(100ms);
    const auto messages = server.recorder.Messages();
    ASSERT_EQ(messages.size(), expected.size());
    const int types[] = {700, 701, 703, 704};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].type, types[i]) << "message " << i;
        EXPECT_TRUE(std::string(messages[i].data.begin(), messages[i].data.end()) == expected[i]) << "message " << i;
    }
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_GONE), 0u);
}

TEST(CWirelodeFaults, SilentPeerIsGivenUpByTheServerAfterTheHeartbeatLimit)
{
    wirelode::Settings settings;
    settings.impulseTick = 50ms;
    Endpoint server(settings);
    std::atomic<Clock::rep> acceptedAt{0}, expiredAt{0};
    server.recorder.onEvent = [&](const Recorder::Event& e) {
        if (e.type == NETEXC_LINKER_ACCEPTED)
            acceptedAt = Clock::now().time_since_epoch().count();
        if (e.type == NETEXC_RESERVED_6)
            expiredAt = Clock::now().time_since_epoch().count();
    };
    ASSERT_TRUE(server.Listen());
    server.net.SetImpulseInterval(1);  // 1 second: 20 ticks of 50 ms for peers accepted from now on
    ASSERT_EQ(server.net.GetImpulseLimit(), 20);

    auto silent = RawSocket::Connect(server.net.GetListenPort());
    ASSERT_TRUE(silent);
    void* handle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));
    void* expired = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_RESERVED_6, kWait, &expired));
    EXPECT_EQ(expired, handle);
    EXPECT_GE(Clock::duration(expiredAt - acceptedAt), 900ms) << "given up before the limit";
    EXPECT_EQ(server.net.GetLinkerCount(), 0);
    EXPECT_EQ(Send(server.net, 50, {'x'}, handle), 0);
    EXPECT_TRUE(silent->WaitClosed());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_GONE), 0u) << "one loss, one event";
}

TEST(CWirelodeFaults, SilentServerIsGivenUpByTheClient)
{
    RawListener listener;
    wirelode::Settings settings;
    settings.impulseTick = 50ms;
    Endpoint client(settings);
    client.net.SetServerIPAndPort(listener.Port(), "127.0.0.1");
    int error = 0;
    client.net.Connect(error);
    auto silent = listener.Accept();
    ASSERT_TRUE(silent);
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_CONNECTED));
    client.net.SetImpulseInterval(1);
    EXPECT_EQ(client.net.GetImpulseLimit(), 20);
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_IMPULSE_TIMEOUT));
    EXPECT_EQ(client.recorder.EventTypes(), (std::vector<int>{NETEXC_CONNECTED, NETEXC_IMPULSE_TIMEOUT}));
    EXPECT_EQ(client.net.GetState(), NETSTATE_DISCONNECTED);
    EXPECT_EQ(Send(client.net, 50, {'x'}), 0);
    EXPECT_TRUE(silent->WaitClosed());
}

TEST(CWirelodeFaults, HeartbeatKeepsAnIdleConnectionAlive)
{
    wirelode::Settings settings;
    settings.impulseTick = 50ms;
    Endpoint server(settings);
    ASSERT_TRUE(server.Listen());
    server.net.SetImpulseInterval(1);
    Endpoint client(settings);
    ASSERT_TRUE(client.Connect(server.net.GetListenPort()));
    client.net.SetImpulseInterval(1);
    // Idle for well over twice the limit; heartbeats alone must carry the connection.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(client.net.GetState(), NETSTATE_CONNECTED);
    EXPECT_EQ(client.recorder.EventTypes(), std::vector<int>{NETEXC_CONNECTED});
    EXPECT_EQ(server.recorder.EventTypes(), std::vector<int>{NETEXC_LINKER_ACCEPTED});
    ASSERT_EQ(Send(client.net, 50, {'x'}), 1);
    ASSERT_TRUE(server.recorder.WaitMessages(1));
    EXPECT_TRUE(server.recorder.Messages()[0].type == 50);
}

TEST(CWirelodeFaults, ReceiverThatStopsTakingMessagesStopsReadingAndGivesThePeerUp)
{
    wirelode::Settings settings;
    settings.impulseTick = 50ms;
    settings.receiveQueueMessages = 10;
    Endpoint server(settings);
    Recorder& recorder = server.recorder;
    server.net.SetCallBackFunction(nullptr, &Recorder::OnEvent, &recorder);  // nothing is delivered
    ASSERT_TRUE(server.Listen());
    server.net.SetImpulseInterval(1);
    Endpoint client(settings);
    ASSERT_TRUE(client.Connect(server.net.GetListenPort()));

    constexpr int kSent = 60;
    for (int i = 0; i < kSent; ++i)
        ASSERT_EQ(Send(client.net, 100 + i, Pattern(64 * 1024, i)), 1);
    // Reading stops while the queue is full, so the client's heartbeats stay unread too and the
    // peer is given up after the limit.
    ASSERT_TRUE(recorder.WaitEvent(NETEXC_RESERVED_6));
    ASSERT_TRUE(client.recorder.WaitEvent(NETEXC_DISCONNECTED));

    // What was queued is still delivered, in order and whole, once someone takes it; the rest
    // stayed in the socket instead of in memory.
    server.net.SetCallBackFunction(&Recorder::OnRecv, &Recorder::OnEvent, &recorder);
    ASSERT_TRUE(recorder.WaitMessages(10));
    std::this_thread::sleep_for(200ms);
    const auto messages = recorder.Messages();
    EXPECT_LT(messages.size(), std::size_t(kSent));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].type, 100 + int(i));
        EXPECT_TRUE(messages[i].data == Pattern(64 * 1024, int(i)));
    }
}

TEST(CWirelodeFaults, BurstOfMessagesIsDeliveredWhole)
{
    Endpoint server;
    server.net.SetImpulseInterval(60);
    ASSERT_TRUE(server.Listen());
    Endpoint client;
    client.net.SetImpulseInterval(60);
    ASSERT_TRUE(client.Connect(server.net.GetListenPort()));
    constexpr int kBurst = 3000;  // far more than the receive queue holds; many arrive in one read
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(Send(client.net, 10 + i, Pattern(std::size_t(i % 7) * 100, i)), 1);
    ASSERT_TRUE(server.recorder.WaitMessages(kBurst));
    const auto messages = server.recorder.Messages();
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(messages[i].type, 10 + i);
    EXPECT_EQ(client.net.GetState(), NETSTATE_CONNECTED);
}

enum class Leaving { Invalid = 0, Reset, Orderly };
class ChurnWhileGreeting : public ::testing::TestWithParam<Leaving> {};

TEST_P(ChurnWhileGreeting, EveryPeerIsReportedOnceAndRemoved)
{
    // A station's greeting (event 1 answered at once with a message) meets peers that connect and
    // leave straight away. After a reset the greeting's write fails while the owner is still in
    // its event 1; after an orderly close the end of the stream is read once reading starts.
    Endpoint server;
    server.net.SetImpulseInterval(60);  // the heartbeat's time-out must not be what removes them
    std::mutex lock;
    std::set<void*> greeted;         // event 1 returned for these
    std::map<void*, int> goneCount;  // event 2 per handle
    int goneBeforeGreeted = 0;
    server.recorder.onEvent = [&](const Recorder::Event& e) {
        if (e.type == NETEXC_LINKER_ACCEPTED) {
            const std::vector<char> hello(64, 'h');
            Send(server.net, 900, hello, e.handle);
            Send(server.net, 901, hello, e.handle);
            std::this_thread::sleep_for(2ms);  // the writes run, and fail, on the other I/O thread meanwhile
            std::lock_guard guard(lock);
            greeted.insert(e.handle);
        } else if (e.type == NETEXC_LINKER_GONE) {
            std::lock_guard guard(lock);
            if (greeted.count(e.handle) == 0)
                ++goneBeforeGreeted;  // an owner would list the peer after forgetting it
            ++goneCount[e.handle];
        }
    };
    ASSERT_TRUE(server.Listen());
    const int port = server.net.GetListenPort();

    constexpr int kThreads = 4;
    constexpr int kPeers = 300;
    std::atomic<int> connected{0};
    {
        std::vector<std::jthread> churn;
        for (int t = 0; t < kThreads; ++t)
            churn.emplace_back([&] {
                for (int i = 0; i < kPeers / kThreads; ++i)
                    if (auto peer = RawSocket::Connect(port)) {
                        ++connected;
                        if (GetParam() == Leaving::Reset)
                            peer->Abort();
                        else
                            peer->Close();
                    }
            });
    }
    ASSERT_EQ(connected.load(), kPeers);
    ASSERT_TRUE(server.recorder.WaitFor([&] { return server.recorder.CountEvents(NETEXC_LINKER_ACCEPTED) == std::size_t(kPeers); }));
    EXPECT_TRUE(Eventually([&] { return server.net.GetLinkerCount() == 0; }))
        << server.net.GetLinkerCount() << " peers that are gone are still listed";
    EXPECT_TRUE(server.recorder.WaitFor([&] { return server.recorder.CountEvents(NETEXC_LINKER_GONE) >= std::size_t(kPeers); }));
    std::this_thread::sleep_for(300ms);  // a doubled event would arrive now

    std::lock_guard guard(lock);
    EXPECT_EQ(goneCount.size(), std::size_t(kPeers));
    for (const auto& [handle, count] : goneCount) {
        EXPECT_EQ(count, 1) << "handle " << handle;
        EXPECT_EQ(greeted.count(handle), 1u) << "event 2 for a handle that never had event 1";
    }
    EXPECT_EQ(goneBeforeGreeted, 0) << "event 2 overtook the owner's event 1";
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_RESERVED_6), 0u);
}

INSTANTIATE_TEST_SUITE_P(Peers, ChurnWhileGreeting, ::testing::Values(Leaving::Reset, Leaving::Orderly),
                         [](const ::testing::TestParamInfo<Leaving>& info) { return info.param == Leaving::Reset ? "Reset" : "Orderly"; });

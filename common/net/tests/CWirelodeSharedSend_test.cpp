// SendData with a shared buffer: the library writes the payload from the caller's buffer, so it
// must keep that buffer until the bytes are out (or dropped), put exactly the bytes of the copying
// form on the wire, keep the order of mixed sends, and let go of the buffer when the peer leaves
// in the middle of a write.
#include "RawPeer.h"
#include "Wirelode/CWirelode.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace wirelode_test;

namespace {

using SharedBytes = std::shared_ptr<const std::vector<char>>;

// No heartbeat packet during a test: the raw peers compare every byte they receive.
wirelode::Settings SilentSettings()
{
    wirelode::Settings settings;
    settings.impulseTick = std::chrono::hours(1);
    return settings;
}

// A CWirelode client connected to a raw peer that reads the bytes on the wire.
struct ClientToRaw {
    explicit ClientToRaw(int receiveBufferBytes = 0) : listener(64, receiveBufferBytes), net(SilentSettings())
    {
        recorder.Attach(net);
        net.SetServerIPAndPort(listener.Port(), "127.0.0.1");
        int error = 0;
        net.Connect(error);
        peer = listener.Accept();
    }
    bool Ready() { return peer && recorder.WaitEvent(NETEXC_CONNECTED) && Eventually([this] { return net.GetState() == NETSTATE_CONNECTED; }); }

    RawListener listener;
    Recorder recorder;  // outlives the object that calls it
    CWirelode net;
    std::unique_ptr<RawSocket> peer;
};

SharedBytes MakeShared(std::size_t size, int seed)
{
    return std::make_shared<const std::vector<char>>(Pattern(size, seed));
}

std::vector<char> WireOf(int type, const std::vector<char>& payload)
{
    std::vector<char> bytes;
    wirelode::AppendMessagePackets(bytes, type, payload);
    return bytes;
}

}  // namespace

TEST(CWirelodeSharedSend, PutsTheBytesOfTheCopyingFormOnTheWire)
{
    ClientToRaw link;
    ASSERT_TRUE(link.Ready());
    const std::size_t sizes[] = {0, 5, 8191, 8192, 8193, 65536, 300001};
    std::vector<char> expected;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const SharedBytes payload = MakeShared(sizes[i], int(i));
        // Each message twice, copied and shared: the peer must not be able to tell them apart.
        ASSERT_EQ(link.net.SendData(900 + int(i), const_cast<char*>(payload->data()), int(payload->size()), nullptr), 1);
        ASSERT_EQ(link.net.SendData(900 + int(i), payload, nullptr), 1);
        const std::vector<char> wire = WireOf(900 + int(i), *payload);
        expected.insert(expected.end(), wire.begin(), wire.end());
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    const std::vector<char> received = link.peer->Read(expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

TEST(CWirelodeSharedSend, KeepsTheBufferUntilThePeerHasReadItThenLetsGo)
{
    // The peer reads nothing at first and takes little into its receive buffer, so the write of
    // a message larger than both sockets' buffers cannot finish before the peer reads.
    ClientToRaw link(64 * 1024);
    ASSERT_TRUE(link.Ready());
    constexpr std::size_t kSize = 12 * 1024 * 1024 + 17;
    SharedBytes payload = MakeShared(kSize, 42);
    const std::vector<char> expected = WireOf(5000, *payload);
    const std::weak_ptr<const std::vector<char>> watch = payload;
    ASSERT_EQ(link.net.SendData(5000, std::move(payload), nullptr), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(watch.expired()) << "the caller's buffer was let go while its bytes were still being written";

    const std::vector<char> received = link.peer->Read(expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(Eventually([&] { return watch.expired(); })) << "the buffer is held after it was written";
}

TEST(CWirelodeSharedSend, MessagesQueuedBehindAFullSocketGoOutWholeAndInOrder)
{
    // The peer takes little into its receive buffer and reads only once everything is queued, so
    // the writes stop on a full socket in the middle of pieces, a message of more pieces than one
    // system call takes goes out in several, and the batches behind it keep their order.
    ClientToRaw link(64 * 1024);
    ASSERT_TRUE(link.Ready());
    struct Item {
        std::size_t size;
        bool shared;
    };
    const Item items[] = {{5 * 1024 * 1024 + 3, true}, {100, false},  {20000, false},  {3 * 1024 * 1024, true},
                          {8192, true},                {1, true},      {700001, false}, {2 * 1024 * 1024 + 8191, true}};
    std::vector<char> expected;
    std::vector<std::weak_ptr<const std::vector<char>>> held;
    for (std::size_t i = 0; i < std::size(items); ++i) {
        SharedBytes payload = MakeShared(items[i].size, 10 + int(i));
        const int type = 800 + int(i);
        const std::vector<char> wire = WireOf(type, *payload);
        expected.insert(expected.end(), wire.begin(), wire.end());
        if (items[i].shared) {
            held.push_back(payload);
            ASSERT_EQ(link.net.SendData(type, std::move(payload), nullptr), 1) << i;
        } else {
            ASSERT_EQ(link.net.SendData(type, const_cast<char*>(payload->data()), int(payload->size()), nullptr), 1) << i;
        }
    }
    const std::vector<char> received = link.peer->Read(expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    for (const auto& watch : held)
        EXPECT_TRUE(Eventually([&] { return watch.expired(); })) << "a written buffer is still held";
}

TEST(CWirelodeSharedSend, ManyMixedMessagesArriveInOrderBothWays)
{
    Recorder serverRecorder;
    CWirelode server(SilentSettings());
    serverRecorder.Attach(server);
    server.SetServerIPAndPort(0, "127.0.0.1");
    int error = 0;
    ASSERT_EQ(server.StartServer(error), 1);
    Recorder clientRecorder;
    CWirelode client(SilentSettings());
    clientRecorder.Attach(client);
    client.SetServerIPAndPort(server.GetListenPort(), "127.0.0.1");
    client.Connect(error);
    void* handle = nullptr;
    ASSERT_TRUE(clientRecorder.WaitEvent(NETEXC_CONNECTED));
    ASSERT_TRUE(Eventually([&] { return client.GetState() == NETSTATE_CONNECTED; }));
    ASSERT_TRUE(serverRecorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));

    // Shared and copied sends interleaved, one shared buffer sent several times, sizes on both
    // sides of the split point: the order of the calls is the order of arrival.
    constexpr int kMessages = 240;
    const SharedBytes reused = MakeShared(40000, 7);
    std::vector<std::vector<char>> sent;
    for (int m = 0; m < kMessages; ++m) {
        const std::size_t size = std::size_t(m % 7 == 0 ? 40000 : (m * 2654435761u) % 30000);
        int result = 0;
        if (m % 7 == 0) {
            sent.push_back(*reused);
            result = client.SendData(100 + m, reused, nullptr);
        } else if (m % 2 == 0) {
            sent.push_back(Pattern(size, m));
            result = client.SendData(100 + m, std::make_shared<const std::vector<char>>(sent.back()), nullptr);
        } else {
            sent.push_back(Pattern(size, m));
            result = client.SendData(100 + m, sent.back().data(), int(size), nullptr);
        }
        ASSERT_EQ(result, 1) << m;
        ASSERT_EQ(server.SendData(100 + m, std::make_shared<const std::vector<char>>(sent.back()), handle), 1) << m;
    }
    ASSERT_TRUE(serverRecorder.WaitMessages(kMessages));
    ASSERT_TRUE(clientRecorder.WaitMessages(kMessages));
    const auto atServer = serverRecorder.Messages();
    const auto atClient = clientRecorder.Messages();
    for (int m = 0; m < kMessages; ++m) {
        EXPECT_EQ(atServer[m].type, 100 + m);
        EXPECT_TRUE(atServer[m].data == sent[m]) << "to the server, message " << m;
        EXPECT_EQ(atClient[m].type, 100 + m);
        EXPECT_TRUE(atClient[m].data == sent[m]) << "to the client, message " << m;
    }
    EXPECT_EQ(reused.use_count(), 1);
}

TEST(CWirelodeSharedSend, PeerLeavingMidWriteEndsTheConnectionAndFreesTheBuffer)
{
    struct Case {
        const char* name;
        bool reset;  // a reset rather than an orderly close
    };
    for (const Case& c : {Case{"orderly close", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.name);
        ClientToRaw link(64 * 1024);
        ASSERT_TRUE(link.Ready());
        SharedBytes payload = MakeShared(12 * 1024 * 1024, 3);
        const std::weak_ptr<const std::vector<char>> watch = payload;
        ASSERT_EQ(link.net.SendData(5000, std::move(payload), nullptr), 1);
        // Part of the message arrives, then the peer goes.
        EXPECT_EQ(link.peer->Read(100000).size(), 100000u);
        if (c.reset)
            link.peer->Abort();
        else
            link.peer->Close();
        EXPECT_TRUE(link.recorder.WaitEvent(NETEXC_DISCONNECTED));
        EXPECT_TRUE(Eventually([&] { return watch.expired(); })) << "the buffer of a write that can never finish is held";
        EXPECT_EQ(link.net.SendData(5000, MakeShared(20000, 4), nullptr), 0);
    }
}

TEST(CWirelodeSharedSend, RefusesWhatTheCopyingFormRefusesAndANullBuffer)
{
    ClientToRaw link;
    ASSERT_TRUE(link.Ready());
    link.net.SetMaxMessageSize(50000);
    EXPECT_EQ(link.net.SendData(700, SharedBytes(), nullptr), 0);
    EXPECT_EQ(link.net.SendData(wirelode::IMPULSE_ON_DATA, MakeShared(10, 1), nullptr), 0);
    EXPECT_EQ(link.net.SendData(700, MakeShared(50001, 1), nullptr), 0);
    EXPECT_EQ(link.net.SendData(700, MakeShared(50000, 1), nullptr), 1);
    int error = 0;
    link.net.Disconnect(error);
    EXPECT_EQ(link.net.SendData(700, MakeShared(10, 1), nullptr), 0);
}

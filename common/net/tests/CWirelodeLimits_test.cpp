// The limits a server facing outside clients sets: message size, number of peers, queued output
// and received messages waiting for delivery. Each is tried against a peer that ignores it.
#include "RawPeer.h"
#include "Wirelode/CWirelode.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace wirelode_test;

namespace {

// Collects the library's log lines while it exists.
class LogCapture {
public:
    LogCapture() : m_appender(new Appender), m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("net.wirelode")))
    {
        m_logger.addAppender(m_appender);
    }
    ~LogCapture() { m_logger.removeAppender(m_appender); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(const std::string& a, const std::string& b = {}) const
    {
        const auto* appender = static_cast<const Appender*>(m_appender.get());
        std::lock_guard lock(appender->lock);
        return std::any_of(appender->lines.begin(), appender->lines.end(),
                           [&](const std::string& line) { return line.find(a) != std::string::npos && line.find(b) != std::string::npos; });
    }

private:
    struct Appender : log4cplus::Appender {
        ~Appender() override { destructorImpl(); }
        void close() override {}
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            std::lock_guard guard(lock);
            lines.push_back(event.getMessage());
        }
        mutable std::mutex lock;
        std::vector<std::string> lines;
    };
    log4cplus::SharedAppenderPtr m_appender;
    log4cplus::Logger m_logger;
};

struct Server {
    Server()
    {
        wirelode::Settings settings;
        settings.impulseTick = 500ms;
        net = std::make_unique<CWirelode>(settings);
        recorder.Attach(*net);
        net->SetImpulseInterval(60);  // no peer is given up for silence during a test
    }
    bool Listen()
    {
        net->SetServerIPAndPort(0, "127.0.0.1");
        int error = 0;
        return net->StartServer(error) == 1;
    }
    int Port() const { return net->GetListenPort(); }
    Recorder recorder;  // outlives the object that calls it
    std::unique_ptr<CWirelode> net;
};

int Send(CWirelode& net, int type, const std::vector<char>& data, void* linker = nullptr)
{
    return net.SendData(type, const_cast<char*>(data.data()), int(data.size()), linker);
}

std::vector<char> Packet(int kind, int partIndex, int type, std::size_t payloadBytes)
{
    return HandPacket(kind, partIndex, type, std::string(payloadBytes, 'f'));
}

constexpr std::size_t kRequestBound = 4096;  // what a server of short requests sets

enum class Flood { Invalid = 0, EndlessSmallParts, EndlessFullParts, WholePacketAboveTheBound };

class FloodingPeer : public ::testing::TestWithParam<Flood> {};

}  // namespace

TEST_P(FloodingPeer, IsDroppedWithALogLineWhileAPeerWithinTheBoundIsServed)
{
    LogCapture log;
    Server server;
    ASSERT_TRUE(server.Listen());
    server.net->SetMaxMessageSize(kRequestBound);

    auto flood = RawSocket::Connect(server.Port());
    ASSERT_TRUE(flood);
    void* floodHandle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &floodHandle));

    // Writes until the server closes the connection (or far more than any buffer could take).
    std::jthread writer([&flood] {
        switch (GetParam()) {
        case Flood::EndlessSmallParts:
        case Flood::EndlessFullParts: {
            const std::size_t partBytes = GetParam() == Flood::EndlessSmallParts ? 1000 : std::size_t(wirelode::PACKET_PART_SIZE);
            for (int part = 0; part < 50'000; ++part)
                if (!flood->Write(Packet(1, part, 500, partBytes)))
                    return;
            return;
        }
        case Flood::WholePacketAboveTheBound:
            flood->Write(Packet(0, -1, 500, kRequestBound + 1));
            return;
        case Flood::Invalid:
            return;
        }
    });
    void* gone = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_GONE, kWait, &gone));
    EXPECT_EQ(gone, floodHandle);
    writer.join();
    EXPECT_TRUE(flood->WaitClosed());
    EXPECT_EQ(server.net->GetLinkerCount(), 0);
    EXPECT_TRUE(log.Contains("passed the size bound of 4096", "127.0.0.1"));

    // A message of exactly the bound, whole or in parts, is still served.
    auto good = RawSocket::Connect(server.Port());
    ASSERT_TRUE(good);
    ASSERT_TRUE(good->Write(Packet(0, -1, 501, kRequestBound)));
    ASSERT_TRUE(good->Write(Packet(1, 0, 502, kRequestBound - 1)));
    ASSERT_TRUE(good->Write(Packet(1, -1, 502, 1)));
    ASSERT_TRUE(server.recorder.WaitMessages(2));
    const auto messages = server.recorder.Messages();
    ASSERT_EQ(messages.size(), 2u) << "nothing of the flooding peer may be delivered";
    EXPECT_EQ(messages[0].type, 501);
    EXPECT_EQ(messages[1].type, 502);
    EXPECT_EQ(messages[1].data.size(), kRequestBound);
    EXPECT_EQ(server.net->GetLinkerCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, FloodingPeer,
                         ::testing::Values(Flood::EndlessSmallParts, Flood::EndlessFullParts, Flood::WholePacketAboveTheBound),
                         [](const ::testing::TestParamInfo<Flood>& info) {
                             switch (info.param) {
                             case Flood::EndlessSmallParts: return std::string("EndlessSmallParts");
                             case Flood::EndlessFullParts: return std::string("EndlessFullParts");
                             case Flood::WholePacketAboveTheBound: return std::string("WholePacketAboveTheBound");
                             case Flood::Invalid: break;
                             }
                             return std::string("Invalid");
                         });

TEST(CWirelodeLimits, PeersBeyondTheCapAreRefusedAndClosedWithoutAnEvent)
{
    constexpr int kCap = 3;
    LogCapture log;
    Server server;
    std::atomic<int> mostListed{0};
    server.recorder.onEvent = [&](const Recorder::Event&) {
        const int listed = server.net->GetLinkerCount();
        int seen = mostListed.load();
        while (listed > seen && !mostListed.compare_exchange_weak(seen, listed)) {
        }
    };
    server.net->SetMaxLinkerCount(kCap);  // before the start: taken over by the server it makes
    EXPECT_EQ(server.net->GetMaxLinkerCount(), kCap);
    ASSERT_TRUE(server.Listen());

    std::vector<std::unique_ptr<RawSocket>> accepted;
    for (int i = 0; i < kCap; ++i) {
        accepted.push_back(RawSocket::Connect(server.Port()));
        ASSERT_TRUE(accepted.back());
        ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, nullptr, std::size_t(i + 1)));
    }
    std::vector<std::unique_ptr<RawSocket>> refused;
    for (int i = 0; i < 10; ++i) {
        refused.push_back(RawSocket::Connect(server.Port()));
        ASSERT_TRUE(refused.back()) << "the kernel completes the connection before the server sees it";
    }
    for (auto& peer : refused)
        EXPECT_TRUE(peer->WaitClosed()) << "a refused peer must be closed, not left waiting";
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_ACCEPTED), std::size_t(kCap));
    EXPECT_EQ(server.recorder.CountEvents(NETEXC_LINKER_GONE), 0u) << "no event for a peer the owner never heard of";
    EXPECT_EQ(server.net->GetLinkerCount(), kCap);
    EXPECT_TRUE(log.Contains("peer 127.0.0.1 port", "refused"));

    // A place that comes free is taken by the next peer; the accepted ones were never disturbed.
    accepted[0]->Close();
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_GONE));
    auto next = RawSocket::Connect(server.Port());
    ASSERT_TRUE(next);
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, nullptr, kCap + 1));
    ASSERT_TRUE(next->Write(HandPacket(0, -1, 600, "hi")));
    ASSERT_TRUE(server.recorder.WaitMessages(1));
    EXPECT_LE(mostListed.load(), kCap);

    // Lowering the cap keeps the peers listed; raising it to 0 lifts it.
    server.net->SetMaxLinkerCount(1);
    auto another = RawSocket::Connect(server.Port());
    ASSERT_TRUE(another);
    EXPECT_TRUE(another->WaitClosed());
    EXPECT_EQ(server.net->GetLinkerCount(), kCap);
    server.net->SetMaxLinkerCount(0);
    auto free = RawSocket::Connect(server.Port());
    ASSERT_TRUE(free);
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, nullptr, kCap + 2));
    EXPECT_EQ(server.net->GetLinkerCount(), kCap + 1);
}

TEST(CWirelodeLimits, OutputForAPeerThatDoesNotReadIsBounded)
{
    Server server;
    ASSERT_TRUE(server.Listen());
    constexpr std::size_t kQueueBound = std::size_t(1) << 20;
    server.net->SetMaxSendQueueSize(kQueueBound);
    auto deaf = RawSocket::Connect(server.Port());  // never reads
    ASSERT_TRUE(deaf);
    void* handle = nullptr;
    ASSERT_TRUE(server.recorder.WaitEvent(NETEXC_LINKER_ACCEPTED, kWait, &handle));

    // The kernel's buffers take some megabytes before anything waits in the queue; the default
    // bound (256 MiB) would accept all of this.
    const std::vector<char> chunk(64 * 1024, 'o');
    // (The refusal is checked where it happens: a send tried after it may find room again, since
    // the I/O thread keeps moving queued bytes into the kernel's buffer.)
    std::size_t taken = 0;
    bool refused = false;
    while (!refused && taken < (std::size_t(96) << 20)) {
        refused = Send(*server.net, 700, chunk, handle) != 1;
        if (!refused)
            taken += chunk.size();
    }
    EXPECT_TRUE(refused) << "the send queue was never full";
    EXPECT_LT(taken, std::size_t(96) << 20);
    EXPECT_EQ(server.net->GetLinkerCount(), 1) << "a full queue refuses the message, not the peer";
}

TEST(CWirelodeLimits, MessagesOfPeersGoneAreKeptOnlyUpToTheReceiveQueueBound)
{
    LogCapture log;
    Server server;
    Recorder& recorder = server.recorder;
    server.net->SetCallBackFunction(nullptr, &Recorder::OnEvent, &recorder);  // the owner takes nothing for now
    server.net->SetReceiveQueueLimit(10, std::size_t(1) << 20);
    ASSERT_TRUE(server.Listen());

    constexpr int kPeers = 5;
    constexpr int kEach = 8;  // below the bound of one live peer: none of them is slowed down
    for (int p = 0; p < kPeers; ++p) {
        auto peer = RawSocket::Connect(server.Port());
        ASSERT_TRUE(peer);
        std::vector<char> bytes;
        for (int m = 0; m < kEach; ++m) {
            const auto packet = HandPacket(0, -1, 1000 + 100 * p + m, "message");
            bytes.insert(bytes.end(), packet.begin(), packet.end());
        }
        ASSERT_TRUE(peer->Write(bytes));
        peer->Close();
        ASSERT_TRUE(recorder.WaitEvent(NETEXC_LINKER_GONE, kWait, nullptr, std::size_t(p + 1)));
    }
    EXPECT_TRUE(log.Contains("which is gone, dropped"));

    server.net->SetCallBackFunction(&Recorder::OnRecv, &Recorder::OnEvent, &recorder);
    ASSERT_TRUE(recorder.WaitMessages(10));
    std::this_thread::sleep_for(200ms);
    const auto messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 10u);
    // What is kept is each peer's messages from its first on, in order: never a hole in the middle.
    std::map<void*, std::vector<int>> byPeer;
    for (const auto& m : messages)
        byPeer[m.linker].push_back(m.type);
    for (const auto& [linker, types] : byPeer) {
        const int base = types.front() - types.front() % 100;
        for (std::size_t i = 0; i < types.size(); ++i)
            EXPECT_EQ(types[i], base + int(i));
    }
}

/*
 * Runs real servers and clients against each other over loopback TCP and checks what each side
 * sees. In the fixture a service thread pops requests from the queue, records them, passes
 * commands to the test's answer function and completes them, which sends the reply. The records
 * are shared between that thread and the test under m_mutex, with m_seen waking a waiting test.
 * StartService has to run before a test connects, because the ports are chosen at bind time and
 * read back with GetPort. Some tests use raw sockets to misbehave in ways the client class would
 * not, and some capture the transport's log to count its lines.
 */
#include "Ferrylink/CFerrylinkClient.h"
#include "Ferrylink/CFerrylinkServer.h"
#include "Ferrylink/NetCardInfo.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ferrylink::GetI32;
using ferrylink::PutI32;

namespace {

// Where Echo writes its answer; the lost-connection test reads the same four bytes as the channel
// field.
constexpr std::size_t kReplyValueOffset = 16;

// The value goes to byte 24, where Echo reads it, so MakePack(2504, 41) comes back from Echo with
// 42 at kReplyValueOffset.
_DATA_PACK_INFO MakePack(std::int32_t code, std::int32_t value)
{
    _DATA_PACK_INFO pack;
    PutI32(pack, 0, 24);
    PutI32(pack, kFerrylinkCodeOffset, code);
    PutI32(pack, 24, value);
    return pack;
}

// A server and a service thread that answers each pack through `answer` (on the service thread).
// Lost-connection packs and every key seen are recorded.
class LinkFixture : public ::testing::Test {
protected:
    using Answer = std::function<void(CFerrylinkRequest&)>;

    // The answer, queue and limits are all in place before the server and the service thread
    // start, so the thread can read m_answer without a lock.
    void StartService(Answer answer, const FerrylinkLimits& limits = {})
    {
        m_answer = std::move(answer);
        m_queue = std::make_shared<CFerrylinkQueue>();
        m_server.SetThreadId(m_queue);
        m_server.SetLimits(limits);
        ASSERT_EQ(m_server.StartSvr(0, 0), 0);
        m_service = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // An empty result after 50 ms sends the loop back to its stop check, so the
                // fixture's teardown is not held up by a quiet queue.
                auto request = m_queue->Pop(stop, 50ms);
                if (!request)
                    continue;
                const std::int32_t code = GetI32(request->Pack(), kFerrylinkCodeOffset);
                {
                    // The lock covers the recording only. An answer may block for a long time, and
                    // Lost and WaitLost must still get through meanwhile.
                    std::lock_guard lock(m_mutex);
                    m_keys.push_back(request->Key());
                    if (code == kFerrylinkNetworkLost)
                        m_lost.push_back(request->Pack());
                }
                m_seen.notify_all();
                // Lost-connection packs are recorded but not answered. Answers may therefore count
                // on seeing commands alone: the promise set in the second-pack test would throw if
                // it were set again for the lost pack.
                if (code != kFerrylinkNetworkLost)
                    m_answer(*request);
                // This also runs when the answer has moved the request away, so Complete must cope
                // with a moved-from request.
                request->Complete();
            }
        });
    }

    // Echoes: reply value = payload int + 1, the last byte of the area set, so the whole area is
    // seen to come back.
    static void Echo(CFerrylinkRequest& request)
    {
        PutI32(request.Pack(), kReplyValueOffset, GetI32(request.Pack(), 24) + 1);
        request.Pack().data[kFerrylinkPackSize - 1] = 0xA5;
    }

    int Port() const { return m_server.GetPort(1); }

    // Long enough for a loaded machine: the wait ends as soon as the packs are there.
    bool WaitLost(std::size_t count, std::chrono::milliseconds timeout = 30s)
    {
        // m_lost is not cleared during a test, so count is a running total: a test waiting for its
        // second loss passes 2. The result is false when the time runs out first.
        std::unique_lock lock(m_mutex);
        return m_seen.wait_for(lock, timeout, [&] { return m_lost.size() >= count; });
    }

    // Returns a copy, so the caller can look through it while the service thread goes on
    // recording.
    std::vector<_DATA_PACK_INFO> Lost()
    {
        std::lock_guard lock(m_mutex);
        return m_lost;
    }
    std::vector<std::int32_t> Keys()
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

    // Declared first and so destroyed last, after the service thread has been joined; an answer
    // may still be calling CloseConnection on it until then.
    CFerrylinkServer m_server;
    // ServerCore refers to the queue weakly, so this reference keeps it alive for the service
    // thread.
    std::shared_ptr<CFerrylinkQueue> m_queue;
    Answer m_answer;
    // Guards m_lost and m_keys, which the service thread writes and the test thread reads.
    std::mutex m_mutex;
    std::condition_variable m_seen;
    std::vector<_DATA_PACK_INFO> m_lost;
    std::vector<std::int32_t> m_keys;
    std::jthread m_service;  // last: stops before the rest goes
};

TEST_F(LinkFixture, ReplyIsTheWholeAreaAsTheServiceLeftItWithTheKeyAtTwelve)
{
    StartService(Echo);
    CFerrylinkClient client;
    ASSERT_EQ(client.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO pack = MakePack(2504, 41);
    pack.data[4000] = 0x5A;  // beyond the payload: must come back unchanged
    // The call blocks for the reply and writes it over the same pack, so the checks below read
    // what the server sent back.
    ASSERT_EQ(client.Ferrylink(&pack, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(GetI32(pack, kReplyValueOffset), 42);
    EXPECT_EQ(pack.data[kFerrylinkPackSize - 1], 0xA5);
    EXPECT_EQ(pack.data[4000], 0x5A);
    // MakePack writes no key; the reply is expected to carry the one the server gave the
    // connection.
    EXPECT_NE(GetI32(pack, kFerrylinkKeyOffset), 0);
    EXPECT_EQ(GetI32(pack, kFerrylinkCodeOffset), 2504);
}

TEST_F(LinkFixture, BothPortsServeAndKeysOnlyGrowOverReconnects)
{
    StartService(Echo);
    std::vector<std::int32_t> keys;
    for (int round = 0; round < 6; ++round) {
        CFerrylinkClient client;
        // Rounds 0 to 5 use ports 0, 1, 0, 1, 0, 1, so growing keys show that both ports draw on
        // one sequence.
        ASSERT_EQ(client.Start("127.0.0.1", m_server.GetPort(round % 2)), 0);
        _DATA_PACK_INFO pack = MakePack(2304, round);
        ASSERT_EQ(client.Ferrylink(&pack), 0);
        keys.push_back(GetI32(pack, kFerrylinkKeyOffset));
        client.Close();
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_GT(keys[i], keys[i - 1]) << "a reused key lets a late lost-connection pack free a new client";
    // With each key greater than the one before, a positive first key makes them all positive.
    EXPECT_GT(keys.front(), 0);
}

// A client that closes, or dies with half a pack sent, leaves one lost-connection pack with its
// key, channel field 0.
TEST_F(LinkFixture, LostConnectionQueuesCode27WithItsKey)
{
    StartService(Echo);
    struct Case {
        const char* name;
        std::size_t bytesBeforeDeath;  // of a second pack, sent raw before the socket closes
    };
    const Case cases[] = {{"closes cleanly", 0}, {"dies mid-pack", 1000}};
    std::size_t expectedLost = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A raw socket, so the death can come in the middle of a pack.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        _DATA_PACK_INFO pack = MakePack(2303, 0);
        // A whole command is exchanged first for two reasons: a connection that never sent one is
        // not reported lost, and the reply gives the key to compare with.
        ASSERT_EQ(::send(fd, pack.data.data(), pack.data.size(), 0), ssize_t(kFerrylinkPackSize));
        _DATA_PACK_INFO reply;
        std::size_t got = 0;
        // TCP may deliver the reply in pieces, so reading goes on until all 4,112 bytes are there.
        while (got < kFerrylinkPackSize) {
            const ssize_t n = ::recv(fd, reply.data.data() + got, kFerrylinkPackSize - got, 0);
            ASSERT_GT(n, 0);
            got += std::size_t(n);
        }
        // In the second case 1000 of 4,112 bytes go out, so the stream ends while the server holds
        // an unfinished pack.
        if (c.bytesBeforeDeath) {
            ASSERT_EQ(::send(fd, pack.data.data(), c.bytesBeforeDeath, 0), ssize_t(c.bytesBeforeDeath));
        }
        ::close(fd);
        ++expectedLost;
        // Waiting in each round keeps the cases in order, so the last recorded pack belongs to
        // this connection.
        ASSERT_TRUE(WaitLost(expectedLost));
        const _DATA_PACK_INFO lost = Lost().back();
        EXPECT_EQ(GetI32(lost, kFerrylinkCodeOffset), kFerrylinkNetworkLost);
        EXPECT_EQ(GetI32(lost, kFerrylinkKeyOffset), GetI32(reply, kFerrylinkKeyOffset));
        EXPECT_EQ(GetI32(lost, kReplyValueOffset), 0);
    }
    // WaitLost is satisfied by the expected count or more and returns at once, so a surplus pack
    // needs this time to show up.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Lost().size(), expectedLost) << "one lost-connection pack per connection";
}

TEST_F(LinkFixture, CloseConnectionSendsThePendingReplyThenTheNextCallFails)
{
    // The close is requested on the service thread before the fixture calls Complete. The server
    // must therefore hold the connection open until the outstanding reply has gone out.
    StartService([this](CFerrylinkRequest& request) {
        Echo(request);
        if (GetI32(request.Pack(), kFerrylinkCodeOffset) == 2304)
            m_server.CloseConnection(request.Key());  // before the reply, as the service's stop does
    });
    CFerrylinkClient client;
    ASSERT_EQ(client.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO stop = MakePack(2304, 7);
    ASSERT_EQ(client.Ferrylink(&stop), 0);
    // 7 + 1: the reply arrived although the close was asked for first.
    EXPECT_EQ(GetI32(stop, kReplyValueOffset), 8);
    _DATA_PACK_INFO next = MakePack(2504, 1);
    EXPECT_NE(client.Ferrylink(&next), 0);
    EXPECT_FALSE(client.IsConnected());
    // Leaves time for a lost-connection pack to turn up, since its absence cannot be waited for.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Lost().empty()) << "a connection the service closed is not reported lost";
    EXPECT_EQ(m_server.ConnectionCount(), 0u);
}

TEST_F(LinkFixture, StalledServiceFailsTheClientAtItsTimeOutAndTheLateReplyIsNeverSeen)
{
    // Should an assertion end the test early, destroying the promise makes the future ready, so
    // the service thread wakes and the fixture can join it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A shared future can be copied into the std::function, and once released each later wait
    // returns at once.
    StartService([released](CFerrylinkRequest& request) {
        if (GetI32(request.Pack(), 24) == 1)
            released.wait();  // the service hangs on the first pack
        Echo(request);
    });
    CFerrylinkClient client;
    client.SetReplyTimeout(200ms);
    ASSERT_EQ(client.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO first = MakePack(2504, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Ferrylink(&first), CFerrylinkClient::Timeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    // 10 ms below the 200 ms time-out, to allow for timer granularity.
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 30s) << "the caller is not held past its time-out for good";
    EXPECT_FALSE(client.IsConnected());

    _DATA_PACK_INFO second = MakePack(2504, 100);
    // The time-out closed the connection, so this call fails at once and its pack is not sent.
    EXPECT_EQ(client.Ferrylink(&second), CFerrylinkClient::NotConnected);
    // The release must come before the third call: the one service thread is still inside the
    // first answer and could not pop anything else.
    release.set_value();  // the old reply is now sent to a closed connection

    ASSERT_EQ(client.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO third = MakePack(2504, 200);
    ASSERT_EQ(client.Ferrylink(&third), 0);
    // The late reply would carry 1 + 1 = 2, so it cannot be mistaken for 200 + 1.
    EXPECT_EQ(GetI32(third, kReplyValueOffset), 201) << "the reply to the first pack must never fill a later one";
}

TEST_F(LinkFixture, ConcurrentClientsGetTheirOwnReplies)
{
    StartService(Echo);
    constexpr int kClients = 6;
    constexpr int kCalls = 40;
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    {
        // The block ends by joining the threads, so both counters are final when they are checked.
        std::vector<std::jthread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] {
                CFerrylinkClient client;
                if (client.Start("127.0.0.1", Port()) != 0) {
                    ++failed;
                    return;
                }
                for (int i = 0; i < kCalls; ++i) {
                    // Each client has its own range, as 40 calls stay below the step of 1000:
                    // client 2, call 5 sends 2005 and accepts only 2006, so a reply meant for
                    // another client is noticed.
                    const std::int32_t value = c * 1000 + i;
                    _DATA_PACK_INFO pack = MakePack(2504, value);
                    if (client.Ferrylink(&pack) != 0)
                        ++failed;
                    else if (GetI32(pack, kReplyValueOffset) != value + 1)
                        ++wrong;
                }
            });
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(LinkFixture, ASecondPackBeforeTheReplyDropsTheConnection)
{
    // Holds the first answer back, so the first pack is certain to be unanswered when the second
    // one is read.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> arrived;
    std::future<void> firstArrived = arrived.get_future();
    StartService([released, &arrived](CFerrylinkRequest& request) {
        // Tells the test that the server has taken the connection; until then ConnectionCount
        // could be 0 merely because nothing had been accepted.
        arrived.set_value();
        released.wait();
        Echo(request);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    _DATA_PACK_INFO pack = MakePack(2504, 1);
    ASSERT_EQ(::send(fd, pack.data.data(), pack.data.size(), 0), ssize_t(kFerrylinkPackSize));
    ASSERT_EQ(::send(fd, pack.data.data(), pack.data.size(), 0), ssize_t(kFerrylinkPackSize));
    // The service is still busy with the first pack; the server drops the connection meanwhile.
    // (connect returns before the server has taken the connection: wait for the pack to be there.)
    if (firstArrived.wait_for(30s) != std::future_status::ready) {
        release.set_value();
        ::close(fd);
        FAIL() << "the first pack never reached the service";
    }
    // Polls for up to 3000 × 10 ms = 30 s and ends as soon as the connection is gone.
    for (int i = 0; i < 3000 && m_server.ConnectionCount() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_server.ConnectionCount(), 0u) << "replies to two packs at once could not be told apart";
    // Released only after the count has been checked, which shows that the drop did not wait for
    // the service. The lost pack can be popped only once this answer returns, so WaitLost has to
    // follow.
    release.set_value();
    EXPECT_TRUE(WaitLost(1));
    char byte = 0;
    // A reply byte would make n 1; end of stream gives 0 and a reset gives -1 with ECONNRESET.
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << "the connection is closed without a reply";
    ::close(fd);
}

TEST_F(LinkFixture, ARequestDroppedUnansweredStillRepliesAsItStands)
{
    StartService([](CFerrylinkRequest& request) {
        // `taken` is destroyed when the lambda returns, before the fixture's own Complete, and
        // that destruction has to send the reply. The 9 is written after the move, so it also
        // shows that the reply carries the pack's last state.
        CFerrylinkRequest taken = std::move(request);  // goes out of scope uncompleted
        PutI32(taken.Pack(), kReplyValueOffset, 9);
    });
    CFerrylinkClient client;
    // Bounds the wait, so a reply that never comes fails the test after a second.
    client.SetReplyTimeout(1s);
    ASSERT_EQ(client.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO pack = MakePack(2504, 1);
    ASSERT_EQ(client.Ferrylink(&pack), 0);
    EXPECT_EQ(GetI32(pack, kReplyValueOffset), 9);
}

// Lists what the loopback test must not be able to connect to. If the interfaces cannot be read
// the list is empty, and that test then tries no outside address.
std::vector<std::string> LocalIpv4AddressesBeyondLoopback()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        // Searching backwards from position 0 can match only at the front, so this is a
        // starts-with test for the 127 network.
        if (std::string(text).rfind("127.", 0) != 0)
            out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

// The transport's log lines, captured.
class LinkLogCapture {
public:
    // getInstance returns the same logger for the same name, so this is the one LinkLog hands out.
    LinkLogCapture() : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("platform.ferrylink")))
    {
        m_appender = log4cplus::SharedAppenderPtr(new Appender(m_lines));
        m_logger.addAppender(m_appender);
        m_logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);  // the summaries are INFO
    }
    // NOT_SET makes the logger take its level from its parent again, so the capture leaves later
    // tests as they were.
    ~LinkLogCapture()
    {
        m_logger.removeAppender(m_appender);
        m_logger.setLogLevel(log4cplus::NOT_SET_LOG_LEVEL);
    }
    // Counts lines that contain the part, not occurrences. The lock is needed because the server's
    // network thread may be logging at the same time.
    std::size_t Count(const std::string& part) const
    {
        std::lock_guard lock(m_lines->mutex);
        return std::size_t(std::count_if(m_lines->lines.begin(), m_lines->lines.end(),
                                         [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

private:
    // Held jointly by the capture and its appender, so the lines last as long as either of them.
    struct Lines {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    class Appender final : public log4cplus::Appender {
    public:
        explicit Appender(std::shared_ptr<Lines> lines) : m_lines(std::move(lines)) {}
        // log4cplus asks this of each concrete appender: the base destructor runs too late to
        // reach the derived class's close.
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        // Keeps the bare message without any layout, so Count searches just the text the transport
        // wrote. The message type is std::string only in a log4cplus build with narrow characters.
        void append(const log4cplus::spi::InternalLoggingEvent& event) override
        {
            std::lock_guard lock(m_lines->mutex);
            m_lines->lines.push_back(event.getMessage());
        }

    private:
        std::shared_ptr<Lines> m_lines;
    };
    log4cplus::Logger m_logger;
    std::shared_ptr<Lines> m_lines = std::make_shared<Lines>();
    log4cplus::SharedAppenderPtr m_appender;
};

// A plain socket connected to the port, sending nothing unless told.
int RawConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The caller owns the returned descriptor and must close it; on failure nothing stays open and
    // the result is -1.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    timeval wait{10, 0};  // a guard only: the server closes long before
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// True when the server closed the connection (end of stream or reset) before the guard ran out.
bool ClosedByServer(int fd)
{
    char byte = 0;
    // When the guard runs out, recv gives -1 with EAGAIN or EWOULDBLOCK, which counts as not
    // closed; so does a byte received from the server.
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// The eight channels need few connections: past the bound each new one is closed at once (its
// caller is not left waiting), one line says so for the whole run, and the connections within the
// bound are served as before.
TEST_F(LinkFixture, ConnectionsPastTheBoundAreClosedAtOnceAndLoggedOnce)
{
    // Installed before the server starts, so that no line of the run is missed.
    LinkLogCapture log;
    FerrylinkLimits limits;
    limits.maxConnections = 3;
    StartService(Echo, limits);
    std::vector<std::unique_ptr<CFerrylinkClient>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(std::make_unique<CFerrylinkClient>());
        ASSERT_EQ(served.back()->Start("127.0.0.1", Port()), 0);
        _DATA_PACK_INFO pack = MakePack(2504, i);
        // A finished call proves that the server has taken the connection. Without it the raw
        // sockets below could compete for the three places.
        ASSERT_EQ(served.back()->Ferrylink(&pack), 0);
    }
    std::vector<int> refused;
    // Connecting succeeds even past the bound, because the kernel completes the handshake before
    // the server accepts; the refusal shows as a close right afterwards.
    for (int i = 0; i < 20; ++i)
        refused.push_back(RawConnect(Port()));
    for (int fd : refused) {
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(ClosedByServer(fd));
        ::close(fd);
    }
    EXPECT_EQ(m_server.ConnectionCount(), 3u);
    // 20 refusals form one run, and only its first event is logged.
    EXPECT_EQ(log.Count("connection refused"), 1u);
    for (auto& client : served) {
        _DATA_PACK_INFO pack = MakePack(2504, 10);
        EXPECT_EQ(client->Ferrylink(&pack), 0);
        EXPECT_EQ(GetI32(pack, kReplyValueOffset), 11);
    }
    // A place frees, and the next caller is taken; the run of refusals is summed up once.
    served.pop_back();
    // The server learns of the closed client a little later, and a new caller arriving before that
    // would be refused too.
    for (int tries = 0; tries < 3000 && m_server.ConnectionCount() > 2; ++tries)
        std::this_thread::sleep_for(10ms);
    CFerrylinkClient next;
    ASSERT_EQ(next.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO pack = MakePack(2504, 1);
    EXPECT_EQ(next.Ferrylink(&pack), 0);
    // The run's count includes the refusal already logged: it goes from 0 to 20 over the refusals,
    // and ending the run returns 20.
    EXPECT_EQ(log.Count("20 were refused meanwhile"), 1u);
}

// A connection that sends nothing is closed after the first-pack time; one that has sent its first
// command stays however long it then waits. The silent ones are reported once for the run.
TEST_F(LinkFixture, SilentConnectionsAreClosedAndUsedOnesStay)
{
    LinkLogCapture log;
    FerrylinkLimits limits;
    limits.firstPackTimeout = 1000ms;  // room for the used client's first command on a loaded machine
    StartService(Echo, limits);
    CFerrylinkClient used;
    ASSERT_EQ(used.Start("127.0.0.1", Port()), 0);
    _DATA_PACK_INFO first = MakePack(2303, 0);
    // Having sent a command, this connection is no longer subject to the first-pack time.
    ASSERT_EQ(used.Ferrylink(&first), 0);
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i)
        silent.push_back(RawConnect(Port()));
    // Each read blocks until the server closes the socket, about a second after connecting and
    // well within the 10 s guard of RawConnect.
    for (int fd : silent) {
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(ClosedByServer(fd));
        ::close(fd);
    }
    // Five idle closes give one line. No connection sends its first pack in between, which would
    // end the run and let a second line through.
    EXPECT_EQ(log.Count("no command within 1000 ms"), 1u);
    EXPECT_TRUE(Lost().empty()) << "a connection that never sent a command holds no channel to release";
    // The silent sockets connected after this client's first call and have timed out since, so it
    // has itself been idle for longer than 1000 ms.
    _DATA_PACK_INFO later = MakePack(2504, 5);
    ASSERT_EQ(used.Ferrylink(&later), 0);
    EXPECT_EQ(GetI32(later, kReplyValueOffset), 6);
    EXPECT_EQ(m_server.ConnectionCount(), 1u);
}

TEST_F(LinkFixture, NothingListensBeyondLoopback)
{
    StartService(Echo);
    for (const std::string& ip : LocalIpv4AddressesBeyondLoopback()) {
        for (int index = 0; index < 2; ++index) {
            CFerrylinkClient client;
            // Keeps the test short where an address neither accepts nor refuses the connection.
            client.SetConnectTimeout(500ms);
            EXPECT_NE(client.Start(ip, m_server.GetPort(index)), 0) << ip << " port " << m_server.GetPort(index);
        }
    }
    // Shows that the server is up, so the failures above come from the address and not from a dead
    // server.
    CFerrylinkClient local;
    EXPECT_EQ(local.Start("127.0.0.1", Port()), 0);
    CFerrylinkClient named;
    EXPECT_EQ(named.Start("localhost", Port()), CFerrylinkClient::BadAddress) << "numeric addresses only";
}

TEST(CFerrylinkServer, RestartsOnTheSamePortAtOnceAndRefusesATakenOne)
{
    // Shared by the servers of this test, one after another, and emptied in between.
    auto queue = std::make_shared<CFerrylinkQueue>();
    int port = 0;
    {
        CFerrylinkServer first;
        first.SetThreadId(queue);
        ASSERT_EQ(first.StartSvr(0, 0), 0);
        port = first.GetPort(0);
        EXPECT_NE(first.StartSvr(0, 0), 0) << "a second start of a running server";
        CFerrylinkClient client;
        ASSERT_EQ(client.Start("127.0.0.1", port), 0);
        // Stands in for the service, since Ferrylink blocks this thread until someone completes
        // the request. The empty stop token never asks for a stop, so only the 30 s bound ends a
        // fruitless wait.
        std::thread answer([&] {
            auto request = queue->Pop({}, 30s);
            ASSERT_TRUE(request);
            request->Complete();
        });
        _DATA_PACK_INFO pack = MakePack(2303, 0);
        EXPECT_EQ(client.Ferrylink(&pack), 0);
        answer.join();
        CFerrylinkServer clash;
        clash.SetThreadId(queue);
        EXPECT_NE(clash.StartSvr(port, 0), 0) << "the port is in use";
    }  // the server closes first: its side of the connection lingers in TIME_WAIT
    // Requests left in the queue hold the old server's core alive; popping them lets it go before
    // the port is bound again.
    while (queue->TryPop()) {
    }
    CFerrylinkServer again;
    again.SetThreadId(queue);
    EXPECT_EQ(again.StartSvr(port, 0), 0) << "a restarted service binds at once";
    // Without a queue there is nowhere to put incoming packs, so the start has to be refused.
    CFerrylinkServer noQueue;
    EXPECT_NE(noQueue.StartSvr(0, 0), 0);
}

TEST(GetNetAddrInfo, NamesLoopbackAndEndsWithinItsRecord)
{
    tagNetCardInfo info;
    // Leaves no zero in the array beforehand, so the text can end only where GetNetAddrInfo put a
    // terminator.
    std::fill(std::begin(info.text), std::end(info.text), u'x');
    ASSERT_EQ(GetNetAddrInfo(&info), 0);
    const std::u16string text(info.text);  // must find a terminator inside the record
    ASSERT_LT(text.size(), tagNetCardInfo::kTextUnits);
    EXPECT_NE(text.find(u"127.0.0.1"), std::u16string::npos);
    EXPECT_NE(GetNetAddrInfo(nullptr), 0);
}

}  // namespace

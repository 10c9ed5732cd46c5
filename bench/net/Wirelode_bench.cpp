// Throughput and CPU cost of 1 MiB messages over loopback through CWirelode, against plain
// Boost.Asio TCP carrying the same messages in the same run. CWirelode sends them with the
// shared-buffer SendData, which writes from the caller's buffer as the baseline does; the copying
// SendData runs in the same rounds and is shown beside, without a goal.
//
// The baseline does the same work with the same waiting: each message goes out with a small
// length head, the reader reads it whole into a reused message buffer and hands it to the same
// counting callback, and the sender keeps the same number of messages in flight, sleeping on the
// same condition variable. So the ratio measures the library, not how the two sides wait.
//
// Before timing, both sides carry a few messages that are compared byte for byte with what was
// sent. Rounds interleave the sides (and which goes first). Goals, on the medians of the
// per-round ratios: CWirelode moves at least 85% of the baseline's bytes per second, and spends
// at most 1.3x its process CPU time per MiB. WIRELODE_BENCH_ROUNDS sets the rounds (default 9).
#include "BenchVerdict.h"
#include "Wirelode/CWirelode.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMessageBytes = 1 << 20;
constexpr int kMessagesPerRound = 512;  // long enough that one scheduling hiccup does not decide a round
constexpr int kCheckMessages = 8;
// Messages in flight: about what the kernel's socket buffers hold, so both sides keep the same
// amount of data under way.
constexpr int kWindow = 4;
constexpr double kMiB = 1024.0 * 1024.0;

// Counts received messages; in checking mode also compares each with the payload sent.
struct Counter {
    std::mutex lock;
    std::condition_variable changed;
    std::int64_t messages = 0;
    std::int64_t bytes = 0;
    const std::vector<char>* expected = nullptr;  // set only while checking
    std::int64_t mismatches = 0;

    void Received(const char* data, std::size_t length)
    {
        bool bad = false;
        if (expected)
            bad = length != expected->size() || std::memcmp(data, expected->data(), length) != 0;
        {
            std::lock_guard guard(lock);
            ++messages;
            bytes += std::int64_t(length);
            mismatches += bad ? 1 : 0;
        }
        changed.notify_all();
    }
    static void OnRecv(int, char* data, int length, void* const, void* user)
    {
        static_cast<Counter*>(user)->Received(data, std::size_t(length));
    }
    void WaitAtLeast(std::int64_t count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return messages >= count; });
    }
};

void OnEvent(int, void* const, void*) {}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct RoundFigures {
    double mibPerSecond = 0;
    double cpuMsPerMiB = 0;
};

// Sends `count` messages through `send`, keeping kWindow in flight, and times it.
template <typename Send>
bool RunRound(Counter& counter, int count, Send&& send, RoundFigures& out)
{
    const std::int64_t base = [&] { std::lock_guard g(counter.lock); return counter.messages; }();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int m = 0; m < count; ++m) {
        counter.WaitAtLeast(base + m - kWindow);
        if (!send())
            return false;
    }
    counter.WaitAtLeast(base + count);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double mib = count * double(kMessageBytes) / kMiB;
    out.mibPerSecond = mib / seconds;
    out.cpuMsPerMiB = 1000.0 * cpu / mib;
    return true;
}

// The baseline: a length head and the payload in one gathered write; the reader reads the head,
// then the payload whole into its reused buffer, and calls the counter.
class RawLink {
public:
    RawLink(Counter& counter) : m_counter(counter), m_writer(m_io), m_reader(m_io)
    {
        namespace asio = boost::asio;
        tcp::acceptor acceptor(m_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        m_writer.connect(acceptor.local_endpoint());
        m_reader = acceptor.accept();
        m_writer.set_option(tcp::no_delay(true));
        m_thread = std::jthread([this] { Read(); });
    }
    ~RawLink()
    {
        boost::system::error_code ignored;
        m_writer.shutdown(tcp::socket::shutdown_both, ignored);
        m_writer.close(ignored);
    }
    bool Send(const std::vector<char>& payload)
    {
        std::array<char, 8> head{};
        const std::uint64_t length = payload.size();
        std::memcpy(head.data(), &length, sizeof length);
        const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(head), boost::asio::buffer(payload)};
        boost::system::error_code ec;
        boost::asio::write(m_writer, buffers, ec);
        return !ec;
    }

private:
    using tcp = boost::asio::ip::tcp;
    void Read()
    {
        std::vector<char> message;
        for (;;) {
            std::uint64_t length = 0;
            boost::system::error_code ec;
            boost::asio::read(m_reader, boost::asio::buffer(&length, sizeof length), ec);
            if (ec || length > (std::uint64_t(1) << 30))
                return;
            message.resize(length);
            boost::asio::read(m_reader, boost::asio::buffer(message), ec);
            if (ec)
                return;
            m_counter.Received(message.data(), message.size());
        }
    }

    Counter& m_counter;
    boost::asio::io_context m_io;
    tcp::socket m_writer;
    tcp::socket m_reader;
    std::jthread m_thread;  // last: joined first, after the writer's shutdown ends its reads
};

int Rounds()
{
    const char* text = std::getenv("WIRELODE_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 9;
    return rounds > 0 ? rounds : 9;
}

}  // namespace

int main()
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    bench::Verdicts verdicts("Wirelode_bench");

    std::vector<char> payload(kMessageBytes);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 131 + (i >> 13));

    Counter wireCounter;
    CWirelode server;
    server.SetCallBackFunction(&Counter::OnRecv, &OnEvent, &wireCounter);
    server.SetImpulseInterval(60);
    server.SetServerIPAndPort(0, "127.0.0.1");
    int error = 0;
    if (server.StartServer(error) != 1) {
        verdicts.CheckResult(false, "the CWirelode server did not start");
        return verdicts.ExitCode();
    }
    CWirelode client;
    client.SetCallBackFunction(&Counter::OnRecv, &OnEvent, nullptr);
    client.SetImpulseInterval(60);
    client.SetServerIPAndPort(server.GetListenPort(), "127.0.0.1");
    client.Connect(error);
    while (client.GetState() == NETSTATE_CONNECTING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (client.GetState() != NETSTATE_CONNECTED) {
        verdicts.CheckResult(false, "the CWirelode client did not connect");
        return verdicts.ExitCode();
    }
    Counter rawCounter;
    RawLink raw(rawCounter);

    // The shared-buffer form: like the baseline, the payload goes to the socket from where it lies.
    const auto sharedPayload = std::make_shared<const std::vector<char>>(payload);
    const auto sendWire = [&] { return client.SendData(5000, sharedPayload, nullptr) == 1; };
    const auto sendRaw = [&] { return raw.Send(payload); };
    // The copying form, for callers that keep their buffer: shown beside, not judged.
    const auto sendCopy = [&] { return client.SendData(5000, payload.data(), int(payload.size()), nullptr) == 1; };

    // Results first: every byte of a few messages on each side.
    RoundFigures ignored;
    wireCounter.expected = &payload;
    rawCounter.expected = &payload;
    const bool wireSent = RunRound(wireCounter, kCheckMessages, sendWire, ignored);
    const bool rawSent = RunRound(rawCounter, kCheckMessages, sendRaw, ignored);
    verdicts.CheckResult(wireSent && wireCounter.mismatches == 0 && wireCounter.bytes == kCheckMessages * std::int64_t(kMessageBytes),
                         "CWirelode delivered other bytes than were sent");
    const bool copySent = RunRound(wireCounter, kCheckMessages, sendCopy, ignored);
    verdicts.CheckResult(copySent && wireCounter.mismatches == 0 && wireCounter.bytes == 2 * kCheckMessages * std::int64_t(kMessageBytes),
                         "CWirelode's copying SendData delivered other bytes than were sent");
    verdicts.CheckResult(rawSent && rawCounter.mismatches == 0 && rawCounter.bytes == kCheckMessages * std::int64_t(kMessageBytes),
                         "the plain TCP baseline delivered other bytes than were sent");
    wireCounter.expected = nullptr;
    rawCounter.expected = nullptr;
    if (verdicts.CheckFailed())
        return verdicts.ExitCode();

    std::vector<double> wireRate, rawRate, wireCpu, rawCpu, copyRate, copyCpu;
    const int rounds = Rounds();
    std::printf("%-6s %16s %16s %18s %18s %16s\n", "round", "CWirelode MiB/s", "plain TCP MiB/s", "CWirelode CPU ms/MiB",
                "plain CPU ms/MiB", "copying MiB/s");
    for (int r = 0; r < rounds; ++r) {
        // The three sides in a rotating order, so none always runs first or last.
        RoundFigures figures[3];
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            const int side = (r + k) % 3;
            if (side == 0)
                ok = RunRound(wireCounter, kMessagesPerRound, sendWire, figures[0]);
            else if (side == 1)
                ok = RunRound(rawCounter, kMessagesPerRound, sendRaw, figures[1]);
            else
                ok = RunRound(wireCounter, kMessagesPerRound, sendCopy, figures[2]);
        }
        if (!ok) {
            verdicts.CheckResult(false, "a send was refused during the timed rounds");
            return verdicts.ExitCode();
        }
        const RoundFigures& w = figures[0];
        const RoundFigures& p = figures[1];
        const RoundFigures& c = figures[2];
        std::printf("%-6d %16.1f %16.1f %18.3f %18.3f %16.1f\n", r + 1, w.mibPerSecond, p.mibPerSecond, w.cpuMsPerMiB, p.cpuMsPerMiB,
                    c.mibPerSecond);
        wireRate.push_back(w.mibPerSecond);
        rawRate.push_back(p.mibPerSecond);
        wireCpu.push_back(w.cpuMsPerMiB);
        rawCpu.push_back(p.cpuMsPerMiB);
        copyRate.push_back(c.mibPerSecond);
        copyCpu.push_back(c.cpuMsPerMiB);
    }
    const bench::Spread copyThroughput = bench::SpreadOf(bench::Ratios(copyRate, rawRate));
    const bench::Spread copyCpuRatio = bench::SpreadOf(bench::Ratios(copyCpu, rawCpu));
    std::printf("copying SendData vs plain TCP (not judged): throughput median %.3f (spread %.3f..%.3f), CPU per MiB median %.3f "
                "(spread %.3f..%.3f)\n",
                copyThroughput.median, copyThroughput.low, copyThroughput.high, copyCpuRatio.median, copyCpuRatio.low, copyCpuRatio.high);
    std::printf("medians: CWirelode %.1f MiB/s, %.3f CPU ms/MiB; plain TCP %.1f MiB/s, %.3f CPU ms/MiB\n", bench::Median(wireRate),
                bench::Median(wireCpu), bench::Median(rawRate), bench::Median(rawCpu));
    verdicts.Judge("throughput of 1 MiB messages vs plain TCP", bench::Ratios(wireRate, rawRate), bench::Better::Higher, 0.85);
    verdicts.Judge("CPU per MiB vs plain TCP", bench::Ratios(wireCpu, rawCpu), bench::Better::Lower, 1.3);
    return verdicts.ExitCode();
}

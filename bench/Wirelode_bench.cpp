// Throughput of 1 MiB messages over loopback through CWirelode, against plain Boost.Asio TCP
// streaming of the same bytes in the same run. Goal: CWirelode reaches at least 70% of plain TCP.
#include "Wirelode/CWirelode.h"

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMessageBytes = 1 << 20;
// 64 messages of 1 MiB make 64 MiB an iteration. Both benchmarks size their iteration from these
// two constants, so their byte rates stay comparable.
constexpr int kMessagesPerIteration = 64;
// Messages in flight: about what the kernel's socket buffers hold for the plain stream, so both
// keep the same amount of data under way.
constexpr int kWindow = 4;

// Tally shared by the server's receive callback, which adds to it under the lock, and the
// benchmark thread, which blocks in WaitAtLeast until enough messages have arrived.
struct Counter {
    std::mutex lock;
    std::condition_variable changed;
    std::int64_t messages = 0;
    std::int64_t bytes = 0;

    // Static so that it fits a plain function pointer; the Counter comes back through user, which
    // is dereferenced unchecked and so must point to a live one.
    static void OnRecv(int, char*, int length, void* const, void* user)
    {
        auto* self = static_cast<Counter*>(user);
        {
            std::lock_guard guard(self->lock);
            ++self->messages;
            self->bytes += length;
        }
        // Notified after the guard's scope has ended, so a woken waiter does not run straight into
        // a lock still held here.
        self->changed.notify_all();
    }
    void WaitAtLeast(std::int64_t count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return messages >= count; });
    }
};

void OnEvent(int, void* const, void*) {}

void BM_WirelodeMessages(benchmark::State& state)
{
    // Declared before the server, so it is destroyed after it and outlives the object that holds
    // its address, on the early returns too.
    Counter counter;
    CWirelode server;
    server.SetCallBackFunction(&Counter::OnRecv, &OnEvent, &counter);
    server.SetImpulseInterval(60);
    server.SetServerIPAndPort(0, "127.0.0.1");
    int error = 0;
    if (server.StartServer(error) != 1) {
        state.SkipWithError("server did not start");
        return;
    }
    CWirelode client;
    client.SetCallBackFunction(&Counter::OnRecv, &OnEvent, nullptr);
    client.SetImpulseInterval(60);
    // The server was given port 0, so the client asks the running server for its port; StartServer
    // has to come first.
    client.SetServerIPAndPort(server.GetListenPort(), "127.0.0.1");
    client.Connect(error);
    while (client.GetState() == NETSTATE_CONNECTING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (client.GetState() != NETSTATE_CONNECTED) {
        state.SkipWithError("client did not connect");
        return;
    }

    std::vector<char> payload(kMessageBytes);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 131);
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (int m = 0; m < kMessagesPerIteration; ++m) {
            // Holds the sender back by arrivals. With 10 sent it waits until 6 have arrived, then
            // sends the 11th, so five can be under way just after a send. The first five pass at
            // once because the target is zero or negative.
            counter.WaitAtLeast(sent - kWindow);
            if (client.SendData(5000, payload.data(), int(payload.size()), nullptr) != 1) {
                state.SkipWithError("SendData refused");
                return;
            }
            ++sent;
        }
        // Drains the window inside the timed loop, so the time covers delivery and not just
        // handing over, and the next iteration starts with nothing in flight. Both counts run on
        // across iterations.
        counter.WaitAtLeast(sent);
    }
    // Produces the bytes_per_second counter that RatioReporter collects.
    state.SetBytesProcessed(state.iterations() * kMessagesPerIteration * std::int64_t(kMessageBytes));
}

void BM_RawAsioStream(benchmark::State& state)
{
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket writer(io);
    // The listening socket's backlog completes this connection, so one thread can connect first
    // and accept afterwards.
    writer.connect(acceptor.local_endpoint());
    tcp::socket reader = acceptor.accept();

    std::vector<char> payload(kMessageBytes);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 131);
    const std::size_t perIteration = std::size_t(kMessagesPerIteration) * kMessageBytes;

    // The benchmark thread raises the first count to order 64 MiB of reading; the reader raises
    // the second once it has taken that much.
    std::atomic<std::int64_t> iterationsToRead{0};
    std::atomic<std::int64_t> iterationsRead{0};
    // Declared after the sockets and counters it uses, so its destructor joins the thread before
    // they go.
    std::jthread readerThread([&](std::stop_token stop) {
        std::vector<char> buffer(256 * 1024);
        std::size_t pending = 0;
        while (!stop.stop_requested()) {
            if (pending == 0) {
                // Reads only when an iteration is owed. Otherwise it yields and returns to the
                // stop check instead of sitting in a blocking read.
                if (iterationsRead.load() == iterationsToRead.load()) {
                    std::this_thread::yield();
                    continue;
                }
                pending = perIteration;
            }
            boost::system::error_code ec;
            // Capped at what is still pending, so a read never takes bytes of the next iteration.
            // read_some may return less than asked, hence the running remainder.
            const std::size_t n = reader.read_some(asio::buffer(buffer.data(), std::min(buffer.size(), pending)), ec);
            if (ec)
                return;
            pending -= n;
            if (pending == 0)
                ++iterationsRead;
        }
    });
    std::int64_t done = 0;
    for (auto _ : state) {
        // Raised before the writes: an idle reader would not drain the socket, and the blocking
        // write would stall once the kernel's buffers were full.
        ++iterationsToRead;
        for (int m = 0; m < kMessagesPerIteration; ++m)
            asio::write(writer, asio::buffer(payload));
        ++done;
        // Waits for the last byte to be read, the counterpart of the final WaitAtLeast in the
        // other benchmark.
        while (iterationsRead.load() < done)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(perIteration));
    readerThread.request_stop();
    boost::system::error_code ignored;
    writer.shutdown(tcp::socket::shutdown_both, ignored);
    writer.close(ignored);
}

// Repeated and interleaved (see main): a machine shared with other work slows single runs at
// random, so the comparison uses the median and the best of several runs of each.
BENCHMARK(BM_WirelodeMessages)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(6);
BENCHMARK(BM_RawAsioStream)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(6);

// Prints the usual table and remembers every run's bytes per second.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            // Takes single runs only: aggregate rows such as mean and stddev would distort the
            // median, and failed runs have no valid rate. The function name carries no option
            // suffixes, so main can look it up plainly.
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration && !run.error_occurred)
                rates[run.run_name.function_name].push_back(it->second.value);
        }
    }
    std::map<std::string, std::vector<double>> rates;
};

// Takes a copy because it sorts. The vector must not be empty; main checks that. For six values it
// averages the third and fourth.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    // Runs of the two benchmarks alternate, so a burst of other load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Goes right behind the program name. The vector keeps only a pointer, so the string must
    // outlive Initialize.
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto wirelode = reporter.rates.find("BM_WirelodeMessages");
    const auto raw = reporter.rates.find("BM_RawAsioStream");
    // A benchmark that was filtered out or failed in each run leaves no rates, and then no
    // comparison is printed.
    if (wirelode != reporter.rates.end() && raw != reporter.rates.end() && !wirelode->second.empty() && !raw->second.empty()) {
        const double mib = 1024.0 * 1024.0;
        const double wMedian = Median(wirelode->second);
        const double rMedian = Median(raw->second);
        const double wBest = *std::max_element(wirelode->second.begin(), wirelode->second.end());
        const double rBest = *std::max_element(raw->second.begin(), raw->second.end());
        std::printf("\n%-28s %12s %12s\n", "MiB/s", "median", "best");
        std::printf("%-28s %12.1f %12.1f\n", "CWirelode, 1 MiB messages", wMedian / mib, wBest / mib);
        std::printf("%-28s %12.1f %12.1f\n", "plain Asio TCP stream", rMedian / mib, rBest / mib);
        std::printf("%-28s %11.0f%% %11.0f%%\n", "ratio", 100.0 * wMedian / rMedian, 100.0 * wBest / rBest);
        // Medians of 1500 and 2000 MiB/s give 75%, which meets the goal. The result is only
        // printed; the exit code stays 0 either way.
        std::printf("goal: CWirelode at least 70%% of plain TCP (medians): %s\n", wMedian >= 0.7 * rMedian ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}

// One 1080 caption frame (8,294,416 bytes) written into a shared-memory block, handed over and read
// out by a second process, against two plain memcpys of the same bytes in the same run: the
// hand-over's own cost is what lies between. Goal: within 1.2x of the two copies. The event's
// wake latency across processes is reported as median and p99 counters. Before timing, the copies'
// target and the first frame the second process reads are compared with the bytes sent, and the
// second process checks that frames arrive in order. The first frame, which waits for the second
// process to start and touches the block's pages for the first time, is not timed (its time is the
// first_frame_ms counter). Judged through BenchReporter.h, round by round.
// Both sides copy as the product does: the service writes its frame into the block and the card
// takes it out with platform::StreamCopy (streaming stores), so the other core reads the frame from
// memory instead of pulling it line by line out of the writer's cache.
#include "BenchReporter.h"
#include "Figmora/wr_share_memory.h"

#include <PlatformOs/NamedEvent.h>
#include <PlatformOs/SharedMemory.h>
#include <PlatformOs/StreamCopy.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <string>
#include <vector>

using platform::NamedEvent;
using platform::ResetMode;
using platform::SharedMemory;
using namespace std::chrono_literals;

namespace {

constexpr int kFrameBlockSize = 8'294'416;  // sequence number, 12 unused bytes, 1920 x 1080 BGRA
constexpr int kFrameOffset = 16;
constexpr std::size_t kFrameBytes = kFrameBlockSize - kFrameOffset;

std::string BenchName(const char* what) { return "CgBench_" + std::to_string(::getpid()) + "_" + what; }

std::int64_t NowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// On air the render service's generation thread writes the frame at SCHED_FIFO 8 and the card's
// pump reads it at 9, where the system allows real-time scheduling: the hand-over is measured between
// the same priorities, and the two copies it is judged against at the writer's. At normal priority
// on a busy machine the figure would be the scheduler's wake-up delay, which the product never pays.
constexpr int kWriterPriority = 8;  // the render service's page generation threads
constexpr int kPumpPriority = 9;    // the caption plug-in's frame pump

bool RunAtPriority(int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

// The reading process, forked from a writer that runs real-time, takes the pump's priority.
void RaiseToPumpPriority()
{
    if (sched_getscheduler(0) == SCHED_FIFO)
        RunAtPriority(kPumpPriority);
}

void BM_TwoMemcpys(benchmark::State& state)
{
    std::vector<char> source(kFrameBytes), block(kFrameBlockSize), target(kFrameBytes);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 31 + (i >> 12));
    std::memcpy(block.data() + kFrameOffset, source.data(), kFrameBytes);
    std::memcpy(target.data(), block.data() + kFrameOffset, kFrameBytes);
    if (target != source) {
        state.SkipWithError("the copies' target differs from the source");
        return;
    }
    for (auto _ : state) {
        std::memcpy(block.data() + kFrameOffset, source.data(), kFrameBytes);
        benchmark::ClobberMemory();
        std::memcpy(target.data(), block.data() + kFrameOffset, kFrameBytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFrameBytes));
}

void BM_FrameHandover(benchmark::State& state)
{
    const std::string base = BenchName("frame");
    const std::string readyName = base + "_ready", doneName = base + "_done";
    wr_share_memory frames;
    std::string error;
    auto ready = NamedEvent::Create(readyName, ResetMode::Auto, false, error);
    auto done = NamedEvent::Create(doneName, ResetMode::Auto, false, error);
    if (!frames.Create(1, kFrameBlockSize, base) || !ready || !done) {
        state.SkipWithError(("cannot create the frame set: " + error).c_str());
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        RaiseToPumpPriority();
        // The plug-in's side: wait for a frame, copy it out of the block, free the block. The first
        // frame is compared whole; every frame's sequence number must follow the last.
        std::vector<char> target(kFrameBytes);
        std::vector<char> expected(kFrameBytes);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<char>(i * 31 + (i >> 12));
        std::int32_t next = 0;
        wr_share_memory in;
        std::string e;
        auto r = NamedEvent::Open(readyName, ResetMode::Auto, e);
        auto d = NamedEvent::Open(doneName, ResetMode::Auto, e);
        if (!in.Open(base, 1, kFrameBlockSize) || !r || !d)
            ::_exit(2);
        for (;;) {
            if (!r->Wait(10s))
                ::_exit(3);
            auto* view = static_cast<char*>(in.BeginRead());
            if (!view)
                ::_exit(4);
            std::int32_t sequence = 0;
            std::memcpy(&sequence, view, sizeof sequence);
            if (sequence < 0) {
                in.EndRead(view);
                ::_exit(0);
            }
            platform::StreamCopy(target.data(), view + kFrameOffset, kFrameBytes);
            in.EndRead(view);
            if (sequence != next++ || (sequence == 0 && target != expected))
                ::_exit(5);
            d->Set();
        }
    }
    std::vector<char> source(kFrameBytes);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 31 + (i >> 12));
    std::int32_t sequence = 0;
    const auto handOver = [&]() -> const char* {
        auto* view = static_cast<char*>(frames.BeginWrite());
        if (!view)
            return "block not free";
        std::memcpy(view, &sequence, sizeof sequence);
        platform::StreamCopy(view + kFrameOffset, source.data(), kFrameBytes);
        frames.EndWrite(view);
        ready->Set();
        if (!done->Wait(10s))
            return "peer did not read the frame";
        ++sequence;
        return nullptr;
    };
    // The first frame, untimed: it waits for the reading process to start (its buffers zero-filled,
    // the block mapped) and touches every page of the block on both sides for the first time. A
    // station's block lives for the whole run, and the copies it is compared with run on buffers
    // touched before their timing too. That first frame takes 60-200 ms on a virtual machine, where
    // every first touch of a page traps to the hypervisor: spread over a run's 600-1000 frames it
    // was 15-25% of the figure. Reported as the first_frame_ms counter.
    const std::int64_t firstFrom = NowNs();
    if (const char* error = handOver()) {
        state.SkipWithError(error);
    } else {
        state.counters["first_frame_ms"] = double(NowNs() - firstFrom) / 1e6;
        for (auto _ : state) {
            if (const char* failed = handOver()) {
                state.SkipWithError(failed);
                break;
            }
        }
    }
    if (auto* view = static_cast<char*>(frames.BeginWrite())) {
        const std::int32_t stop = -1;
        std::memcpy(view, &stop, sizeof stop);
        frames.EndWrite(view);
        ready->Set();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    NamedEvent::Remove(readyName);
    NamedEvent::Remove(doneName);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError(("the reading process saw a wrong frame or stopped (exit " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")")
                                .c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFrameBytes));
}

void BM_EventWakeLatency(benchmark::State& state)
{
    const std::string pingName = BenchName("ping"), pongName = BenchName("pong"), stampName = BenchName("stamp");
    std::string error;
    auto ping = NamedEvent::Create(pingName, ResetMode::Auto, false, error);
    auto pong = NamedEvent::Create(pongName, ResetMode::Auto, false, error);
    auto stamp = SharedMemory::Create(stampName, 2 * sizeof(std::int64_t), error);
    if (!ping || !pong || !stamp) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto* words = static_cast<std::int64_t*>(stamp->Data());  // [0] set time, [1] measured latency
    const pid_t child = ::fork();
    if (child == 0) {
        std::string e;
        auto p = NamedEvent::Open(pingName, ResetMode::Auto, e);
        auto q = NamedEvent::Open(pongName, ResetMode::Auto, e);
        auto s = SharedMemory::Open(stampName, 2 * sizeof(std::int64_t), e);
        if (!p || !q || !s)
            ::_exit(2);
        auto* w = static_cast<std::int64_t*>(s->Data());
        for (;;) {
            if (!p->Wait(10s))
                ::_exit(3);
            const std::int64_t woke = NowNs();
            const std::int64_t set = __atomic_load_n(&w[0], __ATOMIC_ACQUIRE);
            if (set < 0)
                ::_exit(0);
            __atomic_store_n(&w[1], woke - set, __ATOMIC_RELEASE);
            q->Set();
        }
    }
    std::vector<std::int64_t> latencies;
    for (auto _ : state) {
        // Let the peer fall asleep first, so each round measures a real wake from the futex.
        std::this_thread::sleep_for(200us);
        __atomic_store_n(&words[0], NowNs(), __ATOMIC_RELEASE);
        ping->Set();
        if (!pong->Wait(10s)) {
            state.SkipWithError("peer did not answer");
            break;
        }
        latencies.push_back(__atomic_load_n(&words[1], __ATOMIC_ACQUIRE));
    }
    __atomic_store_n(&words[0], std::int64_t(-1), __ATOMIC_RELEASE);
    ping->Set();
    int status = 0;
    ::waitpid(child, &status, 0);
    NamedEvent::Remove(pingName);
    NamedEvent::Remove(pongName);
    SharedMemory::Remove(stampName);
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["wake_median_us"] = double(latencies[latencies.size() / 2]) / 1000.0;
        state.counters["wake_p99_us"] = double(latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)]) / 1000.0;
    }
}

}  // namespace

BENCHMARK(BM_TwoMemcpys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameHandover)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventWakeLatency)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

int main(int argc, char** argv)
{
    if (RunAtPriority(kWriterPriority))
        std::printf("info CaptionShm_bench: writer at SCHED_FIFO %d, reader at %d, as on air\n", kWriterPriority, kPumpPriority);
    else
        std::printf("info CaptionShm_bench: real-time scheduling not allowed here: both sides at normal priority\n");
    bench::Verdicts verdicts("CaptionShm_bench");
    bench::CollectingReporter reporter(verdicts);
    // The hand-over and its copies back to back in each round, so both meet the same load.
    bench::RunInRounds(argc, argv, reporter, 5, {"BM_TwoMemcpys", "BM_FrameHandover", "BM_EventWakeLatency"});
    reporter.JudgeRatio("frame hand-over vs two memcpys", "BM_FrameHandover", "BM_TwoMemcpys", 1.2);
    return verdicts.ExitCode();
}

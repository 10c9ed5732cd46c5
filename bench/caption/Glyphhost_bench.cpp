// The render service's goals. (1) Start-up: the program started offscreen until its first
// CG_SERVER_START is answered, 20 starts: median and worst under 1 s. (2) Eight channels on air at
// once: eight 1920 x 1080 renderers of the service's channel table paced at 25 frames a second, each
// with a consumer doing what the caption plug-in's frame pump does (on the pump's scheduling: wait
// for the read event, take the page, copy it out, answer the back event), for
// GLYPHHOST_SOAK_SECONDS (default 600): no
// missed frame beyond the machine's own stalls; how much later than one frame period each page
// followed the one before (median, p99, max) and the time from a page written to its client woken
// (median, p99) reported. Everything is judged on air only: from every consumer's first page until
// the consumers are told to stop.
//
// A virtual machine stalls its processors for tens of milliseconds (60-120 ms here), one or all,
// which holds a real-time generation thread whatever its code does; the block protocol has one
// page in flight per channel, so such a stall costs the page of that frame. Beside the channels a
// real-time thread above the generators' scheduling is pinned to each processor and wakes every
// 5 ms (BareWakers.h): it runs only when the machine lets it, so its late wake-ups show when some
// processor was held. Every frame a generator made late is set against them: the time the
// processors it slept, woke and worked on were held within the span from the frame's deadline to
// its page is taken off (with those its consumer waited, woke and answered on: the generator waits
// for the answer), and so is the time the scheduler's own accounting shows it, or its consumer
// within the answer, waiting runnable for a processor; a frame still late after that is the
// service's own and fails the goal. The raw
// count is printed, and where the late frames' time went.
#include "BareWakers.h"
#include "BenchVerdict.h"

#include "Glyphhost/CGlyphhostChannels.h"
#include "Glyphhost/CGlyphhostTestClient.h"
#include "GlyphhostTesting/GlyphhostProcess.h"

#include "Capsway/link/CCaptionPump.h"

#include "Figmora/FontAtrribute.h"
#include "Figmora/wr_share_memory.h"
#include "PlatformOs/NamedEvent.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

using namespace glyphhost;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char kProgramName[] = "Glyphhost_bench";

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One start: milliseconds until START is answered, or a negative value when it failed.
double TimeOneStart(const QString& folder, const std::string& prefix)
{
    const auto started = Clock::now();
    glyphhost_testing::ServiceProcess service(folder, prefix, QProcessEnvironment::systemEnvironment(),
                                              glyphhost_testing::ServiceProcess::AtEnd::TerminateThenKill);
    const int port = service.WaitListening(20s);
    if (port <= 0)
        return -1;
    CGlyphhostTestClient client(prefix);
    if (!client.Connect(port) || client.Start() != 0)
        return -1;
    return Ms(Clock::now() - started);
}

// Stands between a renderer and the channel table: notes when each page was written.
class WrittenClock final : public NewPageEvent {
public:
    explicit WrittenClock(CGlyphhostChannels& channels) : m_channels(channels) {}
    void OnNewPage(unsigned int channel) override
    {
        const auto written = Clock::now().time_since_epoch().count();
        m_written[channel].store(written);
        m_channels.OnNewPage(channel);  // waits for the client's answer
        m_answerWait[channel].store(Clock::now().time_since_epoch().count() - written);
    }
    std::int64_t Written(int channel) const { return m_written[std::size_t(channel)].load(); }
    // How long the generator of `channel` waited for the answer to its last page, in ns.
    const std::atomic<std::int64_t>& AnswerWait(int channel) const { return m_answerWait[std::size_t(channel)]; }

private:
    CGlyphhostChannels& m_channels;
    std::array<std::atomic<std::int64_t>, kGlyphhostChannels> m_written{};
    std::array<std::atomic<std::int64_t>, kGlyphhostChannels> m_answerWait{};
};

// The calling thread's scheduler accounting (/proc/thread-self/schedstat): time it ran (what the
// hypervisor took from its processor meanwhile included) and time it waited, runnable, for a
// processor of this machine; ns.
struct ThreadTimes {
    std::int64_t ranNs = 0;
    std::int64_t waitedNs = 0;
};

class ThreadTimesReader {
public:
    ~ThreadTimesReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ThreadTimes Read()
    {
        if (m_fd < 0)
            m_fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        char text[96] = {};
        ThreadTimes t;
        if (m_fd >= 0 && ::pread(m_fd, text, sizeof text - 1, 0) > 0) {
            long long ran = 0;
            long long waited = 0;
            if (std::sscanf(text, "%lld %lld", &ran, &waited) == 2)
                t = {ran, waited};
        }
        return t;
    }

private:
    int m_fd = -1;
};

// The service's own frame clock (the steady clock), noting for every frame when it was due, when
// its generation thread woke for it and when the page was done (the thread reads the clock once a
// page is written, to see whether it is late), and the processors it slept, woke and finished on:
// its wake-up timer fires on the first, its work runs on the others. Called on the generation
// thread only; read after it ended.
class RecordingFrameClock final : public ICgFrameClock {
public:
    struct Frame {
        std::int64_t dueNs;
        std::int64_t wokeNs;
        std::int64_t doneNs;
        int sleptOn;
        int wokeOn;
        int doneOn;
        // From the wait for this frame's deadline to its page done: time the thread ran, time it
        // waited runnable for a processor, and, of the time it slept past its deadline, how much
        // went to waiting for the client's answer to the page.
        std::int64_t ranNs;
        std::int64_t waitedNs;
        std::int64_t answerNs;
        std::int64_t sleptFromNs;  // when it went to sleep for the deadline
    };

    RecordingFrameClock(std::size_t frames, const std::atomic<std::int64_t>& answerWait) : m_answerWait(answerWait)
    {
        m_frames.reserve(frames);
    }

    std::chrono::nanoseconds Now() const override
    {
        const auto now = Clock::now().time_since_epoch();
        if (m_waited && m_frames.size() < m_frames.capacity()) {
            const ThreadTimes times = m_times.Read();
            m_frames.push_back({m_due.count(), m_woke.count(), now.count(), m_sleptOn, m_wokeOn, sched_getcpu(),
                                times.ranNs - m_timesAtSleep.ranNs, times.waitedNs - m_timesAtSleep.waitedNs,
                                m_answerWait.load(), m_sleptFrom});
            m_waited = false;
        }
        return now;
    }
    bool WaitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) override
    {
        m_sleptOn = sched_getcpu();
        m_timesAtSleep = m_times.Read();
        m_sleptFrom = Clock::now().time_since_epoch().count();
        {
            std::unique_lock guard(m_lock);
            m_wake.wait_until(guard, stop, Clock::time_point(std::chrono::duration_cast<Clock::duration>(deadline)),
                              [] { return false; });
        }
        m_due = deadline;
        m_woke = Clock::now().time_since_epoch();
        m_wokeOn = sched_getcpu();
        m_waited = true;
        return !stop.stop_requested();
    }
    const std::vector<Frame>& Frames() const { return m_frames; }

private:
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    mutable std::vector<Frame> m_frames;
    mutable bool m_waited = false;
    std::chrono::nanoseconds m_due{0};
    std::chrono::nanoseconds m_woke{0};
    int m_sleptOn = -1;
    int m_wokeOn = -1;
    std::int64_t m_sleptFrom = 0;
    ThreadTimes m_timesAtSleep;
    mutable ThreadTimesReader m_times;
    const std::atomic<std::int64_t>& m_answerWait;
};

// A page as its consumer took it: when it was written, the processors the consumer waited, woke
// and answered on, and how long it waited runnable for a processor from its wait to its answer.
// The service's generator waits for that answer, so what holds the consumer holds it too.
struct TakenPage {
    std::int64_t writtenNs;
    int sleptOn;
    int wokeOn;
    int answeredOn;
    std::int64_t waitedNs;
};

struct ConsumerResult {
    std::vector<TakenPage> taken;
    std::vector<double> wakeMs;
    std::vector<double> latenessMs;
    std::int64_t missed = 0;  // gaps in the sequence numbers the client saw
    std::int64_t pages = 0;
    bool pixelsRight = true;
};

}  // namespace

int main()
{
    bench::Verdicts verdicts(kProgramName);
    const std::string prefix = "ghbench" + std::to_string(::getpid()) + "_";

    // ---- start-up ----
    {
        QTemporaryDir dir;
        std::vector<double> starts;
        for (int i = 0; i < 20; ++i) {
            const double ms = TimeOneStart(dir.path(), prefix);
            if (!verdicts.CheckResult(ms >= 0, "the service answered CG_SERVER_START after a start"))
                return verdicts.ExitCode();
            starts.push_back(ms);
        }
        verdicts.Judge("start until CG_SERVER_START answered (ms)", starts, bench::Better::Lower, 1000.0);
        verdicts.JudgeValue("worst of 20 starts (ms)", *std::max_element(starts.begin(), starts.end()),
                            bench::Better::Lower, 1000.0);
    }

    // ---- eight channels on air ----
    const char* env = std::getenv("GLYPHHOST_SOAK_SECONDS");
    const int seconds = env ? std::max(1, std::atoi(env)) : 600;
    std::mutex lock;
    CGlyphhostChannels channels(lock, nullptr, prefix, nullptr);
    WrittenClock written(channels);
    channels.InitCgChannels(0);
    channels.SetCanvasSize(1920, 1080);
    constexpr auto kFrame = std::chrono::milliseconds(40);
    std::vector<std::shared_ptr<RecordingFrameClock>> clocks;
    for (int c = 0; c < kGlyphhostChannels; ++c) {
        if (!verdicts.CheckResult(channels.AllocCgChannel(100 + c) == c, "channel bound"))
            return verdicts.ExitCode();
        // The generation thread starts with the first logo, on the clock given before it.
        clocks.push_back(std::make_shared<RecordingFrameClock>(std::size_t(seconds + 60) * 25, written.AnswerWait(c)));
        channels.Page(c).SetFrameClock(clocks.back());
        channels.Page(c).SetNewPageObsver(&written, c);
        FontAtrribute attr;
        attr.SetDefault();
        // The checked box first: every page, the first included, holds it.
        std::lock_guard guard(lock);
        attr.edgeColor = 400;
        attr.edgeAlpha = 200;
        attr.bkColor = 0xFF3060A0u;
        channels.Renderer(c).UpdateCGLogo(2, 10, 1, 1, {100, 100}, 0, QString(), attr, Logo_Ext_Param{});
        attr.edgeColor = 1920;
        attr.edgeAlpha = 100;
        attr.bkColor = 0xC0204080u;
        channels.Renderer(c).UpdateCGLogo(1, 10, 1, 1, {0, 980}, 0, QString(), attr, Logo_Ext_Param{});
    }

    std::vector<ConsumerResult> results(kGlyphhostChannels);
    std::atomic<bool> stop{false};
    std::atomic<int> consuming{0};  // consumers that took their first page
    // From every consumer's first page until they are told to stop: the pages before it waited
    // on clients that did not run yet (seconds apart), which is not on air.
    std::atomic<bool> judging{false};
    std::vector<std::thread> consumers;
    for (int c = 0; c < kGlyphhostChannels; ++c) {
        consumers.emplace_back([&, c] {
            // The pump's own scheduling, where the machine allows it, as the plug-in's pump asks.
            sched_param param{};
            param.sched_priority = capsway::CCaptionPump::kRealTimePriority;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            std::string error;
            auto read = platform::NamedEvent::Open(ReadEventName(prefix, c), platform::ResetMode::Auto, error);
            auto back = platform::NamedEvent::Open(BackEventName(prefix, c), platform::ResetMode::Auto, error);
            wr_share_memory frames;
            ConsumerResult& r = results[std::size_t(c)];
            if (!read || !back || !frames.Open(FrameBlockBaseName(prefix, c).toStdString(), 1,
                                               CCGPageSever::kFrameBlockBytes)) {
                r.pixelsRight = false;
                return;
            }
            std::vector<std::uint8_t> copy(CCGPageSever::kFrameBlockBytes);
            r.taken.reserve(std::size_t(seconds + 60) * 25);
            ThreadTimesReader times;
            std::uint32_t lastSeq = 0;
            std::int64_t previousWritten = 0;
            bool wasJudged = false;
            while (!stop) {
                const int sleptOn = sched_getcpu();
                const ThreadTimes beforeWait = times.Read();
                if (!read->Wait(200ms))
                    continue;
                const auto woken = Clock::now().time_since_epoch().count();
                const int wokeOn = sched_getcpu();
                const std::int64_t at = written.Written(c);
                if (void* view = frames.BeginRead()) {
                    std::memcpy(copy.data(), view, copy.size());
                    frames.EndRead(view);
                }
                back->Set();
                if (r.taken.size() < r.taken.capacity())
                    r.taken.push_back({at, sleptOn, wokeOn, sched_getcpu(), times.Read().waitedNs - beforeWait.waitedNs});
                std::uint32_t seq = 0;
                std::memcpy(&seq, copy.data(), 4);
                const auto* px = reinterpret_cast<const std::uint32_t*>(copy.data() + 16);
                if ((px[150 * 1920 + 200] >> 24) != 0xFF || px[0] != 0)
                    r.pixelsRight = false;
                // Judged only when this page and the one before it came in the window.
                const bool judged = judging.load();
                if (judged && wasJudged) {
                    if (seq > lastSeq + 1)
                        r.missed += seq - lastSeq - 1;
                    // A page written later than one frame after the one before it came late.
                    if (seq == lastSeq + 1)
                        r.latenessMs.push_back(std::max(0.0, (double(at - previousWritten) - 40e6) / 1e6));
                }
                if (judged)
                    r.wakeMs.push_back(double(woken - at) / 1e6);
                wasJudged = judged;
                previousWritten = at;
                lastSeq = seq;
                if (r.pages++ == 0)
                    ++consuming;
            }
        });
    }
    // The renderers start with their first logo, before any consumer runs, and go on while the
    // consumers stop: a page then waits out the answer no client can give. Frames are judged on
    // air only, from every consumer's first page until the consumers are told to stop.
    const auto waitFrom = Clock::now();
    while (consuming.load() < kGlyphhostChannels && Clock::now() - waitFrom < 20s)
        std::this_thread::sleep_for(10ms);
    const auto countMissed = [&channels](std::int64_t& late, std::int64_t& dropped) {
        late = dropped = 0;
        for (int c = 0; c < kGlyphhostChannels; ++c) {
            late += channels.Page(c).GetLateFrames();
            dropped += channels.Page(c).GetDroppedFrames();
        }
    };
    std::int64_t lateBefore = 0;
    std::int64_t droppedBefore = 0;
    countMissed(lateBefore, droppedBefore);
    // When the machine held a processor meanwhile: one bare thread pinned to each, waking every 5 ms
    // at the card clock's scheduling, above the generators', so a generator's own work never delays it.
    constexpr auto kSample = std::chrono::milliseconds(5);
    bench::BareWakers bare(Clock::now().time_since_epoch().count(), kSample,
                           std::size_t(seconds + 10) * std::size_t(std::chrono::seconds(1) / kSample));
    std::this_thread::sleep_for(kFrame);  // every bare thread waits for its first deadline before the window opens
    const std::int64_t judgedFrom = Clock::now().time_since_epoch().count();
    judging = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    judging = false;
    const std::int64_t judgedTo = Clock::now().time_since_epoch().count();
    std::int64_t late = 0;
    std::int64_t dropped = 0;
    countMissed(late, dropped);
    late -= lateBefore;
    dropped -= droppedBefore;
    stop = true;
    for (auto& t : consumers)
        t.join();
    std::printf("info %s: before every client took its first page: late %lld, dropped %lld (not judged)\n",
                kProgramName, static_cast<long long>(lateBefore), static_cast<long long>(droppedBefore));
    channels.FreeAllCgChannels();  // the generation threads have ended: their clocks can be read
    bare.Stop();
    std::printf("info %s: beside it, %d bare real-time threads (%s%s) waking every %lld ms: worst wake-up %.3f ms late\n",
                kProgramName, bare.Threads(), bare.RealTime() ? "SCHED_FIFO" : "normal",
                bare.Pinned() ? ", one pinned to each processor" : "", static_cast<long long>(kSample.count()),
                bare.WorstMs());

    // Frames each generator made late in the window (as it counts them itself: a page done a whole
    // period or more after its deadline skips the frames it overran), and of those, the ones still
    // late once the time its own processors were held within the frame's span is taken off.
    long long lateRecorded = 0;
    long long lateBeyond = 0;
    double worstBeyondMs = 0;
    // Ran (steal included), waited for a processor, waited for the answer, other sleep; and of the
    // answer, the time the consumer waited for a processor.
    double spent[5] = {};
    double spentBeyond[5] = {};  // the same for the frames late beyond the stalls
    for (std::size_t c = 0; c < clocks.size(); ++c) {
        const std::vector<TakenPage>& taken = results[c].taken;
        for (const RecordingFrameClock::Frame& f : clocks[c]->Frames()) {
            if (f.dueNs < judgedFrom || f.dueNs >= judgedTo)
                continue;
            const std::int64_t took = f.doneNs - f.dueNs;
            if (took < std::chrono::nanoseconds(kFrame).count())
                continue;
            lateRecorded += took / std::chrono::nanoseconds(kFrame).count();
            const auto at = [](std::int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); };
            // The processors the frame's work and its page's answer ran on. A stall is seen from
            // the first sample due within it, up to 5 ms after it began: what is left over is the
            // frame's own work and at most that, well below a frame period.
            std::vector<int> cpus{f.sleptOn, f.wokeOn, f.doneOn};
            std::int64_t clientWaited = 0;
            auto page = std::lower_bound(taken.begin(), taken.end(), f.dueNs,
                                         [](const TakenPage& p, std::int64_t ns) { return p.writtenNs < ns; });
            for (; page != taken.end() && page->writtenNs <= f.doneNs; ++page) {
                cpus.insert(cpus.end(), {page->sleptOn, page->wokeOn, page->answeredOn});
                clientWaited += page->waitedNs;
            }
            // Time the generator waited runnable for a processor is not its own either: nothing in
            // this process at or above its scheduling has work of that length, and a thread queued
            // on a processor the machine stalls waits there until the stall ends, even when the
            // stall shows on none of the processors it slept, woke or finished on (seen with
            // `perf sched`: real-time threads queued 160-185 ms on a processor whose busy loop
            // "ran" 190 ms straight while the bare thread pinned there woke 195 ms late). A
            // generator whose own work overruns still counts: that time is running, not waiting.
            // The same holds for the consumer, whose answer the generator waits for.
            const std::int64_t own =
                took - bare.HeldWithin(at(f.dueNs), at(f.doneNs), cpus) - f.waitedNs - clientWaited;
            const bool beyond = own >= std::chrono::nanoseconds(kFrame).count();
            if (beyond)
                lateBeyond += own / std::chrono::nanoseconds(kFrame).count();
            // Where the late frames' time went, from the deadline on.
            const std::int64_t sleptPastDue = (f.doneNs - f.sleptFromNs) - f.ranNs - f.waitedNs - (f.dueNs - f.sleptFromNs);
            const double parts[5] = {double(f.ranNs), double(f.waitedNs), double(f.answerNs),
                                     double(std::max<std::int64_t>(0, sleptPastDue - f.answerNs)), double(clientWaited)};
            for (int i = 0; i < 5; ++i) {
                spent[i] += parts[i] / 1e6;
                if (beyond)
                    spentBeyond[i] += parts[i] / 1e6;
            }
            worstBeyondMs = std::max(worstBeyondMs, double(std::max<std::int64_t>(own, 0)) / 1e6);
        }
    }
    std::printf("info %s: frames made late in the window %lld (%lld counted by the renderers from the first page "
                "on); late beyond what their processors were held meanwhile %lld; the longest a late frame took "
                "beyond that %.3f ms (late from 40)\n",
                kProgramName, lateRecorded, static_cast<long long>(late), lateBeyond, worstBeyondMs);
    std::printf("info %s: late frames' time from sleep to page, ms in all: running (the hypervisor's steal included) "
                "%.1f, waiting runnable for a processor %.1f, waiting for the client's answer %.1f (the client waiting "
                "runnable for a processor %.1f of it), asleep past the deadline otherwise %.1f; of the frames late "
                "beyond the stalls: %.1f, %.1f, %.1f (%.1f), %.1f\n",
                kProgramName, spent[0], spent[1], spent[2], spent[4], spent[3], spentBeyond[0], spentBeyond[1],
                spentBeyond[2], spentBeyond[4], spentBeyond[3]);

    ConsumerResult all;
    for (const auto& r : results) {
        all.pixelsRight = all.pixelsRight && r.pixelsRight && r.pages > 0;
        all.missed += r.missed;
        all.pages += r.pages;
        all.wakeMs.insert(all.wakeMs.end(), r.wakeMs.begin(), r.wakeMs.end());
        all.latenessMs.insert(all.latenessMs.end(), r.latenessMs.begin(), r.latenessMs.end());
    }
    if (!verdicts.CheckResult(all.pixelsRight, "every channel's pages hold the logo and nothing outside it"))
        return verdicts.ExitCode();
    std::printf("info %s: %d s, %lld pages on %d channels; late %lld, dropped %lld, sequence gaps %lld\n",
                kProgramName, seconds, static_cast<long long>(all.pages), kGlyphhostChannels,
                static_cast<long long>(late), static_cast<long long>(dropped), static_cast<long long>(all.missed));
    std::printf("info %s: page later than one frame after the one before, ms p50 %.3f p99 %.3f max %.3f\n", kProgramName,
                bench::Percentile(all.latenessMs, 0.5), bench::Percentile(all.latenessMs, 0.99),
                all.latenessMs.empty() ? 0.0 : *std::max_element(all.latenessMs.begin(), all.latenessMs.end()));
    std::printf("info %s: page written to client woken ms p50 %.3f p99 %.3f\n", kProgramName,
                bench::Percentile(all.wakeMs, 0.5), bench::Percentile(all.wakeMs, 0.99));
    std::printf("info %s: missed frames on eight channels at 25 fps, the machine's stalls included: %lld\n",
                kProgramName, static_cast<long long>(late + dropped + all.missed));
    verdicts.JudgeValue("missed frames on eight channels at 25 fps beyond the machine's stalls",
                        double(lateBeyond + dropped + all.missed), bench::Better::Lower, 0.0);
    verdicts.JudgeValue("page written to client woken, p99 (ms)", bench::Percentile(all.wakeMs, 0.99),
                        bench::Better::Lower, 5.0);
    return verdicts.ExitCode();
}

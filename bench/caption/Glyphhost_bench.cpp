// The render service's goals. (1) Start-up: the program started offscreen until its first
// CG_SERVER_START is answered, 20 starts: median and worst under 1 s. (2) Eight channels on air at
// once: eight 1920 x 1080 renderers of the service's channel table paced at 25 frames a second, each
// with a consumer doing what the caption plug-in's frame pump does (on the pump's scheduling: wait
// for the read event, take the page, copy it out, answer the back event), for
// GLYPHHOST_SOAK_SECONDS (default 600): no
// missed frame; how much later than one frame period each page followed the one before (median,
// p99, max) and
// the time from a page written to its client woken (median, p99) reported. Everything is judged on
// air only: from every consumer's first page until the consumers are told to stop.
#include "BareWaker.h"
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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        m_written[channel].store(Clock::now().time_since_epoch().count());
        m_channels.OnNewPage(channel);
    }
    std::int64_t Written(int channel) const { return m_written[std::size_t(channel)].load(); }

private:
    CGlyphhostChannels& m_channels;
    std::array<std::atomic<std::int64_t>, kGlyphhostChannels> m_written{};
};

struct ConsumerResult {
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
    for (int c = 0; c < kGlyphhostChannels; ++c) {
        if (!verdicts.CheckResult(channels.AllocCgChannel(100 + c) == c, "channel bound"))
            return verdicts.ExitCode();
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
            std::uint32_t lastSeq = 0;
            std::int64_t previousWritten = 0;
            bool wasJudged = false;
            while (!stop) {
                if (!read->Wait(200ms))
                    continue;
                const auto woken = Clock::now().time_since_epoch().count();
                const std::int64_t at = written.Written(c);
                if (void* view = frames.BeginRead()) {
                    std::memcpy(copy.data(), view, copy.size());
                    frames.EndRead(view);
                }
                back->Set();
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
    judging = true;
    // What this machine lets a real-time thread that does nothing else do meanwhile, one per
    // channel: a processor the virtual machine stalls holds any thread for tens of milliseconds.
    std::vector<std::unique_ptr<bench::BareWaker>> bare;
    for (int c = 0; c < kGlyphhostChannels; ++c)
        bare.push_back(std::make_unique<bench::BareWaker>());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    judging = false;
    long long bareLate = 0;
    double bareWorst = 0;
    for (auto& waker : bare) {
        waker->Stop();
        bareLate += waker->Late();
        bareWorst = std::max(bareWorst, waker->WorstMs());
    }
    std::printf("info %s: beside it, %d bare real-time threads waking every 40 ms: %lld wake-ups a frame or more "
                "late, worst %.3f ms (not judged)\n",
                kProgramName, kGlyphhostChannels, bareLate, bareWorst);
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
    channels.FreeAllCgChannels();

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
    verdicts.JudgeValue("missed frames on eight channels at 25 fps", double(late + dropped + all.missed),
                        bench::Better::Lower, 0.0);
    verdicts.JudgeValue("page written to client woken, p99 (ms)", bench::Percentile(all.wakeMs, 0.99),
                        bench::Better::Lower, 5.0);
    return verdicts.ExitCode();
}

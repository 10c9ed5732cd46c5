// Render command round trips: the caption plug-in blocks its interface thread on every command, so
// a show/hide layer command over loopback must come back fast. A client sends SHOWLOGO packs to a
// service thread running the real dispatcher over a renderer that does nothing; each round trip is
// timed. Goals: median within 200 us, p99 within 1 ms.
#include "BenchVerdict.h"

#include "Ferrylink/CFerrylinkClient.h"
#include "Ferrylink/CFerrylinkServer.h"
#include "Glyphhost/CCgCommandDispatcher.h"
#include "Glyphhost/CgCommandPack.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace glyphhost;
using namespace std::chrono_literals;

namespace {

// Every call returns at once with 0 or an empty table, so a measured round trip holds the link,
// the queue hand-over and the dispatcher's own work, but no drawing.
class NoOpRenderer final : public ICgPageRenderer {
public:
    void SetMaxPageSize(int, int) override {}
    int StopCgScreen() override { return 0; }
    int OpenCgFile(const QString&) override { return 0; }
    figmora::MosaicTable GetMosaicTable() const override { return {}; }
    int StopCgFile() override { return 0; }
    int UpdateCGLogo(int, int, int, int, QPoint, int, const QString&, const FontAtrribute&,
                     const Logo_Ext_Param&) override
    {
        return 0;
    }
    int MoveLogo(int, int) override { return 0; }
    int DeleteLogo(int) override { return 0; }
    int ShowLogo(int, int) override { return 0; }
    int ClearLogo() override { return 0; }
};

// A slot is free while its key is 0, so a caller has to bring a nonzero key for its channel to
// stay taken. The channel arguments index the array unchecked and must lie in 0 to kCgChannelCount
// - 1.
class Channels final : public ICgChannelTable {
public:
    // Takes the lowest free slot, or returns nullopt when all are held. Keys are not compared, so
    // asking twice with the same key takes two channels.
    std::optional<int> AllocCgChannel(std::int32_t key) override
    {
        for (int i = 0; i < kCgChannelCount; ++i)
            if (keys[i] == 0) {
                keys[i] = key;
                return i;
            }
        return std::nullopt;
    }
    void FreeCgChannel(int channel) override { keys[channel] = 0; }
    std::int32_t GetChannelKey(int channel) const override { return keys[channel]; }
    void SetBackEvent(int) override {}
    // One renderer can serve all channels because it keeps no state.
    ICgPageRenderer& Renderer(int) override { return renderer; }
    void SetCanvasSize(int, int) override {}
    std::array<std::int32_t, kCgChannelCount> keys{};
    NoOpRenderer renderer;
};

}  // namespace

int main()
{
    // Declared first so that it is destroyed last, after the service thread and the link objects
    // that may still log.
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    bench::Verdicts verdicts("RenderLink_bench");
    Channels channels;
    std::mutex serviceLock;
    CCgCommandDispatcher dispatcher(channels, serviceLock, nullptr);
    auto queue = std::make_shared<CFerrylinkQueue>();
    CFerrylinkServer server;
    // The server gets the queue before it starts listening, so a request finds the queue that the
    // service thread drains.
    server.SetThreadId(queue);
    if (server.StartSvr(0, 0) != 0) {
        verdicts.CheckResult(false, "the server does not listen");
        return verdicts.ExitCode();
    }
    // The 100 ms limit on Pop lets the loop look at the stop token even when no request comes.
    // Declared after the queue, dispatcher and server, the jthread stops and joins before they are
    // destroyed, on early returns too.
    std::jthread service([&](std::stop_token stop) {
        while (!stop.stop_requested())
            if (auto request = queue->Pop(stop, 100ms)) {
                dispatcher.OnCgCommand(request->Pack());
                // Must follow OnCgCommand, because the client reads the dispatcher's status from
                // the answer.
                request->Complete();
            }
    });

    CFerrylinkClient client;
    if (client.Start("127.0.0.1", server.GetPort(1)) != 0) {
        verdicts.CheckResult(false, "the client cannot connect");
        return verdicts.ExitCode();
    }
    _DATA_PACK_INFO pack;
    BuildCommand(pack, CG_SERVER_START, 0);
    // The answer comes back in the same pack, so the header is read only after the call has
    // succeeded.
    const bool started = client.Ferrylink(&pack) == 0 && ReadHeader(pack).status == 0;
    const int channel = ReadHeader(pack).channel;
    if (!verdicts.CheckResult(started, "CG_SERVER_START was not granted"))
        return verdicts.ExitCode();

    constexpr int kRounds = 7;
    constexpr int kCallsPerRound = 2000;
    std::vector<double> roundMedians;
    std::vector<double> all;
    bool allAnswered = true;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> micros;
        micros.reserve(kCallsPerRound);
        for (int i = 0; i < kCallsPerRound; ++i) {
            // Rebuilt for each call since the last answer overwrote the pack, and before the clock
            // starts so that building is not timed. The third argument runs from 1 to 10: i = 12
            // gives 3, with 0 as the last argument.
            BuildShowLogo(pack, channel, 1 + i % 10, i & 1);
            const auto start = std::chrono::steady_clock::now();
            const int result = client.Ferrylink(&pack);
            const auto took = std::chrono::steady_clock::now() - start;
            // A bad answer only clears the flag; the check after the rounds then ends the run
            // before any timing is judged.
            if (result != 0 || ReadHeader(pack).status != 0 || ReadHeader(pack).command != CG_SERVER_SHOWLOGO)
                allAnswered = false;
            micros.push_back(std::chrono::duration<double, std::micro>(took).count());
        }
        roundMedians.push_back(bench::Median(micros));
        all.insert(all.end(), micros.begin(), micros.end());
    }
    if (!verdicts.CheckResult(allAnswered, "a SHOWLOGO round trip failed or came back wrong"))
        return verdicts.ExitCode();
    verdicts.Judge("SHOWLOGO round trip median (us)", roundMedians, bench::Better::Lower, 200.0);
    // Taken over all 7 x 2000 = 14000 calls, so about 140 may be slower than the value judged.
    verdicts.JudgeValue("SHOWLOGO round trip p99 (us)", bench::Percentile(all, 0.99), bench::Better::Lower, 1000.0);
    std::printf("info RenderLink_bench: worst round trip %.1f us over %zu calls\n",
                *std::max_element(all.begin(), all.end()), all.size());
    return verdicts.ExitCode();
}

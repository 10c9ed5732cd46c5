// The caption frame pump's cost per page: 1920 x 1080 pages from a rendered-page block through the
// pump into the software card (the card's one copy straight out of the block at
// UpdateOneCgFrameFrom, the handshake on the two events), against a plain memcpy of the same bytes.
// The producer stands in for the render service in this process; the card's clock is stepped and
// not stepped, so no frame composition runs beside it and the pump answers each page as it comes.
// The pump asks for real-time scheduling; the producer, and with it the memcpy baseline on the same
// thread, take the service's generation thread's (SCHED_FIFO 8) where allowed, so that neither side
// of the ratio is preempted by the machine's load while the other is not.
#include "BenchVerdict.h"

#include "Capsway/link/CCaptionPump.h"
#include "Corestead/card/CNVCard.h"
#include "Figmora/wr_share_memory.h"
#include "Glyphhost/CgObjectNames.h"
#include "PlatformOs/NamedEvent.h"
#include "Vexmira/VexmiraTest.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>

#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

int main()
{
    log4cplus::Initializer logInit;
    bench::Verdicts verdicts("CaptionPump_bench");
    {
        sched_param param{};
        param.sched_priority = 8;  // the service's page generation thread
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
            std::printf("info CaptionPump_bench: normal scheduling (SCHED_FIFO refused), as the pump's\n");
    }
    constexpr int kBytes = 1920 * 1080 * 4;
    const std::string prefix = "CaptionPumpBench" + std::to_string(::getpid()) + "_";

    VexmiraTest_Reset();
    VexmiraTest_SetClockMode(NV_CLOCK_STEPPED);
    CNVCard card;
    unsigned mode = 0;
    void* handle = nullptr;
    if (card.GetTotalCardInfo() != 0 || card.GetVideoMode(&mode, 0, 3) != 0 ||
        card.OpenProgramChannel(playout::MakeProgramInfo(mode, 0, 3, 2), handle) != 0) {
        verdicts.CheckResult(false, "the software card's program channel does not open");
        return verdicts.ExitCode();
    }

    std::string error;
    auto read = platform::NamedEvent::Create(glyphhost::ReadEventName(prefix, 0), platform::ResetMode::Auto, false, error);
    auto back = platform::NamedEvent::Create(glyphhost::BackEventName(prefix, 0), platform::ResetMode::Auto, false, error);
    wr_share_memory frames;
    const std::string blockName = glyphhost::FrameBlockBaseName(prefix, 0).toStdString();
    if (!read || !back || !frames.Create(1, capsway::CCaptionPump::kFrameBlockBytes, blockName)) {
        verdicts.CheckResult(false, "the channel's objects cannot be made");
        return verdicts.ExitCode();
    }
    auto channel = std::make_shared<capsway::CgPumpChannel>();
    channel->number = 0;
    channel->readEvent = platform::NamedEvent::Open(read->Name(), platform::ResetMode::Auto, error);
    channel->backEvent = platform::NamedEvent::Open(back->Name(), platform::ResetMode::Auto, error);
    channel->frameBlockName = blockName;

    std::atomic<int> frameBytes{kBytes};
    capsway::CCaptionPump pump(&card, frameBytes, nullptr);  // no card number: not paced by frames
    pump.Start();
    pump.SetChannel(channel);

    std::uint32_t seq = 0;
    const auto sendPage = [&](std::uint32_t colour) {
        void* view = frames.BeginWrite();
        if (!view)
            return false;
        ++seq;
        std::memcpy(view, &seq, 4);
        auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(view) + 16);
        pixels[0] = colour;
        pixels[kBytes / 4 - 1] = colour;
        frames.EndWrite(view);
        read->Set();
        return back->Wait(5000ms);
    };
    // The first page of a channel is dropped; the second must arrive whole.
    bool ok = sendPage(1) && sendPage(0xFF123456u);
    std::vector<std::uint8_t> caption(kBytes);
    NV_CAPTION_STATE state{};
    VexmiraTest_GetCaptionFrame(card.GetProgramChannelHandle(), caption.data(), kBytes, &state);
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, caption.data(), 4);
    std::memcpy(&last, caption.data() + kBytes - 4, 4);
    if (!verdicts.CheckResult(ok && state.nLatchedFrames == 1 && first == 0xFF123456u && last == 0xFF123456u,
                              "the page did not reach the card whole"))
        return verdicts.ExitCode();

    // The baseline copies the same bytes from the same place: the page out of the rendered-page
    // block (shared memory), into memory of this process.
    wr_share_memory reader;
    reader.Open(blockName, 1, capsway::CCaptionPump::kFrameBlockBytes);
    void* block = reader.BeginWrite();  // the block is free between pages: borrowed and given back
    if (block) {
        reader.EndWrite(block);
        reader.EndRead(reader.BeginRead());
    }
    std::vector<std::uint8_t> target(kBytes);
    constexpr int kRounds = 9;
    constexpr int kPagesPerRound = 40;
    std::vector<double> pumpMs;
    std::vector<double> copyMs;
    for (int round = 0; round < kRounds && ok; ++round) {
        const double pumped = bench::TimeMs([&] {
            for (int i = 0; i < kPagesPerRound && ok; ++i)
                ok = sendPage(0xFF000000u | std::uint32_t(i));
        }) / kPagesPerRound;
        const double copied = bench::TimeMs([&] {
            for (int i = 0; i < kPagesPerRound; ++i) {
                std::memcpy(target.data(), static_cast<const std::uint8_t*>(block) + 16, kBytes);
                target[std::size_t(i)] ^= 1;  // kept: the copy is used
            }
        }) / kPagesPerRound;
        pumpMs.push_back(pumped);
        copyMs.push_back(copied);
    }
    if (!verdicts.CheckResult(block != nullptr && ok && pump.Stats().aired == std::uint64_t(1 + kRounds * kPagesPerRound),
                              "a page was not answered or not aired"))
        return verdicts.ExitCode();
    verdicts.Judge("pump page time / memcpy of the page", bench::Ratios(pumpMs, copyMs), bench::Better::Lower, 2.5);
    verdicts.Judge("pump page time (ms)", pumpMs, bench::Better::Lower, 5.0);
    verdicts.Report("memcpy of a 1920 x 1080 page out of the block (ms)", copyMs);
    std::vector<double> share25;
    std::vector<double> share50;
    for (double ms : pumpMs) {
        share25.push_back(100.0 * ms / 40.0);
        share50.push_back(100.0 * ms / 20.0);
    }
    verdicts.Report("share of a frame at 25 frames/s (%)", share25);
    verdicts.Report("share of a frame at 50 frames/s (%)", share50);
    pump.Stop();
    card.CloseProgramChannel(card.GetProgramChannelHandle());
    platform::NamedEvent::Remove(read->Name());
    platform::NamedEvent::Remove(back->Name());
    VexmiraTest_Reset();
    return verdicts.ExitCode();
}

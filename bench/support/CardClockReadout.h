#pragma once
// A real-time program channel's clock as a benchmark reads it beside the bare threads
// (BareWakers.h): when its ticks count from, and the lateness of its recent ticks by tick number.
#include "Vexmira/VexmiraTest.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {

// The clock's start (NV_CLOCK_STATS.nStartNs), waited for up to 5 s after the channel opened.
inline std::int64_t CardClockStartNs(void* channel)
{
    for (int i = 0; i < 5000; ++i) {
        NV_CLOCK_STATS stats{};
        if (VexmiraTest_GetClockStats(channel, &stats) == NV_OK && stats.nStartNs != 0)
            return stats.nStartNs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("the channel's clock did not start");
}

struct CardClockTicks {
    NV_CLOCK_STATS stats{};
    std::vector<std::int64_t> latenessNs;  // of ticks firstTick, firstTick + 1, ... stats.nTicks
    std::int64_t firstTick = 1;
};

// Statistics and lateness read with no tick between them (read again when one ran meanwhile), so each
// lateness is paired with its own tick.
inline CardClockTicks ReadCardClockTicks(void* channel)
{
    CardClockTicks out;
    std::vector<std::int64_t> samples(65536);
    for (int attempt = 0; attempt < 100; ++attempt) {
        NV_CLOCK_STATS before{};
        NV_CLOCK_STATS after{};
        std::uint32_t count = 0;
        if (VexmiraTest_GetClockStats(channel, &before) != NV_OK ||
            VexmiraTest_GetTickLateness(channel, samples.data(), static_cast<std::uint32_t>(samples.size()), &count) != NV_OK ||
            VexmiraTest_GetClockStats(channel, &after) != NV_OK)
            throw std::runtime_error("the channel's clock statistics cannot be read");
        if (before.nTicks != after.nTicks)
            continue;
        out.stats = after;
        out.latenessNs.assign(samples.begin(), samples.begin() + count);
        out.firstTick = after.nTicks - static_cast<std::int64_t>(count) + 1;
        return out;
    }
    throw std::runtime_error("the channel's clock ticked during every read");
}

}  // namespace bench

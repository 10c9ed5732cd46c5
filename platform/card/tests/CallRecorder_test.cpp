// The card's call log is a fixed ring: whatever the number of calls, a reader sees the newest calls
// (at most the capacity), oldest first, with nothing lost or repeated where the ring wraps.
#include "CallRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using vexmira::CCallRecorder;

namespace {

constexpr std::size_t kCap = CCallRecorder::kCapacity;

void RecordNumbered(CCallRecorder& recorder, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i)
        recorder.Record("Norvale_PLAY_GetPosition", nullptr, {static_cast<std::int64_t>(i)}, 0, std::to_string(i));
}

// The calls numbered first .. first + count - 1, in that order, each with its own text.
void ExpectNumbered(const std::vector<NV_RECORDED_CALL>& calls, std::size_t first, std::size_t count)
{
    ASSERT_EQ(calls.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls[i].nArgs[0], static_cast<std::int64_t>(first + i)) << "at " << i;
        ASSERT_EQ(std::string(calls[i].szText), std::to_string(first + i)) << "at " << i;
        if (i > 0) {
            ASSERT_EQ(calls[i].nSequence, calls[i - 1].nSequence + 1) << "at " << i;
        }
    }
}

TEST(CallRecorder, KeepsTheNewestCallsOldestFirstAcrossTheWrap)
{
    struct Case {
        std::size_t calls;
    };
    const Case cases[] = {{0}, {1}, {kCap - 1}, {kCap}, {kCap + 1}, {2 * kCap + kCap / 2}, {3 * kCap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        CCallRecorder recorder;
        RecordNumbered(recorder, 0, c.calls);
        const std::size_t kept = std::min(c.calls, kCap);
        ExpectNumbered(recorder.Snapshot(), c.calls - kept, kept);
    }
}

TEST(CallRecorder, ClearForgetsEverythingAndTheRingRefillsInOrder)
{
    const std::size_t before[] = {3, kCap + 7};  // cleared before and after the ring wrapped
    for (const std::size_t n : before) {
        SCOPED_TRACE(n);
        CCallRecorder recorder;
        RecordNumbered(recorder, 0, n);
        recorder.Clear();
        EXPECT_TRUE(recorder.Snapshot().empty());
        RecordNumbered(recorder, 1000, 5);
        ExpectNumbered(recorder.Snapshot(), 1000, 5);
        RecordNumbered(recorder, 1005, kCap);
        ExpectNumbered(recorder.Snapshot(), 1005, kCap);
    }
}

TEST(CallRecorder, KeepsAtMostSixArgumentsAndCutsTextOnACharacterBoundary)
{
    CCallRecorder recorder;
    recorder.Record("f", nullptr, {1, 2, 3, 4, 5, 6, 7, 8}, -3);
    // 126 ASCII bytes then a two-byte character: it cannot fit whole in the 127 bytes of text.
    recorder.Record("g", nullptr, {}, 0, std::string(126, 'a') + "\xC3\xA9");
    const auto calls = recorder.Snapshot();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].nArgCount, 6u);
    EXPECT_EQ(calls[0].nArgs[5], 6);
    EXPECT_EQ(calls[0].nResult, -3);
    EXPECT_EQ(std::string(calls[1].szText), std::string(126, 'a'));
}

}  // namespace

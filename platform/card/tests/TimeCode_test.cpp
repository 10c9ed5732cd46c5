/*
 * Checks the packed time code conversions and the frame-rate arithmetic against fixed tables. Each
 * table row becomes its own test, and a PrintTo beside each row type makes a failing row readable
 * in the report. Valid codes are converted in both directions, codes with a field out of range
 * must give no value, and frame counts out of range must be clamped instead.
 */
#include "clock/FrameRate.h"
#include "clock/TimeCode.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vexmira::FrameRate;

namespace {

// One byte each for hours, minutes, seconds and frames, hours highest. 0x0A3B3B18 is 10:59:59:24,
// so at 25 fps it is 39,599 seconds * 25 + 24 = 989,999 frames.
struct TimeCodeCase {
    std::uint32_t timeCode;
    int fps;
    std::int64_t frames;
};

// GoogleTest finds this by the argument's type. The switch back to decimal keeps the rate from
// being printed in hex as well.
void PrintTo(const TimeCodeCase& c, std::ostream* os) { *os << std::hex << c.timeCode << std::dec << " at " << c.fps; }

class TimeCodeRoundTrip : public ::testing::TestWithParam<TimeCodeCase> {};

TEST_P(TimeCodeRoundTrip, PacksAndUnpacks)
{
    const auto& c = GetParam();
    // The result is optional; an empty one compares unequal to any count, so a refused code fails
    // here too.
    EXPECT_EQ(vexmira::TimeCodeToFrames(c.timeCode, c.fps), c.frames);
    EXPECT_EQ(vexmira::FramesToTimeCode(c.frames, c.fps), c.timeCode);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeCodeRoundTrip,
                         ::testing::Values(TimeCodeCase{0x00000000, 25, 0}, TimeCodeCase{0x00000018, 25, 24},
                                           TimeCodeCase{0x00000100, 25, 25},        // 00:00:01:00
                                           TimeCodeCase{0x00000A00, 25, 250},       // 00:00:10:00
                                           TimeCodeCase{0x00010000, 30, 1800},      // 00:01:00:00 at 29.97 NDF
                                           TimeCodeCase{0x01000000, 25, 90000},     // 01:00:00:00
                                           TimeCodeCase{0x0A3B3B18, 25, 989999}));  // 10:59:59:24

struct BadTimeCode {
    std::uint32_t timeCode;
    int fps;
};

void PrintTo(const BadTimeCode& c, std::ostream* os) { *os << std::hex << c.timeCode << std::dec << " at " << c.fps; }

class TimeCodeRefused : public ::testing::TestWithParam<BadTimeCode> {};

TEST_P(TimeCodeRefused, FieldOutOfRange)
{
    EXPECT_FALSE(vexmira::TimeCodeToFrames(GetParam().timeCode, GetParam().fps).has_value());
}

INSTANTIATE_TEST_SUITE_P(Fields, TimeCodeRefused,
                         ::testing::Values(BadTimeCode{0x00000019, 25},   // frame 25 at 25 fps: a carry not done
                                           BadTimeCode{0x0000001E, 30},   // frame 30 at 30 fps
                                           BadTimeCode{0x00003C00, 25},   // 60 seconds
                                           BadTimeCode{0x003C0000, 25},   // 60 minutes
                                           BadTimeCode{0x00000000, 0}));  // no rate

TEST(TimeCode, OutOfRangeFrameCountsAreClamped)
{
    EXPECT_EQ(vexmira::FramesToTimeCode(-5, 25), 0u);
    // 256 hours do not fit the hour byte, so the count stops at the last code there is,
    // 255:59:59:24, and does not wrap to zero.
    EXPECT_EQ(vexmira::FramesToTimeCode(256LL * 3600 * 25 + 7, 25), 0xFF3B3B18u);
}

struct RateCase {
    FrameRate rate;
    std::int64_t frames;
    std::chrono::nanoseconds expected;
    int nominal;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.frames << " at " << c.rate.num << "/" << c.rate.den; }

class FrameRateTime : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRateTime, ExactAndNominal)
{
    const auto& c = GetParam();
    // One frame at 30000/1001 lasts 33,366,666.67 ns and the fraction is dropped. For 30,000,000
    // frames, frames * 1001 * 10^9 is about 3.0 * 10^19, past the 9.2 * 10^18 an int64 holds.
    EXPECT_EQ(c.rate.ToDuration(c.frames), c.expected);
    EXPECT_EQ(c.rate.NominalFps(), c.nominal);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTime,
                         ::testing::Values(RateCase{{25, 1}, 1, 40ms, 25},
                                           RateCase{{30000, 1001}, 1, 33'366'666ns, 30},  // truncates
                                           RateCase{{24000, 1001}, 24'000, 1001s, 24},
                                           // 11.6 days at 29.97: a naive 64-bit product would overflow
                                           RateCase{{30000, 1001}, 30'000'000, 1'001'000s, 30},
                                           RateCase{{60000, 1001}, 60, 1001ms, 60}));

}  // namespace

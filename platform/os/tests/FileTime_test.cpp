/*
 * Tests the conversion between calendar fields and a count of local ticks, along with the manual
 * and system wall clocks. Fields go in through LocalFileTimeFromCalendar and come back through
 * CalendarFromLocalFileTime; both give an empty result for the out-of-range input tried here. The
 * manual clock is driven to exact readings, while system readings are held against the C library's
 * time.
 */
#include "PlatformOs/FileTime.h"

#include <gtest/gtest.h>

#include <ctime>

using platform::LocalCalendarTime;
using platform::LocalFileTime;

namespace {
LocalCalendarTime Cal(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    LocalCalendarTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.milliseconds = ms;
    return t;
}
}  // namespace

TEST(LocalFileTime, KnownInstantsAndRoundTrip)
{
    // 1601-01-01 is the origin; 1970-01-01 is the well-known 116444736000000000.
    EXPECT_EQ(platform::LocalFileTimeFromCalendar(Cal(1601, 1, 1))->ticks, 0);
    EXPECT_EQ(platform::LocalFileTimeFromCalendar(Cal(1970, 1, 1))->ticks, 116444736000000000LL);
    // Every field differs from its default and the time lies 1 ms short of 23:59:59, so the sum
    // further down crosses second, minute, hour and day at once.
    const LocalFileTime t = *platform::LocalFileTimeFromCalendar(Cal(2016, 3, 7, 23, 59, 58, 999));
    const auto back = platform::CalendarFromLocalFileTime(t);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->year, 2016);
    EXPECT_EQ(back->month, 3);
    EXPECT_EQ(back->day, 7);
    EXPECT_EQ(back->hour, 23);
    EXPECT_EQ(back->minute, 59);
    EXPECT_EQ(back->second, 58);
    EXPECT_EQ(back->milliseconds, 999);
    EXPECT_EQ(back->dayOfWeek, 1);  // a Monday
    // One more millisecond and one more second roll over into the next day.
    const auto next = platform::CalendarFromLocalFileTime(
        LocalFileTime{t.ticks + platform::kFileTimeTicksPerSecond + platform::kFileTimeTicksPerMillisecond});
    // 23:59:58.999 plus 1.001 s is exactly 00:00:00.000 on the 8th.
    EXPECT_EQ(next->day, 8);
    EXPECT_EQ(next->hour, 0);
    EXPECT_EQ(next->milliseconds, 0);
}

TEST(LocalFileTime, OutOfRangeFieldsAndNegativeCountsAreRefused)
{
    // 2015 is no leap year and 2016 is, so the same day and month are refused here and accepted in
    // the next line.
    EXPECT_FALSE(platform::LocalFileTimeFromCalendar(Cal(2015, 2, 29)));
    EXPECT_TRUE(platform::LocalFileTimeFromCalendar(Cal(2016, 2, 29)));
    EXPECT_FALSE(platform::LocalFileTimeFromCalendar(Cal(2016, 4, 31)));
    // The day before the origin would need a negative count, which the opposite conversion refuses
    // as well.
    EXPECT_FALSE(platform::LocalFileTimeFromCalendar(Cal(1600, 12, 31)));
    EXPECT_FALSE(platform::LocalFileTimeFromCalendar(Cal(2016, 1, 1, 24)));
    EXPECT_FALSE(platform::LocalFileTimeFromCalendar(Cal(2016, 1, 1, 0, 0, 0, 1000)));
    EXPECT_FALSE(platform::CalendarFromLocalFileTime(LocalFileTime{-1}));
}

TEST(LocalFileTime, NowIsTheLocalWallClock)
{
    const LocalFileTime before = platform::LocalFileTimeNow();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const LocalFileTime after = platform::LocalFileTimeNow();
    const auto cal = platform::CalendarFromLocalFileTime(after);
    ASSERT_TRUE(cal);
    EXPECT_LE(before, after);
    // Same local calendar day and hour as the C library says (a generous minute of slack).
    const LocalFileTime expected = *platform::LocalFileTimeFromCalendar(
        Cal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
    // The expected count carries no milliseconds, so the two differ by a fraction of a second even
    // when the clocks agree.
    EXPECT_LT(std::llabs(after.ticks - expected.ticks), 60 * platform::kFileTimeTicksPerSecond);
}

TEST(ManualWallClock, MovesOnlyWhenTold)
{
    platform::ManualWallClock clock(LocalFileTime{1000});
    EXPECT_EQ(clock.NowLocal().ticks, 1000);
    clock.AdvanceTicks(2 * platform::kFileTimeTicksPerSecond);
    EXPECT_EQ(clock.NowLocal().ticks, 1000 + 20'000'000);
    clock.Set(LocalFileTime{5});
    EXPECT_EQ(clock.NowLocal().ticks, 5);
}

TEST(SystemWallClock, UtcSecondsAreTheUnixTime)
{
    // Two calls of time bracket the reading, so a second that turns over in between still passes.
    const std::time_t before = std::time(nullptr);
    const std::int64_t now = platform::SystemWallClock::Instance().NowUtcSeconds();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(ManualWallClock, UtcSecondsFollowTheLocalReadingLessTheOffset)
{
    // 2026-12-17 08:30:15.9 local; the fraction never rounds up into the next second.
    const LocalFileTime local = *platform::LocalFileTimeFromCalendar(Cal(2026, 12, 17, 8, 30, 15, 900));
    platform::ManualWallClock clock(local);
    constexpr std::int64_t kUnix = 1'797'496'215;  // 2026-12-17 08:30:15 UTC
    // No offset has been set yet, so the local reading counts as UTC and the 900 ms are dropped.
    EXPECT_EQ(clock.NowUtcSeconds(), kUnix);
    clock.SetUtcOffsetSeconds(8 * 3600);  // local is UTC+8: the same reading is 8 hours earlier in UTC
    EXPECT_EQ(clock.NowUtcSeconds(), kUnix - 8 * 3600);
    clock.Set(LocalFileTime{-1});  // a tenth of a microsecond before 1601 lies in the second before it
    // Tick -1 must round down to second -1, not towards zero to 0. The offset set earlier survives
    // Set, so its 28,800 seconds still come off.
    EXPECT_EQ(clock.NowUtcSeconds(), -platform::kFileTimeSecondsTo1970 - 1 - 8 * 3600);
}

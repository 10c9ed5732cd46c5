// The time window and the content-list stepping, driven by fake clocks: a wrong rule here is an
// item that never airs or never leaves the air.
#include "Figmora/CCgObject.h"

#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// The clocks stand in a zone 8 hours east of UTC, so that a mix-up of local time of day and UTC
// seconds shows as an 8-hour error.
constexpr std::int64_t kUtcOffset = 8 * 3600;
// The large number is midnight of that day in UTC. Local midnight comes eight hours earlier, so
// the offset is taken off: 1'797'465'600 - 28'800 = 1'797'436'800.
constexpr std::int64_t kLocalMidnightUtc = 1'797'465'600 - kUtcOffset;  // 2026-12-17 00:00 local

platform::LocalFileTime LocalAt(int hour, int minute, int second)
{
    platform::LocalCalendarTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 17;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    // At 09:59:59.999 a 10:00 start must still be pending, and at 01:00:00.999 a 01:00 end must
    // not have passed yet; rounding up would fail both rows.
    t.milliseconds = 999;  // a fraction of a second never rounds up into the next second
    // The result is dereferenced without a test, so the arguments must form a real time of day.
    return *platform::LocalFileTimeFromCalendar(t);
}

struct WindowCase {
    // Either bound may be seconds since local midnight (36'000 is 10:00) or absolute UTC seconds.
    // 86'400 still counts as a time of day: taken as UTC it would lie in 1970, and such a start
    // would have come long ago. Zero leaves that side of the window open.
    std::int64_t start, end;
    int hour, minute, second;  // local time now
    // The edges differ by a second: a start counts as reached on its own second, an end as passed
    // only from the second after it.
    int toStart, toStop;
    const char* why;
};
class CCgObjectTimeWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CCgObjectTimeWindow, StartAndStop)
{
    const WindowCase& c = GetParam();
    // Both clocks are declared before the object that is given them, so they are destroyed after
    // it.
    platform::ManualSteadyClock tick;
    platform::ManualWallClock wall(LocalAt(c.hour, c.minute, c.second));
    // The rows with absolute bounds depend on this offset: it is what makes 10:00 on the local
    // clock equal to kLocalMidnightUtc + 36'000.
    wall.SetUtcOffsetSeconds(kUtcOffset);
    CCgObject o;
    o.SetClocks(tick, wall);
    o.m_tStartTime = c.start;
    o.m_tEndTime = c.end;
    EXPECT_EQ(o.TimeBeToStart(), c.toStart) << c.why;
    EXPECT_EQ(o.TimeBeToStop(), c.toStop) << c.why;
}

// The stop rows keep three rules apart. An end of 0 is no end, even below a start of 36'000. A
// negative end has passed whatever the start, as -10 with -5 shows. Any other end below the start
// stops the item at once: in the last row 00:30 is 1'800, not yet past 3'600, so only comparing
// the raw numbers gives 1.
INSTANTIATE_TEST_SUITE_P(Table, CCgObjectTimeWindow, ::testing::Values(
    WindowCase{0, 0, 12, 0, 0, 1, 0, "no window: shows, never stops"},
    WindowCase{-1, 0, 12, 0, 0, 0, 0, "a negative start never comes; end 0 still never stops"},
    WindowCase{36'000, 0, 9, 59, 59, 0, 0, "10:00 start, one second early"},
    WindowCase{36'000, 0, 10, 0, 0, 1, 0, "10:00 start, on the second"},
    WindowCase{1, 0, 0, 0, 0, 0, 0, "00:00:01 start at midnight"},
    WindowCase{86'400, 0, 23, 59, 59, 0, 0, "86,400 needs 24:00:00, which never comes"},
    WindowCase{0, 3'600, 1, 0, 0, 1, 0, "01:00 end: not yet past it"},
    WindowCase{0, 3'600, 1, 0, 1, 1, 1, "01:00 end: one second past"},
    WindowCase{0, 86'400, 23, 59, 59, 1, 0, "end 86,400 is never passed within a day"},
    WindowCase{36'000, 3'600, 10, 30, 0, 1, 1, "end before start: stops at any time"},
    WindowCase{36'000, 3'600, 0, 30, 0, 0, 1, "end before start, even before either"},
    WindowCase{0, -5, 12, 0, 0, 1, 1, "a negative end has passed"},
    WindowCase{-10, -5, 12, 0, 0, 0, 1, "both negative, end after start: the negative end stops it"},
    WindowCase{kLocalMidnightUtc + 36'000, 0, 9, 59, 59, 0, 0, "absolute 10:00 local, one second early"},
    WindowCase{kLocalMidnightUtc + 36'000, 0, 10, 0, 0, 1, 0, "absolute 10:00 local, on the second"},
    WindowCase{0, kLocalMidnightUtc + 36'000, 10, 0, 0, 1, 0, "absolute end, not past"},
    WindowCase{0, kLocalMidnightUtc + 36'000, 10, 0, 1, 1, 1, "absolute end, one second past"},
    WindowCase{kLocalMidnightUtc, 3'600, 0, 30, 0, 1, 1, "absolute start above a time-of-day end: compared as numbers"}));

// ------------------------------------------------------------------ waiting for an item

struct WaitStep {
    std::int64_t atMs;  // the steady clock; its 32-bit tick wraps at 2^32
    int expected;
    // Checked only when the case has a background object; otherwise the value is a filler.
    int backgroundVisible;
};
// The steps run in order on one object, so the wait begun by the first step carries over into the
// later ones.
struct WaitCase {
    int interval;
    bool withBackground;
    std::vector<WaitStep> steps;
    const char* why;
};
class CCgObjectIsTimeToGotoItem : public ::testing::TestWithParam<WaitCase> {};

TEST_P(CCgObjectIsTimeToGotoItem, WaitsTheIntervalWithTheBackgroundHidden)
{
    const WaitCase& c = GetParam();
    platform::ManualSteadyClock tick;
    platform::ManualWallClock wall(LocalAt(12, 0, 0));
    CCgObject o;
    o.SetClocks(tick, wall);
    o.m_nItemInterval = c.interval;
    if (c.withBackground) {
        // The test keeps no pointer of its own and never deletes this object; its clean-up is left
        // to o, with the flag set on the next line.
        o.m_pBkObj = new CCgObject;
        o.SetBkCgObjBeDelete(1);
    }
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const WaitStep& s = c.steps[i];
        tick.Set(std::chrono::milliseconds(s.atMs));
        EXPECT_EQ(o.IsTimeToGotoItem(), s.expected) << c.why << ", step " << i;
        if (c.withBackground) {
            EXPECT_EQ(o.m_pBkObj->IsVisible(), s.backgroundVisible) << c.why << ", step " << i;
        }
    }
}

// At this many milliseconds a 32-bit tick is back at 0. In the wrap row the wait starts at tick
// 2^32 - 1'000 and is due at tick 2'000; only unsigned 32-bit subtraction makes that 3'000 ms.
constexpr std::int64_t kWrap = std::int64_t(1) << 32;

// The wait runs from the first test, not from setting the interval: first asked at 1'000, an
// interval of 3 is due at 4'000. Once due it stays due, as the step at 90'000 shows, until
// something starts a new wait.
INSTANTIATE_TEST_SUITE_P(Table, CCgObjectIsTimeToGotoItem, ::testing::Values(
    WaitCase{0, true, {{1'000, 1, 1}}, "interval 0: due at once, background shown"},
    WaitCase{3, true, {{1'000, 0, 0}, {3'999, 0, 0}, {4'000, 1, 1}, {90'000, 1, 1}},
             "interval 3: hidden for the first three seconds"},
    WaitCase{3, false, {{1'000, 0, 0}, {4'000, 1, 0}}, "no background object: same answers"},
    WaitCase{-1, true, {{1'000, 0, 1}, {1'000 + 86'400'000, 0, 1}},
             "interval -1 compares as a huge unsigned number: never due, background shown"},
    WaitCase{3, true, {{kWrap - 1'000, 0, 0}, {kWrap + 1'999, 0, 0}, {kWrap + 2'000, 1, 1}},
             "the wait starts before the tick wraps and ends after it"}));

// ------------------------------------------------------------------ stepping by play count

struct CountStep {
    int restart;
    int expected;
    // This and the two fields below are the object's state after the call, not its input.
    int curItem;
    int repeat;
    int wrapped;
};
struct CountCase {
    std::vector<int> playCounts;
    int repeat;
    std::vector<CountStep> steps;
    const char* why;
};
class CCgObjectStepByCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(CCgObjectStepByCount, CallSequence)
{
    const CountCase& c = GetParam();
    CCgObject o;
    for (int count : c.playCounts) {
        Obj_TimeControlItem item;
        item.playCount = count;
        o.m_TimeControl.AddItem(item);
    }
    o.m_nRepeat = c.repeat;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const CountStep& s = c.steps[i];
        // A non-zero marker set before each call, so that a reset to 0 can be told from a value
        // left alone.
        o.m_dwItemStartTick = 1234;
        const int result = o.BeToGoNextItemByCount(s.restart);
        EXPECT_EQ(result, s.expected) << c.why << ", step " << i;
        EXPECT_EQ(o.m_nCurItem, s.curItem) << c.why << ", step " << i;
        EXPECT_EQ(o.m_nRepeat, s.repeat) << c.why << ", step " << i;
        EXPECT_EQ(o.m_bListWrapped, s.wrapped) << c.why << ", step " << i;
        // The next item's interval starts at its next test, and so does a finished list's.
        EXPECT_EQ(o.m_dwItemStartTick, (result == 1 || o.m_nRepeat == 0) ? 0u : 1234u) << c.why << ", step " << i;
        // The caller, as the moving text does, loads the play count of the item it moves to.
        if (result == 1 && !s.restart)
            o.m_nItemCountLeft = o.m_TimeControl.GetItem(o.m_nCurItem)->playCount;
    }
}

// In the first row the restart itself must load item 0's count of 2, since the test loads counts
// only after later moves. The next call uses one play, the one after it uses the second and moves
// to item 1. That item's single play ends the pass: repeat falls from 1 to 0, the index returns to
// 0 and the result is 0, not 1. A repeat of -1 is not counted down.
INSTANTIATE_TEST_SUITE_P(Table, CCgObjectStepByCount, ::testing::Values(
    CountCase{{2, 1}, 1,
              {{1, 1, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 1}},
              "two items played 2 and 1 times, one pass: ends wrapped at item 0"},
    CountCase{{1}, 2,
              {{1, 1, 0, 2, 0}, {0, 1, 0, 1, 1}, {0, 0, 0, 0, 1}},
              "one item, two passes"},
    CountCase{{1}, -1,
              {{1, 1, 0, -1, 0}, {0, 1, 0, -1, 1}, {0, 1, 0, -1, 1}, {0, 1, 0, -1, 1}},
              "endless repeat never finishes"},
    CountCase{{-1, 1}, 1,
              {{1, 1, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
              "play count -1: the first item never runs out"},
    // Past the end of an empty list: the subclass finds no playable item there either.
    CountCase{{}, 1, {{1, 0, 0, 1, 0}, {0, 0, 1, 1, 0}}, "an empty list never shows"}));

// ------------------------------------------------------------------ stepping by live time

struct LiveStep {
    std::int64_t atMs;
    int restart;
    int expected;
    int curItem;
    int repeat;
};
// Both are in seconds: the wait before the item shows, then how long it stays, where 0 means
// without end.
struct LiveItem {
    int interval;
    int liveTime;
};
struct LiveCase {
    std::vector<LiveItem> items;
    int repeat;
    std::int64_t startMs;  // where the clock stands before the first step
    std::vector<LiveStep> steps;
    const char* why;
};
class CCgObjectStepByLiveTime : public ::testing::TestWithParam<LiveCase> {};

TEST_P(CCgObjectStepByLiveTime, CallSequence)
{
    const LiveCase& c = GetParam();
    platform::ManualSteadyClock tick(std::chrono::milliseconds(c.startMs));
    platform::ManualWallClock wall(LocalAt(12, 0, 0));
    CCgObject o;
    o.SetClocks(tick, wall);
    for (const LiveItem& li : c.items) {
        Obj_TimeControlItem item;
        item.interval = li.interval;
        item.liveTime = li.liveTime;
        o.m_TimeControl.AddItem(item);
    }
    o.m_nRepeat = c.repeat;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const LiveStep& s = c.steps[i];
        tick.Set(std::chrono::milliseconds(s.atMs));
        // The subclass's field loop: it asks for the next item only once the current item's
        // interval is due (whose wait begins at its first test).
        const int result = (s.restart || o.IsTimeToGotoItem()) ? o.BeToGoNextItemByLiveTime(s.restart) : 0;
        EXPECT_EQ(result, s.expected) << c.why << ", step " << i;
        EXPECT_EQ(o.m_nCurItem, s.curItem) << c.why << ", step " << i;
        EXPECT_EQ(o.m_nRepeat, s.repeat) << c.why << ", step " << i;
        // On other steps the start tick holds a running wait that depends on the clock, so it is
        // checked only where it must have been cleared.
        if (result == 1 || o.m_nRepeat == 0) {
            EXPECT_EQ(o.m_dwItemStartTick, 0u) << c.why << ", step " << i;
        }
        // Unlike in the play count test, this also runs after a restart, so the first item's times
        // are loaded here too. The index is read after the call because the call moves it.
        if (result == 1) {
            // The caller shows the item it moved to and clears the flag.
            o.m_nItemLiveTime = o.m_TimeControl.GetItem(o.m_nCurItem)->liveTime;
            o.m_nItemInterval = o.m_TimeControl.GetItem(o.m_nCurItem)->interval;
            o.m_bLiveTimeOver = 0;
        }
    }
}

// An item's time starts at its first test, not at the move: item 1 is reached at 4'000 but first
// tested at 4'500, so its 2 seconds end at 6'500. With an interval the live time counts from the
// moment the interval is due, not from the first call after it: 1'000 + 3'000 + 2'000 = 6'000,
// although nothing is asked between 1'000 and 5'999.
INSTANTIATE_TEST_SUITE_P(Table, CCgObjectStepByLiveTime, ::testing::Values(
    LiveCase{{{0, 3}, {0, 2}}, 1, 1'000,
             {{1'000, 1, 1, 0, 1}, {1'000, 0, 0, 0, 1}, {3'999, 0, 0, 0, 1}, {4'000, 0, 1, 1, 1},
              {4'500, 0, 0, 1, 1}, {6'499, 0, 0, 1, 1}, {6'500, 0, 0, 0, 0}},
             "two items of 3 and 2 seconds, one pass"},
    LiveCase{{{3, 2}}, -1, 1'000,
             {{1'000, 1, 1, 0, -1}, {1'000, 0, 0, 0, -1}, {5'999, 0, 0, 0, -1}, {6'000, 0, 1, 0, -1},
              {7'000, 0, 0, 0, -1}},
             "the live time counts once the interval is over; endless repeat"},
    LiveCase{{{0, 0}}, 1, 1'000,
             {{1'000, 1, 1, 0, 1}, {1'000, 0, 0, 0, 1}, {86'400'000, 0, 0, 0, 1}},
             "live time 0 shows without end"},
    LiveCase{{{0, 2}}, 2, kWrap - 500,
             {{kWrap - 500, 1, 1, 0, 2}, {kWrap - 500, 0, 0, 0, 2}, {kWrap + 1'499, 0, 0, 0, 2},
              {kWrap + 1'500, 0, 1, 0, 1}},
             "the live time runs across the tick's wrap"},
    LiveCase{{}, 1, 1'000, {{1'000, 1, 0, 0, 1}}, "an empty list never shows"}));

}  // namespace

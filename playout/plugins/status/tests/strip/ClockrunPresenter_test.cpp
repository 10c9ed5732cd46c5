// The strip's logic: what its labels and bar show for the engine's records, the play clock and the
// timer's ticks, and the ten-minute resource line.
#include "Clockrun/monitor/IProcessMonitor.h"
#include "Clockrun/strip/ClockrunPresenter.h"
#include "Corestead/card/PackedTimeCode.h"
#include "Vexmira/Vexmira.h"

#include <gtest/gtest.h>

#include <cmath>

using playout::PackTimeCode;
using playout::clockrun::ClockrunPresenter;

namespace {

// One call of the log function, kept in its three parts so that a test can check number, tag and
// text separately.
struct LogLine {
    std::uint32_t number;
    QString tag;
    QString text;
};

struct Recorder {
    std::vector<LogLine> lines;
    // The returned function holds a pointer to this recorder, so the recorder must stay in place
    // and outlive the presenter that logs through it. The tests declare it before the presenter,
    // which is therefore destroyed first.
    playout::clockrun::LogFunction Function()
    {
        return [this](std::uint32_t number, const QString& tag, const QString& text) {
            lines.push_back({number, tag, text});
        };
    }
};

// The date stays 1 March 2026 whatever weekday is passed. The weekday cases therefore show that
// the name comes from dayOfWeek and is not worked out from the date.
platform::LocalCalendarTime Day(int dayOfWeek, int hour = 9, int minute = 5, int second = 7)
{
    platform::LocalCalendarTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 1;
    t.dayOfWeek = dayOfWeek;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// The length has two readings. The on-air tests pass a packed time code, while the countdown tests
// pass a plain number of seconds, so 100 there means 1 minute 40.
ProgramInfo Record(int number, std::uint32_t timeCode, std::uint32_t length, const char* name = "")
{
    ProgramInfo info;
    info.number = number;
    info.name = QString::fromUtf8(name);
    info.timeCode = timeCode;
    info.length = length;
    return info;
}

// ---- weekday names ----------------------------------------------------------------------------

struct WeekdayCase {
    int language;
    // 0 is Sunday and 6 is Saturday.
    int day;
    const char* name;
};

class StripWeekday : public ::testing::TestWithParam<WeekdayCase> {};

TEST_P(StripWeekday, NamesTheDayInTheLanguageOnEveryTickAndAtStart)
{
    const WeekdayCase c = GetParam();
    ClockrunPresenter strip(c.language, 25, nullptr, {});
    strip.StartTexts(Day(c.day));
    EXPECT_EQ(strip.Texts().weekday, QString::fromUtf8(c.name));
    // Puts Wednesday on the label first, so that for the other days the check below passes only if
    // the tick itself renews the weekday.
    strip.StartTexts(Day(3));
    strip.OnTimer(Day(c.day));
    EXPECT_EQ(strip.Texts().weekday, QString::fromUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StripWeekday,
    ::testing::Values(WeekdayCase{0, 0, "星期日"}, WeekdayCase{0, 6, "星期六"}, WeekdayCase{1, 3, "星期三"},
                      WeekdayCase{2, 0, "Sunday"}, WeekdayCase{2, 5, "Friday"},
                      WeekdayCase{7, 1, "Monday"},    // any other language value is English
                      WeekdayCase{2, 7, "Sunday"},    // a day number above 6 counts as Sunday
                      WeekdayCase{0, 9, "星期日"}));

TEST(StripClock, DateAndTimeFollowThePlayClockAndStayWhenItCannotBeRead)
{
    ClockrunPresenter strip(0, 25, nullptr, {});
    platform::LocalCalendarTime t = Day(1, 23, 59, 58);
    // A year below 1000 shows that the date is padded to four digits.
    t.year = 987;
    strip.OnTimer(t);
    EXPECT_EQ(strip.Texts().date, QStringLiteral("0987-03-01"));
    EXPECT_EQ(strip.Texts().time, QStringLiteral("23:59:58"));
    // An empty time stands for a play clock that could not be read. The call still counts as a
    // tick, which is why the countdown and resource tests below can drive the strip with it.
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.Texts().time, QStringLiteral("23:59:58"));
}

// Armed just after the next second of the play clock: a tick never lands in the second it showed.
TEST(StripClock, NextTickLandsJustAfterTheNextSecond)
{
    const auto margin = ClockrunPresenter::kTickMargin;
    EXPECT_EQ(ClockrunPresenter::NextTickDelay(0), std::chrono::milliseconds(1000) + margin);
    EXPECT_EQ(ClockrunPresenter::NextTickDelay(20), std::chrono::milliseconds(980) + margin);
    EXPECT_EQ(ClockrunPresenter::NextTickDelay(999), std::chrono::milliseconds(1) + margin);
    // With no margin the timer could fire right on the edge of the second and show the old one
    // again. The upper bound keeps the display less than a tenth of a second late by design.
    EXPECT_GT(margin.count(), 0);
    EXPECT_LT(margin.count(), 100);
}

// ---- the on-air item --------------------------------------------------------------------------

struct OnAirCase {
    const char* what;
    int framesPerSecond;
    // The time left in the item, not the time played.
    std::uint32_t timeCode;
    std::uint32_t length;
    const char* timeText;
    const char* framesText;
    // The share already played, from 0 for an empty bar to 1 at the end.
    double position;
    bool logged;
};

class StripOnAir : public ::testing::TestWithParam<OnAirCase> {};

TEST_P(StripOnAir, ShowsTimeCodeFramesAndTheElapsedShare)
{
    const OnAirCase c = GetParam();
    Recorder log;
    ClockrunPresenter strip(0, c.framesPerSecond, nullptr, log.Function());
    strip.SetCurrentProgramInfo(Record(7, c.timeCode, c.length));
    EXPECT_EQ(strip.Texts().onAirNumber, QStringLiteral("007"));
    EXPECT_EQ(strip.Texts().onAirTimeCode, QString::fromUtf8(c.timeText));
    EXPECT_EQ(strip.Texts().onAirFrames, QString::fromUtf8(c.framesText));
    // With time code and length both 0, a plain division would be 0 / 0 and give NaN. The separate
    // check names that cause in a failure.
    EXPECT_FALSE(std::isnan(strip.Texts().barPosition));
    // The tolerance has to be this tight: the pal and ntsc cases differ by only (4/25 - 4/30) /
    // 7200, about 0.0000037, so a looser one would let a wrong frame rate pass.
    EXPECT_NEAR(strip.Texts().barPosition, c.position, 1e-12);
    // A line is expected when the time left exceeds the length, as with 5 s of 0 s or 60 s of 30
    // s. Equal values, as in the case where both are 0, log nothing.
    ASSERT_EQ(log.lines.size(), c.logged ? 1u : 0u);
    if (c.logged) {
        EXPECT_EQ(log.lines[0].number, 2u);
        EXPECT_EQ(log.lines[0].tag, QStringLiteral("ClockrunView::SetCurrentProgramInfo()"));
        // dRemain is the time code and dTotal the length. Both go through the presenter's own
        // conversion, so all 15 decimals agree with the logged text.
        EXPECT_EQ(log.lines[0].text,
                  QString::asprintf("ulTimeCode: 0x%08x, ulProgramLength: 0x%08x, dRemain: %.15f, dTotal: %.15f",
                                    c.timeCode, c.length, strip.TimeCodeToSeconds(c.timeCode),
                                    strip.TimeCodeToSeconds(c.length)));
    }
}

// The position is 1 - time left / length. In the capped case 60 frames at 25 per second would be
// 2.4 s but count as 1 s, so 10 + 1 = 11 s of 22 s are left and the bar stands at 0.5, while the
// frames label still shows the raw 60.
INSTANTIATE_TEST_SUITE_P(
    Records, StripOnAir,
    ::testing::Values(
        // 3,723.16 s left of 7,200 s
        OnAirCase{"pal", 25, PackTimeCode(1, 2, 3, 4), PackTimeCode(2, 0, 0, 0), "01:02:03", "04",
                  1 - (3723 + 4 / 25.0) / 7200, false},
        // the frames count at the channel's own rate: 4 of 30 is less than 4 of 25
        OnAirCase{"ntsc", 30, PackTimeCode(1, 2, 3, 4), PackTimeCode(2, 0, 0, 0), "01:02:03", "04",
                  1 - (3723 + 4 / 30.0) / 7200, false},
        // a frame byte beyond the rate adds at most a second
        OnAirCase{"frames capped", 25, PackTimeCode(0, 0, 10, 60), PackTimeCode(0, 0, 22, 0), "00:00:10", "60",
                  1 - 11.0 / 22, false},
        // a length of 0: an empty bar; with time left the anomaly is logged
        OnAirCase{"length 0", 25, PackTimeCode(0, 0, 5, 0), 0, "00:00:05", "00", 0, true},
        OnAirCase{"both 0", 25, 0, 0, "00:00:00", "00", 0, false},
        // a time code beyond the length: logged, the bar empty rather than negative
        OnAirCase{"beyond", 25, PackTimeCode(0, 1, 0, 0), PackTimeCode(0, 0, 30, 0), "00:01:00", "00", 0, true},
        OnAirCase{"at the end", 25, 0, PackTimeCode(0, 0, 30, 0), "00:00:00", "00", 1, false}),
    [](const auto& info) {
        // The test library accepts only letters, digits and underscores in these names and needs
        // them unique, so blanks are replaced and two cases must not share a text.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(StripOnAir, PositionAtThe483rdThousandthForTheExample)
{
    ClockrunPresenter strip(2, 25, nullptr, {});
    strip.SetCurrentProgramInfo(Record(1, PackTimeCode(1, 2, 3, 4), PackTimeCode(2, 0, 0, 0)));
    // 1 - 3723.16 / 7200 is 0.48289, which is 0.483 when rounded to thousandths.
    EXPECT_NEAR(strip.Texts().barPosition, 0.483, 0.0005);
}

struct ModeCase {
    int mode;
    int fps;
};

class StripFrameRate : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StripFrameRate, CountsFramesAtTheChannelsNominalRate)
{
    EXPECT_EQ(playout::clockrun::NominalFramesPerSecond(GetParam().mode), GetParam().fps);
}

// Fractional rates count as the next whole number, so 29.97 gives 30 and 23.98 gives 24.
// Interlaced modes count frames and not fields, hence 25 for 1080I50. The mode numbers -1 and
// 12345 fall back to 25.
INSTANTIATE_TEST_SUITE_P(VideoModes, StripFrameRate,
                         ::testing::Values(ModeCase{NV_MODE_PAL, 25}, ModeCase{NV_MODE_NTSC, 30},
                                           ModeCase{NV_MODE_1080I50, 25}, ModeCase{NV_MODE_1080I5994, 30},
                                           ModeCase{NV_MODE_1080P50, 50}, ModeCase{NV_MODE_1080P5994, 60},
                                           ModeCase{NV_MODE_1080P2398, 24}, ModeCase{NV_MODE_1080I60, 30},
                                           ModeCase{-1, 25}, ModeCase{12345, 25}));

TEST(StripWaiting, ShowsNumberAndName)
{
    ClockrunPresenter strip(0, 25, nullptr, {});
    strip.SetWaitProgramInfo(Record(12, 0, 0, "晚间新闻"));
    EXPECT_EQ(strip.Texts().waitingNumber, QStringLiteral("012"));
    EXPECT_EQ(strip.Texts().waitingName, QString::fromUtf8("晚间新闻"));
}

// ---- the timed countdown ----------------------------------------------------------------------

struct CountdownCase {
    int language;
    std::uint32_t seconds;
    // The first entry is the text after the first tick, so it is already one second below the
    // starting value.
    std::vector<const char*> shownPerTick;
};

class StripCountdown : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(StripCountdown, CountsDownOncePerTick)
{
    const CountdownCase c = GetParam();
    ClockrunPresenter strip(c.language, 25, nullptr, {});
    strip.SetTimingProgramInfo(Record(42, 0, c.seconds, "Timed"));
    for (std::size_t tick = 0; tick < c.shownPerTick.size(); ++tick) {
        strip.OnTimer(std::nullopt);
        SCOPED_TRACE(tick);
        EXPECT_EQ(strip.Texts().timedCountdown, QString::fromUtf8(c.shownPerTick[tick]));
        EXPECT_EQ(strip.Texts().timedNumber, QStringLiteral("042"));
        EXPECT_EQ(strip.Texts().timedName, QStringLiteral("Timed"));
        EXPECT_TRUE(strip.Texts().timedNameVisible);
    }
}

// 72 hours are 259,200 seconds, and the count drops before it is shown. From 259,201 the first
// tick leaves 259,200, still shown as over 72 hours, and the second leaves 259,199, shown as
// 71:59:59.
INSTANTIATE_TEST_SUITE_P(
    Counts, StripCountdown,
    ::testing::Values(CountdownCase{2, 259199, {"71:59:58", "71:59:57"}},
                      CountdownCase{2, 259201, {"GT72h", "71:59:59"}},  // until below 259,200
                      CountdownCase{0, 259201, {"大于72小时", "71:59:59"}},
                      CountdownCase{1, 400000, {"大於72小時", "大於72小時"}},
                      CountdownCase{2, 3, {"00:00:02", "00:00:01"}}));

// One presenter runs through all three stages, because what a tick does at 0 depends on whether a
// countdown was on the label before.
TEST(StripCountdown, AtZeroHidesTheNameAndClearsOnlyAShownCountdown)
{
    ClockrunPresenter strip(2, 25, nullptr, {});
    // Nothing was shown: the countdown keeps its text.
    strip.SetTimingProgramInfo(Record(5, 0, 0, "Never"));
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.Texts().timedNumber, QStringLiteral("000"));
    EXPECT_FALSE(strip.Texts().timedNameVisible);
    EXPECT_EQ(strip.Texts().timedCountdown, QStringLiteral("00:00:00"));
    EXPECT_EQ(strip.TimedCount(), 0);

    // Shown, then ended by a 0 record: cleared once, and the count stays at 0.
    strip.SetTimingProgramInfo(Record(5, 0, 100, "News"));
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.Texts().timedCountdown, QStringLiteral("00:01:39"));
    // The new record replaces the 99 seconds still running. Its number 6 does not stay on the
    // label: the tick finds 0 and resets the number to 000.
    strip.SetTimingProgramInfo(Record(6, 0, 0, "Other"));
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.Texts().timedCountdown, QStringLiteral("00:00:00"));
    EXPECT_EQ(strip.Texts().timedNumber, QStringLiteral("000"));
    EXPECT_FALSE(strip.Texts().timedNameVisible);
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.TimedCount(), 0);

    // Running out by itself: the last second shows 00:00:01, the next tick 00:00:00.
    strip.SetTimingProgramInfo(Record(7, 0, 2, "Soon"));
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.Texts().timedCountdown, QStringLiteral("00:00:01"));
    strip.OnTimer(std::nullopt);
    EXPECT_EQ(strip.Texts().timedCountdown, QStringLiteral("00:00:00"));
    EXPECT_FALSE(strip.Texts().timedNameVisible);
}

// ---- the resource line ------------------------------------------------------------------------

class FakeMonitor : public IProcessMonitor {
public:
    bool fail = false;
    // Counts failed calls as well as successful ones.
    int queries = 0;
    bool GetCpuPercent(int* percent) override { return Answer(percent, 12); }
    // 300 * 1024 + 1023 bytes must be logged as 300 kB, and 5 GiB as 5,242,880 kB, which a 32-bit
    // byte count could not hold. On failure the outputs are left unwritten, unlike in Answer.
    bool GetMemoryInfo(std::uint64_t* peak, std::uint64_t* working, std::uint64_t* a, std::uint64_t* b,
                       std::uint64_t* c, std::uint64_t* d, std::uint64_t* pagefile) override
    {
        ++queries;
        if (fail)
            return false;
        *peak = 300 * 1024 + 1023;  // the kB figure is truncated
        *working = 200 * 1024;
        *a = *b = *c = *d = 0;
        *pagefile = 5ull * 1024 * 1024 * 1024;  // beyond 32 bits
        return true;
    }
    bool GetHandleCount(int* count) override { return Answer(count, 40); }
    bool GetThreadCount(int* count) override { return Answer(count, 17); }
    bool GetGdiObjectCount(int* count) override { return Answer(count, 3); }

private:
    bool Answer(int* out, int value)
    {
        ++queries;
        if (fail) {
            *out = 999;  // a failed query's output must not be used
            return false;
        }
        *out = value;
        return true;
    }
};

TEST(StripResources, OneLineOnThe600thAndThe1200thTick)
{
    FakeMonitor monitor;
    Recorder log;
    ClockrunPresenter strip(0, 25, &monitor, log.Function());
    for (int tick = 1; tick <= 1200; ++tick) {
        strip.OnTimer(std::nullopt);
        // Checked after every tick, so a line that comes early, late or twice fails at the very
        // tick where it happens.
        const std::size_t expected = tick < 600 ? 0 : (tick < 1200 ? 1 : 2);
        ASSERT_EQ(log.lines.size(), expected) << "tick " << tick;
    }
    // The counter starts over with the line on the 600th tick, so after 1200 ticks it is back at
    // 0.
    EXPECT_EQ(strip.TickCounter(), 0);
    for (const LogLine& line : log.lines) {
        EXPECT_EQ(line.number, 2u);
        EXPECT_EQ(line.tag, QStringLiteral("ClockrunView::OnTimer"));
        EXPECT_EQ(line.text, QString::fromUtf8("Cpu Percent: 12/100, 句柄数: 40, 线程数: 17, GDI对象数: 3, "
                                               "峰值工作集大小: 300 kB, 工作集大小: 200 kB, 提交内存大小: 5242880 kB"));
    }
}

TEST(StripResources, FailedQueriesAreLoggedAsZero)
{
    FakeMonitor monitor;
    monitor.fail = true;
    Recorder log;
    ClockrunPresenter strip(0, 25, &monitor, log.Function());
    for (int tick = 0; tick < 600; ++tick)
        strip.OnTimer(std::nullopt);
    // A failed query does not suppress the line; its figure is written as 0, not as the 999 left
    // in the output.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, QString::fromUtf8("Cpu Percent: 0/100, 句柄数: 0, 线程数: 0, GDI对象数: 0, "
                                                   "峰值工作集大小: 0 kB, 工作集大小: 0 kB, 提交内存大小: 0 kB"));
    // One call for each of the five queries: a failure is not retried and does not stop the ones
    // after it.
    EXPECT_EQ(monitor.queries, 5);
}

}  // namespace

// The on-air clock with a set wall clock and the fake layer: what it shows, when, how wide, and
// that it draws only when its string changes.
#include "TextTestSupport.h"

#include "Figmora/CCgTimeObject.h"

#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Builds a local time in December 2026, on the 17th unless a day is given. The conversion result
// is dereferenced unchecked, so the fields must form a valid calendar time.
platform::LocalFileTime LocalAt(int hour, int minute, int second, int ms = 0, int day = 17)
{
    platform::LocalCalendarTime t;
    t.year = 2026;
    t.month = 12;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = ms;
    return *platform::LocalFileTimeFromCalendar(t);
}

struct Clock {
    // Gives the object its layer owner, both manual clocks and a font, so a test only sets what it
    // varies. Advancing wall later changes what the next Doit sees.
    explicit Clock(platform::LocalFileTime at) : wall(at)
    {
        owner.Adopt(clock);
        clock.SetClocks(tick, wall);
        LOGFONTW font = texttest::Font(-30);
        clock.SetFont(font);
    }
    texttest::Owner owner;
    platform::ManualSteadyClock tick;
    platform::ManualWallClock wall;
    // Declared last, so it is destroyed first, while the owner and the clocks it was given still
    // exist.
    CCgTimeObject clock;
};

struct FormatCase {
    int index;
    platform::LocalFileTime at;
    const char* shown;
};
class ClockFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ClockFormats, ShowTheLocalTime)
{
    Clock c(GetParam().at);
    // A value no format yields, so the check below fails if the call returns 1 without writing the
    // string.
    QString out = QStringLiteral("unchanged");
    EXPECT_EQ(c.clock.GetCurrentLocalTime(GetParam().index, out), 1);
    EXPECT_EQ(out, QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Times, ClockFormats, ::testing::Values(
    FormatCase{2, LocalAt(0, 0, 0), "00:00:00"},  // midnight is hour 0
    FormatCase{2, LocalAt(23, 59, 59, 999), "23:59:59"},  // never rounded up into the next day
    FormatCase{1, LocalAt(23, 59, 59, 999), "23:59"},
    FormatCase{3, LocalAt(23, 59, 59, 999, 1), "2026-12-01"},
    FormatCase{4, LocalAt(7, 5, 3), "2026-12-17 07:05:03"},
    FormatCase{5, LocalAt(23, 59, 59, 999), "2026-12-17 23:59:59.999"},
    FormatCase{5, LocalAt(0, 0, 0, 7), "2026-12-17 00:00:00.007"},
    FormatCase{9, LocalAt(12, 0, 1), "12:00:01"}));  // another index formats as 2

TEST(ClockFormat, AdjTimeFormatMatchesExactly)
{
    // The match is exact in case and length: "HH:MM", "hh:MM " with its trailing space and the
    // empty string fall back to index 2 rather than to a near match.
    const std::vector<std::pair<const char*, int>> texts = {
        {"hh:MM", 1}, {"hh:MM:ss", 2}, {"yyyy-mm-dd", 3}, {"yyyy-mm-dd hh:MM:ss", 4}, {"yyyy-mm-dd hh:MM:ss.ms", 5},
        {"yyyy-MM-dd", 2}, {"HH:MM", 2}, {"hh:MM ", 2}, {"", 2}};
    for (const auto& [text, index] : texts)
        EXPECT_EQ(CCgTimeObject::AdjTimeFormat(QString::fromUtf8(text)), index) << text;
    // The int overload goes the other way, from index to format; 0 and 6 lie just outside 1 to 5
    // and give the format of index 2.
    EXPECT_EQ(CCgTimeObject::AdjTimeFormat(3), QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(CCgTimeObject::AdjTimeFormat(0), QStringLiteral("hh:MM:ss"));
    EXPECT_EQ(CCgTimeObject::AdjTimeFormat(6), QStringLiteral("hh:MM:ss"));
    // Samples for measuring, not real times: hour 24 never appears on the clock.
    EXPECT_EQ(CCgTimeObject::GetMaxFormatString(5), QStringLiteral("6666-12-29 24:59:59.999"));
    EXPECT_EQ(CCgTimeObject::GetMaxFormatString(0), QStringLiteral("24:59:59"));
}

struct ShowCase {
    int mode;
    std::vector<int> shows;  // for minutes 0, 4, 5, 30, 34, 35
};
class ClockShowModes : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ClockShowModes, ShowOnlyInTheirMinutes)
{
    const std::vector<int> minutes = {0, 4, 5, 30, 34, 35};
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        // Second 59 checks that a minute counts to its end: 10:04:59 still shows in mode 2, while
        // 10:05:59 does not. A new Clock per minute keeps state from one case out of the next.
        Clock c(LocalAt(10, minutes[i], 59));
        c.clock.m_nShowMode = GetParam().mode;
        c.clock.PreviewDo(0);
        // Drops draws made during setup, so the count below belongs to Doit alone.
        c.owner.layer->ClearCalls();
        EXPECT_EQ(c.clock.Doit(), GetParam().shows[i]) << "mode " << GetParam().mode << " minute " << minutes[i];
        EXPECT_EQ(c.owner.layer->draws.load() > 0, GetParam().shows[i] == 1) << "nothing drawn outside";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ClockShowModes, ::testing::Values(
    ShowCase{0, {0, 0, 0, 0, 0, 0}}, ShowCase{1, {1, 1, 1, 1, 1, 1}}, ShowCase{2, {1, 1, 0, 0, 0, 0}},
    ShowCase{3, {1, 1, 0, 1, 1, 0}}));

TEST(ClockSize, AsWideAsTheWidestSampleWhateverTheTime)
{
    for (int format = 1; format <= 5; ++format) {
        Clock c(LocalAt(0, 0, 0));
        c.clock.SetTimeFormat(format);
        CCgTextObject sample;
        c.owner.Adopt(sample);
        // Matches the clock's own m_bNoFit, checked below, so both widths are measured the same
        // way.
        sample.m_bNoFit = 1;
        sample.m_strText = CCgTimeObject::GetMaxFormatString(format);
        LOGFONTW font = texttest::Font(-30);
        sample.SetFont(font);
        EXPECT_EQ(c.clock.m_nWidth, sample.m_nWidth) << "format " << format;
        EXPECT_EQ(c.clock.m_bNoFit, 1);
        // Only the lengths agree, since the shown text is the current time: both have 23
        // characters in format 5.
        EXPECT_EQ(c.clock.m_strShowText.size(), CCgTimeObject::GetMaxFormatString(format).size());
    }
}

TEST(ClockFields, DrawsOncePerSecondAndGivesTheSamePixelsAsAFreshRender)
{
    Clock c(LocalAt(12, 0, 0, 100));
    c.clock.PreviewDo(0);
    c.owner.layer->ClearCalls();
    ASSERT_EQ(c.clock.Doit(), 1);
    const int draws = c.owner.layer->draws.load();
    // One draw for each of the eight characters of "12:00:00".
    EXPECT_EQ(draws, 8);
    // A copy, because later Doit calls may change the buffer these pixels come from.
    const std::vector<std::uint32_t> first(c.clock.GetDibMapData(),
                                           c.clock.GetDibMapData() + c.clock.m_nWidth * c.clock.m_nHeight);
    // From 12:00:00.100 to 12:00:00.120, so the second and the string stay the same.
    c.wall.AdvanceTicks(20 * platform::kFileTimeTicksPerMillisecond);  // the next field
    ASSERT_EQ(c.clock.Doit(), 1);
    EXPECT_EQ(c.owner.layer->draws.load(), draws) << "same string, not drawn again";
    EXPECT_EQ(std::vector<std::uint32_t>(c.clock.GetDibMapData(), c.clock.GetDibMapData() + first.size()), first);

    // Another instance at another moment of the same second: the pixels may depend on the string
    // but not on the milliseconds or earlier frames.
    Clock fresh(LocalAt(12, 0, 0, 500));
    fresh.clock.PreviewDo(0);
    ASSERT_EQ(fresh.clock.Doit(), 1);
    EXPECT_EQ(std::vector<std::uint32_t>(fresh.clock.GetDibMapData(), fresh.clock.GetDibMapData() + first.size()), first);

    // Reaches 12:00:01.120. The count was not cleared, so a full second drawing brings it from 8
    // to 16.
    c.wall.AdvanceTicks(1000 * platform::kFileTimeTicksPerMillisecond);
    ASSERT_EQ(c.clock.Doit(), 1);
    EXPECT_EQ(c.clock.m_strShowText, QStringLiteral("12:00:01"));
    EXPECT_EQ(c.owner.layer->draws.load(), 2 * draws);
}

TEST(ClockWindow, StartsAndStopsWithItsTimeWindow)
{
    Clock c(LocalAt(12, 0, 0));
    c.clock.PreviewDo(0);
    // The window is in seconds since local midnight: 43210 to 43220.
    c.clock.m_tStartTime = 12 * 3600 + 10;  // 12:00:10 local
    c.clock.m_tEndTime = 12 * 3600 + 20;
    EXPECT_EQ(c.clock.Doit(), 0);
    // Lands exactly on 12:00:10, so the start second belongs to the window.
    c.wall.AdvanceTicks(10 * platform::kFileTimeTicksPerSecond);
    EXPECT_EQ(c.clock.Doit(), 1);
    EXPECT_EQ(c.clock.m_bRunningTime, 1);
    // Now 12:00:21, one second past the end; Doit must also clear the visible and running flags.
    c.wall.AdvanceTicks(11 * platform::kFileTimeTicksPerSecond);
    EXPECT_EQ(c.clock.Doit(), 0);
    EXPECT_EQ(c.clock.m_bVisible, 0);
    EXPECT_EQ(c.clock.m_bRunningTime, 0);
}

TEST(ClockAttributes, SetAtrLeavesTheCallersRecordAndFitsTheSample)
{
    Clock c(LocalAt(9, 8, 7));
    c.clock.SetTimeFormat(QStringLiteral("hh:MM"));
    FontAtrribute attr;
    attr.font = texttest::Font(40);  // positive: the caller's record keeps it
    // Above one byte on purpose: only the low eight bits are kept, 0x1C0 becoming 0xC0, and the
    // edge alpha ends up equal to it.
    attr.textAlpha = 0x1C0;
    c.clock.SetAtr(attr);
    EXPECT_EQ(attr.font.lfHeight, 40);
    // The object's own copy of the height turns negative, while the record above still holds 40.
    EXPECT_EQ(c.clock.m_logFont.lfHeight, -40);
    EXPECT_EQ(c.clock.m_nTextAlpha, 0xC0);
    EXPECT_EQ(c.clock.m_nEdgeAlpha, 0xC0);
    EXPECT_EQ(c.clock.m_strShowText, QStringLiteral("09:08"));
    EXPECT_EQ(c.clock.m_nTimeFormat, 1);
    // Through the base's reference, as the page renderer holds it.
    CCgTextObject& base = c.clock;
    attr.font = texttest::Font(-20);
    // A call through the base must still set the clock's sample as m_strText; its five characters
    // then give the width of 50.
    base.SetAtr(attr);
    EXPECT_EQ(c.clock.m_strText, QStringLiteral("24:59"));
    EXPECT_EQ(c.clock.m_nWidth, 5 * 10 + 0) << "five narrow cells of 10 at height 20";
}

}  // namespace

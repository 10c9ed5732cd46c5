/*
 * Converts between calendar fields, counts of 100-nanosecond ticks since 1601 and the system
 * clock, with local time as the common form. Both calendar directions go through a day number from
 * the civil helpers, shifted by the 1601 epoch day, and return nullopt outside their range. The
 * system clock reads the kernel time on each call, while the manual clock derives UTC from its
 * stored local ticks and offset.
 */
#include "PlatformOs/FileTime.h"

#include "CivilDays.h"

#include <ctime>

namespace platform {

namespace {
// Applied in both directions, so a calendar value produced from ticks has a year that the reverse
// conversion accepts.
constexpr int kMaxFileTimeYear = 30827;
}

std::optional<LocalFileTime> LocalFileTimeFromCalendar(const LocalCalendarTime& t)
{
    // Order matters: the month is checked before DaysInMonth is called with it.
    if (t.year < 1601 || t.year > kMaxFileTimeYear || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > civil::DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59 || t.milliseconds < 0 || t.milliseconds > 999)
        return std::nullopt;
    const std::int64_t days = civil::DaysFromCivil(t.year, t.month, t.day) - civil::kFileTimeEpochDay;
    // 01:02:03.004 becomes ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3,723,004 ms.
    const std::int64_t ms = ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
    return LocalFileTime{days * kFileTimeTicksPerDay + ms * kFileTimeTicksPerMillisecond};
}

std::optional<LocalCalendarTime> CalendarFromLocalFileTime(LocalFileTime time)
{
    // With negatives gone, the division and remainder below cannot yield a negative time of day.
    if (time.ticks < 0)
        return std::nullopt;
    const std::int64_t day = time.ticks / kFileTimeTicksPerDay;
    // Ticks below a millisecond are dropped here, so a round trip through the calendar form can
    // come back slightly earlier.
    const std::int64_t msOfDay = (time.ticks % kFileTimeTicksPerDay) / kFileTimeTicksPerMillisecond;
    const std::int64_t civilDay = day + civil::kFileTimeEpochDay;
    const civil::Date date = civil::CivilFromDays(civilDay);
    if (date.year > kMaxFileTimeYear)
        return std::nullopt;
    LocalCalendarTime out;
    out.year = static_cast<int>(date.year);
    out.month = date.month;
    out.day = date.day;
    out.dayOfWeek = civil::WeekdayFromDays(civilDay);
    // 3,723,004 ms gives hour 1, minute 62 % 60 = 2, second 3723 % 60 = 3 and 4 ms.
    out.hour = static_cast<int>(msOfDay / 3'600'000);
    out.minute = static_cast<int>(msOfDay / 60'000 % 60);
    out.second = static_cast<int>(msOfDay / 1000 % 60);
    out.milliseconds = static_cast<int>(msOfDay % 1000);
    return out;
}

LocalFileTime LocalFileTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // The local calendar time counted from 1601, as the local wall clock reads it.
    const std::int64_t days = civil::DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                              civil::kFileTimeEpochDay;
    // tm_sec may be 60 during a leap second; it then simply counts as the next second.
    const std::int64_t secondOfDay = (static_cast<std::int64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
    // The fraction comes from the same clock reading as the seconds, so the two cannot disagree
    // across a second boundary.
    return LocalFileTime{days * kFileTimeTicksPerDay + secondOfDay * kFileTimeTicksPerSecond + now.tv_nsec / 100};
}

LocalFileTime SystemWallClock::NowLocal() const
{
    return LocalFileTimeNow();
}

std::int64_t SystemWallClock::NowUtcSeconds() const
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;  // tv_nsec is never negative, so tv_sec is already the floor
}

std::int64_t ManualWallClock::NowUtcSeconds() const
{
    const std::int64_t ticks = m_ticks.load();
    // Floor division: a reading before 1601 still falls in the right second.
    std::int64_t seconds = ticks / kFileTimeTicksPerSecond;
    // C++ division truncates towards zero: -1 tick gives quotient 0 and remainder -1, which must
    // become second -1.
    if (ticks % kFileTimeTicksPerSecond < 0)
        --seconds;
    // The ticks are local time, so the offset is subtracted to reach UTC.
    return seconds - kFileTimeSecondsTo1970 - m_utcOffsetSeconds.load();
}

SystemWallClock& SystemWallClock::Instance()
{
    static SystemWallClock clock;
    return clock;
}

}  // namespace platform

/*
 * Converts between calendar dates and day numbers in integer arithmetic that also holds before
 * 1970. DaysFromCivil and CivilFromDays are inverses: both start the year on 1 March, so a leap
 * day comes last, and split time into 400-year eras of 146097 days. Neither checks its input.
 */
#pragma once
// Proleptic Gregorian calendar arithmetic shared by the date and file-time types.
// Day numbers count from 1970-01-01 (day 0); negative before it.
#include <cstdint>

namespace platform::civil {

constexpr bool IsLeapYear(std::int64_t y) noexcept
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int DaysInMonth(std::int64_t y, int m) noexcept
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero days for a bad month, so no day number can pass a range check against it.
    if (m < 1 || m > 12)
        return 0;
    return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

// Day number of a calendar date (any valid Gregorian date).
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) noexcept
{
    y -= m <= 2;
    // Division truncates toward zero; the -399 makes it floor, so year -1 gives era -1 and yoe
    // 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March: 1 March gives 0, 29 February gives 337 + 28 = 365.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Date {
    std::int64_t year;
    int month;
    int day;
};

constexpr Date CivilFromDays(std::int64_t z) noexcept
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out leap days before dividing; the last term keeps day 146096 in year 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return Date{y + (m <= 2), m, d};
}

// 0 Sunday ... 6 Saturday.
constexpr int WeekdayFromDays(std::int64_t z) noexcept
{
    // Keeps the remainder non-negative: -4 gives 0, -5 gives 6.
    return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept
{
    // b must not be 0; -1 / 1000 truncates to 0 and is lowered to -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline constexpr std::int64_t kFileTimeEpochDay = DaysFromCivil(1601, 1, 1);
inline constexpr std::int64_t kOleEpochDay = DaysFromCivil(1899, 12, 30);

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(kOleEpochDay == -25569);
static_assert(CivilFromDays(-25569).year == 1899 && CivilFromDays(-25569).day == 30);
static_assert(WeekdayFromDays(0) == 4);  // 1970-01-01 was a Thursday

}  // namespace platform::civil

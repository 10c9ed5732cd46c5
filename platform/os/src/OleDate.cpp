/*
 * Holds a date as a double counting days from 1899-12-30, plus a status, and converts it to and
 * from calendar fields, file times, text and a fixed byte form. The stored form is not monotonic
 * before the epoch, so arithmetic, comparison and splitting first map it to a continuous time line
 * with Linear, and results go back through Raw. Values outside years 100 to 9999 become Invalid,
 * and operations on a date that is not Valid yield no value or a status instead of a number.
 */
#include "PlatformOs/OleDate.h"

#include "CivilDays.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

// ToWire and FromWire copy the native bytes without swapping, so they depend on this.
static_assert(std::endian::native == std::endian::little, "the exchanged date form is little-endian");
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

namespace {

// Range of valid dates on the continuous time line (days from 1899-12-30).
constexpr double kMinDays = static_cast<double>(civil::DaysFromCivil(100, 1, 1) - civil::kOleEpochDay);
// Exclusive bound: the whole of 9999-12-31 is valid, up to but not including the next midnight.
constexpr double kEndDays = static_cast<double>(civil::DaysFromCivil(10000, 1, 1) - civil::kOleEpochDay);

// Raw stored value -> continuous days. Before the epoch the stored fraction counts forwards from
// midnight of the (negative) day, so -1.25 means day -1 plus a quarter: -0.75 on the time line.
double Linear(double dt)
{
    if (dt >= 0.0)
        return dt;
    // A stored value between -1 and 0 has whole day 0, so -0.25 and 0.25 both mean 06:00 on
    // 1899-12-30.
    const double whole = std::trunc(dt);
    return whole + (whole - dt);
}

// Continuous days -> raw stored value (inverse of Linear).
double Raw(double linear)
{
    if (linear >= 0.0)
        return linear;
    // For -0.75 the floor is -1 and the fraction 0.25, giving -1.25. Truncation would pick day 0
    // instead.
    const double day = std::floor(linear);
    const double fraction = linear - day;
    return day - fraction;
}

bool InRange(double linear)
{
    return std::isfinite(linear) && linear >= kMinDays && linear < kEndDays;
}

OleDate FromLinear(double linear)
{
    // The argument is a time-line value, so the range is checked before Raw changes its form.
    if (!InRange(linear))
        return OleDate::MakeInvalid();
    return OleDate(Raw(linear));
}

}  // namespace

// The civil day number is kept beside the date so that GetDayOfWeek need not work it out again.
struct OleDate::Parts {
    civil::Date date;
    int hour, minute, second;
    std::int64_t civilDay;
};

// Takes the raw stored form, not time-line days. An out-of-range finite number is kept though
// marked Invalid, while NaN and infinity are replaced by 0 so that m_dt stays finite.
OleDate::OleDate(double days) : m_dt(days)
{
    if (!std::isfinite(days) || !InRange(Linear(days))) {
        m_dt = std::isfinite(days) ? days : 0.0;
        m_status = Status::Invalid;
    }
}

OleDate::OleDate(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

OleDate OleDate::MakeInvalid()
{
    OleDate d;
    d.m_status = Status::Invalid;
    return d;
}

bool OleDate::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // A rejected call overwrites the previous value with 0 and Invalid; it does not leave the old
    // date in place.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > civil::DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        m_dt = 0.0;
        m_status = Status::Invalid;
        return false;
    }
    const double days = static_cast<double>(civil::DaysFromCivil(year, month, day) - civil::kOleEpochDay);
    const double fraction = ((hour * 60.0 + minute) * 60.0 + second) / 86400.0;
    // 1899-12-29 06:00 is day -1 plus 0.25, so -0.75 on the time line and -1.25 as stored.
    m_dt = Raw(days + fraction);
    m_status = Status::Valid;
    return true;
}

OleDate OleDate::FromLocalFileTime(LocalFileTime time)
{
    // Floor division keeps the rest within 0 to one day even for ticks before 1601. Splitting off
    // the days also keeps the large tick count out of the floating-point sum.
    const std::int64_t day = civil::FloorDiv(time.ticks, kFileTimeTicksPerDay);
    const std::int64_t rest = time.ticks - day * kFileTimeTicksPerDay;
    const double linear = static_cast<double>(day + civil::kFileTimeEpochDay - civil::kOleEpochDay) +
                          static_cast<double>(rest) / static_cast<double>(kFileTimeTicksPerDay);
    return FromLinear(linear);
}

OleDate OleDate::Now(const IWallClock& clock)
{
    return FromLocalFileTime(clock.NowLocal());
}

OleDate OleDate::Today(const IWallClock& clock)
{
    // Reads the clock once and cuts the result to midnight, so the date cannot change between two
    // readings.
    return Now(clock).DateOnly();
}

std::optional<OleDate::Parts> OleDate::Split() const
{
    if (m_status != Status::Valid)
        return std::nullopt;
    // Round to the millisecond first (a value built from whole seconds may sit a hair below them),
    // then take the whole seconds, as a clock reading does.
    const std::int64_t totalMs = std::llround(Linear(m_dt) * 86'400'000.0);
    // For -0.75 days, totalMs is -64,800,000: the floor gives day -1 and leaves 21,600 seconds,
    // which is 06:00. Plain division would give day 0 and a negative time.
    const std::int64_t dayNumber = civil::FloorDiv(totalMs, 86'400'000);
    const std::int64_t secondOfDay = (totalMs - dayNumber * 86'400'000) / 1000;
    Parts p{};
    p.civilDay = dayNumber + civil::kOleEpochDay;
    p.date = civil::CivilFromDays(p.civilDay);
    p.hour = static_cast<int>(secondOfDay / 3600);
    p.minute = static_cast<int>(secondOfDay / 60 % 60);
    p.second = static_cast<int>(secondOfDay % 60);
    return p;
}

int OleDate::GetYear() const
{
    // The getters share this pattern: each splits the value anew and returns -1 when the date is
    // not Valid.
    const auto p = Split();
    return p ? static_cast<int>(p->date.year) : -1;
}
int OleDate::GetMonth() const
{
    const auto p = Split();
    return p ? p->date.month : -1;
}
int OleDate::GetDay() const
{
    const auto p = Split();
    return p ? p->date.day : -1;
}
int OleDate::GetHour() const
{
    const auto p = Split();
    return p ? p->hour : -1;
}
int OleDate::GetMinute() const
{
    const auto p = Split();
    return p ? p->minute : -1;
}
int OleDate::GetSecond() const
{
    const auto p = Split();
    return p ? p->second : -1;
}
int OleDate::GetDayOfWeek() const
{
    const auto p = Split();
    // One higher than the dayOfWeek that CalendarFromLocalFileTime gives for the same day.
    return p ? civil::WeekdayFromDays(p->civilDay) + 1 : -1;
}

OleDate OleDate::DateOnly() const
{
    const auto p = Split();
    // Returned unchanged, so a Null date stays Null and does not turn Invalid.
    if (!p)
        return *this;
    return OleDate(static_cast<int>(p->date.year), p->date.month, p->date.day);
}

std::optional<LocalFileTime> OleDate::ToLocalFileTime() const
{
    if (m_status != Status::Valid)
        return std::nullopt;
    const std::int64_t ms = std::llround(Linear(m_dt) * 86'400'000.0);
    const std::int64_t epochShiftMs = (civil::kOleEpochDay - civil::kFileTimeEpochDay) * 86'400'000;
    // Dates from year 100 up to the end of 1600 are valid here but lie before the first file time,
    // so they have no result.
    if (ms + epochShiftMs < 0)
        return std::nullopt;
    return LocalFileTime{(ms + epochShiftMs) * kFileTimeTicksPerMillisecond};
}

QString OleDate::Format(const QString& format) const
{
    // A date that is not Valid formats as a null string, whatever literal text the format holds.
    const auto p = Split();
    if (!p)
        return QString();
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A lone % at the end has no letter after it and is copied as ordinary text.
        if (c != u'%' || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        // Advancing i consumes the letter too, so it is not copied again on the next round.
        const QChar f = format.at(++i);
        switch (f.unicode()) {
        case u'Y': out.append(QString::number(p->date.year).rightJustified(4, u'0')); break;
        case u'y': out.append(QString::number(p->date.year % 100).rightJustified(2, u'0')); break;
        case u'm': out.append(QString::number(p->date.month).rightJustified(2, u'0')); break;
        case u'd': out.append(QString::number(p->date.day).rightJustified(2, u'0')); break;
        case u'H': out.append(QString::number(p->hour).rightJustified(2, u'0')); break;
        case u'M': out.append(QString::number(p->minute).rightJustified(2, u'0')); break;
        case u'S': out.append(QString::number(p->second).rightJustified(2, u'0')); break;
        case u'%': out.append(u'%'); break;
        default:
            // Unknown letters are passed through with their %, so a format of %q yields %q.
            out.append(u'%');
            out.append(f);
            break;
        }
    }
    return out;
}

std::array<std::uint8_t, OleDate::kWireSize> OleDate::ToWire() const
{
    std::array<std::uint8_t, kWireSize> bytes{};
    // Layout: the raw double in the first 8 bytes, then the status as a 32-bit integer. FromWire
    // reads the same offsets.
    std::memcpy(bytes.data(), &m_dt, 8);
    const std::int32_t status = static_cast<std::int32_t>(m_status);
    std::memcpy(bytes.data() + 8, &status, 4);
    return bytes;
}

OleDate OleDate::FromWire(std::span<const std::uint8_t, kWireSize> bytes)
{
    double dt = 0.0;
    std::int32_t status = 0;
    std::memcpy(&dt, bytes.data(), 8);
    std::memcpy(&status, bytes.data() + 8, 4);
    OleDate d;
    // The fields are set directly and not through the constructor, which could not carry a Null
    // status over.
    d.m_dt = std::isfinite(dt) ? dt : 0.0;
    switch (status) {
    case static_cast<std::int32_t>(Status::Valid):
        // A Valid status in the bytes is not taken at its word: the number must also be finite and
        // in range.
        d.m_status = (std::isfinite(dt) && InRange(Linear(dt))) ? Status::Valid : Status::Invalid;
        break;
    case static_cast<std::int32_t>(Status::Null):
        d.m_status = Status::Null;
        break;
    default:
        // Any other number is mapped to Invalid and not cast, so m_status holds only known values.
        d.m_status = Status::Invalid;
        break;
    }
    return d;
}

OleDate OleDate::operator+(OleDateSpan span) const
{
    // The date's own status wins over the span's: Null plus an invalid span is still Null.
    if (m_status != Status::Valid) {
        return *this;
    }
    if (!span.IsValid())
        return MakeInvalid();
    // Adding to the raw value would go wrong before the epoch. Stored -1.25 plus half a day is
    // -0.75 + 0.5 = -0.25 on the time line, stored as -1.75; raw addition would give -0.75, which
    // reads as 18:00 a day later.
    return FromLinear(Linear(m_dt) + span.GetTotalDays());
}

OleDate OleDate::operator-(OleDateSpan span) const
{
    if (m_status != Status::Valid)
        return *this;
    if (!span.IsValid())
        return MakeInvalid();
    return FromLinear(Linear(m_dt) - span.GetTotalDays());
}

OleDateSpan OleDate::operator-(const OleDate& other) const
{
    if (m_status != Status::Valid || other.m_status != Status::Valid)
        return OleDateSpan::MakeInvalid();
    return OleDateSpan(Linear(m_dt) - Linear(other.m_dt));
}

bool OleDate::operator==(const OleDate& other) const
{
    // The tolerance absorbs rounding in the day fractions. operator< has none, so two dates can
    // compare equal and still be ordered.
    if (m_status == Status::Valid && other.m_status == Status::Valid)
        return std::fabs(Linear(m_dt) - Linear(other.m_dt)) < kHalfSecond;
    // Without two Valid dates only the status counts: two Invalid dates are equal even if their
    // stored numbers differ.
    return m_status == other.m_status;
}

bool OleDate::operator<(const OleDate& other) const
{
    // A date that is not Valid is neither less nor greater than another, so such dates must be
    // filtered out before sorting.
    if (m_status != Status::Valid || other.m_status != Status::Valid)
        return false;
    return Linear(m_dt) < Linear(other.m_dt);
}

}  // namespace platform

#pragma once
// A calendar date and time stored as days since 1899-12-30 00:00:00 in a double (the fraction is
// the time of day), with a validity status. Playlists keep their base date this way and the two
// playout machines exchange it as 12 bytes, so the representation and its quirks are fixed:
//  - For days before 1899-12-30 the fraction still counts forwards from midnight: -1.25 is
//    1899-12-29 06:00. Arithmetic and ordering work on the continuous time line, not the raw double.
//  - Equality has a tolerance: two valid dates less than half a second apart are equal. Ordering
//    (<, >) has none, so a < b and a == b can both hold; <= and >= are "< or ==" and "> or ==".
//  - Broken-down fields (year ... second) are those of a clock reading: the value is rounded to the
//    millisecond (so floating-point noise never turns 10:00:00 into 09:59:59), then cut to the second.
// Valid dates lie between 0100-01-01 and the end of 9999-12-31. Results of arithmetic outside that
// range, and any input with an out-of-range field, are Invalid. A plain value type: thread-safe to
// copy, never throws.
#include "PlatformOs/FileTime.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// A length of time in days (may be negative). Invalid when made from an invalid date.
class OleDateSpan {
public:
    constexpr OleDateSpan() = default;
    constexpr explicit OleDateSpan(double days) : m_days(days) {}
    static constexpr OleDateSpan FromDhms(double days, double hours, double minutes, double seconds)
    {
        return OleDateSpan(days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0);
    }
    static constexpr OleDateSpan FromSeconds(double seconds) { return OleDateSpan(seconds / 86400.0); }
    static constexpr OleDateSpan MakeInvalid()
    {
        OleDateSpan s;
        s.m_valid = false;
        return s;
    }

    constexpr double GetTotalDays() const noexcept { return m_days; }
    constexpr double GetTotalSeconds() const noexcept { return m_days * 86400.0; }
    constexpr bool IsValid() const noexcept { return m_valid; }

private:
    double m_days = 0.0;
    bool m_valid = true;
};

class OleDate {
public:
    // Values are the ones carried in the 4-byte status of the exchanged form.
    enum class Status : std::int32_t { Valid = 0, Invalid = 1, Null = 2 };

    static constexpr std::size_t kWireSize = 12;  // 8-byte little-endian double, then 4-byte status
    static constexpr double kHalfSecond = 0.5 / 86400.0;

    // 0.0: 1899-12-30 00:00:00, valid.
    constexpr OleDate() = default;
    // Raw days; Invalid when not finite or outside the valid range.
    explicit OleDate(double days);
    // Invalid when any field is out of range (year 100-9999, a real day of that month, 0-23:0-59:0-59).
    OleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static OleDate MakeInvalid();
    // The local time of a file time (milliseconds kept). Invalid for times the date cannot hold.
    static OleDate FromLocalFileTime(LocalFileTime time);
    static OleDate Now(const IWallClock& clock = SystemWallClock::Instance());
    // Today at 00:00:00.
    static OleDate Today(const IWallClock& clock = SystemWallClock::Instance());

    // Set the whole value; return false and leave the date Invalid when a field is out of range.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    bool SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

    double GetDays() const noexcept { return m_dt; }
    Status GetStatus() const noexcept { return m_status; }
    bool IsValid() const noexcept { return m_status == Status::Valid; }
    void SetStatus(Status status) noexcept { m_status = status; }

    // -1 when the date is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday ... 7 Saturday

    // The same day at 00:00:00; an invalid date stays as it is.
    OleDate DateOnly() const;

    // nullopt when invalid or before 1601; rounded to the millisecond.
    std::optional<LocalFileTime> ToLocalFileTime() const;

    // strftime-like: %Y %m %d %H %M %S %y %% (others copied as they stand). Empty when not valid.
    QString Format(const QString& format) const;

    // The 12-byte exchanged form, and back. An unknown status, a non-finite value or a valid
    // status with an out-of-range value reads as Invalid.
    std::array<std::uint8_t, kWireSize> ToWire() const;
    static OleDate FromWire(std::span<const std::uint8_t, kWireSize> bytes);

    OleDate operator+(OleDateSpan span) const;
    OleDate operator-(OleDateSpan span) const;
    OleDate& operator+=(OleDateSpan span) { return *this = *this + span; }
    OleDate& operator-=(OleDateSpan span) { return *this = *this - span; }
    OleDateSpan operator-(const OleDate& other) const;

    bool operator==(const OleDate& other) const;
    bool operator<(const OleDate& other) const;
    bool operator>(const OleDate& other) const { return other < *this; }
    bool operator<=(const OleDate& other) const { return *this < other || *this == other; }
    bool operator>=(const OleDate& other) const { return *this > other || *this == other; }

private:
    struct Parts;
    std::optional<Parts> Split() const;

    double m_dt = 0.0;
    Status m_status = Status::Valid;
};

}  // namespace platform

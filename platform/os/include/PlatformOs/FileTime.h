#pragma once
// Local file times: 64-bit counts of 100-nanosecond units since 1 January 1601 00:00:00 of the
// local wall clock (not UTC). The play clock that the two playout machines exchange is such a
// value, so a daylight-saving change moves it like any wall clock. All functions are thread-safe
// and never throw.
#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

inline constexpr std::int64_t kFileTimeTicksPerMillisecond = 10'000;
inline constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kFileTimeTicksPerDay = 864'000'000'000;

struct LocalFileTime {
    std::int64_t ticks = 0;  // 100-ns units since 1601-01-01 00:00:00 local time
    friend auto operator<=>(const LocalFileTime&, const LocalFileTime&) = default;
};

// A broken-down local time with milliseconds.
struct LocalCalendarTime {
    int year = 1601;          // 1601 to 30827
    int month = 1;            // 1 to 12
    int dayOfWeek = 1;        // 0 Sunday to 6 Saturday; ignored when converting to a file time
    int day = 1;              // 1 to the length of the month
    int hour = 0;             // 0 to 23
    int minute = 0;           // 0 to 59
    int second = 0;           // 0 to 59
    int milliseconds = 0;     // 0 to 999
    friend bool operator==(const LocalCalendarTime&, const LocalCalendarTime&) = default;
};

// nullopt when any part is out of its range (a 31 April, a hour 24, a year before 1601).
std::optional<LocalFileTime> LocalFileTimeFromCalendar(const LocalCalendarTime& time);

// nullopt for negative counts and counts past the year 30827.
std::optional<LocalCalendarTime> CalendarFromLocalFileTime(LocalFileTime time);

// Seconds from 1601-01-01 to 1970-01-01: moves a file-time count onto the Unix epoch.
inline constexpr std::int64_t kFileTimeSecondsTo1970 = 11'644'473'600;

// The wall clock, as a local file time and as UTC seconds since 1970 (the form caption start and
// end times take when they are absolute). Tests give code a ManualWallClock instead of the system one.
class IWallClock {
public:
    virtual ~IWallClock() = default;
    virtual LocalFileTime NowLocal() const = 0;
    // Whole seconds since 1970-01-01 00:00:00 UTC, rounded toward minus infinity.
    virtual std::int64_t NowUtcSeconds() const = 0;
};

class SystemWallClock final : public IWallClock {
public:
    LocalFileTime NowLocal() const override;
    std::int64_t NowUtcSeconds() const override;
    static SystemWallClock& Instance();
};

// Moves only when told. Its UTC reading is the local reading less a fixed offset (local minus UTC,
// 0 unless set), so a test can place a time zone anywhere without touching TZ.
class ManualWallClock final : public IWallClock {
public:
    explicit ManualWallClock(LocalFileTime start) : m_ticks(start.ticks) {}
    LocalFileTime NowLocal() const override { return LocalFileTime{m_ticks.load()}; }
    std::int64_t NowUtcSeconds() const override;
    void Set(LocalFileTime to) { m_ticks = to.ticks; }
    void AdvanceTicks(std::int64_t ticks) { m_ticks += ticks; }
    void SetUtcOffsetSeconds(std::int64_t localMinusUtc) { m_utcOffsetSeconds = localMinusUtc; }

private:
    std::atomic<std::int64_t> m_ticks;
    std::atomic<std::int64_t> m_utcOffsetSeconds{0};
};

// The system wall clock now, in local time.
LocalFileTime LocalFileTimeNow();

}  // namespace platform

/*
 * Exercises OleDate, which holds a moment as a count of days from 30 December 1899, together with
 * its span type. Two tables feed parameterized tests: one ties calendar fields to raw day values
 * in both directions, the other adds a span and then takes it away again. The single tests cover
 * what the tables leave out: invalid and null states, tolerant equality, file times, a hand-driven
 * clock, text formatting and the 12-byte wire form. Tests share no state, so they can run in any
 * order.
 */
#include "PlatformOs/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using platform::OleDate;
using platform::OleDateSpan;

namespace {
struct Fields {
    int y, mo, d, h, mi, s;
};
// Uses EXPECT, not ASSERT, so one wrong field does not hide the others and the calling test goes
// on. Failures carry the line numbers of this helper, not those of the caller.
void ExpectFields(const OleDate& date, Fields f)
{
    EXPECT_EQ(date.GetYear(), f.y);
    EXPECT_EQ(date.GetMonth(), f.mo);
    EXPECT_EQ(date.GetDay(), f.d);
    EXPECT_EQ(date.GetHour(), f.h);
    EXPECT_EQ(date.GetMinute(), f.mi);
    EXPECT_EQ(date.GetSecond(), f.s);
}
}  // namespace

struct KnownDate {
    Fields fields;
    // The whole part picks the day and the size of the fraction gives the time, also below zero:
    // -1.25 is day -1 (29 December) plus 0.25 * 24 = 6 hours.
    double days;
};
class OleDateKnownValues : public ::testing::TestWithParam<KnownDate> {};

TEST_P(OleDateKnownValues, FieldsAndRawDaysAgreeBothWays)
{
    const auto& c = GetParam();
    const OleDate fromFields(c.fields.y, c.fields.mo, c.fields.d, c.fields.h, c.fields.mi, c.fields.s);
    // Stops here on an invalid date, whose fields would all read -1 and bury the real cause under
    // further failures.
    ASSERT_TRUE(fromFields.IsValid());
    EXPECT_DOUBLE_EQ(fromFields.GetDays(), c.days);
    const OleDate fromDays(c.days);
    ASSERT_TRUE(fromDays.IsValid());
    ExpectFields(fromDays, c.fields);
}

// The last two rows are the first and last days of the supported range; years 99 and 10000 are
// refused in a later test.
INSTANTIATE_TEST_SUITE_P(Calendar, OleDateKnownValues, ::testing::Values(
    KnownDate{{1899, 12, 30, 0, 0, 0}, 0.0},
    KnownDate{{1900, 1, 1, 0, 0, 0}, 2.0},
    KnownDate{{1970, 1, 1, 0, 0, 0}, 25569.0},
    KnownDate{{2016, 3, 7, 0, 0, 0}, 42436.0},
    KnownDate{{2016, 3, 7, 18, 0, 0}, 42436.75},
    KnownDate{{2000, 2, 29, 12, 0, 0}, 36585.5},
    // Before the origin the fraction still counts forwards from that day's midnight.
    KnownDate{{1899, 12, 29, 6, 0, 0}, -1.25},
    KnownDate{{1899, 12, 28, 18, 0, 0}, -2.75},
    KnownDate{{100, 1, 1, 0, 0, 0}, -657434.0},
    KnownDate{{9999, 12, 31, 0, 0, 0}, 2958465.0}));

TEST(OleDate, DefaultIsTheOriginAndValid)
{
    const OleDate d;
    EXPECT_TRUE(d.IsValid());
    EXPECT_EQ(d.GetDays(), 0.0);
    ExpectFields(d, {1899, 12, 30, 0, 0, 0});
    EXPECT_EQ(d.GetDayOfWeek(), 7);  // a Saturday
}

TEST(OleDate, OutOfRangeFieldsGiveAnInvalidDateWhoseFieldsReadMinusOne)
{
    // Each row breaks one rule, and none may roll over into a neighbouring date: 29 February 2015
    // must not become 1 March, nor hour 24 the next day.
    const Fields bad[] = {{2016, 13, 1, 0, 0, 0}, {2015, 2, 29, 0, 0, 0}, {2016, 4, 31, 0, 0, 0}, {99, 12, 31, 0, 0, 0},
                          {10000, 1, 1, 0, 0, 0}, {2016, 1, 1, 24, 0, 0}, {2016, 1, 1, 0, 60, 0}, {2016, 1, 1, 0, 0, 60},
                          {2016, 0, 1, 0, 0, 0}, {2016, 1, 0, 0, 0, 0}};
    for (const auto& f : bad) {
        const OleDate d(f.y, f.mo, f.d, f.h, f.mi, f.s);
        EXPECT_FALSE(d.IsValid()) << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s;
        ExpectFields(d, {-1, -1, -1, -1, -1, -1});
        EXPECT_EQ(d.GetDayOfWeek(), -1);
        EXPECT_TRUE(d.Format(QStringLiteral("%Y")).isEmpty());
    }
    // NaN compares false with every number, so a range test has to be phrased so that NaN fails
    // it. 3e6 is finite but lies beyond 2958465, the last valid day.
    EXPECT_FALSE(OleDate(std::numeric_limits<double>::quiet_NaN()).IsValid());
    EXPECT_FALSE(OleDate(std::numeric_limits<double>::infinity()).IsValid());
    EXPECT_FALSE(OleDate(3e6).IsValid());
    OleDate d(2016, 3, 7);
    // A refused SetDate does not keep the earlier 7 March: it returns false and also leaves the
    // object invalid.
    EXPECT_FALSE(d.SetDate(2016, 2, 30));
    EXPECT_FALSE(d.IsValid());
}

struct SpanCase {
    Fields start;
    OleDateSpan span;
    Fields expected;
};
class OleDateArithmetic : public ::testing::TestWithParam<SpanCase> {};

TEST_P(OleDateArithmetic, AddsOnTheContinuousTimeLine)
{
    const auto& c = GetParam();
    const OleDate start(c.start.y, c.start.mo, c.start.d, c.start.h, c.start.mi, c.start.s);
    const OleDate sum = start + c.span;
    ASSERT_TRUE(sum.IsValid());
    ExpectFields(sum, c.expected);
    // Subtraction undoes the addition, and the difference of the two is the span.
    EXPECT_EQ(sum - c.span, start);
    // The equality above accepts up to half a second of error, so this is the stricter check: 1e-9
    // of a day is about 0.09 milliseconds.
    EXPECT_NEAR((sum - start).GetTotalDays(), c.span.GetTotalDays(), 1e-9);
}

// The last row shows why the stored value cannot simply be added to. Noon on 25 December 1899 is
// stored as -5.5 but lies at -4.5 on the time line; adding 10 gives 5.5, noon on 4 January, while
// -5.5 + 10 would give 3 January.
INSTANTIATE_TEST_SUITE_P(Spans, OleDateArithmetic, ::testing::Values(
    SpanCase{{2016, 2, 28, 23, 0, 0}, OleDateSpan::FromDhms(0, 2, 0, 0), {2016, 2, 29, 1, 0, 0}},
    SpanCase{{2015, 12, 31, 12, 0, 0}, OleDateSpan(1.0), {2016, 1, 1, 12, 0, 0}},
    // 90061000 ms after a base date: one day, one hour, one minute and one second.
    SpanCase{{2016, 3, 7, 0, 0, 0}, OleDateSpan::FromDhms(1, 1, 1, 1), {2016, 3, 8, 1, 1, 1}},
    SpanCase{{2016, 3, 7, 0, 0, 0}, OleDateSpan::FromDhms(0, 23, 59, 59), {2016, 3, 7, 23, 59, 59}},
    SpanCase{{2016, 3, 1, 0, 0, 0}, OleDateSpan(-1.0), {2016, 2, 29, 0, 0, 0}},
    // Across the origin, where the stored value changes its form.
    SpanCase{{1899, 12, 30, 3, 0, 0}, OleDateSpan::FromDhms(0, -6, 0, 0), {1899, 12, 29, 21, 0, 0}},
    SpanCase{{1899, 12, 29, 21, 0, 0}, OleDateSpan::FromDhms(0, 6, 0, 0), {1899, 12, 30, 3, 0, 0}},
    SpanCase{{1899, 12, 25, 12, 0, 0}, OleDateSpan(10.0), {1900, 1, 4, 12, 0, 0}}));

TEST(OleDate, NegativeStoredValueAfterArithmetic)
{
    // 03:00 at the origin is 0.125, and six hours less is -0.125 on the time line. Stored, that is
    // day -1 with 21 / 24 = 0.875 as its fraction, hence -1.875.
    const OleDate d = OleDate(1899, 12, 30, 3, 0, 0) - OleDateSpan::FromDhms(0, 6, 0, 0);
    EXPECT_DOUBLE_EQ(d.GetDays(), -1.875);
}

TEST(OleDate, ArithmeticLeavingTheRangeOrOnInvalidDatesIsInvalid)
{
    EXPECT_FALSE((OleDate(9999, 12, 31, 23, 0, 0) + OleDateSpan(1.0)).IsValid());
    EXPECT_FALSE((OleDate(100, 1, 1) - OleDateSpan::FromSeconds(1)).IsValid());
    const OleDate invalid = OleDate::MakeInvalid();
    EXPECT_FALSE((invalid + OleDateSpan(1.0)).IsValid());
    // Subtracting two dates yields a span, so spans need an invalid state of their own to carry
    // the failure on.
    EXPECT_FALSE((invalid - OleDate(2016, 3, 7)).IsValid());
    EXPECT_FALSE((OleDate(2016, 3, 7) + OleDateSpan::MakeInvalid()).IsValid());
    OleDate null;
    null.SetStatus(OleDate::Status::Null);
    // Null must come through arithmetic as Null rather than turn into Invalid, so that a missing
    // date stays distinct from a bad one.
    EXPECT_EQ((null + OleDateSpan(1.0)).GetStatus(), OleDate::Status::Null);
}

TEST(OleDate, EqualityHasAHalfSecondToleranceAndOrderingHasNone)
{
    const OleDate a(2016, 3, 7, 10, 0, 0);
    // Here a == near and a < near hold together, so code must not take one as ruling out the
    // other. The equality is not transitive either: two steps of 0.4 seconds end 0.8 apart.
    const OleDate near = a + OleDateSpan::FromSeconds(0.4);
    const OleDate far = a + OleDateSpan::FromSeconds(0.6);
    EXPECT_TRUE(a == near);
    EXPECT_TRUE(near == a);
    EXPECT_FALSE(a != near);
    EXPECT_TRUE(a < near);   // plain comparison of the values
    EXPECT_TRUE(near >= a);
    EXPECT_TRUE(near <= a);  // "less or equal" includes the tolerant equality
    EXPECT_FALSE(a == far);
    EXPECT_TRUE(a < far);
    EXPECT_FALSE(far <= a);
    EXPECT_TRUE(far > a);
    // Also across the origin, on the continuous time line.
    const OleDate beforeOrigin(1899, 12, 29, 23, 59, 59);
    // One second before the origin is stored as about -1.99999, not as a value just below zero.
    // Comparing stored values would put the two moments almost two days apart, and the tolerant
    // equality below would fail.
    EXPECT_TRUE(beforeOrigin < OleDate());
    EXPECT_TRUE(beforeOrigin + OleDateSpan::FromSeconds(0.7) == OleDate());
}

TEST(OleDate, EqualityAcrossStatuses)
{
    const OleDate valid(2016, 3, 7);
    OleDate null;
    null.SetStatus(OleDate::Status::Null);
    const OleDate invalidA = OleDate(2016, 13, 1);
    const OleDate invalidB = OleDate::MakeInvalid();
    // How a date became invalid does not matter for equality, but Invalid and Null stay different.
    EXPECT_TRUE(invalidA == invalidB);
    EXPECT_FALSE(invalidA == valid);
    EXPECT_FALSE(invalidA == null);
    // Neither < nor > holds between a valid and an invalid date, so a false < does not imply >=.
    EXPECT_FALSE(invalidA < valid);
    EXPECT_FALSE(valid < invalidA);
    EXPECT_FALSE(valid > invalidA);
}

TEST(OleDate, FieldsReadLikeAClock)
{
    // Sub-second parts are cut, never rounded up into the next day.
    const OleDate almostMidnight = OleDate(2016, 3, 7, 23, 59, 59) + OleDateSpan::FromSeconds(0.6);
    ExpectFields(almostMidnight, {2016, 3, 7, 23, 59, 59});
    EXPECT_EQ(almostMidnight.DateOnly(), OleDate(2016, 3, 7));
    // Values built from whole seconds by arithmetic read back as those seconds, whatever the
    // floating-point noise: every second of a day from a base date.
    const OleDate base(2016, 3, 7);
    // Steps by 7, which shares no factor with 60, so the samples spread over all second and minute
    // values.
    for (int s = 0; s < 86400; s += 7) {
        // For s = 3661 this splits into 1 hour, 61 % 60 = 1 minute and 1 second.
        const OleDate t = base + OleDateSpan::FromDhms(0, s / 3600, s / 60 % 60, s % 60);
        ASSERT_EQ(t.GetHour() * 3600 + t.GetMinute() * 60 + t.GetSecond(), s);
    }
    ExpectFields(OleDate(2016, 3, 7, 18, 30, 5).DateOnly(), {2016, 3, 7, 0, 0, 0});
}

TEST(OleDate, LocalFileTimeConversions)
{
    // The third value is the weekday counted from Sunday as 0: 1 January 1970 was a Thursday,
    // hence 4. The last one is milliseconds.
    const auto epoch = *platform::LocalFileTimeFromCalendar({1970, 1, 4, 1, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(OleDate::FromLocalFileTime(epoch).GetDays(), 25569.0);

    platform::LocalCalendarTime cal{2016, 3, 1, 7, 13, 45, 30, 250};
    const auto ft = *platform::LocalFileTimeFromCalendar(cal);
    const OleDate d = OleDate::FromLocalFileTime(ft);
    ExpectFields(d, {2016, 3, 7, 13, 45, 30});
    ASSERT_TRUE(d.ToLocalFileTime());
    EXPECT_EQ(d.ToLocalFileTime()->ticks, ft.ticks);  // milliseconds survive the round trip

    // File times count from 1 January 1601, so the day before has none. The first day itself gives
    // tick 0, which is a real result and must not be taken for a missing one.
    EXPECT_FALSE(OleDate(1600, 12, 31).ToLocalFileTime());
    EXPECT_FALSE(OleDate::MakeInvalid().ToLocalFileTime());
    EXPECT_EQ(OleDate(1601, 1, 1).ToLocalFileTime()->ticks, 0);
}

TEST(OleDate, NowAndTodayFollowTheGivenClock)
{
    platform::ManualWallClock clock(*platform::LocalFileTimeFromCalendar({2016, 3, 1, 7, 23, 59, 59, 900}));
    ExpectFields(OleDate::Today(clock), {2016, 3, 7, 0, 0, 0});
    ExpectFields(OleDate::Now(clock), {2016, 3, 7, 23, 59, 59});
    // The clock stood at 23:59:59.900, so these 100 milliseconds land exactly on midnight and both
    // Today and Now must move to 8 March.
    clock.AdvanceTicks(100 * platform::kFileTimeTicksPerMillisecond);
    ExpectFields(OleDate::Today(clock), {2016, 3, 8, 0, 0, 0});
    EXPECT_EQ(OleDate::Now(clock), OleDate(2016, 3, 8, 0, 0, 0));
}

TEST(OleDate, Format)
{
    const OleDate d(2016, 3, 7, 9, 5, 1);
    EXPECT_EQ(d.Format(QStringLiteral("%Y-%m-%d %H:%M:%S")), QStringLiteral("2016-03-07 09:05:01"));
    // An unknown code is kept as written: 16 from %y, one percent sign from %%, then %q unchanged.
    EXPECT_EQ(d.Format(QStringLiteral("%y%%%q")), QStringLiteral("16%%q"));
}

TEST(OleDate, WireFormIsTwelveLittleEndianBytes)
{
    const OleDate d(2016, 3, 7, 18, 0, 0);  // 42436.75
    const auto bytes = d.ToWire();
    // The first eight bytes are the double 0x40E4B89800000000, lowest byte first; the last four
    // hold the status, where zero means valid.
    const std::array<std::uint8_t, 12> expected = {0x00, 0x00, 0x00, 0x00, 0x98, 0xb8, 0xe4, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(OleDate::FromWire(bytes), d);
    // Needed besides the equality above, which would let an error of under half a second pass.
    EXPECT_DOUBLE_EQ(OleDate::FromWire(bytes).GetDays(), 42436.75);

    OleDate null;
    null.SetStatus(OleDate::Status::Null);
    EXPECT_EQ(OleDate::FromWire(null.ToWire()).GetStatus(), OleDate::Status::Null);
}

TEST(OleDate, ForgedWireFormsReadAsInvalid)
{
    // Copies the values in the machine's own byte order, so the forged bytes match the wire layout
    // only on a little-endian machine.
    auto make = [](double dt, std::int32_t status) {
        std::array<std::uint8_t, 12> b{};
        std::memcpy(b.data(), &dt, 8);
        std::memcpy(b.data() + 8, &status, 4);
        return b;
    };
    EXPECT_EQ(OleDate::FromWire(make(42436.0, 7)).GetStatus(), OleDate::Status::Invalid);
    EXPECT_EQ(OleDate::FromWire(make(42436.0, -1)).GetStatus(), OleDate::Status::Invalid);
    EXPECT_EQ(OleDate::FromWire(make(std::numeric_limits<double>::quiet_NaN(), 0)).GetStatus(), OleDate::Status::Invalid);
    EXPECT_EQ(OleDate::FromWire(make(1e300, 0)).GetStatus(), OleDate::Status::Invalid);
    EXPECT_EQ(OleDate::FromWire(make(42436.0, 1)).GetStatus(), OleDate::Status::Invalid);
    // The control case: the same day value with status 0 is accepted, so the refusals of 42436.0
    // above come from the status alone.
    EXPECT_TRUE(OleDate::FromWire(make(42436.0, 0)).IsValid());
}

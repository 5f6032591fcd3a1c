/*
 * Checks the conversion between calendar fields, day numbers held as floating point, and Unix
 * seconds. A day number counts days from 1899-12-30, with the time of day as its fraction. The
 * tests first pin encoding and decoding to known numbers, then use encodeDateTime to build the
 * expected values for the time zone and weekday tests. Those zone tests hold only while the
 * process runs with Berlin's rules.
 */
#include "app/date_time.h"

#include <cmath>

#include <gtest/gtest.h>

namespace nmw {
namespace {

TEST(DateTime_EncodesAndDecodes_RoundTrip, Table)
{
    struct Case
    {
        const char* name;
        TDateTimeParts parts;
        // Before day zero the sign belongs to the day alone and the fraction still counts forward:
        // 1899-12-29 06:00 is day -1 plus a quarter day, written -1.25, not -0.75.
        double expected;
    };
    const Case cases[] = {
        {"epoch of the scale", {1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {"noon next day", {1899, 12, 31, 12, 0, 0, 0}, 1.5},
        {"before the epoch keeps a forward fraction", {1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {"unix epoch", {1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {"leap day", {2024, 2, 29, 18, 0, 0, 0}, 45351.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateTime value = encodeDateTime(c.parts);
        EXPECT_DOUBLE_EQ(value, c.expected);
        const TDateTimeParts back = decodeDateTime(value);
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.month, c.parts.month);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
        EXPECT_EQ(back.minute, c.parts.minute);
        EXPECT_EQ(back.second, c.parts.second);
    }
}

TEST(DateTime_RefusesInvalidFields, Table)
{
    // February 29 in a common year, months 13 and 0, year 0, hour 24 and minute 60. Each must be
    // refused, not carried over into the next field.
    const TDateTimeParts invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
        {0, 1, 1, 0, 0, 0, 0},     {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},
    };
    for (const TDateTimeParts& p : invalid) {
        EXPECT_FALSE(tryEncodeDateTime(p).has_value());
        EXPECT_THROW(encodeDateTime(p), std::invalid_argument);
    }
}

TEST(DateTime_DecodesMilliseconds_WithoutDrift, Rounding)
{
    // The last millisecond of a minute shows errors both ways: cutting the fraction short could
    // give 998, and rounding to whole seconds would spill into the next minute.
    const TDateTime value = encodeDateTime({2024, 5, 17, 8, 30, 59, 999});
    EXPECT_EQ(decodeDateTime(value).millisecond, 999);
    EXPECT_EQ(decodeDateTime(value).second, 59);
}

// The tests run in Europe/Berlin: +1 h in winter, +2 h in summer.
TEST(DateTime_ConvertsLocalAndUtc_ByTheRulesOfThatDate, Berlin)
{
    const TDateTime summerUtc = encodeDateTime({2024, 5, 17, 6, 30, 0, 0});
    EXPECT_DOUBLE_EQ(utcToLocal(summerUtc), encodeDateTime({2024, 5, 17, 8, 30, 0, 0}));
    const TDateTime winterUtc = encodeDateTime({2024, 1, 17, 6, 30, 0, 0});
    EXPECT_DOUBLE_EQ(utcToLocal(winterUtc), encodeDateTime({2024, 1, 17, 7, 30, 0, 0}));
    EXPECT_NEAR(localToUtc(utcToLocal(summerUtc)), summerUtc, 1e-9);

    EXPECT_DOUBLE_EQ(unixToLocalDateTime(0), encodeDateTime({1970, 1, 1, 1, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(localDateTimeToUnix(encodeDateTime({1970, 1, 1, 1, 0, 0, 0})), 0.0);
    // One second before the Unix epoch is a valid result of -1, the same value mktime returns for
    // failure, so it must not be taken for an error.
    EXPECT_DOUBLE_EQ(localDateTimeToUnix(encodeDateTime({1970, 1, 1, 0, 59, 59, 0})), -1.0);
}

// Instants on both sides of the autumn change (2024-10-27 01:00 UTC), asked in an order that
// returns to instants asked before: a remembered offset must be that instant's own.
TEST(DateTime_RepeatedInstants_KeepTheirOwnOffset, Berlin)
{
    const double change = utcDateTimeToUnix(encodeDateTime({2024, 10, 27, 1, 0, 0, 0}));
    // The fractional entries matter as well: change - 0.25 is still summer time, and rounding it
    // to the nearest second would give it the winter offset.
    const struct
    {
        double unix;
        int offsetHours;
    } instants[] = {{change - 1, 2}, {change, 1},      {change - 1, 2}, {change + 0.5, 1},
                    {change - 0.5, 2}, {change - 3600, 2}, {change, 1}, {change + 3600, 1},
                    {change - 1, 2},   {change + 86400, 1}, {change - 0.25, 2}};
    for (const auto& instant : instants) {
        SCOPED_TRACE(instant.unix - change);
        // The expected side adds the offset by hand and converts as UTC, so it doesn't depend on
        // the local rules being tested.
        EXPECT_DOUBLE_EQ(unixToLocalDateTime(instant.unix),
                         unixToUtcDateTime(instant.unix + instant.offsetHours * 3600.0));
    }
}

TEST(DateTime_SkippedSpringHour_IsMovedForward, Berlin)
{
    // 2024-03-31 02:30 does not exist in Berlin; the C library moves it to 03:30 CEST.
    const TDateTime skipped = encodeDateTime({2024, 3, 31, 2, 30, 0, 0});
    // The missing 02:30 is read with the winter offset of one hour, which gives 01:30 UTC.
    const TDateTime utc = localToUtc(skipped);
    EXPECT_DOUBLE_EQ(utc, encodeDateTime({2024, 3, 31, 1, 30, 0, 0}));
}

TEST(DateTime_DayOfWeek_CountsFromSunday, Table)
{
    EXPECT_EQ(dayOfWeek(encodeDateTime({2024, 5, 19, 0, 0, 0, 0})), 1); // a Sunday
    EXPECT_EQ(dayOfWeek(encodeDateTime({2024, 5, 17, 23, 0, 0, 0})), 6);
    // Day zero was a Saturday, the last day in a count that starts with Sunday as 1.
    EXPECT_EQ(dayOfWeek(0.0), 7);
    // -1.25 lies on 1899-12-29, a Friday. Rounding down to -2 would land on Thursday, so the day
    // has to be cut toward zero.
    EXPECT_EQ(dayOfWeek(-1.25), 6);
}

} // namespace
} // namespace nmw

#pragma once

// The program's date-time value: a double counting days since 1899-12-30 00:00 local time, the
// fraction being the time of day; 0 means "no date". Before that day the whole part counts
// backwards while the fraction still runs forwards (-1.25 is 1899-12-29 06:00), the encoding the
// program's files and scripts have always used.
//
// Local time and UTC are converted here and nowhere else, by the time-zone rules in force at the
// date in question (daylight saving included).

#include <cstdint>
#include <optional>

namespace nmw {

using TDateTime = double;

struct TDateTimeParts
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Nothing when a field is out of range (month 13, 30 February, hour 24, year 0 ...).
std::optional<TDateTime> tryEncodeDateTime(const TDateTimeParts& parts);
// As above, but throws std::invalid_argument for an invalid date or time.
TDateTime encodeDateTime(const TDateTimeParts& parts);
// Rounded to the nearest millisecond.
TDateTimeParts decodeDateTime(TDateTime value);

// Calendar steps. Nothing when the result falls outside the years 1 to 9999.
// Months: the day is clamped to the last day of the resulting month (31 January + 1 month gives
// the last day of February); years step as twelve months, so 29 February lands on 28 February.
std::optional<TDateTime> tryIncMonths(TDateTime value, std::int64_t months);
// Adds a signed count of milliseconds on the continuous time scale.
std::optional<TDateTime> tryIncMilliseconds(TDateTime value, std::int64_t milliseconds);

// 1 = Sunday ... 7 = Saturday.
int dayOfWeek(TDateTime value);

// Unix time (seconds since 1970-01-01 UTC, with a fraction) to and from a local date-time.
TDateTime unixToLocalDateTime(double unixSeconds);
double localDateTimeToUnix(TDateTime local);
// Unix time to and from a date-time in UTC, with no zone involved.
TDateTime unixToUtcDateTime(double unixSeconds);
double utcDateTimeToUnix(TDateTime utc);

TDateTime utcToLocal(TDateTime utc);
TDateTime localToUtc(TDateTime local);

// The current local time, with milliseconds.
TDateTime Now();

} // namespace nmw

#include "app/date_time.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace nmw {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Milliseconds since 1899-12-30 00:00 on a continuous scale (no backwards whole part).
double toLinearMs(TDateTime value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    return whole * kMsPerDay + fraction * kMsPerDay;
}

TDateTime fromLinearMs(double ms)
{
    const double days = std::floor(ms / kMsPerDay);
    const double fraction = (ms - days * kMsPerDay) / kMsPerDay;
    if (days >= 0)
        return days + fraction;
    // Negative dates keep a forward-running fraction: day -2 at 06:00 is -2.25.
    return days - fraction;
}

std::int64_t linearMsRounded(TDateTime value)
{
    return static_cast<std::int64_t>(std::llround(toLinearMs(value)));
}

} // namespace

std::optional<TDateTime> tryEncodeDateTime(const TDateTimeParts& p)
{
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > daysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
        p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        return std::nullopt;
    const double days = static_cast<double>(daysFromCivil(p.year, static_cast<unsigned>(p.month),
                                                          static_cast<unsigned>(p.day))) +
                        kUnixEpochDays;
    const double ms = ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond;
    return fromLinearMs(days * kMsPerDay + ms);
}

TDateTime encodeDateTime(const TDateTimeParts& parts)
{
    if (const auto value = tryEncodeDateTime(parts))
        return *value;
    throw std::invalid_argument("Invalid date or time");
}

TDateTimeParts decodeDateTime(TDateTime value)
{
    const std::int64_t ms = linearMsRounded(value);
    std::int64_t days = ms / 86400000;
    std::int64_t rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    TDateTimeParts p;
    civilFromDays(days - static_cast<std::int64_t>(kUnixEpochDays), p.year, p.month, p.day);
    p.hour = static_cast<int>(rest / 3600000);
    p.minute = static_cast<int>(rest / 60000 % 60);
    p.second = static_cast<int>(rest / 1000 % 60);
    p.millisecond = static_cast<int>(rest % 1000);
    return p;
}

std::optional<TDateTime> tryIncMonths(TDateTime value, std::int64_t months)
{
    TDateTimeParts p = decodeDateTime(value);
    // Far beyond the years 1 to 9999 in either direction: no overflow below.
    if (months > 120000 || months < -120000)
        return std::nullopt;
    const std::int64_t total = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
    const std::int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    if (year < 1 || year > 9999)
        return std::nullopt;
    p.year = static_cast<int>(year);
    p.month = static_cast<int>(total - year * 12) + 1;
    p.day = std::min(p.day, daysInMonth(p.year, p.month));
    return tryEncodeDateTime(p);
}

std::optional<TDateTime> tryIncMilliseconds(TDateTime value, std::int64_t milliseconds)
{
    // The range of the years 1 to 9999 in milliseconds, with room to spare: sums stay exact.
    constexpr std::int64_t kSpan = 4'000'000LL * 86'400'000LL;
    if (milliseconds > kSpan || milliseconds < -kSpan)
        return std::nullopt;
    const std::int64_t ms = linearMsRounded(value) + milliseconds;
    const TDateTime result = fromLinearMs(static_cast<double>(ms));
    const TDateTimeParts p = decodeDateTime(result);
    if (p.year < 1 || p.year > 9999)
        return std::nullopt;
    return result;
}

int dayOfWeek(TDateTime value)
{
    const std::int64_t ms = linearMsRounded(value);
    std::int64_t days = ms / 86400000;
    if (ms < 0 && ms % 86400000 != 0)
        --days;
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime unixToUtcDateTime(double unixSeconds)
{
    return fromLinearMs((unixSeconds / kSecondsPerDay + kUnixEpochDays) * kMsPerDay);
}

double utcDateTimeToUnix(TDateTime utc)
{
    // Whole milliseconds: the day fraction of a double cannot hold more, and rounding here keeps
    // round trips exact.
    const auto epochMs = static_cast<std::int64_t>(kUnixEpochDays) * 86400000;
    return static_cast<double>(linearMsRounded(utc) - epochMs) / 1000.0;
}

namespace {

// The offsets of the last few instants this thread converted. A file's three times, and the files
// of one batch, often fall in the same second, and every localtime_r call takes the C library's
// process-wide time-zone lock, which the analysis threads would otherwise queue on. Exact seconds
// only: the zone is set once, at start-up.
class TZoneOffsetCache
{
public:
    std::optional<long> offsetAt(std::time_t t)
    {
        for (const TEntry& entry : entries_)
            if (entry.known && entry.t == t)
                return entry.offset;
        std::tm local{};
        if (localtime_r(&t, &local) == nullptr)
            return std::nullopt;
        entries_[next_] = {t, local.tm_gmtoff, true};
        next_ = (next_ + 1) % entries_.size();
        return local.tm_gmtoff;
    }

private:
    struct TEntry
    {
        std::time_t t = 0;
        long offset = 0;
        bool known = false;
    };
    std::array<TEntry, 4> entries_{};
    std::size_t next_ = 0;
};

} // namespace

TDateTime unixToLocalDateTime(double unixSeconds)
{
    thread_local TZoneOffsetCache offsets;
    const double whole = std::floor(unixSeconds);
    const std::optional<long> offset = offsets.offsetAt(static_cast<std::time_t>(whole));
    if (!offset)
        return unixToUtcDateTime(unixSeconds);
    // tm_gmtoff is the offset in force at that instant.
    return unixToUtcDateTime(unixSeconds + static_cast<double>(*offset));
}

double localDateTimeToUnix(TDateTime local)
{
    const double asUtc = utcDateTimeToUnix(local);
    const double whole = std::floor(asUtc);
    const double fraction = asUtc - whole;
    const auto wall = static_cast<std::time_t>(whole);
    std::tm parts{};
    gmtime_r(&wall, &parts);
    // mktime applies the rules of that date; tm_isdst = -1 lets it decide on daylight saving, and
    // a time inside the skipped hour of a spring change is moved forward the way the C library
    // does.
    parts.tm_isdst = -1;
    const std::time_t t = mktime(&parts);
    return static_cast<double>(t) + fraction;
}

TDateTime utcToLocal(TDateTime utc)
{
    return unixToLocalDateTime(utcDateTimeToUnix(utc));
}

TDateTime localToUtc(TDateTime local)
{
    return unixToUtcDateTime(localDateTimeToUnix(local));
}

TDateTime Now()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    return unixToLocalDateTime(ms / 1000.0);
}

} // namespace nmw

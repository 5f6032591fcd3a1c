/*
 * Turns the values behind rename tags into text: padded numbers, counters, dates, pieces of
 * strings, path parts, mail addresses, file contents and sizes. The public functions take a tag's
 * parameter list, read parameters by position, and hand the result to shared helpers; integers end
 * in one zero-padding routine and dates in one pattern interpreter. A date goes through adjustment
 * first and formatting second. Counters combine the item's index with the batch size, so their
 * width depends on the whole batch and not on the one item. The code keeps no mutable state of its
 * own, but reads the configuration, format settings and batch state on each call, so the same
 * parameters can give different text once those change.
 */
#include "tags/tag_formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "app/config.h"
#include "app/file_operations.h"
#include "app/format_settings.h"
#include "app/resource_strings.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "app/value_format.h"
#include "items/batch_state.h"
#include "items/batch_list.h"
#include "items/ren_info.h"

namespace nmw {

namespace {

// The program's date range (years 1 to 9999): an adjustment that leaves it is not applied.
constexpr TDateTime kMinDate = -693593.0;
constexpr TDateTime kMaxDate = 2958466.0;
// Adjustment numbers stop growing here; anything larger leaves the date range anyway.
constexpr std::int64_t kMaxAdjustNumber = 100000000;

// The sign is not part of the width: -5 with width 3 gives "-005". A width of zero or less, or one
// smaller than the digit count, pads nothing and never cuts digits. Base 16 comes out in upper
// case.
std::string paddedNumber(std::int64_t n, std::int64_t width, int base)
{
    char buffer[72];
    // Negating in unsigned arithmetic keeps the smallest 64-bit value valid; negating it as a
    // signed number would overflow.
    const std::uint64_t magnitude =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
    (void)error; // the buffer holds any 64-bit number in any base
    std::string digits(buffer, end);
    if (base == 16)
        digits = asciiUpper(digits);
    if (static_cast<std::int64_t>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width - static_cast<std::int64_t>(digits.size())),
                      '0');
    return n < 0 ? "-" + digits : digits;
}

// A parameter with a leading sign is read as a date adjustment, such as "+1d", and not as a
// format. The date, day, month and year functions share this test to tell the two apart.
bool startsWithSign(std::string_view text)
{
    return !text.empty() && (text.front() == '+' || text.front() == '-');
}

// Day of the week with Monday = 1 ... Sunday = 7.
int isoDayOfWeek(TDateTime date)
{
    const int sundayFirst = dayOfWeek(date); // 1 = Sunday
    return sundayFirst == 1 ? 7 : sundayFirst - 1;
}

// A day or month name for a format field starting with "x": long when the field is longer than
// three characters, cased by its first two characters.
std::string namedValue(std::string_view spec, const std::string& shortName,
                       const std::string& longName)
{
    // "xxx" picks the short name and "xxxx" the long one. Heads other than the three below, such
    // as a single "x" or "xX", leave the name cased as the resource has it.
    std::string name = spec.size() > 3 ? longName : shortName;
    const std::string_view head = spec.substr(0, 2);
    if (head == "xx") {
        name = utf8Lower(name);
    } else if (head == "XX") {
        name = utf8Upper(name);
    } else if (head == "Xx") {
        name = utf8Lower(name);
        if (!name.empty()) {
            // The first character may take several bytes, so its length is measured before the
            // split; upper-casing a single byte would damage a name that begins with an accented
            // or non-Latin letter.
            const std::size_t first = utf8CharLength(name, 0);
            name = utf8Upper(name.substr(0, first)) + name.substr(first);
        }
    }
    return name;
}

// The names are looked up only for a spec that asks for one: most texts want the number, and
// this runs for every item of a preview.
std::string dayOrMonthValue(int number, const TTagParams& params, int nameIndex,
                            std::string (*shortName)(int), std::string (*longName)(int))
{
    const std::string* given = TagParam(params, 0);
    std::string_view spec = given ? std::string_view(*given) : std::string_view("00");
    // With an adjustment in the first place no format was given, so the two-digit default applies.
    if (startsWithSign(spec))
        spec = "00";
    if (spec == "0")
        return std::to_string(number);
    if (spec == "00")
        return paddedNumber(number, 2, 10);
    if (!spec.empty() && (spec.front() == 'x' || spec.front() == 'X'))
        return namedValue(spec, shortName(nameIndex), longName(nameIndex));
    // An empty or unrecognised spec, for instance "000", gives empty text and not the number.
    return {};
}

// The month must be 1 to 12, since it indexes the table directly. Century years are leap years
// only when divisible by 400: 2000 has 29 days in February, 1900 has 28.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

TDateTime addMonths(TDateTime date, std::int64_t months)
{
    TDateTimeParts parts = decodeDateTime(date);
    // Months are counted from year 0, so a carry over the year end needs no special case. For 31
    // January 2024 plus one month the total is 2024 * 12 + 0 + 1 = 24289, which splits into year
    // 2024 and remainder 1, that is February.
    const std::int64_t total =
        static_cast<std::int64_t>(parts.year) * 12 + (parts.month - 1) + months;
    // 12 is January of year 1 and 120000 would be January of year 10000. Staying at 12 or above
    // also keeps the division and remainder below free of negative operands.
    if (total < 12 || total >= 10000 * 12)
        return date;
    parts.year = static_cast<int>(total / 12);
    parts.month = static_cast<int>(total % 12) + 1;
    // A day the target month lacks is pulled back to its last day, so 31 January 2024 plus one
    // month becomes 29 February. The time of day stays in the parts and is carried over.
    parts.day = std::min(parts.day, daysInMonth(parts.year, parts.month));
    return tryEncodeDateTime(parts).value_or(date);
}

// Dates are counted in days, so hours, minutes and seconds are added as fractions of a day. Years
// and months vary in length and go through the calendar parts instead. An unknown unit, including
// the '\0' that stands for no default, returns the date unchanged, and so does a sign of 0.
TDateTime applyAdjustment(TDateTime date, int sign, std::int64_t number, char unit)
{
    // The number is capped at kMaxAdjustNumber by AdjustDate, so neither this product nor the
    // later n * 12 can overflow 64 bits.
    const std::int64_t n = sign * number;
    TDateTime result = date;
    switch (unit) {
    case 'y':
        return addMonths(date, n * 12);
    case 'm':
        return addMonths(date, n);
    case 'd':
        result = date + static_cast<double>(n);
        break;
    case 'h':
        result = date + static_cast<double>(n) / 24.0;
        break;
    case 'n':
        result = date + static_cast<double>(n) / 1440.0;
        break;
    case 's':
        result = date + static_cast<double>(n) / 86400.0;
        break;
    default:
        return date;
    }
    return (result < kMinDate || result > kMaxDate) ? date : result;
}

// ---- date patterns ----------------------------------------------------------------------------

void appendDatePattern(std::string& out, TDateTime date, std::string_view format, int depth);

// The longest text a date format may give: far more than any name or metadata value holds, and a
// format of a million fields that each give a whole date would otherwise build tens of MiB.
constexpr std::size_t kMaxDateTextBytes = std::size_t{1} << 20;

// n (never negative here) in decimal, left-padded with zeros to width.
void appendNumber(std::string& out, std::int64_t n, int width)
{
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, n);
    (void)error; // the buffer holds any 64-bit number
    const auto digits = static_cast<int>(end - buffer);
    if (digits < width)
        out.append(static_cast<std::size_t>(width - digits), '0');
    out.append(buffer, end);
}

// Where the format's last am/pm marker starts; npos when it has none. An hour field is on the
// 12-hour clock when a marker follows it: comparing with this position once per field keeps the
// formatting linear in the format's length (a search of the rest per field would make a format of
// many hour fields quadratic).
std::size_t lastAmPmMarker(std::string_view format)
{
    std::size_t last = std::string_view::npos;
    for (const std::string_view marker : {"am/pm", "a/p", "ampm"})
        if (const std::size_t at = format.rfind(marker); at != std::string_view::npos)
            last = last == std::string_view::npos ? at : std::max(last, at);
    return last;
}

// Walks the format once from left to right; a run of one repeated character forms a field, and its
// length selects the form. Letters are recognised in lower case only, so callers lower-case the
// format first. depth is 0 for the outer call and grows when a field expands to one of the
// configured formats; such fields add nothing from depth 2 on, which ends the recursion even if a
// configured format refers to itself.
void appendDatePattern(std::string& out, TDateTime date, std::string_view format, int depth)
{
    const TFormatSettings& fs = FormatSettings();
    const TDateTimeParts parts = decodeDateTime(date);
    const std::size_t lastMarker = lastAmPmMarker(format);
    char lastToken = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        // Every field adds a bounded piece (a quoted text at most the format's own length).
        if (out.size() > kMaxDateTextBytes)
            throw std::length_error("The date format gives too long a text");
        const char c = format[i];
        if (c == '\'' || c == '"') {
            // Text between matching quotes is copied literally and the quotes are dropped. Without
            // a closing quote the rest of the format is literal, and i then stops at the end
            // instead of one past it.
            const std::size_t close = format.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? format.size() : close;
            out.append(format.substr(i + 1, end - i - 1));
            i = end == format.size() ? end : end + 1;
            continue;
        }
        std::size_t count = 1;
        while (i + count < format.size() && format[i + count] == c)
            ++count;
        char token = c;
        // Only lower-case letters update lastToken, so separators between hour and minute do not
        // break the link: in "hh:mm" the "mm" still follows an hour. It is then stored as 'n', so
        // a further "mm" means the month again.
        if (c >= 'a' && c <= 'z') {
            if (c == 'm' && lastToken == 'h')
                token = 'n'; // "mm" right after an hour means minutes
            lastToken = token;
        }
        switch (token) {
        // One or two letters give the day number, three or four the weekday name, five the
        // configured short date and six or more the long one. The name arrays start with Sunday,
        // matching dayOfWeek less one.
        case 'd':
            if (count == 1 || count == 2)
                appendNumber(out, parts.day, static_cast<int>(count));
            else if (count == 3)
                out += fs.shortDayNames[dayOfWeek(date) - 1];
            else if (count == 4)
                out += fs.longDayNames[dayOfWeek(date) - 1];
            else if (depth < 2)
                appendDatePattern(out, date,
                                  asciiLower(count == 5 ? fs.shortDateFormat : fs.longDateFormat),
                                  depth + 1);
            break;
        case 'm':
            if (count <= 2)
                appendNumber(out, parts.month, static_cast<int>(count));
            else if (count == 3)
                out += fs.shortMonthNames[parts.month - 1];
            else
                out += fs.longMonthNames[parts.month - 1];
            break;
        case 'y':
            if (count <= 2)
                appendNumber(out, parts.year % 100, 2);
            else
                appendNumber(out, parts.year, 4);
            break;
        case 'h': {
            int hour = parts.hour;
            // The marker must lie behind this field. On the 12-hour clock 13 becomes 1, while 0
            // and 12 both become 12.
            if (lastMarker != std::string_view::npos && lastMarker >= i + count) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            appendNumber(out, hour, count == 1 ? 1 : 2);
            break;
        }
        case 'n':
            appendNumber(out, parts.minute, count == 1 ? 1 : 2);
            break;
        case 's':
            appendNumber(out, parts.second, count == 1 ? 1 : 2);
            break;
        case 'z':
            appendNumber(out, parts.millisecond, count == 1 ? 1 : 3);
            break;
        case 't':
            if (depth < 2)
                appendDatePattern(out, date,
                                  asciiLower(count == 1 ? fs.shortTimeFormat : fs.longTimeFormat),
                                  depth + 1);
            break;
        case 'c':
            if (depth < 2) {
                appendDatePattern(out, date, asciiLower(fs.shortDateFormat), depth + 1);
                // At exactly midnight the time is left out and the date stands alone.
                if (parts.hour != 0 || parts.minute != 0 || parts.second != 0 ||
                    parts.millisecond != 0) {
                    out += ' ';
                    appendDatePattern(out, date, asciiLower(fs.longTimeFormat), depth + 1);
                }
            }
            break;
        // The markers have their own lengths, so this case advances i itself and uses continue to
        // skip the common step by count. An "a" that starts no marker is copied as a plain letter.
        case 'a': {
            const bool pm = parts.hour >= 12;
            const std::string_view rest = format.substr(i);
            if (rest.starts_with("am/pm")) {
                out += pm ? "pm" : "am";
                i += 5;
            } else if (rest.starts_with("a/p")) {
                out += pm ? 'p' : 'a';
                i += 3;
            } else if (rest.starts_with("ampm")) {
                out += pm ? fs.timePmString : fs.timeAmString;
                i += 4;
            } else {
                out += 'a';
                i += 1;
            }
            continue;
        }
        case '/':
            for (std::size_t k = 0; k < count; ++k)
                out += fs.dateSeparator;
            break;
        case ':':
            for (std::size_t k = 0; k < count; ++k)
                out += fs.timeSeparator;
            break;
        default:
            out.append(count, c);
            break;
        }
        i += count;
    }
    // The check in the loop runs before a field is added, so the last field needs this one. It
    // also covers the nested calls, which append to the same string.
    if (out.size() > kMaxDateTextBytes)
        throw std::length_error("The date format gives too long a text");
}

std::int64_t batchItemCount()
{
    return static_cast<std::int64_t>(BatchState().BatchItemCount);
}

// Checked-items replacement of the counter index.
int counterIndex(int index, bool onlyWhenCountDiffers)
{
    // Without the setting the index counts every item. With it, the position among the checked
    // items is used, so unchecked items leave no gaps in the numbering.
    if (!Config().renameIncnrSkipunchecked)
        return index;
    const TBatchState& state = BatchState();
    if (onlyWhenCountDiffers && state.BatchItemCount == state.CountedListSize())
        return index;
    return CountCheckedItemsBefore(index);
}

// The start is kept as text as well as a number, because its typed length sets a minimum width:
// "001" asks for three digits.
struct TCounter
{
    std::string startText;
    std::int64_t start = 0;
    std::int64_t step = 1;
    std::int64_t last = 0;
};

// The first parameter is the start and the second the step, both 1 when missing. Text that is no
// integer throws from ToTagInteger instead of falling back to a default.
TCounter readCounter(const TTagParams& params, bool convertStart)
{
    TCounter counter;
    const std::string* startParam = TagParam(params, 0);
    counter.startText = startParam ? *startParam : "1";
    if (convertStart)
        counter.start = ToTagInteger(counter.startText);
    if (const std::string* stepParam = TagParam(params, 1))
        counter.step = ToTagInteger(*stepParam);
    // The value after the last step decides the padding, so that all items get equally wide
    // numbers. With start 1, step 5 and 30 items it is 1 + 5 * 29 = 146.
    counter.last = counter.start + counter.step * (batchItemCount() - 1);
    return counter;
}

std::int64_t counterWidth(const TCounter& counter, int base)
{
    // The last value's digits as an unsigned 32-bit number: a negative last value counts 10.
    const auto digits = NumberOfDigits(static_cast<std::uint32_t>(counter.last), base);
    // Start "01" with step 1 and 120 items has a last value of 120, so the width is max(2, 3) = 3
    // and the first item reads "001".
    return std::max<std::int64_t>(static_cast<std::int64_t>(counter.startText.size()), digits);
}

} // namespace

// The strict reading: bad text throws std::invalid_argument with the text in the message.
// ToTagIntegerOr is the lenient counterpart.
std::int64_t ToTagInteger(std::string_view text)
{
    if (const std::optional<std::int64_t> value = ParseTagInteger(text))
        return *value;
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

// Takes a pointer so the result of TagParam can be passed on directly. A missing parameter and an
// unreadable one both give the fallback.
std::int64_t ToTagIntegerOr(const std::string* text, std::int64_t fallback)
{
    if (text == nullptr)
        return fallback;
    return ParseTagInteger(*text).value_or(fallback);
}

std::string PaddedDecimal(std::int64_t n, std::int64_t width)
{
    return paddedNumber(n, width, 10);
}

// ---- padding and numbers
// -------------------------------------------------------------------------

bool IsZeroPadSpec(std::string_view spec)
{
    return !spec.empty() && spec.size() <= 10 &&
           std::all_of(spec.begin(), spec.end(), [](char c) { return c == '0'; });
}

// A single digit 1 to 9 is the width itself, while a run of up to ten zeros gives the width by its
// length: "3" and "000" both turn "7" into "007". Other specs leave the value as it is. The length
// is counted in bytes, and longer values are not cut.
std::string PadTagValue(std::string_view value, std::string_view spec)
{
    std::size_t width = 0;
    if (spec.size() == 1 && spec.front() >= '1' && spec.front() <= '9')
        width = static_cast<std::size_t>(spec.front() - '0');
    else if (IsZeroPadSpec(spec))
        width = spec.size();
    std::string out;
    if (value.size() < width)
        out.assign(width - value.size(), '0');
    out += value;
    return out;
}

std::string FormatPaddedInt(std::int64_t n, const TTagParams& params)
{
    if (params.empty())
        return std::to_string(n);
    // Only the length of the first parameter matters, not its characters: "000" turns 7 into
    // "007".
    return paddedNumber(n, static_cast<std::int64_t>(params.front().size()), 10);
}

// A number below 1 gives empty text. With padding switched on, a known track count sets the width,
// so track 3 of 12 becomes "03". Without a count, the longer of the first parameter and the batch
// size's digits is used.
std::string FormatTrackValue(int number, const TTagParams& params, int count)
{
    if (number < 1)
        return {};
    std::int64_t width = 1;
    if (Config().renameIncnrZeropadding) {
        if (count >= 1) {
            width = NumberOfDigits(static_cast<std::uint32_t>(count), 10);
        } else {
            const std::int64_t given =
                params.empty() ? 0 : static_cast<std::int64_t>(params[0].size());
            width = std::max<std::int64_t>(
                given, NumberOfDigits(static_cast<std::uint32_t>(batchItemCount()), 10));
        }
    }
    return paddedNumber(number, width, 10);
}

std::string FormatImageDimension(int pixels, const TRenInfo& item, const TTagParams& params)
{
    if (pixels <= 0)
        return {};
    // A physical length needs both a unit in the second parameter and a known resolution;
    // otherwise the pixel count is given, padded by the first parameter.
    if (params.size() < 2 || item.DPI < 1)
        return FormatPaddedInt(pixels, params);
    const std::string unit = asciiLower(params[1]);
    // 300 pixels at 150 DPI are 2 inches, 5.08 cm or 50.8 mm before rounding to one decimal. The
    // first parameter plays no part here, and an unknown unit falls back to pixels.
    double length = 0;
    if (unit == "inch")
        length = static_cast<double>(pixels) / item.DPI;
    else if (unit == "cm")
        length = static_cast<double>(pixels) / item.DPI * 2.54;
    else if (unit == "mm")
        length = static_cast<double>(pixels) / item.DPI * 25.4;
    else
        return FormatPaddedInt(pixels, params);
    return FormatFixedDecimals(length, 1);
}

// ---- dates ------------------------------------------------------------------------------------

TDateTime AdjustDate(TDateTime date, std::string_view text, char defaultUnit)
{
    int sign = 0;
    std::int64_t number = 0;
    char unit = defaultUnit;
    // After a step the sign returns to 0, so every number needs a sign of its own: in "+1m2d" the
    // month is added, but the 2 days are multiplied by 0. With no number read yet nothing is
    // applied or reset.
    const auto apply = [&] {
        if (number <= 0)
            return;
        date = applyAdjustment(date, sign, number, unit);
        sign = 0;
        number = 0;
        unit = defaultUnit;
    };
    for (char c : text) {
        if (c == '+') {
            sign = 1;
        } else if (c == '-') {
            sign = -1;
        } else if (c >= '0' && c <= '9') {
            number = std::min(number * 10 + (c - '0'), kMaxAdjustNumber);
        } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') {
            unit = c;
            apply();
        }
    }
    // A number at the end without a unit letter is applied with the default unit; if that is '\0',
    // the date stays as it is.
    apply();
    return date;
}

TDateTime ApplyDateAdjustParams(TDateTime date, const TTagParams& params, char defaultUnit)
{
    // Unsigned parameters such as formats are passed over. The order counts: 30 January 2023 with
    // "+1m" then "+1d" gives 1 March, but with "+1d" then "+1m" it gives 28 February.
    for (const std::string& p : params)
        if (startsWithSign(p))
            date = AdjustDate(date, p, defaultUnit);
    return date;
}

std::string FormatDateByPattern(TDateTime date, std::string_view format)
{
    std::string out;
    appendDatePattern(out, date, format, 0);
    return out;
}

std::string FormatTagDate(const TTagParams& params, TDateTime date, std::string_view defaultFormat)
{
    std::string_view format = defaultFormat;
    if (const std::string* given = TagParam(params, 0)) {
        // A parameter that is empty or holds just spaces and control characters counts as not
        // given, so the default format stays in use.
        const bool blank = std::all_of(given->begin(), given->end(),
                                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
        if (!blank)
            format = *given;
    }
    // Tested before the adjustment, so that an unset date of 0 is not moved to a real-looking one.
    if (date <= 0)
        return {};
    if (const std::string* adjust = TagParam(params, 1);
        adjust != nullptr && startsWithSign(*adjust))
        date = AdjustDate(date, *adjust, '\0');
    // Lower-casing makes "YYYY-MM-DD" work like "yyyy-mm-dd". The temporary string lives until the
    // call returns, which is long enough for the view passed on.
    return FormatDateByPattern(date, asciiLower(format));
}

std::string FormatYearValue(int year, const TTagParams& params)
{
    std::string text = std::to_string(year);
    // Any unsigned two-character spec drops the first two digits, so 2024 becomes "24". An
    // adjustment like "+1" also has two characters and must not be taken for a format.
    if (const std::string* spec = TagParam(params, 0);
        spec != nullptr && spec->size() == 2 && !startsWithSign(*spec))
        text.erase(0, std::min<std::size_t>(2, text.size()));
    return text;
}

std::string FormatTimePartValue(int n, const TTagParams& params)
{
    const std::string* spec = TagParam(params, 0);
    // A one-character spec gives the bare number, and everything else, including no spec, pads to
    // two digits: 7 is "7" or "07".
    return paddedNumber(n, spec != nullptr && spec->size() == 1 ? 1 : 2, 10);
}

std::string FormatDayValue(TDateTime date, const TTagParams& params)
{
    // The number is the day of the month, whereas the name is looked up by weekday, with Monday as
    // 1.
    return dayOrMonthValue(decodeDateTime(date).day, params, isoDayOfWeek(date), ShortDayName,
                           LongDayName);
}

std::string FormatMonthValue(int month, const TTagParams& params)
{
    return dayOrMonthValue(month, params, month, ShortMonthName, LongMonthName);
}

std::string LongDayName(int day)
{
    if (day < 1 || day > 7)
        return {};
    return ResourceString("lang.day_long_" + std::to_string(day));
}

std::string ShortDayName(int day)
{
    if (day < 1 || day > 7)
        return {};
    return ResourceString("lang.day_short_" + std::to_string(day));
}

std::string LongMonthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    // Month keys carry two digits, as in "lang.month_03_long", unlike the day keys with their
    // single digit.
    return ResourceString("lang.month_" + paddedNumber(month, 2, 10) + "_long");
}

std::string ShortMonthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    return ResourceString("lang.month_" + paddedNumber(month, 2, 10) + "_short");
}

// ---- counters ---------------------------------------------------------------------------------

std::string IncNrValue(int index, const TTagParams& params)
{
    const TCounter counter = readCounter(params, true);
    // The index starts at 0, so the first item gets the start value itself.
    const std::int64_t value = counter.start + counter.step * counterIndex(index, true);
    if (!Config().renameIncnrZeropadding)
        return std::to_string(value);
    return paddedNumber(value, counterWidth(counter, 10), 10);
}

std::string DecNrValue(int index, const TTagParams& params)
{
    const TCounter counter = readCounter(params, true);
    // Counts the same series backwards: with start 1, step 1 and three items, none skipped, the
    // values are 3, 2, 1. The width is the one the rising counter would use.
    const std::int64_t value =
        counter.start + counter.step * (batchItemCount() - 1 - counterIndex(index, false));
    if (!Config().renameIncnrZeropadding)
        return std::to_string(value);
    return paddedNumber(value, counterWidth(counter, 10), 10);
}

std::string IncHexValue(int index, const TTagParams& params)
{
    const TCounter counter = readCounter(params, true);
    const std::int64_t value = counter.start + counter.step * counterIndex(index, false);
    // Width 0 switches padding off. With start 1, step 1 and 300 items the last value is 12C in
    // hexadecimal, so the tenth item reads "00A".
    return paddedNumber(value, Config().renameIncnrZeropadding ? counterWidth(counter, 16) : 0, 16);
}

std::string IncRomanValue(int index, const TTagParams& params)
{
    // The table must stay in falling order with the subtractive pairs included, because the loop
    // below takes the largest amount that still fits: 1994 becomes M, CM, XC, IV. Zero and
    // negative values have no numeral and give empty text.
    static constexpr std::pair<int, std::string_view> kNumerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    const TCounter counter = readCounter(params, true);
    std::int64_t value = counter.start + counter.step * counterIndex(index, false);
    if (value <= 0 || value > kMaxRomanValue)
        return {};
    std::string out;
    for (const auto& [amount, numeral] : kNumerals) {
        while (value >= amount) {
            out += numeral;
            value -= amount;
        }
    }
    return out;
}

std::string IncAlphaValue(int index, const TTagParams& params)
{
    const std::string* startParam = TagParam(params, 0);
    const std::string startText =
        startParam != nullptr && !startParam->empty() ? *startParam : std::string("A");
    // The first letter of the start decides the case of the whole result.
    const bool lowerCase = startText.front() >= 'a' && startText.front() <= 'z';
    const std::string* stepParam = TagParam(params, 1);
    const std::int64_t step = stepParam ? ToTagInteger(*stepParam) : 1;
    const std::int64_t value =
        LettersToNumber(startText, lowerCase) + step * counterIndex(index, false);
    if (value <= 0)
        return {};
    return NumberToLetters(value, lowerCase);
}

std::string SwitchValue(int index, const TTagParams& params)
{
    if (params.empty())
        return {};
    const std::int64_t idx = counterIndex(index, true);
    const auto n = static_cast<std::int64_t>(params.size());
    // Cycles through the parameters: with three of them, index 3 returns to the first. Adding n
    // before the second remainder keeps a negative index inside the list, so -1 selects the last.
    return params[static_cast<std::size_t>(((idx % n) + n) % n)];
}

// ---- parts of texts ---------------------------------------------------------------------------

std::string SubstrValue(std::string_view text, const TTagParams& params)
{
    // The third parameter is resolved first because the position search begins there, and the
    // count is in turn resolved from the position found. Position and count come first and second
    // in the list; if either is missing, the result is empty.
    std::int64_t start = 1;
    if (const std::string* startSpec = TagParam(params, 2))
        start = ResolvePositionFromLeft(text, *startSpec, 1, false);
    std::int64_t pos = 0;
    if (const std::string* posSpec = TagParam(params, 0))
        pos =
            ResolvePositionFromLeft(text, *posSpec, start < 0 ? 1 : static_cast<int>(start), false);
    std::int64_t count = 0;
    if (const std::string* countSpec = TagParam(params, 1); countSpec != nullptr && pos >= 1)
        count = ResolvePositionFromLeft(text, *countSpec, static_cast<int>(pos), true);
    if (pos < 1 || count < 1)
        return {};
    // Positions count characters from 1 and are converted to byte offsets here, so a multi-byte
    // character is not split. Position 2 with count 3 takes characters 2 to 4.
    const std::size_t from = utf8ByteOffset(text, static_cast<std::size_t>(pos - 1));
    const std::size_t to = utf8ByteOffset(text, static_cast<std::size_t>(pos - 1 + count));
    return std::string(text.substr(from, to - from));
}

std::string RSubstrValue(std::string_view text, const TTagParams& params)
{
    const auto length = static_cast<std::int64_t>(utf8CharCount(text));
    std::int64_t start = length;
    if (const std::string* startSpec = TagParam(params, 2))
        start = ResolvePositionFromRight(text, *startSpec, static_cast<int>(length), false);
    std::int64_t pos = 0;
    if (const std::string* posSpec = TagParam(params, 0))
        pos = ResolvePositionFromRight(text, *posSpec, static_cast<int>(start < 0 ? length : start),
                                       false);
    std::int64_t count = 0;
    if (const std::string* countSpec = TagParam(params, 1); countSpec != nullptr && pos >= 1)
        count = ResolvePositionFromRight(text, *countSpec, static_cast<int>(pos), true);
    if (pos < 1 || count < 1)
        return {};
    // pos is the last character wanted, numbered from the left, and count reaches back from it:
    // for "abcdef", pos 5 and count 2 give first 4 and last 5, so "de". A count larger than pos
    // starts at the first character. A range wholly behind the text leaves first above last and
    // gives nothing.
    const std::int64_t first = count > pos ? 1 : pos - count + 1;
    const std::int64_t last = std::min(pos, length);
    if (first > last)
        return {};
    const std::size_t from = utf8ByteOffset(text, static_cast<std::size_t>(first - 1));
    const std::size_t to = utf8ByteOffset(text, static_cast<std::size_t>(last));
    return std::string(text.substr(from, to - from));
}

// Returns count words from the index-th on, both at least 1, as one slice of the text, so the
// separators between them are kept. With a space as separator, index 2 and count 2 turn "one two
// three four" into "two three". If the text ends before the last word wanted, everything from the
// first wanted word on is returned.
std::string WordValue(std::string_view text, const TTagParams& params)
{
    const std::int64_t index = std::max<std::int64_t>(1, ToTagIntegerOr(TagParam(params, 0), 1));
    const std::int64_t count = std::max<std::int64_t>(1, ToTagIntegerOr(TagParam(params, 1), 1));
    const TWordSeparators& separators = Config().wordSeparators;
    const auto isSeparator = [&](char c) { return separators.test(static_cast<unsigned char>(c)); };

    std::int64_t word = 0;
    std::size_t from = std::string_view::npos;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        ++word;
        if (word == index)
            from = i;
        while (i < text.size() && !isSeparator(text[i]))
            ++i;
        if (word == index + count - 1)
            return std::string(text.substr(from, i - from));
    }
    if (from == std::string_view::npos)
        return std::string(text); // fewer words than index
    return std::string(text.substr(from));
}

std::string PathPartValue(const TRenInfo& item, const TTagParams& params)
{
    const std::int64_t index = ToTagIntegerOr(TagParam(params, 0), 1);
    // The index is clamped before it is narrowed to int, so a huge number cannot wrap round to a
    // small, valid one.
    std::string part =
        item.GetPathPart(static_cast<int>(std::clamp<std::int64_t>(index, INT32_MIN, INT32_MAX)));
    // A drive part such as "C:" loses its colon, which Windows does not allow in a file name.
    if (const std::size_t colon = part.find(':'); colon != std::string::npos)
        part.erase(colon, 1);
    return part;
}

std::string EmailAddressValue(const TRenInfo& item, std::string_view field,
                              const TTagParams& params)
{
    std::string value = item.GetMetaValue(field);
    const std::int64_t k0 = ToTagIntegerOr(TagParam(params, 0), 0);
    // Index 0 or no index keeps the whole field. A positive index picks an entry from the front
    // and a negative one from the back.
    if (!value.empty() && k0 != 0) {
        // Commas inside quoted display names do not separate entries.
        bool quoted = false;
        // Quoted commas become tabs for the split and are turned back in the chosen entry, so a
        // name like "Doe, Jane" stays in one piece.
        for (char& c : value) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && quoted)
                c = '\t';
        }
        std::vector<std::string> entries;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = value.find(',', start);
            entries.push_back(value.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        const auto n = static_cast<std::int64_t>(entries.size());
        // With three entries, -1 becomes 3, the last one. Indexes that still fall outside the list
        // give empty text.
        const std::int64_t k = k0 < 0 ? k0 + n + 1 : k0;
        if (k < 1 || k > n)
            return {};
        value = entries[static_cast<std::size_t>(k - 1)];
        std::replace(value.begin(), value.end(), '\t', ',');
    }
    return RemoveTagQuotes(value);
}

std::string FileContentValue(const TRenInfo& item, const TTagParams& params)
{
    // Missing position and count are 0, while text that is no integer throws. The third parameter
    // names another file to read in place of the item's own.
    const std::int64_t pos = TagParam(params, 0) ? ToTagInteger(params[0]) : 0;
    const std::int64_t count = TagParam(params, 1) ? ToTagInteger(params[1]) : 0;
    const std::string* file = TagParam(params, 2);
    return ReadFileRange(file != nullptr ? *file : item.Filename, static_cast<std::int32_t>(pos),
                         static_cast<std::int32_t>(count));
}

std::string FileLineValue(const TRenInfo& item, const TTagParams& params)
{
    // Lines are numbered from 1 in the tag and from 0 in the reader. A missing number becomes -1
    // and gives empty text, as do 0 and negative numbers.
    const std::int64_t line = TagParam(params, 0) ? ToTagInteger(params[0]) - 1 : -1;
    if (line < 0)
        return {};
    const std::string* file = TagParam(params, 2);
    return ReadFileLine(file != nullptr ? *file : item.Filename, static_cast<int>(line));
}

std::string FileSizeValue(std::int64_t size, int unit, const TTagParams& params)
{
    // Rounds up, so a started unit counts in full: 1.2 units give 2, and a small file that is not
    // empty does not show as 0.
    return FormatPaddedInt(static_cast<std::int64_t>(std::ceil(BytesToUnit(size, unit))), params);
}

} // namespace nmw

/*
 * Turns sizes, dates, coordinates, durations, versions and batch modes into text, reads several of
 * them back, and loads and saves JSON and text files. The readers share two strict number parsers
 * that accept a field only as a whole and return nothing otherwise; each caller then decides
 * whether that means 0, an empty result or an exception. Dates are read by position rather than by
 * separator. The one piece of state kept here is the caption translator, which has to be set
 * before captions are asked for if they are to be translated.
 */
#include "app/value_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/format_settings.h"
#include "app/json_text.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"
#include "app/trim.h"

namespace nmw {

namespace {

// Powers of 1024, indexed by the unit number: 0 is bytes, 1 kb, 2 mb, 3 gb and 4 tb.
constexpr std::array<double, 5> kUnitDivisors = {1.0, 1024.0, 1048576.0, 1073741824.0,
                                                 1099511627776.0};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiWordChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A part of text that may reach past its end, as the fixed-position date fields do in a text
// shortened by trimming.
std::string_view field(std::string_view text, std::size_t start, std::size_t count)
{
    // substr throws when the start lies past the end. The empty field returned instead fails in
    // parseInteger, so a short date text is refused like any other bad one.
    if (start >= text.size())
        return {};
    return text.substr(start, count);
}

// A decimal integer, optionally preceded by blanks and a sign; nothing for anything else.
template <typename Int> std::optional<Int> parseInteger(std::string_view text)
{
    text = trimSpaces(text);
    // from_chars does not accept a leading "+", so it is removed here. A "-" stays in the text,
    // because from_chars reads that itself.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || !isDigit(digits.front()))
        return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" gives nothing rather than 12, and so does a number too
    // large for Int.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A decimal number with "." as separator and an optional exponent, whatever the user's locale.
std::optional<double> parseDotDecimal(std::string_view text)
{
    text = trimSpaces(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    // from_chars would also take "inf" and "nan", which are no numbers to the user.
    if (digits.empty() || !(isDigit(digits.front()) || digits.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Also refuses a lone ".", which passes the test above but holds no digits, and numbers
    // outside the range of double.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string twoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// yyyy mm dd hh nn ss at the fixed positions 1, 6, 9, 12, 15 and 18; whatever stands between them
// is not looked at.
std::optional<TDateTime> fixedPositionDateTime(std::string_view text)
{
    const auto year = parseInteger<int>(field(text, 0, 4));
    const auto month = parseInteger<int>(field(text, 5, 2));
    const auto day = parseInteger<int>(field(text, 8, 2));
    const auto hour = parseInteger<int>(field(text, 11, 2));
    const auto minute = parseInteger<int>(field(text, 14, 2));
    const auto second = parseInteger<int>(field(text, 17, 2));
    // One unreadable field refuses the whole text. Because parseInteger trims blanks, a day
    // written as " 5" still reads as 5.
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    return tryEncodeDateTime({*year, *month, *day, *hour, *minute, *second, 0});
}

[[noreturn]] void throwNoDateTime(std::string_view text)
{
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid date and time");
}

// "(\d+) deg ([\d|\.]+)' ([\d|\.]+)\" (\w)", case-insensitive, tried at start. Every part is
// followed by a character its own class cannot hold, so matching greedily never needs to back
// off.
bool matchDegText(std::string_view s, std::size_t start, std::array<std::string_view, 4>& groups)
{
    // Both lambdas below move this position: run passes over every character of a class and
    // returns them, literal passes over a fixed text only when it matches.
    std::size_t i = start;
    auto run = [&](auto inClass) {
        const std::size_t from = i;
        while (i < s.size() && inClass(s[i]))
            ++i;
        return s.substr(from, i - from);
    };
    auto literal = [&](std::string_view expected) {
        // Only the text is lowered, so expected must be given in lower case. i never passes
        // s.size(), so the subtraction cannot wrap.
        if (s.size() - i < expected.size() || asciiLower(s.substr(i, expected.size())) != expected)
            return false;
        i += expected.size();
        return true;
    };
    auto numberChar = [](char c) { return isDigit(c) || c == '|' || c == '.'; };

    groups[0] = run(isDigit);
    if (groups[0].empty() || !literal(" deg "))
        return false;
    groups[1] = run(numberChar);
    if (groups[1].empty() || !literal("' "))
        return false;
    groups[2] = run(numberChar);
    if (groups[2].empty() || !literal("\" "))
        return false;
    // One word character is enough for the direction; whatever follows it is ignored.
    if (i >= s.size() || !isAsciiWordChar(s[i]))
        return false;
    groups[3] = s.substr(i, 1);
    return true;
}

void parseGpsDegText(std::string text, double& degrees, double& minutes, double& seconds,
                     std::string& direction)
{
    // Makes a decimal comma readable for parseDotDecimal, so 30,5 and 30.5 give the same value.
    // The text is taken by value because it is changed here.
    for (char& c : text)
        if (c == ',')
            c = '.';
    std::array<std::string_view, 4> groups;
    for (std::size_t start = 0; start < text.size(); ++start) {
        // A match starting inside a run of digits would have the same outcome as one at the
        // run's first digit.
        if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1])))
            continue;
        if (matchDegText(text, start, groups)) {
            // The character class also lets through groups such as "1|2" or "1.2.3", which are no
            // numbers; those read as 0.
            degrees = parseDotDecimal(groups[0]).value_or(0);
            minutes = parseDotDecimal(groups[1]).value_or(0);
            seconds = parseDotDecimal(groups[2]).value_or(0);
            // Copied out because the groups are views into the local text, which ends with this
            // call.
            direction = std::string(groups[3]);
            return;
        }
    }
}

// Start of the last UTF-8 character, so a direction is never half a character.
std::size_t lastCharacterStart(std::string_view text)
{
    // The text must not be empty, or the subtraction wraps. Its one caller passes texts that hold
    // a comma and a dot.
    std::size_t i = text.size() - 1;
    // Three steps back are enough, as a UTF-8 character has at most four bytes.
    for (int back = 0; back < 3 && i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
         ++back)
        --i;
    return i;
}

void parseGpsCommaText(std::string_view text, double& degrees, double& minutes, double& seconds,
                       std::string& direction)
{
    // For "51,30.5N" the comma is at 2 and the last character at 7, so the part between is "30.5".
    // That gives 51 degrees, 30 minutes, 0.5 * 60 = 30 seconds and the direction "N".
    const std::size_t comma = text.find(',');
    degrees = static_cast<double>(parseInteger<std::int64_t>(text.substr(0, comma)).value_or(0));
    const std::size_t last = lastCharacterStart(text);
    const std::string_view mText =
        last > comma ? text.substr(comma + 1, last - comma - 1) : std::string_view();
    const double m = parseDotDecimal(mText).value_or(0);
    // The fraction of the minutes becomes the seconds, so truncation keeps both parts of the same
    // sign.
    minutes = std::trunc(m);
    seconds = (m - minutes) * 60.0;
    direction = std::string(text.substr(last));
}

TTranslateFunction& captionTranslator()
{
    // A function-local static is built on first use, so the translator can be set or read during
    // the start-up of other static objects.
    static TTranslateFunction translate;
    return translate;
}

} // namespace

// ---- Sizes --------------------------------------------------------------------------------------

double BytesToUnit(std::int64_t bytes, int unit)
{
    // A unit outside the table divides by 1 and so gives plain bytes, never a read past the array.
    const double divisor =
        unit >= 0 && unit < static_cast<int>(kUnitDivisors.size()) ? kUnitDivisors[unit] : 1.0;
    return static_cast<double>(bytes) / divisor;
}

std::string FormatFixedDecimals(double value, int decimals)
{
    return FormatFixedDecimals(value, decimals, FormatSettings().decimalSeparator);
}

std::string FormatFixedDecimals(double value, int decimals, char decimalSeparator)
{
    char buffer[400]; // room for the largest double in fixed notation
    // to_chars writes "." whatever the locale, so the loop below has just one character to
    // replace.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the end has to come from result.ptr.
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == '.')
            c = decimalSeparator;
    return text;
}

std::string FormatSizeInUnit(std::int64_t bytes, int unit)
{
    // Half away from zero, as people round by hand: 1280 bytes is 1.3 kb, not 1.2 kb.
    double rounded = std::round(BytesToUnit(bytes, unit) * 10.0) / 10.0;
    // Minus zero compares equal to zero, so the assignment drops its sign: -10 bytes in kb round
    // to -0.0 and are shown as 0.0.
    if (rounded == 0)
        rounded = 0; // no "-0.0"
    return FormatFixedDecimals(rounded, 1);
}

std::string FormatFileSize(std::int64_t bytes)
{
    // Each limit is one below the next unit's divisor, and the unit is chosen before rounding:
    // 1048575 bytes are still kb and show as 1024.0. Negative counts stay in bytes.
    if (bytes <= 1023)
        return std::to_string(bytes) + " b";
    if (bytes <= 1048575)
        return FormatSizeInUnit(bytes, 1) + " kb";
    if (bytes <= 1073741823)
        return FormatSizeInUnit(bytes, 2) + " mb";
    if (bytes <= 1099511627775)
        return FormatSizeInUnit(bytes, 3) + " gb";
    return FormatSizeInUnit(bytes, 4) + " tb";
}

// ---- Date-time texts ----------------------------------------------------------------------------

std::string DateTimeToText(TDateTime value)
{
    const TDateTimeParts p = decodeDateTime(value);
    char buffer[64];
    // Years of four digits give exactly 19 characters, the length TextToDateTime asks for, so a
    // stored time can be read back to the second.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
    return buffer;
}

std::string FormatDisplayDateTime(TDateTime value)
{
    return DateTimeToText(value);
}

TDateTime TextToDateTime(std::string_view text)
{
    // Another length means "no date" and gives 0; only a text of the right length with unreadable
    // fields throws.
    if (text.size() != 19)
        return 0;
    if (const auto value = fixedPositionDateTime(text))
        return *value;
    throwNoDateTime(text);
}

std::optional<TDateTime> TryParseDateTimeText(std::string_view text)
{
    // Too short a text is a successful 0, not nothing, so ParseDateTimeText returns 0 for it
    // instead of throwing.
    if (text.size() <= 18)
        return 0.0;
    // Tested on the untrimmed text, so the prefix counts only at the very start. The trimming
    // below then removes the blank after it, which puts the year of "UTC 2024-01-02 03:04:05" back
    // at position 1.
    const bool utc = asciiLower(text.substr(0, 3)) == "utc";
    if (utc)
        text.remove_prefix(3);
    // Metadata pads its date texts with blanks and control characters.
    const auto value = fixedPositionDateTime(trimSpacesAndControls(text));
    if (!value)
        return std::nullopt;
    // Texts without the prefix are taken as they stand; only marked ones are converted to local
    // time.
    return utc ? utcToLocal(*value) : *value;
}

TDateTime ParseDateTimeText(std::string_view text)
{
    if (const auto value = TryParseDateTimeText(text))
        return *value;
    throwNoDateTime(text);
}

// ---- Coordinates --------------------------------------------------------------------------------

double GpsToDecimalDegrees(double degrees, double minutes, double seconds,
                           std::string_view direction)
{
    // 51 degrees, 30 minutes and 36 seconds give 51 + 0.5 + 0.01 = 51.51, and -51.51 for "W". The
    // direction is compared exactly, so a lower-case "w" leaves the value positive.
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    return direction == "S" || direction == "W" ? -value : value;
}

void ParseGpsCoordinateText(std::string_view text, double& degrees, double& minutes,
                            double& seconds, std::string& direction)
{
    // Reset first because parseGpsDegText leaves the outputs alone when nothing matches, and a
    // text of neither form reaches no parser at all.
    degrees = 0;
    minutes = 0;
    seconds = 0;
    direction.clear();
    // This form must be tested first, as its text may also hold commas and dots and would then
    // pass for the comma form.
    if (asciiLower(text).find("deg") != std::string::npos)
        parseGpsDegText(std::string(text), degrees, minutes, seconds, direction);
    else if (text.find(',') != std::string_view::npos && text.find('.') != std::string_view::npos)
        parseGpsCommaText(text, degrees, minutes, seconds, direction);
}

// ---- Durations and counts -----------------------------------------------------------------------

void MillisecondsToHms(std::int32_t ms, int& hours, int& minutes, int& seconds)
{
    // Milliseconds are cut off, not rounded: 3725999 gives 3725 seconds, which is 1 hour, 2
    // minutes and 5 seconds.
    const int totalSeconds = ms / 1000;
    hours = ms / 3600000;
    minutes = (totalSeconds - hours * 3600) / 60;
    seconds = totalSeconds - minutes * 60 - hours * 3600;
}

std::string FormatDuration(int hours, int minutes, int seconds)
{
    // Once a larger unit is shown, the smaller ones follow even when they are 0: 1, 0, 5 gives
    // "1hr, 0min, 5sec" and 0, 2, 0 gives "2mins, 0sec". Three zeros give an empty text.
    std::string text;
    if (hours == 1)
        text += "1hr, ";
    else if (hours >= 2)
        text += std::to_string(hours) + "hrs, ";
    // Plural words only when no larger unit is shown.
    if (minutes == 1 || hours > 0)
        text += std::to_string(minutes) + "min, ";
    else if (minutes >= 2)
        text += std::to_string(minutes) + "mins, ";
    if (seconds == 1 || minutes > 0 || hours > 0)
        text += std::to_string(seconds) + "sec";
    else if (seconds >= 2)
        text += std::to_string(seconds) + "secs";
    return text;
}

std::string ChannelCountText(int channels)
{
    static constexpr std::string_view kNames[] = {
        "Mono", "Stereo", "2.1", "Quad", "4.1", "5.1 Surround", "6.1 Surround", "7.1 Surround"};
    if (channels <= 0)
        return {};
    // The table has eight names, for 1 to 8 channels; the two tests keep the index between 0 and
    // 7.
    if (channels <= 8)
        return std::string(kNames[channels - 1]);
    return std::to_string(channels) + " Channels";
}

// ---- Other values -------------------------------------------------------------------------------

std::string FormatVersion(std::uint32_t version)
{
    // Worked out on the number rather than on its digits in fixed columns, so a small number from
    // an update server ("00000500") gives a text ("0.00.5") instead of an unreadable blank major
    // part, and a major part above 99 keeps all its digits.
    const std::uint32_t major = version / 1000000;
    const auto minor = static_cast<int>(version / 10000 % 100);
    // The last two digits of the number are never shown: 4250199 gives major 4, minor 25 and patch
    // 1, so "4.25.1".
    const std::uint32_t patch = version / 100 % 100;
    std::string text = std::to_string(major) + "." + twoDigits(minor);
    if (patch != 0)
        text += "." + std::to_string(patch);
    return text;
}

double ParseLeadingNumber(std::string_view text)
{
    // Without a blank, find gives npos and the whole text is parsed. "4.5 mm" gives 4.5, while a
    // text that starts with a blank gives 0, as nothing stands before it.
    return parseDotDecimal(text.substr(0, text.find(' '))).value_or(0);
}

std::vector<std::string> StringsToArray(std::span<const std::string> list)
{
    return {list.begin(), list.end()};
}

int NumberOfDigits(std::uint32_t value, int base)
{
    // Base 1 would never bring the value down to 0, and base 0 would divide by zero.
    if (base < 2)
        throw std::invalid_argument("NumberOfDigits needs a base of 2 or more");
    // Starts at 1 so that the value 0 has one digit. The first division happens before the loop
    // test: 255 in base 16 becomes 15, counts a second digit, then reaches 0.
    int digits = 1;
    for (value /= static_cast<std::uint32_t>(base); value != 0;
         value /= static_cast<std::uint32_t>(base))
        ++digits;
    return digits;
}

// ---- Batch mode ---------------------------------------------------------------------------------

[[noreturn]] void throwUnknownBatchMode(TBatchMode mode)
{
    throw std::runtime_error("Unknown batch mode (" + std::to_string(static_cast<int>(mode)) + ")");
}

std::string BatchModeToText(TBatchMode mode)
{
    // These words stay English whatever the language, because BatchModeFromText reads them back;
    // BatchModeCaption gives the text for display.
    switch (mode) {
    case TBatchMode::rename:
        return "Rename";
    case TBatchMode::move:
        return "Move";
    case TBatchMode::copy:
        return "Copy";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    throwUnknownBatchMode(mode);
}

std::string BatchModeCaption(TBatchMode mode)
{
    std::string_view name;
    std::string_view english;
    switch (mode) {
    case TBatchMode::rename:
        name = "lang.txtbatchmoderename";
        english = "Rename";
        break;
    case TBatchMode::move:
        name = "lang.txtbatchmodemove";
        english = "Move";
        break;
    case TBatchMode::copy:
        name = "lang.txtbatchmodecopy";
        english = "Copy";
        break;
    default:
        throwUnknownBatchMode(mode);
    }
    const TTranslateFunction& translate = captionTranslator();
    // Without a translator the English word is the caption, so this works before any language is
    // set up.
    return translate ? translate(name, english) : std::string(english);
}

TBatchMode BatchModeFromText(std::string_view text)
{
    // Letter case is ignored for ASCII letters, but blanks are not trimmed, so " move" is refused.
    const std::string lower = asciiLower(text);
    if (lower == "rename")
        return TBatchMode::rename;
    if (lower == "move")
        return TBatchMode::move;
    if (lower == "copy")
        return TBatchMode::copy;
    throw std::runtime_error("Batch mode not recognized (" + lower + ")");
}

void setBatchModeCaptionTranslator(TTranslateFunction translate)
{
    captionTranslator() = std::move(translate);
}

// ---- Files --------------------------------------------------------------------------------------

std::optional<nlohmann::ordered_json> LoadJsonFile(const std::string& path, std::int64_t maxBytes)
{
    const std::optional<std::string> bytes = readWholeFileAtMost(path, maxBytes);
    // An empty result here stands for a file over the limit. The shift by 20 turns bytes into
    // whole MiB for the message.
    if (!bytes)
        throw std::runtime_error("The file \"" + path + "\" is larger than " +
                                 std::to_string(maxBytes >> 20) + " MiB, more than any of its kind");
    // A file without any value is not an error: the caller gets nothing and can tell that from an
    // empty object. This has to come before parsing, which needs a value to read.
    if (holdsNoJsonValue(*bytes))
        return std::nullopt;
    nlohmann::ordered_json json = parseJsonText(*bytes);
    if (!json.is_object())
        throw std::runtime_error("The file \"" + path + "\" holds " + json.type_name() +
                                 " where a JSON object is expected");
    return json;
}

// An indent of -1 makes dump write a single line, so a negative indent is raised to 0 to keep
// compact the only way to ask for that. The text is complete before the file is touched, so a
// failure while building it leaves the old file as it was.
void SaveJsonFileEx(const std::string& path, const nlohmann::ordered_json& json, bool compact,
                    int indent)
{
    // Texts that are not valid UTF-8 (a Linux file name may hold any byte) are written with
    // replacement characters rather than failing the whole file.
    const std::string text = json.dump(compact ? -1 : std::max(indent, 0), ' ', false,
                                       nlohmann::ordered_json::error_handler_t::replace);
    writeWholeFileReplacing(path, text);
}

void SaveJsonFile(const std::string& path, const nlohmann::ordered_json& json)
{
    SaveJsonFileEx(path, json, false, 2);
}

void SaveTextFile(const std::string& path, std::string_view text)
{
    writeWholeFileReplacing(path, text);
}

} // namespace nmw

#pragma once

// The routines that turn item values and tag parameters into tag texts: zero padding, counters,
// dates with their adjustment syntax ("+1d-2h"), day and month names, substrings, words, path
// parts, e-mail address lists and file sizes. They keep no state; the counters read the batch-wide
// state of the current run and the counter settings.
//
// Parameters are the tag's texts in typed order ("parameter n" is params[n - 1]). Integer
// parameters without a stated default throw std::invalid_argument when they are no number; the
// tag evaluation turns that into the item's status 116.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/date_time.h"
#include "tags/prepared_tags.h"

namespace nmw {

class TRenInfo;

// The whole text as a 32-bit decimal integer with an optional sign; throws std::invalid_argument
// otherwise (a conversion error: the item gets status 116).
std::int64_t ToTagInteger(std::string_view text);
// The same for a parameter with a default: absent or no number gives fallback.
std::int64_t ToTagIntegerOr(const std::string* text, std::int64_t fallback);
// n in decimal with its digits left-padded with "0" to width; a minus sign stays in front.
std::string PaddedDecimal(std::int64_t n, std::int64_t width);

// value left-padded with "0" to the width spec gives: one digit "1"-"9", or 1 to 10 zeros.
// Any other spec leaves the value as it is; a longer value is never cut.
std::string PadTagValue(std::string_view value, std::string_view spec);
bool IsZeroPadSpec(std::string_view spec);

// n in decimal, padded with zeros to the length of parameter 1 when it is given.
std::string FormatPaddedInt(std::int64_t n, const TTagParams& params);
// Track or disc number; count is the total (0 when unknown). Empty for number < 1.
std::string FormatTrackValue(int number, const TTagParams& params, int count);
// Pixels, or with a second parameter "inch", "cm" or "mm" the printed length at the item's DPI.
std::string FormatImageDimension(int pixels, const TRenInfo& item, const TTagParams& params);

// date by the format of parameter 1 (defaultFormat when it is missing or blank), adjusted by
// parameter 2 when that starts with "+" or "-". Empty for no date (0 or below).
std::string FormatTagDate(const TTagParams& params, TDateTime date, std::string_view defaultFormat);
// Every parameter that starts with "+" or "-" adjusts the date in turn.
TDateTime ApplyDateAdjustParams(TDateTime date, const TTagParams& params, char defaultUnit);
// "+1d-2h", "+3m", "-10": every part needs its own sign; units y, m (months), d, h, n (minutes),
// s; a number without unit takes defaultUnit ('\0': none, so it does nothing). Upper-case
// letters and anything else are skipped.
TDateTime AdjustDate(TDateTime date, std::string_view text, char defaultUnit);
// The date by a lower-cased date format of the program's letters (yyyy, mm, dd, hh, nn, ss, zzz,
// ddd, mmmm, am/pm, c, t ...), names and separators from the regional settings.
std::string FormatDateByPattern(TDateTime date, std::string_view format);

std::string FormatYearValue(int year, const TTagParams& params);
std::string FormatMonthValue(int month, const TTagParams& params);
std::string FormatDayValue(TDateTime date, const TTagParams& params);
std::string FormatTimePartValue(int n, const TTagParams& params);

// Translated names: days 1 = Monday ... 7 = Sunday, months 1 ... 12; empty outside the range.
std::string LongDayName(int day);
std::string ShortDayName(int day);
std::string LongMonthName(int month);
std::string ShortMonthName(int month);

// Counters for the item at `index` of the run: start (parameter 1) and step (parameter 2).
std::string IncNrValue(int index, const TTagParams& params);
std::string DecNrValue(int index, const TTagParams& params);
std::string IncAlphaValue(int index, const TTagParams& params);
std::string IncHexValue(int index, const TTagParams& params);
std::string IncRomanValue(int index, const TTagParams& params);
// The parameters in turn, one per item.
std::string SwitchValue(int index, const TTagParams& params);
// Values above this give no Roman numeral: its text grows by one "M" per thousand.
inline constexpr std::int64_t kMaxRomanValue = 1000000;

// Characters (not bytes) from a position (parameter 1) for a count (parameter 2), optionally
// counting from a start (parameter 3); numbers or texts searched for.
std::string SubstrValue(std::string_view text, const TTagParams& params);
// The same counted from the end.
std::string RSubstrValue(std::string_view text, const TTagParams& params);
// Words index (parameter 1) onward, count (parameter 2) of them, with the separators between.
std::string WordValue(std::string_view text, const TTagParams& params);

// One folder name of the item's path (1 = the folder that holds it).
std::string PathPartValue(const TRenInfo& item, const TTagParams& params);
// One entry (parameter 1; negative from the end) of an address list such as
// "\"Doe, John\" <john@example.com>, jane@example.com", its quoted display name when it has one.
std::string EmailAddressValue(const TRenInfo& item, std::string_view field,
                              const TTagParams& params);
// Count bytes (parameter 2) from byte Pos (parameter 1) of the file of parameter 3, else of the
// item's own file; "" when fewer bytes are there. Throws when the file cannot be opened or a
// parameter is no integer.
std::string FileContentValue(const TRenInfo& item, const TTagParams& params);
// The line numbered by parameter 1 (from 1) of the file of parameter 3, else of the item's own
// file; "" without a line number or beyond the last line. Throws as FileContentValue.
std::string FileLineValue(const TRenInfo& item, const TTagParams& params);
// size in unit 0 bytes ... 4 terabytes, rounded up, padded like FormatPaddedInt.
std::string FileSizeValue(std::int64_t size, int unit, const TTagParams& params);

} // namespace nmw

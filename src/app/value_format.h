#pragma once

// Stateless routines that turn values into the texts the program shows or stores, and read such
// texts back: file sizes, date-time texts, GPS coordinates, durations, channel counts, the version
// number, leading numbers, digit counts and the batch mode; plus the small JSON and text file
// routines.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/date_time.h"

namespace nmw {

// ---- Sizes --------------------------------------------------------------------------------------

// Units: 0 bytes, 1 kilobytes, 2 megabytes, 3 gigabytes, 4 terabytes (powers of 1024); any other
// unit number divides by 1.
double BytesToUnit(std::int64_t bytes, int unit);
// Value with exactly `decimals` decimals and the regional decimal separator; the last digit is
// rounded from the exact binary value.
std::string FormatFixedDecimals(double value, int decimals);
// The same with a given decimal separator, for texts that must not follow the regional settings.
std::string FormatFixedDecimals(double value, int decimals, char decimalSeparator);
// One decimal, rounded half away from zero, with the user's decimal separator.
std::string FormatSizeInUnit(std::int64_t bytes, int unit);
// "1023 b", "1.0 kb", ... "1.0 tb": the largest unit that keeps the number at least 1.
std::string FormatFileSize(std::int64_t bytes);

// ---- Date-time texts ----------------------------------------------------------------------------

// "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToText(TDateTime value);
std::string FormatDisplayDateTime(TDateTime value);
// Reads back what DateTimeToText wrote. 0 unless the text is exactly 19 characters; throws
// std::invalid_argument when its fields are no numbers or no valid date.
TDateTime TextToDateTime(std::string_view text);

// Metadata date texts such as "2024:05:17 08:30:00" or "2024-05-17T08:30:00", optionally prefixed
// "UTC" (converted to local time). Texts of 18 characters or fewer give 0. Nothing when the fields
// are no numbers or form no valid date (the zero date of many cameras among them): cheap enough to
// call for every item of a preview.
std::optional<TDateTime> TryParseDateTimeText(std::string_view text);
// As above, but throws std::invalid_argument where the try form gives nothing.
TDateTime ParseDateTimeText(std::string_view text);

// ---- Coordinates --------------------------------------------------------------------------------

// Negated when the direction is exactly "S" or exactly "W".
double GpsToDecimalDegrees(double degrees, double minutes, double seconds,
                           std::string_view direction);
// Reads "48 deg 51' 29.12\" N" and "48,51.4853N"; anything else gives zeros and no direction.
void ParseGpsCoordinateText(std::string_view text, double& degrees, double& minutes,
                            double& seconds, std::string& direction);

// ---- Durations and counts -----------------------------------------------------------------------

void MillisecondsToHms(std::int32_t ms, int& hours, int& minutes, int& seconds);
// "1hr, 2min, 5sec", "5mins, 30sec", "45secs"; empty for nothing.
std::string FormatDuration(int hours, int minutes, int seconds);
// "Mono", "Stereo", ... "7.1 Surround", "12 Channels"; empty for 0 and below.
std::string ChannelCountText(int channels);

// ---- Other values -------------------------------------------------------------------------------

// major * 1000000 + minor * 10000 + patch * 100 as "4.24", or "4.24.1" when the patch is not 0.
std::string FormatVersion(std::uint32_t version);
// The number before the first space ("35.2 m" gives 35.2), "." as decimal separator; 0 when none.
double ParseLeadingNumber(std::string_view text);
std::vector<std::string> StringsToArray(std::span<const std::string> list);
// Digits of value in base (0 has one digit). Throws std::invalid_argument for a base below 2.
int NumberOfDigits(std::uint32_t value, int base);

// ---- Batch mode ---------------------------------------------------------------------------------

enum class TBatchMode { rename = 0, move = 1, copy = 2 };

// "Rename", "Move", "Copy"; written as they are into undo files and lower-cased into method-list
// files. Throws std::runtime_error "Unknown batch mode (n)" for any other value.
std::string BatchModeToText(TBatchMode mode);
// The translated caption of the mode; throws like BatchModeToText.
std::string BatchModeCaption(TBatchMode mode);
// "rename", "move" or "copy" in any ASCII case; throws std::runtime_error
// "Batch mode not recognized (text)" otherwise.
TBatchMode BatchModeFromText(std::string_view text);
// Throws std::runtime_error "Unknown batch mode (n)": for a value outside the enumeration.
[[noreturn]] void throwUnknownBatchMode(TBatchMode mode);

// Looks up a resource string by name ("lang.txtbatchmoderename") and gives its text in the current
// language, or englishText when it has none.
using TTranslateFunction =
    std::function<std::string(std::string_view name, std::string_view englishText)>;
// Set once by the localisation at start-up; until then (and after setting an empty function) the
// captions are English.
void setBatchModeCaptionTranslator(TTranslateFunction translate);

// ---- Files --------------------------------------------------------------------------------------

// Larger than any settings-sized JSON file of ours (the ExifTool capability cache, ...).
inline constexpr std::int64_t kMaxJsonFileBytes = 16 * 1024 * 1024;

// The JSON object in the file; nothing when the file holds no JSON value at all (empty or blank).
// Throws std::runtime_error when the file cannot be read, is larger than maxBytes, is nested too
// deeply (parseJsonText) or holds a JSON value that is not an object, and
// nlohmann::json::parse_error when it holds no valid JSON.
std::optional<nlohmann::ordered_json> LoadJsonFile(const std::string& path,
                                                   std::int64_t maxBytes = kMaxJsonFileBytes);
// Writes the value as UTF-8 without byte-order mark: on one line without white space when compact,
// otherwise on several lines indented by `indent` spaces per level. The file is replaced as a
// whole: a failure leaves any previous file untouched. Throws std::runtime_error when it cannot be
// written.
void SaveJsonFileEx(const std::string& path, const nlohmann::ordered_json& json, bool compact,
                    int indent);
void SaveJsonFile(const std::string& path, const nlohmann::ordered_json& json);
// Replaces the file with exactly the bytes of text, like SaveJsonFileEx.
void SaveTextFile(const std::string& path, std::string_view text);

} // namespace nmw

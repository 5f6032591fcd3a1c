/*
 * Fills file name tags with text taken from the current item, the batch or the parser. The
 * handlers share one signature and write into `result`; they mainly pick a source value and hand
 * it to a formatter. Date parts go through `datePartValue`, GPS handlers call `checkGps` first,
 * mail handlers go through `mailValue`, and file content goes through `cachedFileValue`.
 * Evaluation has side effects: folder counters advance in the batch state, random draws move the
 * parser's generator, and items can receive an error code or new cached text. Evaluating a tag
 * once more can therefore change later values.
 */
#include "tags/tag_parser.h"

// The values of the built-in tags. Each method assigns `result` in every path; a parameter that
// must be a number and is not throws, which the evaluation of the whole text turns into status
// 116 ("Invalid tag"). The control bytes and the characters names cannot hold are taken out of
// every value afterwards, by the tag evaluation.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/config.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "app/value_format.h"
#include "items/batch_state.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"
#include "tags/tag_formatting.h"

namespace nmw {

namespace {

// The largest value of the random-number tag's default range.
constexpr std::int64_t kMaxRandomValue = 2147483647;
// The number of letters used when the length parameter is missing or negative. A length of 0 is
// not replaced and gives an empty text.
constexpr int kDefaultRandomLetters = 8;

// Selects what `datePartValue` extracts and, through `adjustUnit`, the unit of a plain adjustment.
// A new member needs a case in both switches; without one the unit is '\0' and the tag's text is
// empty.
enum class TDatePart : std::uint8_t { Hour, Min, Sec, Year, Month, Day, UnixTimestamp };

// The unit a plain number of an adjustment counts in ("<Hour:+2>" adds two hours).
char adjustUnit(TDatePart part)
{
    switch (part) {
    case TDatePart::Hour:
        return 'h';
    case TDatePart::Min:
        // Minutes are 'n' because 'm' is taken by months, the same split as in the format
        // "hh-nn-ss".
        return 'n';
    case TDatePart::Sec:
    // A timestamp counts seconds, so a plain number moves it by seconds, just as it does for the
    // seconds part.
    case TDatePart::UnixTimestamp:
        return 's';
    case TDatePart::Year:
        return 'y';
    case TDatePart::Month:
        return 'm';
    case TDatePart::Day:
        return 'd';
    }
    return '\0';
}

// Whole seconds from 1970-01-01 00:00:00 to the date read as it is: the local wall clock counted
// as if it were UTC, so the number does not depend on the time zone. Milliseconds are dropped.
std::int64_t wallClockSeconds(TDateTime date)
{
    // Rounding to whole milliseconds comes first because a date held as a floating-point number of
    // days can land a hair under a full second. A result of 11.9999999 s becomes 12000 ms and so
    // 12, where cutting it off directly would give 11.
    const auto milliseconds =
        static_cast<std::int64_t>(std::llround(utcDateTimeToUnix(date) * 1000.0));
    const std::int64_t seconds = milliseconds / 1000;
    // Integer division cuts towards zero, so dates before 1970 need one more step down: -1500 ms
    // gives -1 with remainder -500, and the result is -2. An exact -2000 ms has remainder 0 and
    // stays -2.
    return milliseconds % 1000 < 0 ? seconds - 1 : seconds;
}

// Shared by the batch, created, modified and media date tags: it shifts the whole date first and
// only then takes out one part. The parameters serve twice, once for the adjustment and once for
// the formatter of the part.
std::string datePartValue(TDateTime date, TDatePart part, const TTagParams& params)
{
    // The shift is applied to the full date, not to the extracted number, so it carries over:
    // 23:30 plus two hours gives hour 1 of the next day, not 25.
    const TDateTime adjusted = ApplyDateAdjustParams(date, params, adjustUnit(part));
    const TDateTimeParts parts = decodeDateTime(adjusted);
    switch (part) {
    case TDatePart::Hour:
        return FormatTimePartValue(parts.hour, params);
    case TDatePart::Min:
        return FormatTimePartValue(parts.minute, params);
    case TDatePart::Sec:
        return FormatTimePartValue(parts.second, params);
    case TDatePart::Year:
        return FormatYearValue(parts.year, params);
    case TDatePart::Month:
        return FormatMonthValue(parts.month, params);
    case TDatePart::Day:
        // The day formatter receives the adjusted date itself, while the other formatters get one
        // decoded number. Passing `parts.day` here would not fit its interface.
        return FormatDayValue(adjusted, params);
    case TDatePart::UnixTimestamp:
        // The timestamp is written as a plain decimal; its parameters have an effect only through
        // the adjustment above.
        return std::to_string(wallClockSeconds(adjusted));
    }
    return {};
}

// The hour to second parts of the modification date mean nothing for a folder.
std::string modifiedPartValue(const TRenInfo& item, TDatePart part, const TTagParams& params)
{
    // The test looks at the item only and not at `part`, so whichever part is asked for, a folder
    // gives an empty text.
    if (!item.isFile)
        return {};
    return datePartValue(item.NewModifiedDate(), part, params);
}

// Gives one part of the item's media date, or an empty text if the item has none.
std::string mediaPartValue(const TRenInfo& item, TDatePart part, const TTagParams& params)
{
    // Dates count in days, so a value below 1 lies on or before the zero day and is taken as no
    // date. Without this check such an item would show parts of the zero date as if they were
    // real.
    if (item.MediaDate < 1)
        return {};
    return datePartValue(item.MediaDate, part, params);
}

// A date field of the metadata ("2019:07:04 10:11:12") in the tag's format.
std::string metadataDateValue(const TRenInfo& item, std::string_view field,
                              std::string_view defaultFormat, const TTagParams& params)
{
    // `field` is the lower-case metadata key. An absent value ends here with an empty text, so the
    // parser never sees an empty string.
    const std::string text = item.GetMetaValue(field);
    if (text.empty())
        return {};
    return FormatTagDate(params, ParseDateTimeText(text), defaultFormat);
}

// Every GPS tag marks an item without GPS data (over an OK status only, and 122 still counts as
// OK) before it gives its value.
void checkGps(TRenInfo& item)
{
    // This only marks the item and does not stop the tag: the caller still goes on to assign its
    // value. An error set earlier is left in place, so a missing position does not hide the first
    // problem.
    if (!item.GpsExists && item.ErrorCode == kErrOk)
        item.SetErrorCode(kErrNoGps);
}

// Writes a coordinate or altitude with a fixed number of decimals. The decimal separator comes
// from the parser's format settings, which is why the numeric GPS tags need the parser and the
// textual ones do not.
std::string gpsNumber(const TTagParser& parser, double value, int decimals)
{
    return FormatFixedDecimals(value, decimals, parser.FormatSettings.decimalSeparator);
}

// Durations are whole seconds: hours, then the minutes and seconds that remain.
struct THms
{
    // Hours have no upper limit of 23, since this is a length of time and not a clock time: 90000
    // seconds are 25 hours. Minutes and seconds stay between 0 and 59.
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
};

// Splits the item's duration for the video tags, cutting down and never rounding: 3725 seconds
// become 1 hour, 2 minutes and 5 seconds.
THms durationParts(const TRenInfo& item)
{
    // A negative duration is treated as 0; otherwise the divisions and remainders below would give
    // negative parts.
    const std::int64_t total = std::max<std::int64_t>(0, item.GetMetaInteger("duration"));
    return THms{total / 3600, total % 3600 / 60, total % 60};
}

// The mail tags read mail readers only; a mail reader is chosen by the extension of the file the
// item's metadata comes from.
bool isMailItem(const TRenInfo& item)
{
    // Lower-casing makes ".EML" match as well. The extension is that of the metadata file, which
    // need not be the name the item is shown with.
    const std::string ext = asciiLower(ExtensionWithDot(item.MetaFilename()));
    return ext == ".eml" || ext == ".msg";
}

// Gives an empty text for items that are not mails, without asking for the field at all, so a
// metadata field of the same name in another file type cannot leak into a mail tag.
std::string mailValue(const TRenInfo& item, std::string_view field, const TTagParams& params)
{
    return isMailItem(item) ? EmailAddressValue(item, field, params) : std::string();
}

// The parameters as one comma-separated text, entries holding blanks, commas or quotes (or
// nothing) in double quotes with inner quotes doubled: the key of the file-content caches.
std::string joinedParams(const TTagParams& params)
{
    // The quoting keeps different parameter lists apart. The two entries a and b give a,b while
    // the single entry "a,b" gives the same text in quotes. An empty list gives an empty key, but
    // a list with one empty entry gives a pair of quotes.
    std::string text;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0)
            text += ',';
        const std::string& p = params[i];
        const bool quote = p.empty() || std::any_of(p.begin(), p.end(), [](char c) {
                               // The cast matters for text beyond ASCII: where char is signed,
                               // UTF-8 bytes from 0x80 up are negative and would compare as below
                               // a blank, so such parameters would be quoted without need.
                               return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
                           });
        if (!quote) {
            text += p;
            continue;
        }
        text += '"';
        for (char c : p) {
            // An inner quote is written twice, so x"y becomes "x""y" and cannot be mistaken for
            // the end of the entry.
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

// The item keeps the value of the last parameters it was evaluated with: a preview re-reads a
// file only when the tag's parameters change. A failed read stores nothing.
void cachedFileValue(std::string& result, const TTagParams& params, TRenInfo& item,
                     std::string& cachedParams, std::string& cachedValue,
                     std::string (*compute)(const TRenInfo&, const TTagParams&))
{
    // There is room for one key and one value per cache. If a text uses the same tag twice with
    // different parameters, the two uses displace each other and each evaluation reads the file
    // again.
    std::string key = joinedParams(params);
    if (key != cachedParams) {
        // The value is computed before the key is stored. If `compute` throws, both keep their old
        // contents and still belong together; storing the key first would pair the new parameters
        // with the old value.
        cachedValue = compute(item, params);
        cachedParams = std::move(key);
    }
    result = cachedValue;
}

} // namespace

// ---- name, path, list and counters ------------------------------------------------------------

void TTagParser::TagExt(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    result = ExtractExtensionNoDot(item.Filename);
}

void TTagParser::TagName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    result = item.Name;
}

void TTagParser::TagNumFiles(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = FormatPaddedInt(item.FilesInDir, params);
}

// Counts the folders in the item's directory, where `TagNumFiles` counts the files; both share the
// padding rules of `FormatPaddedInt`.
void TTagParser::TagNumDirs(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = FormatPaddedInt(item.DirsInDir, params);
}

void TTagParser::TagDirName(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = PathPartValue(item, params);
}

void TTagParser::TagCsv(TTagParser&, std::string& result, const TTagParams& params, int,
                        TRenInfo& item)
{
    const std::int64_t column = ToTagIntegerOr(TagParam(params, 0), 1);
    // Columns are counted from 1. A missing parameter means column 1, and anything below is raised
    // to 1, so 0 and -3 both read the first column.
    result = item.GetCsvValue(column < 1 ? 1 : static_cast<int>(column));
}

void TTagParser::TagNumItems(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo&)
{
    // The count belongs to the whole batch, so it is the same for whichever item is being
    // evaluated.
    result = FormatPaddedInt(BatchState().BatchItemCount, params);
}

// This and the following counter tags ignore the item: the position comes in as `index`, and the
// called function turns it into the tag's notation. `TagIncNrDir` works differently and ignores
// `index`.
void TTagParser::TagIncNr(TTagParser&, std::string& result, const TTagParams& params, int index,
                          TRenInfo&)
{
    result = IncNrValue(index, params);
}

void TTagParser::TagDecNr(TTagParser&, std::string& result, const TTagParams& params, int index,
                          TRenInfo&)
{
    result = DecNrValue(index, params);
}

void TTagParser::TagIncAlpha(TTagParser&, std::string& result, const TTagParams& params, int index,
                             TRenInfo&)
{
    result = IncAlphaValue(index, params);
}

void TTagParser::TagIncHex(TTagParser&, std::string& result, const TTagParams& params, int index,
                           TRenInfo&)
{
    result = IncHexValue(index, params);
}

void TTagParser::TagIncRoman(TTagParser&, std::string& result, const TTagParams& params, int index,
                             TRenInfo&)
{
    result = IncRomanValue(index, params);
}

void TTagParser::TagSwitch(TTagParser&, std::string& result, const TTagParams& params, int index,
                           TRenInfo&)
{
    result = SwitchValue(index, params);
}

// Numbers items separately in each folder. It keeps a running value per path in the batch state,
// so the result depends on the order of evaluation, and evaluating the tag again for a counted
// item moves the counter on.
void TTagParser::TagIncNrDir(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    const std::string* startParam = TagParam(params, 0);
    // The start is kept as text because its length also sets the smallest width: "001" starts at 1
    // but asks for three digits.
    const std::string startText = startParam != nullptr ? *startParam : std::string("1");
    const std::int64_t start = ToTagInteger(startText);
    const std::string* stepParam = TagParam(params, 1);
    const std::int64_t step = stepParam != nullptr ? ToTagInteger(*stepParam) : 1;

    // With the skip setting on, an unchecked item keeps this 0 and does not touch the folder's
    // counter, so the checked items stay numbered without gaps.
    std::int64_t value = 0;
    if (item.Checked || !Config().renameIncnrSkipunchecked) {
        // Folder keys stay ASCII-lower-cased, as counters have always been kept per folder.
        auto [counter, fresh] =
            BatchState().FolderCounters.try_emplace(asciiLower(item.Path), start);
        // The first item of a folder creates the entry and gets `start` itself; later ones add
        // their step. With start 10 and step 5 the values are 10, 15, 20. The start applies only
        // when the entry is created, so a different start given later for the same folder does not
        // reset it.
        if (!fresh)
            counter->second += step;
        value = counter->second;
    }
    if (!Config().renameIncnrZeropadding) {
        result = std::to_string(value);
        return;
    }
    // The expected number of values is the count of the item's own kind in its directory: files
    // for a file, folders for a folder.
    const std::int64_t n = item.isFile ? item.FilesInDir : item.DirsInDir;
    // The width must fit the last number, so that all names of the folder line up. Start 1, step 1
    // and 120 files end at 120, which needs three digits, and the first item becomes 001. With
    // start "001" and 5 files the text length decides, again giving three.
    const std::int64_t last = start + step * (n - 1);
    const std::int64_t width =
        std::max<std::int64_t>(static_cast<std::int64_t>(startText.size()),
                               NumberOfDigits(static_cast<std::uint32_t>(last), 10));
    result = PaddedDecimal(value, width);
}

// Draws a number between two bounds, both included. Without parameters the range is 0 to
// `kMaxRandomValue`; a single parameter replaces the lower bound only.
void TTagParser::TagRand(TTagParser& parser, std::string& result, const TTagParams& params, int,
                         TRenInfo&)
{
    const std::string* minParam = TagParam(params, 0);
    const std::string* maxParam = TagParam(params, 1);
    const std::int64_t min = minParam != nullptr ? ToTagInteger(*minParam) : 0;
    const std::int64_t max = maxParam != nullptr ? ToTagInteger(*maxParam) : kMaxRandomValue;
    // The bounds may be given in either order. They must be sorted here because a uniform
    // distribution with its lower bound above its upper one has undefined behaviour.
    const std::int64_t low = std::min(min, max);
    const std::int64_t high = std::max(min, max);
    std::uniform_int_distribution<std::int64_t> draw(low, high);
    // The drawn number is only passed in; what `Take` returns is what the tag shows.
    // `UsedRandomValues` lives in the parser and so carries over from one evaluation to the next.
    const std::int64_t value =
        parser.UsedRandomValues.Take(low, high, draw(parser.RandomGenerator));
    // The width follows the second parameter: with 1 and 500 a value of 7 becomes 007. Without
    // that parameter the default maximum has ten digits, so the value is padded to ten.
    result = PaddedDecimal(value, NumberOfDigits(static_cast<std::uint32_t>(max), 10));
}

// Builds a text of random lower-case letters from the same generator as `TagRand`, but without
// consulting `UsedRandomValues`, so nothing here rules out a repeated text.
void TTagParser::TagRandStr(TTagParser& parser, std::string& result, const TTagParams& params, int,
                            TRenInfo&)
{
    const std::string* lengthParam = TagParam(params, 0);
    std::int64_t length =
        lengthParam != nullptr ? ToTagInteger(*lengthParam) : kDefaultRandomLetters;
    // A negative length falls back to the default of 8 before the cap is applied; the loop would
    // otherwise not run and the tag would be empty.
    if (length < 0)
        length = kDefaultRandomLetters;
    std::uniform_int_distribution<int> letter(0, 25);
    // The letters are appended one by one, so whatever the caller left in `result` has to go
    // first.
    result.clear();
    // A name cannot hold more than this anyway; the cap keeps a typing slip from taking memory.
    length = std::min<std::int64_t>(length, 4096);
    for (std::int64_t i = 0; i < length; ++i)
        result += static_cast<char>('a' + letter(parser.RandomGenerator));
}

// Cuts from the item's new base name, as does `TagRSubstr`, whereas `TagWord` takes its words from
// `item.Name`. The two sources can differ once a new name has been worked out.
void TTagParser::TagSubstr(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = SubstrValue(item.NewBasename(), params);
}

void TTagParser::TagRSubstr(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = RSubstrValue(item.NewBasename(), params);
}

void TTagParser::TagWord(TTagParser&, std::string& result, const TTagParams& params, int,
                         TRenInfo& item)
{
    result = WordValue(item.Name, params);
}

// Looks up one ExifTool value. The name is lower-cased, so its spelling in the tag may use either
// case. An ExifTool failure is handled here and leaves the tag empty, so the rest of the text can
// still be evaluated; other exceptions pass through to the caller.
void TTagParser::TagExifTool(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    const std::string* name = TagParam(params, 0);
    try {
        // If the call throws, the assignment does not take place and `result` keeps its former
        // contents, which is why the handler below clears it.
        result = item.ExifToolValue(name != nullptr ? asciiLower(*name) : std::string());
    } catch (const EExifToolError& error) {
        // The item shows why its ExifTool values are missing, unless it already has a problem.
        result.clear();
        if (item.ErrorCode == kErrOk) {
            item.SetErrorCode(kErrExifTool);
            item.ErrorMessage = error.what();
        }
    }
}

void TTagParser::TagMediaType(TTagParser&, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    result = item.MediaType();
}

void TTagParser::TagFileType(TTagParser&, std::string& result, const TTagParams&, int,
                             TRenInfo& item)
{
    result = item.FileTypeDescription();
}

// The first parameter names the metadata field and the others belong to that field: "Title"
// followed by "x" asks for "title" with the single parameter "x".
void TTagParser::TagMetadata(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    // The check has to stay ahead of the copy below, because `begin() + 1` and `front()` are
    // invalid on an empty list.
    if (params.empty()) {
        result.clear();
        return;
    }
    const TTagParams rest(params.begin() + 1, params.end());
    result = MetadataTagValue(item, asciiLower(params.front()), rest);
}

// Picks one folder from the item's list, either by its position or by a piece of its name. Without
// a parameter it gives the first one.
void TTagParser::TagSubFolder(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    const std::vector<std::string>& folders = item.SubFolders();
    std::int64_t position = 1;
    if (const std::string* spec = TagParam(params, 0)) {
        // Digits are always a position, counted from 1, so a folder called 2019 cannot be found by
        // that text. A digit string that cannot be read as an integer becomes 0, which selects
        // nothing.
        if (IsDigitsOnly(*spec))
            position = ParseTagInteger(*spec, true).value_or(0);
        else
            position = IndexOfContaining(folders, *spec, false) + 1;
    }
    result.clear();
    // The lower bound is tested first, so the cast to unsigned never sees a negative number, which
    // would turn into a huge one. With two folders, position 2 gives the second and position 3 an
    // empty text.
    if (position >= 1 && static_cast<std::uint64_t>(position) <= folders.size())
        result = folders[static_cast<std::size_t>(position - 1)];
}

// ---- dates, times and sizes -------------------------------------------------------------------

void TTagParser::TagDate(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    // Uses the start time of the batch and not the current clock, so a long run does not give its
    // items different dates. The other tags for the current date and time read the same moment and
    // agree with each other, even across midnight.
    result = FormatTagDate(params, BatchState().BatchStartTime, "yyyy-mm-dd");
}

void TTagParser::TagTime(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = FormatTagDate(params, BatchState().BatchStartTime, "hh-nn-ss");
}

void TTagParser::TagHour(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::Hour, params);
}

void TTagParser::TagMin(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::Min, params);
}

void TTagParser::TagSec(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::Sec, params);
}

void TTagParser::TagYear(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::Year, params);
}

void TTagParser::TagMonth(TTagParser&, std::string& result, const TTagParams& params, int,
                          TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::Month, params);
}

void TTagParser::TagDay(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::Day, params);
}

void TTagParser::TagUnixTimestamp(TTagParser&, std::string& result, const TTagParams& params, int,
                                  TRenInfo&)
{
    result = datePartValue(BatchState().BatchStartTime, TDatePart::UnixTimestamp, params);
}

void TTagParser::TagDateCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = FormatTagDate(params, item.NewCreatedDate(), "yyyy-mm-dd");
}

void TTagParser::TagTimeCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = FormatTagDate(params, item.NewCreatedDate(), "hh-nn-ss");
}

// Unlike the modified tags, the created parts are taken without a check for folders, so a folder
// gets values here too.
void TTagParser::TagHourCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::Hour, params);
}

void TTagParser::TagMinCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::Min, params);
}

void TTagParser::TagSecCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::Sec, params);
}

void TTagParser::TagYearCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::Year, params);
}

void TTagParser::TagMonthCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                                 TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::Month, params);
}

void TTagParser::TagDayCreated(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::Day, params);
}

void TTagParser::TagUnixTimestampCreated(TTagParser&, std::string& result, const TTagParams& params,
                                         int, TRenInfo& item)
{
    result = datePartValue(item.NewCreatedDate(), TDatePart::UnixTimestamp, params);
}

void TTagParser::TagDateModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                 TRenInfo& item)
{
    result = FormatTagDate(params, item.NewModifiedDate(), "yyyy-mm-dd");
}

void TTagParser::TagTimeModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                 TRenInfo& item)
{
    result = FormatTagDate(params, item.NewModifiedDate(), "hh-nn-ss");
}

// From here to `TagDayModified` the parts go through `modifiedPartValue`, which leaves them empty
// for folders.
void TTagParser::TagHourModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                 TRenInfo& item)
{
    result = modifiedPartValue(item, TDatePart::Hour, params);
}

void TTagParser::TagMinModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = modifiedPartValue(item, TDatePart::Min, params);
}

void TTagParser::TagSecModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = modifiedPartValue(item, TDatePart::Sec, params);
}

void TTagParser::TagYearModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                 TRenInfo& item)
{
    result = modifiedPartValue(item, TDatePart::Year, params);
}

void TTagParser::TagMonthModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                  TRenInfo& item)
{
    result = modifiedPartValue(item, TDatePart::Month, params);
}

void TTagParser::TagDayModified(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    result = modifiedPartValue(item, TDatePart::Day, params);
}

void TTagParser::TagUnixTimestampModified(TTagParser&, std::string& result,
                                          const TTagParams& params, int, TRenInfo& item)
{
    // Calls `datePartValue` directly and so skips the folder check: a folder has a modification
    // timestamp although its separate parts are empty.
    result = datePartValue(item.NewModifiedDate(), TDatePart::UnixTimestamp, params);
}

// The size tags differ only in the second argument, a unit step running from 0 for bytes to 4 for
// TB. The scaling and the handling of the parameters are left to `FileSizeValue`.
void TTagParser::TagFilesize(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = FileSizeValue(item.Size(), 0, params);
}

void TTagParser::TagFilesizeKB(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = FileSizeValue(item.Size(), 1, params);
}

void TTagParser::TagFilesizeMB(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = FileSizeValue(item.Size(), 2, params);
}

void TTagParser::TagFilesizeGB(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = FileSizeValue(item.Size(), 3, params);
}

void TTagParser::TagFilesizeTB(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = FileSizeValue(item.Size(), 4, params);
}

void TTagParser::TagFilesizeText(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo& item)
{
    result = FormatFileSize(item.Size());
}

// ---- audio ------------------------------------------------------------------------------------

void TTagParser::TagAudioYear(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    // The year is text from the file and not something the user typed, so a value that cannot be
    // read becomes 0 instead of throwing as a bad tag parameter would.
    const std::int64_t year = ParseTagInteger(item.id3Year()).value_or(0);
    result = FormatYearValue(static_cast<int>(year), params);
}

void TTagParser::TagAudioTrack(TTagParser&, std::string& result, const TTagParams& params, int,
                               TRenInfo& item)
{
    result = FormatTrackValue(item.Track(), params, item.TrackCount());
}

void TTagParser::TagAudioTrackCount(TTagParser&, std::string& result, const TTagParams&, int,
                                    TRenInfo& item)
{
    // The total takes no parameters and is written without padding; the track number itself goes
    // through `FormatTrackValue`, which receives this total as well. The disc tags follow the same
    // pattern.
    result = std::to_string(item.TrackCount());
}

void TTagParser::TagAudioDisc(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    result = FormatTrackValue(item.Disc(), params, item.DiscCount());
}

void TTagParser::TagAudioDiscCount(TTagParser&, std::string& result, const TTagParams&, int,
                                   TRenInfo& item)
{
    result = std::to_string(item.DiscCount());
}

// ---- image and video --------------------------------------------------------------------------

void TTagParser::TagWidth(TTagParser&, std::string& result, const TTagParams& params, int,
                          TRenInfo& item)
{
    result = FormatImageDimension(item.Width, item, params);
}

void TTagParser::TagHeight(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = FormatImageDimension(item.Height, item, params);
}

void TTagParser::TagImgDPI(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = FormatPaddedInt(item.DPI, params);
}

void TTagParser::TagImgSubSec(TTagParser&, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    result = item.Subsecond();
}

// This and the other single image parts read `MediaDate`, while the image date and time tags parse
// a metadata field of their own. The two groups can therefore show different moments for one item.
void TTagParser::TagImgHour(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = mediaPartValue(item, TDatePart::Hour, params);
}

void TTagParser::TagImgMin(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = mediaPartValue(item, TDatePart::Min, params);
}

void TTagParser::TagImgSec(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = mediaPartValue(item, TDatePart::Sec, params);
}

void TTagParser::TagImgYear(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = mediaPartValue(item, TDatePart::Year, params);
}

void TTagParser::TagImgMonth(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = mediaPartValue(item, TDatePart::Month, params);
}

void TTagParser::TagImgDay(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = mediaPartValue(item, TDatePart::Day, params);
}

void TTagParser::TagImgDateOriginal(TTagParser&, std::string& result, const TTagParams& params, int,
                                    TRenInfo& item)
{
    result = metadataDateValue(item, "datetimeoriginal", "yyyy-mm-dd", params);
}

void TTagParser::TagImgDateCreate(TTagParser&, std::string& result, const TTagParams& params, int,
                                  TRenInfo& item)
{
    // The creation tags read the "datetimedigitized" field; only the tags for the original date
    // read "datetimeoriginal".
    result = metadataDateValue(item, "datetimedigitized", "yyyy-mm-dd", params);
}

void TTagParser::TagImgTimeOriginal(TTagParser&, std::string& result, const TTagParams& params, int,
                                    TRenInfo& item)
{
    result = metadataDateValue(item, "datetimeoriginal", "hh-nn-ss", params);
}

void TTagParser::TagImgTimeCreate(TTagParser&, std::string& result, const TTagParams& params, int,
                                  TRenInfo& item)
{
    result = metadataDateValue(item, "datetimedigitized", "hh-nn-ss", params);
}

void TTagParser::TagVideoDate(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    // Passes `MediaDate` on without the test that `mediaPartValue` makes, so the result for an
    // item without a media date is up to `FormatTagDate`.
    result = FormatTagDate(params, item.MediaDate, "yyyy-mm-dd");
}

void TTagParser::TagVideoTime(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    result = FormatTagDate(params, item.MediaDate, "hh-nn-ss");
}

// Writes the duration in one unit or, without a known unit, as hours, minutes and seconds
// together.
void TTagParser::TagVideoDuration(TTagParser&, std::string& result, const TTagParams& params, int,
                                  TRenInfo& item)
{
    const std::int64_t seconds = item.GetMetaInteger("duration");
    const std::string* unitParam = TagParam(params, 0);
    // Only the first character counts, so "m", "Min" and "minutes" all ask for minutes. A missing
    // or empty parameter becomes '\0' and reaches the default case.
    const char unit = unitParam != nullptr && !unitParam->empty() ? unitParam->front() : '\0';
    // Halves round to the even neighbour: 90 s and 150 s are both "2" minutes.
    const auto rounded = [seconds](double per) {
        return std::to_string(static_cast<std::int64_t>(std::nearbyint(seconds / per)));
    };
    switch (unit) {
    case 'H':
    case 'h':
        // The single-unit forms round instead of cutting: 5400 seconds are 1.5 hours and give "2",
        // while `TagVideoHour` gives 1 for the same item.
        result = rounded(3600.0);
        return;
    case 'M':
    case 'm':
        result = rounded(60.0);
        return;
    case 'S':
    case 's':
        result = std::to_string(seconds);
        return;
    default:
        break;
    }
    const THms parts = durationParts(item);
    // Hours are limited to the largest int before narrowing, since the metadata can hold any
    // 64-bit duration. Minutes and seconds are below 60 and always fit.
    result = FormatDuration(static_cast<int>(std::min<std::int64_t>(parts.hours, INT32_MAX)),
                            static_cast<int>(parts.minutes), static_cast<int>(parts.seconds));
}

// Gives the whole hours only. Together with the next two tags it makes up the full duration: 5400
// seconds are 1, 30 and 0.
void TTagParser::TagVideoHour(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    result = FormatTimePartValue(
        static_cast<int>(std::min<std::int64_t>(durationParts(item).hours, INT32_MAX)), params);
}

void TTagParser::TagVideoMin(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = FormatTimePartValue(static_cast<int>(durationParts(item).minutes), params);
}

void TTagParser::TagVideoSec(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = FormatTimePartValue(static_cast<int>(durationParts(item).seconds), params);
}

// ---- GPS --------------------------------------------------------------------------------------

void TTagParser::TagGPSLat(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    checkGps(item);
    result = item.LatitudeStr();
}

// The degree and minute tags show no decimals, while the seconds show two, for latitude and
// longitude alike.
void TTagParser::TagGPSLatDeg(TTagParser& parser, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = gpsNumber(parser, item.GpsLatitudeDegrees(), 0);
}

void TTagParser::TagGPSLatMin(TTagParser& parser, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = gpsNumber(parser, item.GpsLatitudeMinutes(), 0);
}

void TTagParser::TagGPSLatSec(TTagParser& parser, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = gpsNumber(parser, item.GpsLatitudeSeconds(), 2);
}

void TTagParser::TagGPSLatDir(TTagParser&, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = item.GpsLatitudeDirection();
}

void TTagParser::TagGPSLng(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    checkGps(item);
    result = item.LongitudeStr();
}

void TTagParser::TagGPSLngDeg(TTagParser& parser, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = gpsNumber(parser, item.GpsLongitudeDegrees(), 0);
}

void TTagParser::TagGPSLngMin(TTagParser& parser, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = gpsNumber(parser, item.GpsLongitudeMinutes(), 0);
}

void TTagParser::TagGPSLngSec(TTagParser& parser, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = gpsNumber(parser, item.GpsLongitudeSeconds(), 2);
}

void TTagParser::TagGPSLngDir(TTagParser&, std::string& result, const TTagParams&, int,
                              TRenInfo& item)
{
    checkGps(item);
    result = item.GpsLongitudeDirection();
}

void TTagParser::TagGPSAlt(TTagParser& parser, std::string& result, const TTagParams&, int,
                           TRenInfo& item)
{
    checkGps(item);
    // The altitude is written without decimals, in whatever unit `GpsAltitude` returns.
    result = gpsNumber(parser, item.GpsAltitude(), 0);
}

// The place tags also depend on a position, so they mark an item without GPS data exactly as the
// coordinate tags do.
void TTagParser::TagGPSCity(TTagParser&, std::string& result, const TTagParams&, int,
                            TRenInfo& item)
{
    checkGps(item);
    result = item.GpsCity();
}

void TTagParser::TagGPSState(TTagParser&, std::string& result, const TTagParams&, int,
                             TRenInfo& item)
{
    checkGps(item);
    result = item.GpsState();
}

void TTagParser::TagGPSStateShort(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo& item)
{
    checkGps(item);
    result = item.GpsStateShort();
}

void TTagParser::TagGPSCountry(TTagParser&, std::string& result, const TTagParams&, int,
                               TRenInfo& item)
{
    checkGps(item);
    result = item.GpsCountry();
}

void TTagParser::TagGPSCountryShort(TTagParser&, std::string& result, const TTagParams&, int,
                                    TRenInfo& item)
{
    checkGps(item);
    result = item.GpsCountryShort();
}

// ---- mail -------------------------------------------------------------------------------------

void TTagParser::TagFromName(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = mailValue(item, "fromname", params);
}

void TTagParser::TagFromEmail(TTagParser&, std::string& result, const TTagParams& params, int,
                              TRenInfo& item)
{
    result = mailValue(item, "fromemail", params);
}

// Each kind of recipient has three tags that differ only in the field name: the plain field, one
// ending in "name" and one ending in "email". The field names must stay in step with what
// `EmailAddressValue` knows.
void TTagParser::TagTo(TTagParser&, std::string& result, const TTagParams& params, int,
                       TRenInfo& item)
{
    result = mailValue(item, "to", params);
}

void TTagParser::TagToName(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = mailValue(item, "toname", params);
}

void TTagParser::TagToEmail(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = mailValue(item, "toemail", params);
}

void TTagParser::TagCc(TTagParser&, std::string& result, const TTagParams& params, int,
                       TRenInfo& item)
{
    result = mailValue(item, "cc", params);
}

void TTagParser::TagCcName(TTagParser&, std::string& result, const TTagParams& params, int,
                           TRenInfo& item)
{
    result = mailValue(item, "ccname", params);
}

void TTagParser::TagCcEmail(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = mailValue(item, "ccemail", params);
}

void TTagParser::TagBcc(TTagParser&, std::string& result, const TTagParams& params, int,
                        TRenInfo& item)
{
    result = mailValue(item, "bcc", params);
}

void TTagParser::TagBccName(TTagParser&, std::string& result, const TTagParams& params, int,
                            TRenInfo& item)
{
    result = mailValue(item, "bccname", params);
}

void TTagParser::TagBccEmail(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    result = mailValue(item, "bccemail", params);
}

// ---- hashes and file content ------------------------------------------------------------------

void TTagParser::TagMD5(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    result = item.Md5();
}

void TTagParser::TagSHA1(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    result = item.Sha1();
}

// Has its own cache on the item, separate from that of `TagFileLine`, so a text using both tags
// does not make them displace each other's value.
void TTagParser::TagFileContent(TTagParser&, std::string& result, const TTagParams& params, int,
                                TRenInfo& item)
{
    cachedFileValue(result, params, item, item.CachedFileContentParams(), item.CachedFileContent(),
                    &FileContentValue);
}

void TTagParser::TagFileLine(TTagParser&, std::string& result, const TTagParams& params, int,
                             TRenInfo& item)
{
    cachedFileValue(result, params, item, item.CachedFileLineParams(), item.CachedFileLine(),
                    &FileLineValue);
}

} // namespace nmw

#pragma once

// Sets new file dates instead of a new name: for every checked item the chosen dates (created,
// accessed, modified) take their value from another date of the item, a fixed date, a shift, a
// date found in the file or folder name, the batch start or a metadata value. The dates are only
// stored in the items; the runner writes them to the file system in a real run, and the date
// tags and columns show them in the preview.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "methods/batch_method.h"

namespace nmw {

// Which dates change; a set of these is kept as bits (1 << value).
enum class TTimestampApplyTo : std::uint8_t {
    created = 0,
    accessed = 1,
    modified = 2,
};
using TTimestampApplyToSet = std::uint8_t;
constexpr TTimestampApplyToSet TimestampBit(TTimestampApplyTo value)
{
    return static_cast<TTimestampApplyToSet>(1U << static_cast<unsigned>(value));
}

// Where the new value comes from.
enum class TTimestampChange : std::uint8_t {
    created = 0,
    accessed = 1,
    modified = 2,
    image = 3,
    absolute = 4,
    relative = 5,
    filenamepattern = 6,
    dirnamepattern = 7,
    now = 8,
    metadata = 9,
};

// The words created, accessed, modified of the set, joined by ","; a bit above the three throws
// "Unknown TimestanmpApplyTo (%d)".
std::string TimestampApplyToToText(TTimestampApplyToSet value);
// A comma- or blank-separated list of those words, case ignored; another word throws
// "TimestanmpApplyTo not recognized (%s)".
TTimestampApplyToSet TimestampApplyToFromText(std::string_view text);
// The mode's word; a value outside the table throws "Unknown TimestanmpChange (%d)".
std::string TimestampChangeToText(TTimestampChange value);
// Case ignored; any other word, the empty one too, throws "TimestanmpChnage not recognized (%s)".
TTimestampChange TimestampChangeFromText(std::string_view text);

// A date pattern turned into a regular expression: the text is taken literally and lower-cased,
// and each of the bracketed words <Year>, <Month>, <Day>, <Hour>, <Min>, <Sec> (any case)
// becomes a group of digits; any other bracketed word stands for itself without its brackets.
struct TTimestampPattern
{
    std::string expression;
    // Group number (from 0) of year, month, day, hour, minute and second in expression; -1 when
    // the pattern has no such part. A part written twice is taken from its later group.
    std::array<int, 6> groups{-1, -1, -1, -1, -1, -1};
};
TTimestampPattern BuildTimestampPattern(std::string_view pattern);

class TBatchMethodTimestamp : public TBatchMethod
{
public:
    TTimestampApplyToSet ApplyTo = 0;
    TTimestampChange Change = TTimestampChange::created;
    // The fixed date of mode absolute, or the shift of mode relative.
    std::int32_t Day = 0;
    std::int32_t Month = 0;
    std::int32_t Year = 0;
    std::int32_t Hour = 0;
    std::int32_t Minute = 0;
    std::int32_t Second = 0;
    // For the file and folder name modes; a new method starts with the pattern a loaded one gets
    // when it has none.
    static constexpr std::string_view kDefaultPattern = "<Year>-<Month>-<Day>";
    std::string Pattern{kDefaultPattern};
    // For the metadata mode: the name of the item's metadata value holding a date.
    std::string MetadataField;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    // The condition is not consulted; unchecked items keep their dates. An error of the whole
    // method (an invalid fixed date 114, a shift leaving the calendar 114, a pattern whose
    // brackets do not pair 116) goes to every item still at 100, checked or not; a date that
    // cannot be found or made for one item marks that item only (117, 118, 114).
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

/*
 * Changes the letter case of the chosen part of the items' new names. Apply takes the part,
 * convertPart picks the stretch to change by NewCaseLocation, and the conversion itself is done by
 * the shared ConvertCase, whose mode number is the value of NewCaseType. The pattern location
 * alone uses tags and the regex slot, both set up in Apply before the walk. In stored form, JSON
 * keeps type and location as two words, while the older form joins them in one word looked up in a
 * table.
 */
#include "methods/new_case.h"

#include <array>
#include <stdexcept>

#include "app/config.h"
#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "app/case_conversion.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// Indexed by the enum's value, so the words must stay in the order of TNewCaseType; the same holds
// for kLocationWords and TNewCaseLocation.
constexpr std::array<std::string_view, 4> kTypeWords = {"lower", "upper", "inverse", "title"};
constexpr std::array<std::string_view, 5> kLocationWords = {
    "all", "firstletter", "firstletter_word", "pattern", "position"};

struct TLegacyCaseType
{
    std::string_view word;
    TNewCaseType type;
    TNewCaseLocation location;
};

// Searched by word when loading and by type and location when saving, so both the words and the
// pairs must stay unique. The words must be lower case, because the text looked up is lower-cased
// first.
constexpr std::array<TLegacyCaseType, 9> kLegacyCaseTypes = {{
    {"lowercase", TNewCaseType::lower, TNewCaseLocation::all},
    {"uppercase", TNewCaseType::upper, TNewCaseLocation::all},
    {"lowercase_firstletter", TNewCaseType::lower, TNewCaseLocation::firstletter},
    {"uppercase_firstletter", TNewCaseType::upper, TNewCaseLocation::firstletter},
    {"lowercase_firstletter_word", TNewCaseType::lower, TNewCaseLocation::firstletter_word},
    {"uppercase_firstletter_word", TNewCaseType::upper, TNewCaseLocation::firstletter_word},
    {"lowercase_pattern", TNewCaseType::lower, TNewCaseLocation::pattern},
    {"uppercase_pattern", TNewCaseType::upper, TNewCaseLocation::pattern},
    {"invert", TNewCaseType::inverse, TNewCaseLocation::all},
}};

// The length is that of the first character in bytes, so the two-byte first letter of "école" is
// converted whole. Needs a part that is not empty; Apply skips empty ones.
std::string firstLetterCase(std::string_view part, int mode)
{
    const std::size_t length = utf8CharLength(part, 0);
    return ConvertCase(part.substr(0, length), mode) + std::string(part.substr(length));
}

// The first character and every character after a separator, where a separator is any character
// found in the configured separator text.
std::string wordFirstLettersCase(std::string_view part, int mode)
{
    const std::string& separators = Config().renameWordseparator;
    std::string result;
    result.reserve(part.size());
    bool afterSeparator = true;
    for (std::size_t i = 0; i < part.size();) {
        const std::size_t length = utf8CharLength(part, i);
        const std::string_view ch = part.substr(i, length);
        // With an empty separator text nothing matches, and only the first character of the part
        // is converted.
        const bool separator = separators.find(ch) != std::string::npos;
        // The first character is converted even if it is a separator. In a run such as "a--b",
        // with "-" as separator, the second "-" is copied and the flag stays set, so "b" is still
        // converted. Other characters are copied as they are: "hELLO" in upper mode gives "HELLO".
        if (i == 0 || (afterSeparator && !separator)) {
            // Upper and lower case of an ASCII character are ASCII: no text to make for it.
            const char c = ch.front();
            // Inverse has no short way here and goes through ConvertCase; title does not get this
            // far, as convertPart handles it.
            if (length == 1 && (mode == 0 || mode == 1) && static_cast<unsigned char>(c) < 0x80)
                result += mode == 0 ? asciiLowerChar(c) : asciiUpperChar(c);
            else
                result += ConvertCase(ch, mode);
        } else
            result += ch;
        afterSeparator = separator;
        i += length;
    }
    return result;
}

// Converts a range given by start and length. For "abcdef" with start 2, length 3 and upper case,
// the offsets are 1 and 4 and the result is "aBCDef". A start or length that resolves below 1
// leaves the part unchanged.
std::string positionCase(std::string_view part, std::string_view start, std::string_view count,
                         int mode)
{
    const int s = ResolvePositionFromLeft(part, start, 1, false);
    if (s < 1)
        return std::string(part);
    // The length is resolved from the start found above, so the start has to be known first.
    const int c = ResolvePositionFromLeft(part, count, s, true);
    if (c < 1)
        return std::string(part);
    const std::size_t from = utf8ByteOffset(part, static_cast<std::size_t>(s - 1));
    // Both numbers are cast before they are added, so the sum cannot overflow an int.
    const std::size_t to =
        utf8ByteOffset(part, static_cast<std::size_t>(s - 1) + static_cast<std::size_t>(c));
    return std::string(part.substr(0, from)) + ConvertCase(part.substr(from, to - from), mode) +
           std::string(part.substr(to));
}

} // namespace

std::string NewCaseTypeToText(TNewCaseType value)
{
    return WordOf(kTypeWords, static_cast<std::uint8_t>(value), "NewCaseType");
}

TNewCaseType NewCaseTypeFromText(std::string_view text)
{
    return static_cast<TNewCaseType>(WordIndex(kTypeWords, text, "NewCaseType"));
}

std::string NewCaseLocationToText(TNewCaseLocation value)
{
    return WordOf(kLocationWords, static_cast<std::uint8_t>(value), "NewCaseLocation");
}

TNewCaseLocation NewCaseLocationFromText(std::string_view text)
{
    return static_cast<TNewCaseLocation>(WordIndex(kLocationWords, text, "NewCaseLocation"));
}

std::string TBatchMethodNewCase::MethodName() const
{
    return "newcase";
}

std::string TBatchMethodNewCase::ConvertCase(std::string_view text, int mode)
{
    // The qualifier is needed: inside the class the plain name means this member, which would call
    // itself without end.
    return nmw::ConvertCase(text, mode);
}

void TBatchMethodNewCase::ApplyLegacyCaseType(std::string_view text)
{
    // An unknown word throws before either field is set, so the method keeps its type and
    // location.
    const std::string lower = asciiLower(text);
    for (const TLegacyCaseType& entry : kLegacyCaseTypes) {
        if (entry.word == lower) {
            NewCaseType = entry.type;
            NewCaseLocation = entry.location;
            return;
        }
    }
    throw std::runtime_error("CaseType not recognized (" + lower + ")");
}

// Returns the converted text and leaves writing it back to Apply. `prepared` may be null except
// for the pattern location, which dereferences it.
std::string TBatchMethodNewCase::convertPart(std::string_view part, TRenInfo& item, int index,
                                             const TPreparedTags* prepared, TRegexSlot& slot) const
{
    const int mode = static_cast<int>(NewCaseType);
    switch (NewCaseLocation) {
    case TNewCaseLocation::all:
        return nmw::ConvertCase(part, mode);
    case TNewCaseLocation::firstletter:
        return firstLetterCase(part, mode);
    case TNewCaseLocation::firstletter_word:
        // Title case already works on words, so it converts the whole part instead of going
        // character by character.
        return NewCaseType == TNewCaseType::title ? nmw::ConvertCase(part, mode)
                                                  : wordFirstLettersCase(part, mode);
    case TNewCaseLocation::pattern: {
        // The tags are filled in for each item, so the text or expression searched for can differ
        // between items.
        const std::string value = prepared->Execute(item, index);
        // Each occurrence is replaced by the converted pattern value, not by its own converted
        // text. With inverse and the pattern "Abc", a found "ABC" becomes "aBC".
        if (!RegularExpressions)
            return ReplaceTextOccurrence(part, value, nmw::ConvertCase(value, mode), false, 0);
        // The added brackets make the whole match group 1, which the "$1" below refers to; groups
        // within the pattern move up by one.
        TRegex& regex = slot.get("(" + value + ")");
        if (NewCaseType == TNewCaseType::lower || NewCaseType == TNewCaseType::upper)
            return regex.replaceAll(part, NewCaseType == TNewCaseType::lower ? "\\L$1" : "\\U$1",
                                    true);
        // Inverse and title are not covered by the two replacement strings above, so a callback
        // converts each match.
        return regex.replaceAll(
            part, [mode](const TRegex& match) { return nmw::ConvertCase(match.match(0), mode); });
    }
    case TNewCaseLocation::position:
        return positionCase(part, PosStart, PosCount, mode);
    }
    // Reached only when the location holds a value outside the enum.
    return std::string(part);
}

void TBatchMethodNewCase::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    TApplyPreparation preparation;
    const TPreparedTags* prepared = nullptr;
    // For the other locations Pattern is not prepared, so malformed tags left in it do not stop
    // the run.
    if (NewCaseLocation == TNewCaseLocation::pattern)
        prepared = preparation.Prepare(Pattern);
    // Matched without regard to case, whatever the method's other settings.
    TRegexSlot slot(TRegexOptions{.caseInsensitive = true});
    // Own walk: malformed tags mark only the items that are still fine, and a failing expression
    // writes the part back unchanged.
    WalkItems(items, Condition, kErrOk, [&](TRenInfo& item, int index) {
        if (!preparation.Ok()) {
            // An item that already carries an error keeps that code.
            if (IsSuccessCode(item.ErrorCode))
                item.SetErrorCode(kErrInvalidTag);
            return;
        }
        std::string part = TakePart(item, ApplyTo);
        // Nothing to change; writing back an empty extension would add a lone dot.
        if (part.empty())
            return;
        try {
            // convertPart builds a new string, so a throw leaves `part` as it was taken, and the
            // view passed in is no longer needed when the result is assigned.
            part = convertPart(part, item, index, prepared, slot);
        } catch (const TRegexError& error) {
            MarkRegexError(item, error);
        }
        WriteBackPart(item, ApplyTo, part);
    });
}

void TBatchMethodNewCase::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    // An unknown word throws here, after the base class settings have been loaded.
    NewCaseType = NewCaseTypeFromText(JsonText(object, "newcasetype"));
    NewCaseLocation = NewCaseLocationFromText(JsonText(object, "newcaselocation"));
    // Lists written before type and location were separate keep the older word, which wins.
    if (const std::string legacy = JsonText(object, "casetype"); !legacy.empty())
        ApplyLegacyCaseType(legacy);
    ApplyTo = ApplyToFromText(JsonText(object, "applyto"));
    Pattern = JsonText(object, "pattern");
    PosStart = JsonText(object, "posstart");
    PosCount = JsonText(object, "poscount");
    RegularExpressions = JsonBool(object, "regularexpressions");
}

nlohmann::ordered_json TBatchMethodNewCase::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    object["newcasetype"] = NewCaseTypeToText(NewCaseType);
    object["newcaselocation"] = NewCaseLocationToText(NewCaseLocation);
    object["applyto"] = ApplyToToText(ApplyTo);
    // Pattern and position settings are written only for the location that uses them, so text
    // entered for another location is not kept in the JSON form.
    if (NewCaseLocation == TNewCaseLocation::pattern) {
        object["pattern"] = Pattern;
        object["regularexpressions"] = RegularExpressions;
    }
    if (NewCaseLocation == TNewCaseLocation::position) {
        object["posstart"] = PosStart;
        object["poscount"] = PosCount;
    }
    return object;
}

void TBatchMethodNewCase::LoadFromStrings(const TKeyValueSettings& values)
{
    // An empty word matches no table entry and would throw, so it is read as "lowercase".
    const std::string caseType = LegacyText(values, "casetype");
    ApplyLegacyCaseType(caseType.empty() ? "lowercase" : caseType);
    ApplyTo = ApplyToFromText(LegacyText(values, "applyto"));
    Pattern = LegacyText(values, "pattern");
    RegularExpressions = LegacyBool(values, "regularexpressions");
}

void TBatchMethodNewCase::SaveToStrings(TKeyValueSettings& values) const
{
    // Written back as the older word when the pair has one, so that reading gives the same
    // method; title case, inverse outside "all" and the position location have no word.
    for (const TLegacyCaseType& entry : kLegacyCaseTypes) {
        // Pairs are unique in the table, so the first match is the only one.
        if (entry.type == NewCaseType && entry.location == NewCaseLocation) {
            values["casetype"] = std::string(entry.word);
            break;
        }
    }
    values["applyto"] = ApplyToToText(ApplyTo);
    values["pattern"] = Pattern;
    values["regularexpressions"] = LegacyBoolText(RegularExpressions);
}

} // namespace nmw

#pragma once

// Deletes characters from the part of every item's new name: a range, patterns, accents, word or
// non-word characters, upper- or lower-case letters, listed characters, digits or non-digits.

#include <cstdint>
#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TPreparedTags;

enum class TRemoveType : std::uint8_t {
    position = 0,
    pattern = 1,
    diacritics = 2,
    wordchars = 3,
    nonwordchars = 4,
    uppercase = 5,
    lowercase = 6,
    charlist = 7,
    numbers = 8,
    notnumbers = 9,
};

enum class TRemoveLocation : std::uint8_t {
    anywhere = 0,
    start = 1,
    end = 2,
};

// The stored words ("position", "wordchars", "anywhere" ...). Reading compares exactly (case
// matters); any other word gives position or anywhere.
std::string RemoveTypeToText(TRemoveType value);
TRemoveType RemoveTypeFromText(std::string_view text);
std::string RemoveLocationToText(TRemoveLocation value);
TRemoveLocation RemoveLocationFromText(std::string_view text);

class TBatchMethodRemove : public TBatchMethod
{
public:
    TRemoveType RemoveType = TRemoveType::position;
    // Kind position: the first character to remove and how many (numbers or search texts; may
    // hold tags). Loading makes an empty value "1".
    std::string Start;
    std::string Count;
    // Kind pattern: texts separated by "/" or "\", or one expression.
    std::string Pattern;
    // Kind charlist: the characters to remove.
    std::string CharList;
    // Kinds wordchars, nonwordchars, numbers, notnumbers: spared characters, inserted into the
    // expression's character class as written (so "a-z" is a range).
    std::string CharExceptions;
    bool Backwards = false;
    bool CaseSensitive = false;
    TApplyTo ApplyTo = TApplyTo::name;
    bool RegularExpressions = false;
    TRemoveLocation Location = TRemoveLocation::anywhere;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

    // The expression the kind removes every match of ("" for kinds without one), with the
    // location's anchoring.
    std::string BuildRemoveRegex() const;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;

private:
    void removePlainPatterns(TRenInfoList& items);
    // Kind position. Throws TRegexError for a position expression that does not compile.
    void removeRange(TRenInfo& item, int index, std::string& part, const TPreparedTags& start,
                     const TPreparedTags& count) const;
};

// Accents dropped: combining marks U+0300-U+036F go, accented letters become their base letter.
std::string RemoveDiacritics(std::string_view text);
// Removes the upper-case letters (removeUpper) or the lower-case ones; a character that is both
// or neither stays, and a combining mark goes with the letter before it.
std::string RemoveLetterCase(std::string_view text, bool removeUpper);
// Removes every character that occurs in list; a combining mark after a removed character goes
// too.
std::string RemoveCharList(std::string_view text, std::string_view list, bool caseSensitive);

} // namespace nmw

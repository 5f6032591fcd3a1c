#pragma once

// Changes letter case in the part of every item's new name: lower, upper, inverted or title case,
// over the whole part, its first letter, the first letter of every word, the occurrences of a
// pattern, or a character range.

#include <cstdint>
#include <string>
#include <string_view>

#include "methods/batch_method.h"

namespace nmw {

class TPreparedTags;
class TRegexSlot;

enum class TNewCaseType : std::uint8_t {
    lower = 0,
    upper = 1,
    inverse = 2,
    title = 3,
};

enum class TNewCaseLocation : std::uint8_t {
    all = 0,
    firstletter = 1,
    firstletter_word = 2,
    pattern = 3,
    position = 4,
};

// Stored words. Reading lower-cases A-Z first; "" gives lower and all, another word throws
// "NewCaseType not recognized (%s)" / "NewCaseLocation not recognized (%s)". Writing a value
// outside the table throws "Unknown NewCaseType (%d)" / "Unknown NewCaseLocation (%d)".
std::string NewCaseTypeToText(TNewCaseType value);
TNewCaseType NewCaseTypeFromText(std::string_view text);
std::string NewCaseLocationToText(TNewCaseLocation value);
TNewCaseLocation NewCaseLocationFromText(std::string_view text);

class TBatchMethodNewCase : public TBatchMethod
{
public:
    TNewCaseType NewCaseType = TNewCaseType::lower;
    TNewCaseLocation NewCaseLocation = TNewCaseLocation::all;
    TApplyTo ApplyTo = TApplyTo::name;
    // Location pattern: the text or expression whose occurrences change; may hold tags.
    std::string Pattern;
    bool RegularExpressions = false;
    // Location position: first character and length (numbers or search texts, no tags).
    std::string PosStart;
    std::string PosCount;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    // The older form stores type and location as one "casetype" word.
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

    // Mode 0 lower, 1 upper, 2 inverse, 3 title (methods/case_conversion.h).
    static std::string ConvertCase(std::string_view text, int mode);
    // Sets type and location from an older "casetype" word (A-Z lower-cased first); throws
    // "CaseType not recognized (%s)" for another word.
    void ApplyLegacyCaseType(std::string_view text);

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;

private:
    std::string convertPart(std::string_view part, TRenInfo& item, int index,
                            const TPreparedTags* prepared, TRegexSlot& slot) const;
};

} // namespace nmw

#pragma once

// Removes unwanted characters (by default space, dot, comma, underscore and hyphen) from the
// start, the end, both ends or everywhere in the part of every item's new name; with inverse
// matching, every character that is not in the set.

#include <cstdint>
#include <string>
#include <string_view>

#include "methods/batch_method.h"

namespace nmw {

enum class TTrimLocation : std::uint8_t {
    start_and_end = 0,
    start = 1,
    end = 2,
    all = 3,
};

// Stored words; reading lower-cases A-Z, "" gives start_and_end, another word throws "Location
// not recognized (%s)"; writing a value outside the table throws "Unknown Location (%d)".
std::string TrimLocationToText(TTrimLocation value);
TTrimLocation TrimLocationFromText(std::string_view text);

inline constexpr std::string_view kDefaultTrimCharacters = " .,_-";

class TBatchMethodTrim : public TBatchMethod
{
public:
    // The trim set. Loading makes an empty set the default one.
    std::string Characters;
    TTrimLocation Location = TTrimLocation::start_and_end;
    TApplyTo ApplyTo = TApplyTo::name;
    // Without it, A-Z and a-z in the set match either case.
    bool CaseSensitive = false;
    // Remove the characters that are not in the set.
    bool InverseMatch = false;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

#pragma once

// Finds the n-th number in the part of every item's new name and replaces it: by a new sequence
// (a start value plus the item's index times a step) or by the old number plus a difference,
// zero-filled to a chosen or automatic width.

#include <cstdint>
#include <string>
#include <string_view>

#include "methods/batch_method.h"

namespace nmw {

enum class TNumberChange : std::uint8_t {
    absolute = 0,
    relative = 1,
};

enum class TZeroPadMode : std::uint8_t {
    automatic = 0, // stored as "auto"
    manual = 1,
    no = 2,
};

// Stored words; reading lower-cases A-Z and takes any other word as absolute / auto.
std::string NumberChangeToText(TNumberChange value);
TNumberChange NumberChangeFromText(std::string_view text);
std::string ZeroPadModeToText(TZeroPadMode value);
TZeroPadMode ZeroPadModeFromText(std::string_view text);

class TBatchMethodRenumber : public TBatchMethod
{
public:
    // Which number of the part changes (1 = the first).
    int NumberPosition = 0;
    TNumberChange Change = TNumberChange::absolute;
    TApplyTo ApplyTo = TApplyTo::name;
    // Absolute: the number of the item at index 0, and the step between indexes.
    int NewNumber = 0;
    int Skip = 0;
    // Relative: added to the old number.
    int NumberDifference = 0;
    TZeroPadMode ZeroPad = TZeroPadMode::automatic;
    // Manual padding: the minimum number of digits (capped when applied).
    int NumberLength = 0;
    // A "-" directly before the digits belongs to the number.
    bool NegativeNumbers = false;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

// value in decimal with at least width digits, zeros after the sign: -5 with width 3 is "-005".
std::string FormatZeroPadded(std::int64_t value, int width);

} // namespace nmw

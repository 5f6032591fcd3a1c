#pragma once

// Exchanges the two sides of the part of every item's new name around a separator: "Artist -
// Title" becomes "Title - Artist". Which occurrence of the separator is used can be chosen.

#include <string>
#include <string_view>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodSwap : public TBatchMethod
{
public:
    TApplyTo ApplyTo = TApplyTo::name;
    // Plain text, compared byte for byte and case-sensitively.
    std::string Separator;
    // 1 to 10; loading puts any other value to 1, and a run raises a value below 1 to 1.
    int Occurrence = 0;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

// What follows the occurrence-th (non-overlapping) separator, the separator, then what precedes
// it; text unchanged when there are fewer occurrences.
std::string SwapAtSeparator(std::string_view text, std::string_view separator, int occurrence);

} // namespace nmw

#pragma once

// Gives the item at index i the i-th line of a typed or pasted list as its new name part; lines
// may hold tags. The list is applied by position, so conditions are not tested.

#include <string>
#include <vector>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodList : public TBatchMethod
{
public:
    // One new name per line.
    std::vector<std::string> NewNames;
    TApplyTo ApplyTo = TApplyTo::name;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

    // Every line followed by CR LF; setting splits at CR LF, CR or LF.
    std::string NewNamesText() const;
    void SetNewNamesText(std::string_view text);

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

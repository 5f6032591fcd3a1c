#pragma once

// Replaces every text of one line list by the line at the same place in a second list, pair by
// pair, with plain texts, "*" wildcard spans or regular expressions; lines may hold tags.

#include <string>
#include <vector>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodListReplace : public TBatchMethod
{
public:
    // The texts to find, one per line, and their replacements (line k for find line k; missing
    // lines replace with nothing).
    std::vector<std::string> ReplaceList;
    std::vector<std::string> ReplaceWithList;
    bool CaseSensitive = false;
    TApplyTo ApplyTo = TApplyTo::name;
    // Every find line is an expression.
    bool RegularExpressions = false;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

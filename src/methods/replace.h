#pragma once

// Replaces texts inside the part of every item's new name: plain texts separated by "/" or "\"
// (each may hold tags and a "*" wildcard span), or one regular expression with back-references.

#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodReplace : public TBatchMethod
{
public:
    // The texts to find, or one expression; may hold tags.
    std::string ReplaceText;
    // May hold tags; with RegularExpressions also "$n" or "\n" back-references.
    std::string ReplaceWith;
    bool CaseSensitive = false;
    TApplyTo ApplyTo = TApplyTo::name;
    bool RegularExpressions = false;
    // 0 replaces every occurrence, n only the n-th.
    int Occurrence = 0;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

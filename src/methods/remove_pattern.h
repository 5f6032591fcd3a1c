#pragma once

// Deletes every occurrence of one or more patterns from the part of every item's new name: plain
// texts separated by "/" or "\", "*" wildcard spans, or one regular expression. Patterns may hold
// tags, evaluated for every item.

#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodRemovePattern : public TBatchMethod
{
public:
    std::string Pattern;
    bool CaseSensitive = false;
    TApplyTo ApplyTo = TApplyTo::name;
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

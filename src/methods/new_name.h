#pragma once

// New name: replaces the chosen part of every item's new name with the value of a tag mask such
// as "<Name>_<Inc Nr:1>".

#include <cstdint>
#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodNewName : public TBatchMethod
{
public:
    // The tag mask whose value becomes the part; an empty mask changes nothing.
    std::string Mask;
    TApplyTo ApplyTo = TApplyTo::name;
    // The tag picker page the editor showed last; kept for the editor, not used by Apply.
    std::int32_t TagPage = 0;

    std::string MethodName() const override;

    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

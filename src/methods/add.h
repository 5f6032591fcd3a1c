#pragma once

// Inserts a text (which may hold tags) into the part of every item's new name, at a position given
// as a number, a search text or a regular expression, counted from the start or from the end.

#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodAdd : public TBatchMethod
{
public:
    // A whole number, a text (optionally quoted) or, with RegularExpressions, an expression; may
    // hold tags. Loading makes an empty position "1".
    std::string Position;
    std::string AddText;
    // Positions count from the end of the part.
    bool Backwards = false;
    TApplyTo ApplyTo = TApplyTo::name;
    // Position is an expression and positions count bytes.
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

#pragma once

// The Script method: a user's JavaScript function computes every item's new name. The function
// body (Script) runs once per item, an optional pre-batch script (PreScript) once before the
// first; the result becomes the name, the extension or both (ApplyTo). The engine run lives in
// script_quickjs.h.

#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodScript : public TBatchMethod
{
public:
    static constexpr const char* kDefaultScript = "return item.newBasename;";

    std::string Script = kDefaultScript;
    std::string PreScript;
    TApplyTo ApplyTo = TApplyTo::name;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    // Runs the script over the whole list (previews as real batches: the test flag is not read).
    // When the run fails, every item gets status 124 with the run's error text; names the loop
    // wrote before the failure stay.
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw

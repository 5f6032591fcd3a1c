#pragma once

// Cuts a block of characters out of the part of every item's new name and inserts it elsewhere.
// Start, length and target are each a number, a search text or a regular expression, may hold
// tags and can count from the end; the target can count from the block's own start.

#include <cstdint>
#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodMove : public TBatchMethod
{
public:
    TApplyTo ApplyTo = TApplyTo::name;
    // Start, length and target of the block; may hold tags. Loading makes an empty value "1".
    std::string MoveFrom;
    std::string MoveCount;
    std::string MoveTo;
    // The target counts from the block's start.
    bool Relative = false;
    bool Backwards = false;
    // Positions are found by expression and count bytes.
    bool RegularExpressions = false;

    std::string MethodName() const override;
    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    void Apply(TRenInfoList& items, bool testOnly) override;
};

// Moves the count units from `from` to `to` (1-based; characters, or bytes when inBytes), by the
// method's rules: with backwards the block ends at `from` and `to` counts to the block's end.
std::string MoveBlock(std::string_view text, std::int64_t from, std::int64_t count, std::int64_t to,
                      bool backwards, bool inBytes);

} // namespace nmw

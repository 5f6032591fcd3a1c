#pragma once

// The condition every renaming method carries: it limits the method to the items whose name,
// extension or path matches a pattern.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nmw {

class TRenInfo;
class TRegex;

// The item value a condition tests.
enum class TConditionField {
    name = 0,
    newname = 1,
    ext = 2,
    newext = 3,
    path = 4,
    pathandname = 5,
    newpathandname = 6,
};

// How a condition compares the value with its pattern.
enum class TConditionMatchType {
    contains = 0,
    startswith = 1,
    endswith = 2,
    equals = 3,
    regex = 4,
    lengthshorter = 5,
    lengthlonger = 6,
};

// Lower-cased words; "" gives the first value. Unknown words and values throw std::runtime_error
// "Unknown ConditionField (%s)", "Unknown ConditionMatchType (%d)" and so on.
std::string FieldToText(TConditionField value);
TConditionField FieldFromText(std::string_view text);
std::string MatchToText(TConditionMatchType value);
TConditionMatchType MatchFromText(std::string_view text);

class TBatchMethodCondition
{
public:
    TBatchMethodCondition();
    ~TBatchMethodCondition();
    TBatchMethodCondition(const TBatchMethodCondition& other);
    TBatchMethodCondition& operator=(const TBatchMethodCondition& other);

    bool Active() const { return active_; }
    const std::string& Pattern() const { return pattern_; }
    TConditionMatchType Match() const { return match_; }
    int LengthLimit() const { return lengthLimit_; }
    void SetActive(bool value);
    void SetPattern(std::string_view value);
    void SetMatch(TConditionMatchType value);

    TConditionField Field = TConditionField::name;
    bool NotMatching = false;

    // Builds what Evaluate needs from Active, Pattern and Match: the regular expression (compiled
    // when first used) or the length limit.
    void Prepare();
    // True when the item passes. An inactive condition or an empty pattern passes every item.
    // A regular expression that does not compile throws the engine's error.
    bool Evaluate(const TRenInfo& item);

    // Every key optional; an unknown field or match word throws.
    void LoadFromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json SaveToJson() const;

private:
    bool active_ = false;
    std::string pattern_;
    TConditionMatchType match_ = TConditionMatchType::contains;
    int lengthLimit_ = 0;
    // The pattern in lower case for the three text comparisons, prepared once.
    std::string lowerPattern_;
    std::unique_ptr<TRegex> regex_;
};

} // namespace nmw

/*
 * Decides whether an item passes a renaming method's filter, and converts that filter to and from
 * JSON. The setters store their value and call Prepare, which derives a lower-cased pattern, a
 * regular expression or a length limit from it, so Evaluate only has to fetch the item's text and
 * compare. Field and NotMatching are plain members because nothing prepared depends on them. The
 * word tables at the top link the enum values to the JSON words in both directions.
 */
#include "items/method_condition.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "app/platform/unicode_case.h"
#include "app/trim.h"
#include "app/regex.h"
#include "items/ren_info.h"

namespace nmw {

namespace {

// Indexed by the numeric value of TConditionField, so the order here must follow the enum; a new
// field needs its word at the same position.
constexpr std::array<std::string_view, 7> kFieldTexts{
    "name", "newname", "ext", "newext", "path", "pathandname", "newpathandname"};
constexpr std::array<std::string_view, 7> kMatchTexts{
    "contains", "startswith", "endswith", "equals", "regex", "lengthshorter", "lengthlonger"};

// An extension without its leading dot, cut to 255 bytes as the field has always been.
std::string extensionValue(std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    return std::string(extension.substr(0, 255));
}

std::string fieldValue(const TRenInfo& item, TConditionField field)
{
    switch (field) {
    case TConditionField::name:
        return item.Name;
    case TConditionField::newname:
        return item.NewName;
    case TConditionField::ext:
        return extensionValue(item.Extension);
    case TConditionField::newext:
        return extensionValue(item.NewExt());
    case TConditionField::path:
        return item.Path;
    case TConditionField::pathandname:
        return item.Filename;
    case TConditionField::newpathandname:
        return item.GetNewFullName();
    }
    // Reached only by a value outside the enum, which is tested as an empty text.
    return {};
}

// Accepts a whole decimal number only: "12" gives 12, while "12a", "", "+5" and a number too large
// for int give 0. "-3" gives -3, which Evaluate treats like 0.
int parseLimit(std::string_view text)
{
    text = trimSpacesAndControls(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

} // namespace

std::string FieldToText(TConditionField value)
{
    // A negative value becomes a huge index in this cast, so the single check below covers both
    // ends of the range.
    const auto index = static_cast<std::size_t>(value);
    if (index >= kFieldTexts.size())
        throw std::runtime_error("Unknown ConditionField (" + std::to_string(index) + ")");
    return std::string(kFieldTexts[index]);
}

TConditionField FieldFromText(std::string_view text)
{
    const std::string lower = asciiLower(text);
    // A JSON object without the key arrives here as "", which gives the default instead of an
    // error.
    if (lower.empty())
        return TConditionField::name;
    for (std::size_t i = 0; i < kFieldTexts.size(); ++i)
        if (kFieldTexts[i] == lower)
            return static_cast<TConditionField>(i);
    throw std::runtime_error("Unknown ConditionField (" + lower + ")");
}

std::string MatchToText(TConditionMatchType value)
{
    const auto index = static_cast<std::size_t>(value);
    if (index >= kMatchTexts.size())
        throw std::runtime_error("Unknown ConditionMatchType (" + std::to_string(index) + ")");
    return std::string(kMatchTexts[index]);
}

TConditionMatchType MatchFromText(std::string_view text)
{
    const std::string lower = asciiLower(text);
    if (lower.empty())
        return TConditionMatchType::contains;
    for (std::size_t i = 0; i < kMatchTexts.size(); ++i)
        if (kMatchTexts[i] == lower)
            return static_cast<TConditionMatchType>(i);
    throw std::runtime_error("Unknown ConditionMatchType (" + lower + ")");
}

// Defined here, where TRegex is a complete type; the header only declares it, and the unique_ptr
// member needs the full type to destroy it.
TBatchMethodCondition::TBatchMethodCondition() = default;
TBatchMethodCondition::~TBatchMethodCondition() = default;

// The regular expression is held by a unique_ptr and cannot be copied, so the copy takes the
// settings and builds its own prepared state.
TBatchMethodCondition::TBatchMethodCondition(const TBatchMethodCondition& other)
    : Field(other.Field), NotMatching(other.NotMatching), active_(other.active_),
      pattern_(other.pattern_), match_(other.match_)
{
    Prepare();
}

TBatchMethodCondition& TBatchMethodCondition::operator=(const TBatchMethodCondition& other)
{
    if (this != &other) {
        Field = other.Field;
        NotMatching = other.NotMatching;
        active_ = other.active_;
        pattern_ = other.pattern_;
        match_ = other.match_;
        Prepare();
    }
    return *this;
}

void TBatchMethodCondition::SetActive(bool value)
{
    active_ = value;
    Prepare();
}

void TBatchMethodCondition::SetPattern(std::string_view value)
{
    pattern_ = value;
    Prepare();
}

void TBatchMethodCondition::SetMatch(TConditionMatchType value)
{
    match_ = value;
    Prepare();
}

void TBatchMethodCondition::Prepare()
{
    // Everything derived is dropped first, so nothing from an earlier pattern or match type
    // survives. An inactive condition therefore keeps a LengthLimit of 0 and no regular
    // expression.
    regex_.reset();
    lengthLimit_ = 0;
    lowerPattern_.clear();
    if (!active_)
        return;
    // The equals match has no branch here because it compares with the raw pattern.
    if (match_ == TConditionMatchType::contains || match_ == TConditionMatchType::startswith ||
        match_ == TConditionMatchType::endswith)
        lowerPattern_ = utf8Lower(pattern_);
    else if (match_ == TConditionMatchType::regex)
        regex_ = std::make_unique<TRegex>(pattern_, TRegexOptions{.caseInsensitive = true});
    else if (match_ == TConditionMatchType::lengthshorter ||
             match_ == TConditionMatchType::lengthlonger)
        lengthLimit_ = parseLimit(pattern_);
}

bool TBatchMethodCondition::Evaluate(const TRenInfo& item)
{
    // This also guards the regex case below: an active regex condition has had its expression
    // created by Prepare. NotMatching has no effect on this early pass.
    if (!active_ || pattern_.empty())
        return true;
    const std::string value = fieldValue(item, Field);
    bool result = true;
    switch (match_) {
    case TConditionMatchType::contains:
        result = utf8Lower(value).find(lowerPattern_) != std::string::npos;
        break;
    case TConditionMatchType::startswith:
        result = utf8Lower(value).starts_with(lowerPattern_);
        break;
    case TConditionMatchType::endswith:
        result = utf8Lower(value).ends_with(lowerPattern_);
        break;
    case TConditionMatchType::equals:
        result = asciiEqualsIgnoreCase(value, pattern_);
        break;
    case TConditionMatchType::regex:
        result = regex_->exec(value);
        break;
    case TConditionMatchType::lengthshorter:
        // Lengths are counted in bytes, and the limit itself is excluded: with limit 5, a value of
        // 4 bytes passes and one of 5 does not. A limit below 1 matches nothing, so with
        // NotMatching set it lets every item through.
        result = lengthLimit_ >= 1 && value.size() < static_cast<std::size_t>(lengthLimit_);
        break;
    case TConditionMatchType::lengthlonger:
        result = lengthLimit_ >= 1 && value.size() > static_cast<std::size_t>(lengthLimit_);
        break;
    default:
        return true;
    }
    return NotMatching ? !result : result;
}

void TBatchMethodCondition::LoadFromJson(const nlohmann::ordered_json& object)
{
    SetPattern(object.value("pattern", std::string()));
    Field = FieldFromText(object.value("field", std::string()));
    SetMatch(MatchFromText(object.value("match", std::string())));
    NotMatching = object.value("notmatching", false);
    // Set last, so a newly made condition stays inactive while the other values arrive and is
    // prepared once, from the complete set.
    SetActive(object.value("active", false));
}

nlohmann::ordered_json TBatchMethodCondition::SaveToJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["pattern"] = pattern_;
    object["field"] = FieldToText(Field);
    object["match"] = MatchToText(match_);
    object["notmatching"] = NotMatching;
    object["active"] = active_;
    return object;
}

} // namespace nmw

#include "methods/replace.h"

#include <vector>

#include "app/regex.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "engine/ren_info.h"
#include "methods/apply_stub.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

std::string TBatchMethodReplace::Caption() const
{
    return ResourceString("lang.methodname_replace");
}

std::string TBatchMethodReplace::MethodName() const
{
    return "replace";
}

void TBatchMethodReplace::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    const TPreparedTags* preparedWith = TPreparedTags::GetPreparedTags(ReplaceWith);
    bool tagsValid = preparedWith != nullptr;
    TSearchTerms search;
    if (RegularExpressions)
        search.terms.push_back(ReplaceText);
    else
        search = SplitSearchTerms(ReplaceText);
    std::vector<const TPreparedTags*> terms;
    for (const std::string& term : search.terms) {
        terms.push_back(TPreparedTags::GetPreparedTags(term));
        tagsValid = tagsValid && terms.back() != nullptr;
    }
    // One slot per term: a term without tags is compiled once for the whole run.
    std::vector<TRegexSlot> slots;
    for (std::size_t t = 0; t < terms.size(); ++t)
        slots.emplace_back(TRegexOptions{.caseInsensitive = !CaseSensitive});
    ApplyPattern(items, Condition, tagsValid, ApplyTo, [&](TRenInfo& item, int i, std::string& part) {
        for (std::size_t t = 0; t < terms.size(); ++t) {
            const std::string find = terms[t]->Execute(item, i);
            if (find.empty())
                continue;
            const std::string with = preparedWith->Execute(item, i);
            if (RegularExpressions) {
                try {
                    part = slots[t].get(find).ReplaceMatches(part, DollarBackrefs(with), true,
                                                             Occurrence);
                } catch (const TRegexError& error) {
                    // This item keeps its name; the next one is tried as usual, so every item
                    // the expression fails on shows why.
                    MarkRegexError(item, error);
                    return false;
                }
            } else if (search.wildcard) {
                part = ReplaceWildcardSpan(part, find, with, CaseSensitive);
            } else {
                part = ReplaceTextOccurrence(part, find, with, CaseSensitive, Occurrence);
            }
        }
        return true;
    });
}

void TBatchMethodReplace::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    ReplaceText = JsonText(object, "replace");
    ReplaceWith = JsonText(object, "replacewith");
    CaseSensitive = JsonBool(object, "casesensitive");
    RegularExpressions = JsonBool(object, "regularexpressions");
    ApplyTo = ApplyToFromText(JsonText(object, "applyto"));
    Occurrence = JsonInt(object, "occurrence", 0);
}

nlohmann::ordered_json TBatchMethodReplace::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    object["replace"] = ReplaceText;
    object["replacewith"] = ReplaceWith;
    object["casesensitive"] = CaseSensitive;
    object["regularexpressions"] = RegularExpressions;
    object["applyto"] = ApplyToToText(ApplyTo);
    object["occurrence"] = Occurrence;
    return object;
}

void TBatchMethodReplace::LoadFromStrings(const TKeyValueSettings& values)
{
    ReplaceText = LegacyText(values, "replace");
    ReplaceWith = LegacyText(values, "replacewith");
    CaseSensitive = LegacyBool(values, "casesensitive");
    RegularExpressions = LegacyBool(values, "regularexpressions");
    ApplyTo = ApplyToFromText(LegacyText(values, "applyto"));
    Occurrence = LegacyInt(values, "occurrence", 0);
}

void TBatchMethodReplace::SaveToStrings(TKeyValueSettings& values) const
{
    values["replace"] = ReplaceText;
    values["replacewith"] = ReplaceWith;
    values["casesensitive"] = LegacyBoolText(CaseSensitive);
    values["regularexpressions"] = LegacyBoolText(RegularExpressions);
    values["applyto"] = ApplyToToText(ApplyTo);
    values["occurrence"] = std::to_string(Occurrence);
}

} // namespace nmw

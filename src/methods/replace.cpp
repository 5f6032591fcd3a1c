#include "methods/replace.h"

#include <vector>

#include "app/regex.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "engine/ren_info.h"
#include "methods/apply_pattern.h"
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
    TApplyPreparation preparation;
    const TPreparedTags* preparedWith = preparation.Prepare(ReplaceWith);
    TSearchTerms search;
    if (RegularExpressions)
        search.terms.push_back(ReplaceText);
    else
        search = SplitSearchTerms(ReplaceText);
    std::vector<const TPreparedTags*> terms;
    std::vector<TRegexSlot> slots;
    for (const std::string& term : search.terms) {
        terms.push_back(preparation.Prepare(term));
        // One slot per term: a term without tags is compiled once for the whole run.
        slots.emplace_back(TRegexOptions{.caseInsensitive = !CaseSensitive});
    }
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        for (std::size_t t = 0; t < terms.size(); ++t) {
            const std::string find = terms[t]->Execute(item, i);
            if (find.empty())
                continue;
            const std::string with = preparedWith->Execute(item, i);
            if (RegularExpressions)
                part =
                    slots[t].get(find).ReplaceMatches(part, DollarBackrefs(with), true, Occurrence);
            else if (search.wildcard)
                part = ReplaceWildcardSpan(part, find, with, CaseSensitive);
            else
                part = ReplaceTextOccurrence(part, find, with, CaseSensitive, Occurrence);
        }
    };
    // An expression that fails marks its item, which keeps its name, and the walk goes on: every
    // item the expression fails on shows why.
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform,
                 TRegexErrorAction::keepName);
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

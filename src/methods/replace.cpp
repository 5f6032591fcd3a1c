#include "methods/replace.h"

#include <vector>

#include "app/regex.h"
#include "app/text_utils.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.text("replace", method.ReplaceText);
    io.text("replacewith", method.ReplaceWith);
    io.flag("casesensitive", method.CaseSensitive);
    io.flag("regularexpressions", method.RegularExpressions);
    io.applyTo(method.ApplyTo);
    io.number("occurrence", method.Occurrence, 0);
}

} // namespace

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
    std::vector<TItemText> terms;
    std::vector<TRegexSlot> slots;
    for (const std::string& term : search.terms) {
        // A malformed text stops the run before any item (status 116).
        const TPreparedTags* prepared = preparation.Prepare(term);
        terms.push_back(prepared != nullptr ? TItemText(*prepared) : TItemText(""));
        // One slot per term: a term without tags is compiled once for the whole run.
        slots.emplace_back(TRegexOptions{.caseInsensitive = !CaseSensitive});
    }
    TItemText with = preparedWith != nullptr ? TItemText(*preparedWith) : TItemText("");
    // The replacement in the form the expression engine takes, made again only when it changes.
    bool withReady = false;
    std::string withText;
    std::string withBackrefs;
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        for (std::size_t t = 0; t < terms.size(); ++t) {
            const std::string_view find = terms[t].For(item, i);
            if (find.empty())
                continue;
            const std::string_view replacement = with.For(item, i);
            if (RegularExpressions) {
                if (!withReady || replacement != withText) {
                    withText = replacement;
                    withBackrefs = DollarBackrefs(replacement);
                    withReady = true;
                }
                part = slots[t].get(find).ReplaceMatches(part, withBackrefs, true, Occurrence);
            } else if (search.wildcard) {
                part = ReplaceWildcardSpan(part, find, replacement, CaseSensitive);
            } else {
                ReplaceTextOccurrenceIn(part, find, replacement, CaseSensitive, Occurrence);
            }
        }
    };
    // An expression that fails marks the item it failed on, which keeps its name, and ends the
    // method there: the items after it keep their names and statuses, and the methods after this
    // one still run.
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform,
                 TRegexErrorAction::endWalk);
}

void TBatchMethodReplace::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodReplace::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodReplace::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodReplace::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw

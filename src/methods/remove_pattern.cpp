/*
 * Removes each match of the user's patterns from the chosen part of an item's name. Apply turns
 * the pattern into a list of terms and keeps, under the same index, a regex slot and a
 * tag-evaluated text for each one. The transform then runs the terms in order over the part, by
 * wildcard, expression or plain text.
 */
#include "methods/remove_pattern.h"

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
    io.text("pattern", method.Pattern);
    io.flag("casesensitive", method.CaseSensitive);
    io.flag("regularexpressions", method.RegularExpressions);
    io.applyTo(method.ApplyTo);
}

} // namespace

std::string TBatchMethodRemovePattern::MethodName() const
{
    return "removepattern";
}

void TBatchMethodRemovePattern::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    TSearchTerms search;
    // An expression stays one term: splitting at "/" or "\" would tear apart something like "\d+".
    if (RegularExpressions)
        search.terms.push_back(Pattern);
    else
        search = SplitSearchTerms(Pattern);
    TApplyPreparation preparation;
    // The expression's text can change per item (tags): each slot recompiles only when it does.
    std::vector<TRegexSlot> slots;
    for (const std::string& term : search.terms) {
        // Must happen before RunStatus is read for ApplyToParts, which receives the outcome of
        // these checks.
        preparation.CheckBalanced(term);
        slots.emplace_back(TRegexOptions{.caseInsensitive = !CaseSensitive});
    }
    std::vector<TItemText> texts;
    for (const std::string& term : search.terms)
        texts.emplace_back(term);
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        // A later term sees the result of the earlier ones: "x/ab" empties "axb", while "ab/x"
        // leaves "ab".
        for (std::size_t t = 0; t < texts.size(); ++t) {
            const std::string_view text = texts[t].For(item, i);
            // A term whose tags give no text for this item has nothing to search for.
            if (text.empty())
                continue;
            if (search.wildcard) {
                part = ReplaceWildcardSpan(part, text, "", CaseSensitive);
            } else if (RegularExpressions) {
                // A failing term marks the item; the other terms still apply.
                try {
                    // part is assigned only after the replacement succeeds, so a failing
                    // expression leaves it as it was.
                    part = slots[t].get(text).replaceAll(part, "", false);
                } catch (const TRegexError& error) {
                    MarkRegexError(item, error);
                }
            } else {
                // Changes part in place; occurrence 0 stands for all of them.
                ReplaceTextOccurrenceIn(part, text, "", CaseSensitive, 0);
            }
        }
    };
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform);
}

void TBatchMethodRemovePattern::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodRemovePattern::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodRemovePattern::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodRemovePattern::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw

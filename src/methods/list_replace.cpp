/*
 * Runs a list of find and replace pairs over the chosen part of the items' new names. Apply copies
 * both lists, evens out their lengths, checks the tags and picks one mode for the whole run:
 * expressions, wildcard spans or plain text. Its transform then takes the lines in order for one
 * item, each working on the text the previous one left. Loading and saving, in both stored forms,
 * go through one template that names each setting once.
 */
#include "methods/list_replace.h"

#include "app/regex.h"
#include "app/text_utils.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// Every find line holding a "*" becomes its pieces between "\" characters, each paired with a
// copy of its replacement line.
void expandWildcardLines(std::vector<std::string>& find, std::vector<std::string>& with)
{
    std::vector<std::string> expandedFind;
    std::vector<std::string> expandedWith;
    for (std::size_t k = 0; k < find.size(); ++k) {
        // A line without a "*" stays whole even when it holds a "\".
        if (find[k].find('*') == std::string::npos) {
            expandedFind.push_back(find[k]);
            expandedWith.push_back(with[k]);
            continue;
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = find[k].find('\\', start);
            // "a*b\c*d" gives "a*b" and "c*d". For the last piece `end` is npos, and substr cuts
            // the oversized count to what is left.
            expandedFind.push_back(find[k].substr(start, end - start));
            expandedWith.push_back(with[k]);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    find = std::move(expandedFind);
    with = std::move(expandedWith);
}

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.lineArray("replace", method.ReplaceList);
    io.lineArray("replacewith", method.ReplaceWithList);
    io.flag("casesensitive", method.CaseSensitive);
    io.flag("regularexpressions", method.RegularExpressions);
    io.applyTo(method.ApplyTo);
}

} // namespace

std::string TBatchMethodListReplace::MethodName() const
{
    return "listreplace";
}

void TBatchMethodListReplace::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    std::vector<std::string> find = ReplaceList;
    std::vector<std::string> with = ReplaceWithList;
    // Later code reads with[k] for each find line, so the list must be at least as long; surplus
    // replacement lines are ignored.
    if (with.size() < find.size())
        with.resize(find.size());
    TApplyPreparation preparation;
    preparation.CheckBalanced(LinesToText(with));
    if (RegularExpressions)
        preparation.CheckBalanced(LinesToText(find));
    // Decided on the raw lines, before tags are filled in, so a "*" that comes from a tag's value
    // does not switch the mode on. One "*" anywhere puts all lines in wildcard mode.
    const bool wildcard = !RegularExpressions && LinesToText(find).find('*') != std::string::npos;
    if (wildcard && preparation.Ok())
        expandWildcardLines(find, with);
    std::vector<TRegexSlot> slots;
    if (RegularExpressions)
        for (std::size_t k = 0; k < find.size(); ++k)
            slots.emplace_back(TRegexOptions{.caseInsensitive = !CaseSensitive});
    std::vector<TItemText> findTexts;
    std::vector<TItemText> withTexts;
    for (std::size_t k = 0; k < find.size(); ++k) {
        findTexts.emplace_back(find[k]);
        withTexts.emplace_back(with[k]);
    }
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        // Order matters: with the pairs a to b and b to c, the text "a" ends as "c".
        for (std::size_t k = 0; k < find.size(); ++k) {
            const std::string_view findText = findTexts[k].For(item, i);
            // Tested per item, since a tag may give an empty text for one item and not for
            // another; empty pieces left by the "\" split end here too.
            if (findText.empty())
                continue;
            const std::string_view withText = withTexts[k].For(item, i);
            if (RegularExpressions) {
                // A failing line marks the item; the next lines still apply.
                try {
                    // The assignment is not reached when an expression fails, so `part` keeps what
                    // the earlier lines made of it.
                    part = slots[k].get(findText).ReplaceMatches(part, DollarBackrefs(withText),
                                                                 true, 0);
                } catch (const TRegexError& error) {
                    MarkRegexError(item, error);
                }
            } else if (wildcard) {
                part = ReplaceWildcardSpan(part, findText, withText, CaseSensitive);
            } else {
                ReplaceTextOccurrenceIn(part, findText, withText, CaseSensitive, 0);
            }
        }
    };
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform);
}

void TBatchMethodListReplace::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodListReplace::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodListReplace::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodListReplace::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw

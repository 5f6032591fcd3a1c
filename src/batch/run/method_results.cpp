#include "batch/run/method_results.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "app/config.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "methods/batch_method.h"

namespace nmw {

namespace {

// The methods whose results follow from their settings, the rename settings and the names,
// folders, kinds, check marks and order of the items alone.
constexpr std::array<std::string_view, 13> kSettledMethods = {
    "newname", "newcase", "move",        "remove", "removepattern", "renumber",    "replace",
    "add",     "list",    "listreplace", "swap",   "trim",          "outputfolder"};
// The tags that read nothing else.
constexpr std::array<std::string_view, 7> kSettledTags = {
    "name", "ext", "inc nr", "dec nr", "inc alpha", "inc hex", "inc roman"};

// Whether every "<...>" in the text is one of the tags above, with numbers as its only
// parameters. Anything else (another tag, a modifier, a fallback, a regular expression's "(?<")
// counts as reading something more.
bool onlySettledTags(std::string_view text)
{
    for (std::size_t open = text.find('<'); open != std::string_view::npos;
         open = text.find('<', open + 1)) {
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos)
            return true;
        const std::string_view inside = text.substr(open + 1, close - open - 1);
        const std::size_t colon = inside.find(':');
        const std::string name = asciiLower(inside.substr(0, colon));
        if (std::find(kSettledTags.begin(), kSettledTags.end(), name) == kSettledTags.end())
            return false;
        if (colon != std::string_view::npos &&
            inside.substr(colon).find_first_not_of(":+-0123456789") != std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

// What the methods read from an item, in one number.
std::uint64_t itemInputs(const TRenInfo& item)
{
    std::uint64_t hash = (item.isFile ? 2 : 0) + (item.Checked ? 1 : 0);
    for (const std::string* part : {&item.Filename, &item.Name, &item.Path, &item.Extension}) {
        const std::uint64_t value = std::hash<std::string_view>()(*part) + part->size();
        hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// What the methods' results follow from, as text; "" when they may follow from something more
// (the clock, chance, a file's content or metadata, a script, a condition).
std::string methodInputs(const std::vector<TBatchMethod*>& methods,
                         const TBatchMethod* outputFolder, TBatchMode mode, bool filesMode)
{
    const TConfig& config = Config();
    std::string text = std::to_string(static_cast<int>(mode)) + (filesMode ? "f" : "d");
    for (const bool flag : {config.renameReplacecharDisabled, config.renameIncnrZeropadding,
                            config.renameIncnrSkipunchecked, config.renamePairrename})
        text += flag ? '1' : '0';
    text += '\n' + config.renameReplacechar + '\n' + config.renameWordseparator + '\n' +
            config.renameTitlecaseexceptions.text() + '\n' + config.wordSeparators.to_string() +
            '\n';
    const auto add = [&text](const TBatchMethod* method) {
        if (method == nullptr) {
            text += "-\n";
            return true;
        }
        std::string settings;
        try {
            settings = method->SaveToJson().dump();
        } catch (const std::exception&) {
            // A text that is not UTF-8 cannot be written as JSON, so cannot be compared either.
            return false;
        }
        if (method->Active && (std::find(kSettledMethods.begin(), kSettledMethods.end(),
                                         method->MethodName()) == kSettledMethods.end() ||
                               method->Condition.Active() || !onlySettledTags(settings)))
            return false;
        text += settings;
        text += '\n';
        return true;
    };
    if (mode != TBatchMode::rename && !add(outputFolder))
        return {};
    for (const TBatchMethod* method : methods)
        if (!add(method))
            return {};
    return text;
}

// One run at a time, on the GUI thread.
TMethodResults& keptMethodResults()
{
    static TMethodResults results;
    return results;
}

} // namespace nmw

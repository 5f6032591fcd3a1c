/*
 * Swaps what stands before and after a chosen separator in one part of an item's name, and loads
 * and saves the settings for that. One template, storedSettings, serves all four load and save
 * methods, so both stored forms use the same keys. Each load method then brings the occurrence
 * into range. Apply takes the part, passes it through SwapAtSeparator and writes the result back.
 */
#include "methods/swap.h"

#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"

namespace nmw {

namespace {

// A missing number is read as 0 and so becomes 1 here; 11 also becomes 1, not 10.
int validOccurrence(int value)
{
    return value < 1 || value > 10 ? 1 : value;
}

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.text("separator", method.Separator);
    io.applyTo(method.ApplyTo);
    io.number("occurrence", method.Occurrence, 0);
}

} // namespace

std::string SwapAtSeparator(std::string_view text, std::string_view separator, int occurrence)
{
    if (separator.empty())
        return std::string(text);
    std::size_t at = text.find(separator);
    // The first search is already done, so an occurrence below 1 acts as 1. With "a-b-c", "-" and
    // 2, the loop runs once, at becomes 3 and the result is "c-a-b".
    for (int n = 1; at != std::string_view::npos && n < occurrence; ++n)
        at = text.find(separator, at + separator.size());
    if (at == std::string_view::npos)
        return std::string(text);
    std::string result(text.substr(at + separator.size()));
    result += separator;
    result += text.substr(0, at);
    return result;
}

std::string TBatchMethodSwap::MethodName() const
{
    return "swap";
}

void TBatchMethodSwap::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    if (Separator.empty())
        return;
    if (Occurrence < 1)
        Occurrence = 1;
    WalkItems(items, Condition, kErrOk, [&](TRenInfo& item, int) {
        // Only items without any problem so far are swapped.
        if (item.ErrorCode != kErrOk)
            return;
        WriteBackPart(item, ApplyTo,
                      SwapAtSeparator(TakePart(item, ApplyTo), Separator, Occurrence));
    });
}

void TBatchMethodSwap::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
    Occurrence = validOccurrence(Occurrence);
}

nlohmann::ordered_json TBatchMethodSwap::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodSwap::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
    Occurrence = validOccurrence(Occurrence);
}

void TBatchMethodSwap::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw

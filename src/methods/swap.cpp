#include "methods/swap.h"

#include "app/resource_strings.h"
#include "engine/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"

namespace nmw {

namespace {

int validOccurrence(int value)
{
    return value < 1 || value > 10 ? 1 : value;
}

} // namespace

std::string SwapAtSeparator(std::string_view text, std::string_view separator, int occurrence)
{
    if (separator.empty())
        return std::string(text);
    std::size_t at = text.find(separator);
    for (int n = 1; at != std::string_view::npos && n < occurrence; ++n)
        at = text.find(separator, at + separator.size());
    if (at == std::string_view::npos)
        return std::string(text);
    std::string result(text.substr(at + separator.size()));
    result += separator;
    result += text.substr(0, at);
    return result;
}

std::string TBatchMethodSwap::Caption() const
{
    return ResourceString("lang.methodname_swap");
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
    Separator = JsonText(object, "separator");
    ApplyTo = ApplyToFromText(JsonText(object, "applyto"));
    Occurrence = validOccurrence(JsonInt(object, "occurrence", 0));
}

nlohmann::ordered_json TBatchMethodSwap::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    object["separator"] = Separator;
    object["applyto"] = ApplyToToText(ApplyTo);
    object["occurrence"] = Occurrence;
    return object;
}

void TBatchMethodSwap::LoadFromStrings(const TKeyValueSettings& values)
{
    Separator = LegacyText(values, "separator");
    ApplyTo = ApplyToFromText(LegacyText(values, "applyto"));
    Occurrence = validOccurrence(LegacyInt(values, "occurrence", 0));
}

void TBatchMethodSwap::SaveToStrings(TKeyValueSettings& values) const
{
    values["separator"] = Separator;
    values["applyto"] = ApplyToToText(ApplyTo);
    values["occurrence"] = std::to_string(Occurrence);
}

} // namespace nmw

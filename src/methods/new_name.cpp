#include "methods/new_name.h"

#include <charconv>

#include "app/resource_strings.h"
#include "methods/apply_pattern.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The older form stores the page as decimal text; anything that is not a number reads as 0.
std::int32_t pageFromText(std::string_view text)
{
    std::int32_t page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    return error == std::errc() && end == text.data() + text.size() ? page : 0;
}

std::string valueOf(const TKeyValueSettings& values, const std::string& name)
{
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

} // namespace

std::string TBatchMethodNewName::Caption() const
{
    return ResourceString("lang.methodname_newname");
}

std::string TBatchMethodNewName::MethodName() const
{
    return "newname";
}

void TBatchMethodNewName::Apply(TRenInfoList& items, bool)
{
    if (Mask.empty())
        return;
    TApplyPreparation preparation;
    const TPreparedTags* prepared = preparation.Prepare(Mask);
    // The old part is not read: the mask's value replaces it whole.
    WalkItems(items, Condition, preparation.RunStatus(), [&](TRenInfo& item, int index) {
        WriteBackPart(item, ApplyTo, prepared->Execute(item, index));
    });
}

void TBatchMethodNewName::LoadFromStrings(const TKeyValueSettings& values)
{
    Mask = valueOf(values, "mask");
    TagPage = pageFromText(valueOf(values, "tagpage"));
    ApplyTo = ApplyToFromText(valueOf(values, "applyto"));
}

void TBatchMethodNewName::SaveToStrings(TKeyValueSettings& values) const
{
    values["mask"] = Mask;
    values["tagpage"] = std::to_string(TagPage);
    values["applyto"] = ApplyToToText(ApplyTo);
}

void TBatchMethodNewName::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    Mask = object.value("mask", std::string());
    TagPage = object.value("tagpage", std::int32_t{0});
    ApplyTo = ApplyToFromText(object.value("applyto", std::string()));
}

nlohmann::ordered_json TBatchMethodNewName::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    object["mask"] = Mask;
    object["tagpage"] = TagPage;
    object["applyto"] = ApplyToToText(ApplyTo);
    return object;
}

} // namespace nmw

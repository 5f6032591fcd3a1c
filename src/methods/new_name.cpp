/*
 * Replaces the chosen part of the items' new names with the value of a mask. Apply prepares the
 * mask once and fills in its tags for each item; the remaining methods load and save the settings
 * in the two stored forms.
 */
#include "methods/new_name.h"

#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

std::string TBatchMethodNewName::MethodName() const
{
    return "newname";
}

void TBatchMethodNewName::Apply(TRenInfoList& items, bool)
{
    // Without this return an empty mask would blank the part; now no item is visited at all.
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
    Mask = LegacyText(values, "mask");
    // Anything that is not a number reads as page 0.
    TagPage = LegacyInt(values, "tagpage", 0);
    ApplyTo = ApplyToFromText(LegacyText(values, "applyto"));
}

void TBatchMethodNewName::SaveToStrings(TKeyValueSettings& values) const
{
    values["mask"] = Mask;
    // TagPage is only stored and loaded; Apply does not use it.
    values["tagpage"] = std::to_string(TagPage);
    values["applyto"] = ApplyToToText(ApplyTo);
}

void TBatchMethodNewName::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    // A missing key gives the default, but a value of the wrong JSON type throws.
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

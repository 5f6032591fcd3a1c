/*
 * Pairs items with lines by index and writes each line, with its tags evaluated, into the chosen
 * part of the item's new name. Loading and saving, in both the JSON and the older form, run
 * through storedSettings, which is handed a different reader or writer each time.
 */
#include "methods/list.h"

#include <algorithm>

#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    // A setting added here is loaded and saved in both forms. When saving, Method is deduced as a
    // const type.
    io.applyTo(method.ApplyTo);
    io.lineText("newnames", method.NewNames);
}

} // namespace

std::string TBatchMethodList::MethodName() const
{
    return "list";
}

std::string TBatchMethodList::NewNamesText() const
{
    return LinesToText(NewNames);
}

void TBatchMethodList::SetNewNamesText(std::string_view text)
{
    NewNames = TextToLines(text);
}

void TBatchMethodList::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    const bool hasTags = std::ranges::any_of(
        NewNames, [](const std::string& line) { return line.find('<') != std::string::npos; });
    // With 5 items and 3 lines only items 0 to 2 are visited; surplus items keep their names and
    // surplus lines are ignored.
    const std::size_t count = std::min(items.size(), NewNames.size());
    for (std::size_t index = 0; index < count; ++index) {
        TRenInfo& item = *items[index];
        std::shared_ptr<const TPreparedTags> prepared;
        if (hasTags) {
            prepared = TPreparedTags::GetPreparedTags(NewNames[index]);
            if (prepared == nullptr)
                item.SetErrorCode(kErrInvalidTag);
        }
        // Also catches the error set just above, which keeps a null prepared from being
        // dereferenced below.
        if (item.ErrorCode != kErrOk)
            continue;
        const std::string value =
            hasTags ? prepared->Execute(item, static_cast<int>(index)) : NewNames[index];
        WriteBackPart(item, ApplyTo, value);
    }
}

void TBatchMethodList::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodList::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodList::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodList::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw

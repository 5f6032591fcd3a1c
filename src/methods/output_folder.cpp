/*
 * Turns one folder mask into a target path for each item and stores it in NewPath. The mask is
 * prepared once per run, so an item costs one evaluation. Both stored forms keep the mask under
 * the same key.
 */
#include "methods/output_folder.h"

#include "items/ren_info.h"
#include "items/target_path.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {
constexpr const char* kKey = "outputfolder";
} // namespace

void TBatchMethodOutputFolder::Apply(TRenInfoList& items, bool)
{
    const auto prepared = TPreparedTags::GetPreparedTags(OutputFolder);
    std::string folder;
    for (std::size_t i = 0; i < items.size(); ++i) {
        TRenInfo& item = *items[i];
        if (prepared == nullptr) {
            // An item whose code is already kErrUnknown or higher keeps that earlier error.
            if (item.ErrorCode < kErrUnknown)
                item.SetErrorCode(kErrInvalidTag);
            continue;
        }
        folder.clear();
        prepared->Execute(item, static_cast<int>(i), folder);
        // With Path "/a/b" the result "../Sorted" becomes "/a/Sorted", and an empty one gives
        // "/a/b" again; an absolute result is taken unchanged.
        if (folder.empty() || folder.front() != '/')
            folder = LexicallyNormalPath(item.Path + "/" + folder);
        item.NewPath = folder;
    }
}

void TBatchMethodOutputFolder::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    OutputFolder = object.value(kKey, std::string());
}

nlohmann::ordered_json TBatchMethodOutputFolder::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    object[kKey] = OutputFolder;
    return object;
}

void TBatchMethodOutputFolder::LoadFromStrings(const TKeyValueSettings& values)
{
    OutputFolder = LegacyText(values, kKey);
}

void TBatchMethodOutputFolder::SaveToStrings(TKeyValueSettings& values) const
{
    values[kKey] = OutputFolder;
}

} // namespace nmw

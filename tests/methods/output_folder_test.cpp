/*
 * Runs the output folder method on single items and checks the folder it leaves in NewPath. The
 * mask is taken relative to the item's own folder, may hold tags, and when empty keeps that
 * folder. The tests also settle which item status a malformed mask may replace, and that the mask
 * comes back from both stored forms.
 */
#include "methods/output_folder.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "items/batch_list.h"
#include "items/ren_info.h"
#include "methods/method_index.h"

namespace nmw {
namespace {

TEST(TBatchMethodOutputFolder, SetsTheNewFolderOfEveryItem)
{
    struct Case
    {
        std::string_view name;
        std::string mask;
        std::string expected;
    };
    // For an item in /photos/2024, "../Sorted" climbs to /photos and gives /photos/Sorted, with no
    // ".." left in the result. An absolute mask replaces the folder outright.
    const Case cases[] = {
        {"absolute", "/out", "/out"},
        {"below the item's folder", "sub", "/photos/2024/sub"},
        {"beside it", "../Sorted", "/photos/Sorted"},
        {"empty keeps the folder", "", "/photos/2024"},
        {"with a tag", "<Ext>/y", "/photos/2024/jpg/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBatchList list;
        TRenInfo& item = list.Add(std::make_unique<TRenInfo>("/photos/2024/a.jpg", true));
        item.SetErrorCode(kErrOk);
        TBatchMethodOutputFolder method;
        method.OutputFolder = c.mask;
        // A condition that matches nothing: the output folder does not test it.
        method.Condition.SetActive(true);
        method.Condition.SetPattern("nothing matches this");
        TRenInfoList items{&item};
        method.Execute(items, true);
        EXPECT_EQ(item.NewPath, c.expected);
        EXPECT_EQ(item.ErrorCode, kErrOk);
    }
}

TEST(TBatchMethodOutputFolder, AMalformedMaskMarksOnlyItemsWithoutAnError)
{
    TBatchList list;
    TRenInfo& fine = list.Add(std::make_unique<TRenInfo>("/p/a.jpg", true));
    TRenInfo& failed = list.Add(std::make_unique<TRenInfo>("/p/b.jpg", true));
    fine.SetErrorCode(kErrOk);
    fine.NewPath = fine.Path;
    failed.SetErrorCode(kErrInvalidRegex);
    TBatchMethodOutputFolder method;
    method.OutputFolder = "<Name";
    TRenInfoList items{&fine, &failed};
    method.Execute(items, true);
    EXPECT_EQ(fine.ErrorCode, kErrInvalidTag);
    EXPECT_EQ(fine.NewPath, "/p/");
    // A status that already holds an error is kept: this item came in with kErrInvalidRegex, so
    // the bad mask does not turn it into kErrInvalidTag.
    EXPECT_EQ(failed.ErrorCode, kErrInvalidRegex);
}

TEST(TBatchMethodOutputFolder, PersistsItsMaskAndIsMadeByItsKind)
{
    TBatchMethodOutputFolder method;
    method.OutputFolder = "/out/<Date>";
    const nlohmann::ordered_json json = method.SaveToJson();
    EXPECT_EQ(json.at("methodname"), "outputfolder");
    EXPECT_EQ(json.at("outputfolder"), "/out/<Date>");
    // Only the kind name is given, so the cast below also proves that the name leads to this
    // class; on a reference, dynamic_cast throws when the type is wrong.
    const std::unique_ptr<TBatchMethod> made = CreateMethod("outputfolder");
    ASSERT_NE(made, nullptr);
    made->LoadFromJson(json);
    EXPECT_EQ(dynamic_cast<TBatchMethodOutputFolder&>(*made).OutputFolder, "/out/<Date>");

    TKeyValueSettings values;
    method.SaveToStrings(values);
    TBatchMethodOutputFolder legacy;
    legacy.LoadFromStrings(values);
    EXPECT_EQ(legacy.OutputFolder, "/out/<Date>");
}

} // namespace
} // namespace nmw

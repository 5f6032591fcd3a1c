// The method lists shipped in the program's "BatchMethods" folder: each one loads completely and,
// where the result needs no metadata, renames a few names as its file name promises.

#include <filesystem>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "batch/method_list_file.h"
#include "support/method_items.h"

namespace nmw {
namespace {

const std::string kFolder = std::string(NMW_BUILD_DIR) + "/BatchMethods/";

TOwnedMethods load(const char* file, TMethodListSettings& settings)
{
    TOwnedMethods methods;
    EXPECT_EQ(TBatchMethodPersist::LoadMethodListFile(kFolder + file, methods, settings), 0);
    return methods;
}

// The new names after the list's methods ran in order over items with these names.
std::vector<std::string> renamed(const char* file, std::initializer_list<std::string_view> names)
{
    TMethodListSettings settings;
    TOwnedMethods methods = load(file, settings);
    test::TTestItems items(names);
    for (const auto& method : methods)
        method->Execute(items.list(), false);
    return items.newNames();
}

TEST(ShippedMethodLists, EachLoadsWholeAndKeepsTheUsersBatchMode)
{
    const std::tuple<const char*, std::size_t, std::string> lists[] = {
        {"Lower-case extensions.nmwr", 1, "fail"},
        {"Sequential numbering.nmwr", 1, "fail"},
        {"Spaces to underscores.nmwr", 1, "fail"},
        {"Photos by date taken.nmwr", 2, "append_number"},
        {"Music as Artist - Title.nmwr", 1, "append_number"},
    };
    std::set<std::string> covered;
    for (const auto& [file, count, rule] : lists) {
        SCOPED_TRACE(file);
        covered.insert(file);
        TMethodListSettings settings;
        EXPECT_EQ(load(file, settings).size(), count);
        EXPECT_EQ(settings.CollisionRule, rule);
        // None names a batch mode or an output folder: loading keeps the window's.
        EXPECT_EQ(settings.BatchMode, TBatchMode::rename);
        EXPECT_TRUE(settings.OutputFolder.empty());
    }
    // A list added to the folder gets its line here.
    for (const auto& entry : std::filesystem::directory_iterator(kFolder))
        EXPECT_TRUE(covered.contains(entry.path().filename().string()))
            << entry.path().filename().string();
}

TEST(ShippedMethodLists, RenameAsTheirNamesSay)
{
    EXPECT_EQ(renamed("Lower-case extensions.nmwr", {"A.JPG", "b.Txt", "c"}),
              (std::vector<std::string>{"A.jpg", "b.txt", "c"}));
    EXPECT_EQ(renamed("Sequential numbering.nmwr", {"x.jpg", "y.png"}),
              (std::vector<std::string>{"001.jpg", "002.png"}));
    EXPECT_EQ(renamed("Spaces to underscores.nmwr", {"my holiday  photo.JPG"}),
              (std::vector<std::string>{"my_holiday__photo.JPG"}));
    // Without a date taken or tags the counter and the extension still apply.
    EXPECT_EQ(renamed("Photos by date taken.nmwr", {"IMG_1.JPG"}),
              (std::vector<std::string>{"_001.jpg"}));
}

} // namespace
} // namespace nmw

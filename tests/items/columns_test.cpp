/*
 * Checks how columns are read from and written to JSON, how a list of them is edited and searched,
 * and which text a column shows for an item. The column type decides the caption, whether the
 * column sorts and which value is shown; a custom column also needs its field name. Broken input
 * must throw without changing the list it was meant for. The tests share no state, as each builds
 * its own columns and items.
 */
#include "items/columns.h"

#include <memory>

#include <gtest/gtest.h>

#include "items/ren_info.h"

namespace nmw {
namespace {

using TJson = nlohmann::ordered_json;

TEST(TColumn_LoadFromJson, ReadsDefaultsAndClampsWidth)
{
    struct Case
    {
        std::string_view json;
        std::uint8_t type;
        int width;
        TColumnAlignment align;
        std::string_view field;
    };
    // A missing width gives 100, while 5 is raised to 30 and 5000 is cut to 1000. A missing
    // alignment, or one such as "center", reads as left.
    const Case cases[] = {
        {R"({"type":5})", 5, 100, TColumnAlignment::left, ""},
        {R"({"type":9,"width":5,"align":"right"})", 9, 30, TColumnAlignment::right, ""},
        {R"({"type":7,"width":5000,"align":"center"})", 7, 1000, TColumnAlignment::left, ""},
        {R"({"type":3,"field":"DateTaken","width":220})", 3, 220, TColumnAlignment::left,
         "DateTaken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TColumn column;
        column.LoadFromJson(TJson::parse(c.json));
        EXPECT_EQ(column.ColumnType(), c.type);
        EXPECT_EQ(column.Width(), c.width);
        EXPECT_EQ(column.Alignment(), c.align);
        EXPECT_EQ(column.Field(), c.field);
    }
}

TEST(TColumn_LoadFromJson, Throws_WhenTheTypeIsOutOfRange)
{
    // There is no default type: JSON without one is refused like 16 and -2.
    for (std::string_view json : {R"({"type":16})", R"({"width":100})", R"({"type":-2})"}) {
        SCOPED_TRACE(json);
        TColumn column;
        EXPECT_THROW(column.LoadFromJson(TJson::parse(json)), std::runtime_error);
    }
    TColumn column;
    try {
        // The loop above already requires this JSON to throw; here only the message is compared,
        // which must name the refused number.
        column.LoadFromJson(TJson::parse(R"({"type":16})"));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid column type: 16");
    }
}

TEST(TColumn, CaptionAndSortableFollowTheType)
{
    TColumn custom(kColumnCustom, "DateTaken");
    EXPECT_EQ(custom.Caption(), "DateTaken");
    EXPECT_TRUE(custom.Sortable());
    EXPECT_TRUE(custom.IsDateColumn());
    EXPECT_FALSE(TColumn(kColumnCustom, "Artist").IsDateColumn());
    EXPECT_EQ(TColumn(kColumnError).Caption(), "Error");
    EXPECT_EQ(TColumn(kColumnNewModifiedDate).Caption(), "New Modified Date");
    EXPECT_EQ(TColumn(kColumnFilename).Width(), 150);
    // Together the two loops cover each type from 1 to 15 once.
    for (std::uint8_t type : {1, 2, 4, 6, 8, 11, 13})
        EXPECT_FALSE(TColumn(type).Sortable()) << int(type);
    for (std::uint8_t type : {3, 5, 7, 9, 10, 12, 14, 15})
        EXPECT_TRUE(TColumn(type).Sortable()) << int(type);
    // The field set at construction no longer matters once the type is not custom: caption and
    // sortability come from the new type.
    custom.SetColumnType(kColumnNewPath);
    EXPECT_EQ(custom.Caption(), "New Path");
    EXPECT_FALSE(custom.Sortable());
}

TEST(ColumnValue, ShowsItemValues_AndHidesNewValuesOfUncheckedItems)
{
    TRenInfo file("/photos/photo.jpg", true);
    file.NewName = "renamed.jpg";
    file.NewPath = "/out/";
    file.SetSize(2048);
    // ListIndex counts from 0 but the index column shows it from 1, so 41 appears as "42".
    file.ListIndex = 41;
    TRenInfo folder("/photos/Work", false);

    EXPECT_EQ(ColumnValue(TColumn(kColumnFilename), file), "photo.jpg");
    EXPECT_EQ(ColumnValue(TColumn(kColumnFilename), folder), "Work");
    EXPECT_EQ(ColumnValue(TColumn(kColumnPath), file), "/photos/");
    EXPECT_EQ(ColumnValue(TColumn(kColumnExtension), file), ".jpg");
    EXPECT_EQ(ColumnValue(TColumn(kColumnIndex), file), "42");
    EXPECT_EQ(ColumnValue(TColumn(kColumnNewFilename), file), "renamed.jpg");
    EXPECT_EQ(ColumnValue(TColumn(kColumnNewPath), file), "/out/");
    // The shown size is rounded to a unit (2048 / 1024 = 2.0), while the raw value keeps the exact
    // bytes. The folder had no size set: its raw value is -1 and its shown text is empty.
    EXPECT_EQ(ColumnValue(TColumn(kColumnSize), file), "2.0 kb");
    EXPECT_EQ(ColumnRawValue(TColumn(kColumnSize), file), "2048");
    EXPECT_EQ(ColumnValue(TColumn(kColumnSize), folder), "");
    EXPECT_EQ(ColumnRawValue(TColumn(kColumnSize), folder), "-1");
    EXPECT_EQ(ColumnValue(TColumn(kColumnCustom, "Artist"), folder), "");
    EXPECT_EQ(ColumnValue(TColumn(2), file), "");

    // NewName and NewPath are still set, so the empty text for those two comes from the check mark
    // alone.
    file.Checked = false;
    for (std::uint8_t type :
         {kColumnNewFilename, kColumnNewPath, kColumnNewCreatedDate, kColumnNewModifiedDate})
        EXPECT_EQ(ColumnValue(TColumn(type), file), "") << int(type);
}

TEST(TColumnList, RoundTripsThroughJson)
{
    TColumnList list = TColumnList::CreateDefaults();
    TColumn custom(kColumnCustom, "Artist");
    custom.SetWidth(222);
    list.Add(custom);
    TColumn size(kColumnSize);
    size.SetAlignment(TColumnAlignment::right);
    list.Add(size);
    const TJson saved = list.SaveToJson();
    // Left alignment is not written and only the custom column has a field, so loading relies on
    // left being the default. The string also fixes the key order, which ordered_json keeps as
    // inserted.
    EXPECT_EQ(saved.dump(),
              R"([{"type":5,"width":150},{"type":6,"width":150},{"type":7,"width":150},)"
              R"({"type":4,"width":150},{"type":3,"field":"Artist","width":222},)"
              R"({"type":9,"width":150,"align":"right"}])");
    TColumnList loaded;
    loaded.LoadFromJson(saved);
    EXPECT_EQ(loaded, list);
}

TEST(TColumnList_LoadFromJson, KeepsTheList_WhenMissingOrBroken)
{
    TColumnList list = TColumnList::CreateDefaults();
    // A null value means nothing was saved and leaves the list alone; the empty array further down
    // is a saved list without columns and does clear it.
    list.LoadFromJson(TJson());
    EXPECT_EQ(list, TColumnList::CreateDefaults());
    // Both broken arrays start with a valid column, so a loader that filled the list as it went
    // would fail the comparison with the defaults below.
    EXPECT_THROW(list.LoadFromJson(TJson::parse(R"([{"type":5}, 7])")), std::runtime_error);
    EXPECT_THROW(list.LoadFromJson(TJson::parse(R"([{"type":5}, {"type":99}])")),
                 std::runtime_error);
    EXPECT_EQ(list, TColumnList::CreateDefaults());
    list.LoadFromJson(TJson::array());
    EXPECT_EQ(list.Count(), 0u);
}

TEST(TColumnList, AddsAndRemovesTheNewPathColumnOnce)
{
    TColumnList list = TColumnList::CreateDefaults();
    // The defaults hold no new-path column, so this removal changes nothing and the count stays 4.
    list.RemoveNewPathColumn();
    EXPECT_EQ(list.Count(), 4u);
    list.AddNewPathColumn();
    list.AddNewPathColumn();
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.IndexOfColumn(kColumnNewPath), 4);
    list.RemoveNewPathColumn();
    EXPECT_EQ(list.IndexOfColumn(kColumnNewPath), -1);
}

TEST(TColumnList, FindsColumnsByTypeAndExactField)
{
    TColumnList list;
    list.Add(TColumn(kColumnCustom, "Artist"));
    list.Add(TColumn(kColumnCustom, "Album"));
    // Without a field the first custom column matches, whatever its field. With one, the
    // comparison is case-sensitive, so "album" is not found.
    EXPECT_EQ(list.IndexOfColumn(kColumnCustom), 0);
    EXPECT_EQ(list.IndexOfColumn(kColumnCustom, "Album"), 1);
    EXPECT_EQ(list.IndexOfColumn(kColumnCustom, "album"), -1);
    EXPECT_EQ(list.FindColumn(kColumnError), nullptr);
    ASSERT_NE(list.FindColumn(kColumnCustom, "Album"), nullptr);
}

TEST(TColumnList, CreateAvailable_LeavesExtensionAndSizeOutForFolders)
{
    const TColumnList files = TColumnList::CreateAvailable(false);
    const TColumnList folders = TColumnList::CreateAvailable(true);
    EXPECT_EQ(files.Count(), 12u);
    EXPECT_EQ(folders.Count(), 10u);
    EXPECT_EQ(folders.IndexOfColumn(kColumnExtension), -1);
    EXPECT_EQ(folders.IndexOfColumn(kColumnSize), -1);
    // The order is part of the result: size comes last of the 12 and is the column checked for
    // right alignment.
    EXPECT_EQ(files[11].ColumnType(), kColumnSize);
    EXPECT_EQ(files[11].Alignment(), TColumnAlignment::right);
    EXPECT_EQ(files[3].ColumnType(), kColumnNewPath);
}

} // namespace
} // namespace nmw

/*
 * Keeps the item grid's columns and their JSON form in the settings. A column stores its type,
 * field, width and alignment, while its caption and sortable flag are derived from a table indexed
 * by type, so a change of type or field ends in update(). TColumnList holds the columns in display
 * order and finds them by type and field. Loading checks each value before it reaches the table,
 * and a list replaces its contents only after every element has loaded.
 */
#include "app/columns.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"

namespace nmw {

namespace {

// One row of the table below. Rows are found by position alone, so their order must follow the
// kColumn constants: kColumnSize is 9 and its row is the tenth.
struct TColumnTypeInfo
{
    std::string_view resource; // "" for the reserved and the custom types
    bool sortable;
};

// Index = column type.
constexpr std::array<TColumnTypeInfo, kColumnTypeMax + 1> kColumnTypes{{
    {"", true},
    {"", false},
    {"", false},
    {"", true},
    {"column.columnnameerror", false},
    {"column.columnnamename", true},
    {"column.columnnamenewname", false},
    {"column.columnnamepath", true},
    {"column.columnnamenewpath", false},
    {"column.columnnamesize", true},
    {"column.columnnamecreateddate", true},
    {"column.columnnamenewcreateddate", false},
    {"column.columnnamemodifieddate", true},
    {"column.columnnamenewmodifieddate", false},
    {"column.columnnameext", true},
    {"column.columnnameindex", true},
}};

// Takes the wide type so that a number from JSON is checked before it is narrowed: 261 cast to
// eight bits would become 5 and pass as kColumnFilename.
void checkType(long long type)
{
    if (type < 0 || type > kColumnTypeMax)
        throw std::runtime_error("Invalid column type: " + std::to_string(type));
}

} // namespace

TColumn::TColumn(std::uint8_t ColumnType, std::string_view Field)
    : columnType_(ColumnType), field_(Field)
{
    // Must come before update(), which indexes the type table without a bounds check of its own.
    if (ColumnType > kColumnTypeMax)
        throw std::invalid_argument("Invalid column type: " + std::to_string(ColumnType));
    update();
}

void TColumn::SetColumnType(std::uint8_t value)
{
    // Checked before the assignment, so a refused value leaves the column as it was.
    if (value > kColumnTypeMax)
        throw std::invalid_argument("Invalid column type: " + std::to_string(value));
    columnType_ = value;
    update();
}

void TColumn::SetField(std::string_view value)
{
    field_ = value;
    update();
}

void TColumn::SetWidth(int value)
{
    width_ = std::clamp(value, kColumnMinWidth, kColumnMaxWidth);
}

// The caption is a copy of the text in the language current at this call, so it stays in the old
// language until this runs again. A custom column shows its field name untranslated.
void TColumn::UpdateCaption()
{
    const TColumnTypeInfo& info = kColumnTypes[columnType_];
    if (columnType_ == kColumnCustom)
        caption_ = field_;
    else if (info.resource.empty())
        caption_.clear();
    else
        caption_ = ResourceString(info.resource);
}

void TColumn::update()
{
    sortable_ = kColumnTypes[columnType_].sortable;
    UpdateCaption();
}

// Looks at the field text alone, so "CreateDate" matches, while a kColumnCreatedDate column with
// an empty field does not.
bool TColumn::IsDateColumn() const
{
    return asciiLower(field_).find("date") != std::string::npos;
}

void TColumn::LoadFromJson(const nlohmann::ordered_json& object)
{
    // A missing type becomes -1, which checkType refuses.
    const long long type = object.value("type", -1LL);
    checkType(type);
    columnType_ = static_cast<std::uint8_t>(type);
    field_ = object.value("field", std::string());
    // Clamped while still 64 bits wide, so a huge number ends at 1000 instead of wrapping in the
    // cast to int. A missing width gives 100, not kColumnDefaultWidth.
    SetWidth(static_cast<int>(
        std::clamp<long long>(object.value("width", 100LL), kColumnMinWidth, kColumnMaxWidth)));
    // Anything but the string "right" means left; the is_string test keeps get from throwing on
    // another JSON type.
    const auto align = object.find("align");
    alignment_ = align != object.end() && align->is_string() && align->get<std::string>() == "right"
                     ? TColumnAlignment::right
                     : TColumnAlignment::left;
    update();
}

nlohmann::ordered_json TColumn::SaveToJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["type"] = columnType_;
    // An empty field and left alignment are left out, since LoadFromJson falls back to the same
    // values.
    if (!field_.empty())
        object["field"] = field_;
    object["width"] = width_;
    if (alignment_ == TColumnAlignment::right)
        object["align"] = "right";
    return object;
}

void TColumnList::Insert(std::size_t index, TColumn column)
{
    // An index past the end appends.
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(std::min(index, Count())),
                    std::move(column));
}

void TColumnList::Delete(std::size_t index)
{
    if (index < Count())
        columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TColumnList::Move(std::size_t from, std::size_t to)
{
    if (from >= Count() || to >= Count() || from == to)
        return;
    TColumn column = std::move(columns_[from]);
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(from));
    // The target is the column's final position, counted after the removal: moving 0 to 2 in A B C
    // D leaves B C D, then gives B C A D.
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(to), std::move(column));
}

void TColumnList::LoadFromJson(const nlohmann::ordered_json& array)
{
    if (array.is_null())
        return;
    if (!array.is_array())
        throw std::runtime_error("Column list is not an array");
    // Filled apart from columns_, so an exception midway loses nothing. An empty array, unlike
    // null, empties the list.
    std::vector<TColumn> loaded;
    loaded.reserve(array.size());
    for (const auto& element : array) {
        if (!element.is_object())
            throw std::runtime_error("Column is not an object");
        TColumn column;
        column.LoadFromJson(element);
        loaded.push_back(std::move(column));
    }
    columns_ = std::move(loaded);
}

nlohmann::ordered_json TColumnList::SaveToJson() const
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const TColumn& column : columns_)
        array.push_back(column.SaveToJson());
    return array;
}

void TColumnList::ResetToDefaults()
{
    *this = CreateDefaults();
}

void TColumnList::AddNewPathColumn()
{
    if (IndexOfColumn(kColumnNewPath) < 0)
        columns_.emplace_back(kColumnNewPath);
}

void TColumnList::RemoveNewPathColumn()
{
    const int index = IndexOfColumn(kColumnNewPath);
    if (index >= 0)
        Delete(static_cast<std::size_t>(index));
}

int TColumnList::IndexOfColumn(std::uint8_t ColumnType, std::string_view Field) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const TColumn& column = columns_[i];
        if (column.ColumnType() == ColumnType && (Field.empty() || column.Field() == Field))
            return static_cast<int>(i);
    }
    return -1;
}

const TColumn* TColumnList::FindColumn(std::uint8_t ColumnType, std::string_view Field) const
{
    const int index = IndexOfColumn(ColumnType, Field);
    // Points into the vector, so adding, removing or moving columns can invalidate it.
    return index < 0 ? nullptr : &columns_[static_cast<std::size_t>(index)];
}

void TColumnList::UpdateCaptions()
{
    for (TColumn& column : columns_)
        column.UpdateCaption();
}

TColumnList TColumnList::CreateDefaults()
{
    TColumnList list;
    for (std::uint8_t type : {kColumnFilename, kColumnNewFilename, kColumnPath, kColumnError})
        list.Add(TColumn(type));
    return list;
}

TColumnList TColumnList::CreateAvailable(bool FoldersMode)
{
    TColumnList list;
    for (std::uint8_t type :
         {kColumnFilename, kColumnNewFilename, kColumnPath, kColumnNewPath, kColumnError,
          kColumnExtension, kColumnCreatedDate, kColumnNewCreatedDate, kColumnModifiedDate,
          kColumnNewModifiedDate, kColumnIndex}) {
        if (FoldersMode && type == kColumnExtension)
            continue;
        list.Add(TColumn(type));
    }
    // Size is added apart from the loop because it is the one column here that starts
    // right-aligned.
    if (!FoldersMode) {
        TColumn size(kColumnSize);
        size.SetAlignment(TColumnAlignment::right);
        list.Add(std::move(size));
    }
    return list;
}

} // namespace nmw

#pragma once

// The columns of the item grid and of the list export as the settings keep them: which item value a
// column shows, its caption, width and alignment, and the ordered column sets of the files list and
// the folders list. What a column shows for an item is read in items/columns.h, which knows items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nmw {

// Column types (0..15). 0, 1 and 2 are reserved and show nothing.
inline constexpr std::uint8_t kColumnCustom = 3; // a metadata value named by Field
inline constexpr std::uint8_t kColumnError = 4;
inline constexpr std::uint8_t kColumnFilename = 5;
inline constexpr std::uint8_t kColumnNewFilename = 6;
inline constexpr std::uint8_t kColumnPath = 7;
inline constexpr std::uint8_t kColumnNewPath = 8;
inline constexpr std::uint8_t kColumnSize = 9;
inline constexpr std::uint8_t kColumnCreatedDate = 10;
inline constexpr std::uint8_t kColumnNewCreatedDate = 11;
inline constexpr std::uint8_t kColumnModifiedDate = 12;
inline constexpr std::uint8_t kColumnNewModifiedDate = 13;
inline constexpr std::uint8_t kColumnExtension = 14;
inline constexpr std::uint8_t kColumnIndex = 15;
inline constexpr std::uint8_t kColumnTypeMax = 15;

inline constexpr int kColumnMinWidth = 30;
inline constexpr int kColumnMaxWidth = 1000;
inline constexpr int kColumnDefaultWidth = 150;

enum class TColumnAlignment { left = 0, right = 1 };

class TColumn
{
public:
    // Throws std::invalid_argument for a type above 15.
    explicit TColumn(std::uint8_t ColumnType = kColumnFilename, std::string_view Field = {});

    const std::string& Caption() const { return caption_; }
    std::uint8_t ColumnType() const { return columnType_; }
    const std::string& Field() const { return field_; }
    // False for the columns that show a run's results and for the reserved types 1 and 2.
    bool Sortable() const { return sortable_; }
    int Width() const { return width_; }
    TColumnAlignment Alignment() const { return alignment_; }

    void SetColumnType(std::uint8_t value);
    void SetField(std::string_view value);
    // Kept within 30..1000.
    void SetWidth(int value);
    void SetAlignment(TColumnAlignment value) { alignment_ = value; }
    // Recomputes the caption in the current language.
    void UpdateCaption();

    // A custom column whose field holds "date" in any letter case: sorted as dates.
    bool IsDateColumn() const;

    // Throws std::runtime_error "Invalid column type: %d" for a type outside 0..15.
    void LoadFromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json SaveToJson() const;

    bool operator==(const TColumn& other) const = default;

private:
    void update();

    std::string caption_;
    std::uint8_t columnType_ = kColumnFilename;
    std::string field_;
    bool sortable_ = true;
    int width_ = kColumnDefaultWidth;
    TColumnAlignment alignment_ = TColumnAlignment::left;
};

// An ordered column set. Columns are values: copying a list copies its columns.
class TColumnList
{
public:
    std::size_t Count() const { return columns_.size(); }
    bool empty() const { return columns_.empty(); }
    TColumn& operator[](std::size_t index) { return columns_.at(index); }
    const TColumn& operator[](std::size_t index) const { return columns_.at(index); }
    auto begin() const { return columns_.begin(); }
    auto end() const { return columns_.end(); }
    void Add(TColumn column) { columns_.push_back(std::move(column)); }
    void Insert(std::size_t index, TColumn column);
    void Delete(std::size_t index);
    void Move(std::size_t from, std::size_t to);

    void Clear() { columns_.clear(); }
    // A missing (null) array changes nothing; otherwise the list becomes one column per element.
    // An element that is not an object, or a column that cannot load, throws and leaves the list
    // as it was.
    void LoadFromJson(const nlohmann::ordered_json& array);
    nlohmann::ordered_json SaveToJson() const;
    void ResetToDefaults();
    // Adds a New Path column when the list has none (move and copy modes show where items go).
    void AddNewPathColumn();
    // Removes the first New Path column, when there is one.
    void RemoveNewPathColumn();
    // The first column of that type whose field equals Field exactly; an empty Field matches any.
    // -1 when none.
    int IndexOfColumn(std::uint8_t ColumnType, std::string_view Field = {}) const;
    const TColumn* FindColumn(std::uint8_t ColumnType, std::string_view Field = {}) const;
    // Refreshes every caption after a change of language.
    void UpdateCaptions();

    // Filename, New Filename, Path, Error.
    static TColumnList CreateDefaults();
    // Every column a user can choose; folders have neither Extension nor Size.
    static TColumnList CreateAvailable(bool FoldersMode);

    bool operator==(const TColumnList& other) const = default;

private:
    std::vector<TColumn> columns_;
};

} // namespace nmw

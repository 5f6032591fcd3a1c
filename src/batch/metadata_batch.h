#pragma once

// Writing one metadata field into many files through ExifTool: one row per checked item whose
// extension ExifTool writes, a new value per row that may hold tags (evaluated for the row's item
// and row number), a preview of what each row would write, and the run that writes each changed
// row, reads the field back and compares. The window (ui/dialogs/metadata_batch_form.h) shows the
// rows and drives these steps; everything here runs without it.
//
// Each written row costs two ExifTool runs (the write, then a fresh read of that file); the run
// calls back between rows so the window can keep its Cancel button alive.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nmw {

class TRenInfo;

// How the window colours a row's status.
enum class TMetaDataStatusKind { Default, Error, Unchanged, Warning, Success };

// One row of the dialog.
struct TMetaDataItem
{
    // Not owned: an item of the list the window handed over.
    TRenInfo* Item = nullptr;
    // The item's ExifTool value of the selected field.
    std::string StoredValue;
    // What to write; may hold tags. Starts equal to StoredValue.
    std::string NewValue;
    std::string StatusText;
    TMetaDataStatusKind StatusKind = TMetaDataStatusKind::Default;
};

// The value a row would write: the text, or the reason it has none.
struct TMetaDataValue
{
    std::string Text;
    // Set when the text could not be evaluated (malformed tags, or a tag that failed for the
    // item); Text is then meaningless.
    std::optional<std::string> Error;
};

struct TMetaDataBatchCounters
{
    int Processed = 0;
    int Ok = 0;
    int NotChanged = 0;
    int Errors = 0;
};

enum class TMetaDataCopyScope { All, Above, Below };

class TMetaDataBatch
{
public:
    std::vector<TMetaDataItem> Rows;
    // The writable fields that occur in the rows' files, sorted.
    std::vector<std::string> Fields;
    // The extensions of checked items ExifTool cannot write, sorted without regard to case, each
    // once.
    std::vector<std::string> UnsupportedExtensions;
    std::string SelectedField;
    // Set by the window's Cancel while a run or a preview is under way; the next row is not begun.
    bool Cancelled = false;

    // Reads the ExifTool values of every item not read yet (one run of the tool), then makes a row
    // for each checked item whose extension ExifTool writes and gathers the fields. Throws
    // EExifToolError when ExifTool is missing.
    void LoadItems(std::span<TRenInfo* const> items);

    // Every row's stored and new value become the item's value of the field.
    void SelectField(const std::string& field);

    // The row's new value for its item: evaluated as tags when it holds "<". A tag that fails
    // marks the item with an error status; that status is taken as the failure here, and the
    // item's own status is left as it was.
    TMetaDataValue EvaluateRow(std::size_t row);

    // Sets every row's status text and kind from its evaluated value; stops when Cancelled is set.
    void UpdatePreview();

    // Writes every changed row in order until Cancelled is set: a row whose new value is its stored
    // value (as typed) is "No change"; another is evaluated, written, read back and compared.
    // afterRow is called after each row. A row whose value cannot be evaluated ends the run with
    // std::runtime_error (nothing is written for it; the rows before it keep their results).
    // Throws EExifToolError when ExifTool is missing.
    TMetaDataBatchCounters Run(const std::function<void(std::size_t row)>& afterRow = {});

    // Copies the row's new value to every row, the rows above it or the rows below it.
    void CopyValue(std::size_t row, TMetaDataCopyScope scope);
    // Every row's new value in another case (TBatchMethodNewCase::ConvertCase modes: 0 lower,
    // 1 upper, 3 title).
    void ChangeCase(int mode);
};

} // namespace nmw

#include "batch/metadata_batch.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "app/lang.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/exiftool_items.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"
#include "metadata/meta_data.h"
#include "methods/new_case.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

struct TIgnoreAsciiCaseLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return asciiLower(a) < asciiLower(b);
    }
};

// "New value: [reason]" or "New value: text".
std::string previewText(std::string_view value, bool bracketed)
{
    std::string text = ResourceString("lang.txtnewvalue");
    text += bracketed ? ": [" : ": ";
    text += value;
    if (bracketed)
        text += ']';
    return text;
}

// Puts an item's status back when the evaluation of a row's value is done: the dialog judges the
// evaluation, the item's status belongs to the main window's runs.
class TItemStatusScope
{
public:
    explicit TItemStatusScope(TRenInfo& item)
        : item_(item), code_(item.ErrorCode), message_(item.ErrorMessage)
    {
    }
    ~TItemStatusScope()
    {
        item_.ErrorCode = code_;
        item_.ErrorMessage = std::move(message_);
    }
    TItemStatusScope(const TItemStatusScope&) = delete;
    TItemStatusScope& operator=(const TItemStatusScope&) = delete;

private:
    TRenInfo& item_;
    int code_;
    TSharedText message_;
};

} // namespace

void TMetaDataBatch::LoadItems(std::span<TRenInfo* const> items)
{
    TExifToolUtil exifTool;
    exifTool.PrepareRead();
    ReadItems(exifTool, items);

    Rows.clear();
    std::set<std::string, TIgnoreAsciiCaseLess> unsupported;
    std::set<std::string> fields;
    for (TRenInfo* item : items) {
        if (!item->Checked)
            continue;
        if (!TExifToolUtil::CanWriteExtension(item->Ext())) {
            unsupported.insert(item->Ext());
            continue;
        }
        Rows.push_back({item, {}, {}, {}, TMetaDataStatusKind::Default});
        for (const TMetaKeyValue& key : item->ExifToolData().GetKeyNames())
            fields.insert(key.name);
    }
    UnsupportedExtensions.assign(unsupported.begin(), unsupported.end());

    std::unordered_set<std::string> writable;
    for (const std::string& field : TExifToolUtil::GetWritableFields())
        writable.insert(asciiLower(field));
    Fields.clear();
    for (const std::string& field : fields)
        if (writable.contains(asciiLower(field)))
            Fields.push_back(field);
}

void TMetaDataBatch::SelectField(const std::string& field)
{
    SelectedField = field;
    for (TMetaDataItem& row : Rows) {
        row.StoredValue = row.Item->ExifToolValue(field);
        row.NewValue = row.StoredValue;
    }
}

TMetaDataValue TMetaDataBatch::EvaluateRow(std::size_t row)
{
    TMetaDataItem& entry = Rows.at(row);
    if (entry.NewValue.find('<') == std::string::npos)
        return {entry.NewValue, std::nullopt};
    std::shared_ptr<const TPreparedTags> tags;
    try {
        tags = PreparedTagsCache().GetOrCreate(entry.NewValue);
    } catch (const EInvalidTagsException& e) {
        return {{}, std::string(e.what())};
    }
    // A failing tag does not raise: it gives the item an error status and adds nothing to the
    // text. Such a text must never reach the file, so the status decides.
    TRenInfo& item = *entry.Item;
    TItemStatusScope keepStatus(item);
    item.SetErrorCode(kErrOk);
    std::string text = tags->Execute(item, static_cast<int>(row));
    if (!IsSuccessCode(item.ErrorCode))
        return {{}, item.GetStatusText()};
    return {std::move(text), std::nullopt};
}

void TMetaDataBatch::UpdatePreview()
{
    for (std::size_t i = 0; i < Rows.size() && !Cancelled; ++i) {
        const TMetaDataValue value = EvaluateRow(i);
        TMetaDataItem& row = Rows[i];
        if (value.Error) {
            row.StatusText = previewText(*value.Error, true);
            row.StatusKind = TMetaDataStatusKind::Error;
        } else if (value.Text == row.StoredValue) {
            row.StatusText = previewText(ResourceString("lang.txtnochange"), true);
            row.StatusKind = TMetaDataStatusKind::Unchanged;
        } else if (value.Text.empty()) {
            row.StatusText = previewText(ResourceString("lang.txtblank"), true);
            row.StatusKind = TMetaDataStatusKind::Warning;
        } else {
            row.StatusText = previewText(value.Text, false);
            row.StatusKind = TMetaDataStatusKind::Default;
        }
    }
}

TMetaDataBatchCounters TMetaDataBatch::Run(const std::function<void(std::size_t row)>& afterRow)
{
    Cancelled = false;
    TMetaDataBatchCounters counters;
    for (std::size_t i = 0; i < Rows.size() && !Cancelled; ++i) {
        TMetaDataItem& row = Rows[i];
        ++counters.Processed;
        if (row.NewValue == row.StoredValue) {
            // The colour stays as the preview set it.
            row.StatusText = ResourceString("lang.txtnochange");
            ++counters.NotChanged;
        } else {
            const TMetaDataValue value = EvaluateRow(i);
            if (value.Error) {
                row.StatusText = previewText(*value.Error, true);
                row.StatusKind = TMetaDataStatusKind::Error;
                throw std::runtime_error(*value.Error);
            }
            TRenInfo& item = *row.Item;
            TExifToolUtil exifTool;
            const bool written = exifTool.WriteTag(item.Filename, SelectedField, value.Text);
            item.ReloadExifToolData();
            // Read back exactly as the file now holds it, line breaks and tabs included.
            if (item.ExifToolValue(SelectedField) != value.Text) {
                row.StatusText = ResourceString(written ? "lang.err_fieldwriteerror"
                                                        : "lang.err_fieldwritefailed");
                row.StatusKind = TMetaDataStatusKind::Error;
                ++counters.Errors;
            } else {
                row.StatusText = ResourceString("lang.txtok");
                row.StatusKind = TMetaDataStatusKind::Success;
                ++counters.Ok;
                item.ReloadMetaData();
                item.AnalyzeFile();
            }
        }
        if (afterRow)
            afterRow(i);
    }
    return counters;
}

void TMetaDataBatch::CopyValue(std::size_t row, TMetaDataCopyScope scope)
{
    const std::string value = Rows.at(row).NewValue;
    const std::size_t first = scope == TMetaDataCopyScope::Below ? row + 1 : 0;
    const std::size_t last = scope == TMetaDataCopyScope::Above ? row : Rows.size();
    for (std::size_t i = first; i < last; ++i)
        Rows[i].NewValue = value;
}

void TMetaDataBatch::ChangeCase(int mode)
{
    for (TMetaDataItem& row : Rows)
        row.NewValue = TBatchMethodNewCase::ConvertCase(row.NewValue, mode);
}

} // namespace nmw

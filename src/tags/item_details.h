#pragma once

// What the item details panel shows of one item, without the panel: the groups of values it
// offers (all metadata merged, each embedded block's own values, the CSV row, the file values,
// ExifTool's values), the values of each group, the filter over them and the tag that inserts a
// value into a renaming method.

#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

class TRenInfo;
class TTagParser;
struct TAnalyzeSettings;

enum class TDetailsGroupKind { Metadata, Reader, Csv, File, ExifTool };

struct TDetailsGroup
{
    std::string Caption;
    TDetailsGroupKind Kind = TDetailsGroupKind::Metadata;
    // The reader whose own values a Reader group shows; owned by the item.
    const TMetaData* Reader = nullptr;
};

// A child reader's group name: its class name in upper case without the leading "T" and a
// trailing "META" ("EXIF", "XMP", "ID3").
std::string ReaderGroupName(const TMetaData& reader);

// "Metadata" first; with child readers, the item reader's own group (only when it holds values
// itself) and every descendant's, depth first in child order; "CSV" with a CSV row, "File", and
// "Exiftool" when ExifTool reads the item (exifToolReads).
std::vector<TDetailsGroup> DetailsGroups(TRenInfo& item, bool exifToolReads);

// The reader's own values and then, for every name not present yet, its descendants' values
// depth first in child order, so the outer reader's value wins. In name order without regard to
// case.
std::vector<TMetaKeyValue> MergedMetadataValues(const TMetaData& reader);

// The "File" group: file type, folder name, media type, name, extension, the created date and
// time, and for files the size, the size text and the modified date and time; in name order.
std::vector<TMetaKeyValue> FileValues(TTagParser& parser, TRenInfo& item);

// The CSV row's values as "Csv:1", "Csv:2" ..., in row order; empty values included.
std::vector<TMetaKeyValue> CsvValues(const TRenInfo& item);

// The values of a group. An "Exiftool" group gives the values the item holds now: the caller
// reads them first.
std::vector<TMetaKeyValue> GroupValues(const TDetailsGroup& group, TTagParser& parser,
                                       TRenInfo& item);

// The values whose lower-cased "name=value" holds the lower-cased, trimmed filter; every value
// for an empty filter.
std::vector<TMetaKeyValue> FilterDetailsValues(const std::vector<TMetaKeyValue>& values,
                                               std::string_view filter);

// The tag that inserts the value: "<ExifTool:key>" in the ExifTool group; "<key:yyyy-mm-dd_hh-nn-ss>"
// for a key naming a date or time whose value is a date and time; "<key>" otherwise; empty for
// an empty key.
std::string DetailsTagText(std::string_view key, std::string_view value, bool exifToolGroup);

// Every value as name, tab, value and CR LF.
std::string DetailsTableText(const std::vector<TMetaKeyValue>& values);

// Whether the settings switch the analysis of this item's kind of file off.
bool MetadataSwitchedOff(const TRenInfo& item, const TAnalyzeSettings& settings);

} // namespace nmw

/*
 * Lists the groups of values one item can show and collects the name and value lines of whichever
 * group is picked. The list comes first: each entry carries a kind and, for embedded blocks, a
 * plain pointer into the item's reader tree, so a group may be used only while the item keeps
 * those readers. The kind then selects where the lines come from. The filter, the table text and
 * the tag text work on the collected lines alone and never go back to the item.
 */
#include "tags/item_details.h"

#include <algorithm>
#include <unordered_set>

#include "app/platform/type_name.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/trim.h"
#include "app/value_format.h"
#include "items/ren_info.h"
#include "tags/prepared_tags.h"
#include "tags/tag_parser.h"

namespace nmw {

namespace {

constexpr std::string_view kMetadataCaption = "Metadata";
constexpr std::string_view kReaderCaptionPrefix = "Metadata: ";

// Recursion follows each child directly with its own children, so a nested block stands right
// below the one that holds it. The groups borrow the readers.
void addReaderGroups(const TMetaData& reader, std::vector<TDetailsGroup>& groups)
{
    for (const auto& child : reader.Children) {
        groups.push_back({std::string(kReaderCaptionPrefix) + ReaderGroupName(*child),
                          TDetailsGroupKind::Reader, child.get()});
        addReaderGroups(*child, groups);
    }
}

// The set holds lower-cased names and is shared by the whole recursion. A name is taken only the
// first time it is inserted: an outer "Title" keeps out a nested "TITLE", and a child wins over
// its own children and over later siblings.
void addMissingValues(const TMetaData& reader, std::unordered_set<std::string>& names,
                      std::vector<TMetaKeyValue>& values)
{
    for (const auto& child : reader.Children) {
        for (TMetaKeyValue& line : child->Values.GetKeyNames()) {
            if (names.insert(asciiLower(line.name)).second)
                values.push_back(std::move(line));
        }
        addMissingValues(*child, names, values);
    }
}

// Names that differ only in case fall back to the exact spelling, which gives "Title" and "title"
// a fixed order. Only identical names compare as equal.
bool lessWithoutCase(const TMetaKeyValue& a, const TMetaKeyValue& b)
{
    const std::string la = utf8Lower(a.name);
    const std::string lb = utf8Lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
}

} // namespace

std::string ReaderGroupName(const TMetaData& reader)
{
    // Upper case comes first so that both checks below work whatever the spelling: a class
    // TExifMeta becomes TEXIFMETA, then EXIFMETA, then EXIF.
    std::string name = asciiUpper(UnqualifiedTypeName(typeid(reader)));
    if (name.size() > 1 && name.front() == 'T')
        name.erase(0, 1);
    // The length test keeps a name that is just "META" from becoming an empty caption.
    if (name.size() > 4 && name.ends_with("META"))
        name.resize(name.size() - 4);
    return name;
}

std::vector<TDetailsGroup> DetailsGroups(TRenInfo& item, bool exifToolReads)
{
    std::vector<TDetailsGroup> groups;
    groups.push_back({std::string(kMetadataCaption), TDetailsGroupKind::Metadata, nullptr});
    // Without children the merged group already shows everything the reader holds, so no reader
    // groups are added.
    if (const TMetaData* reader = item.MetaFile(); reader != nullptr && !reader->Children.empty()) {
        if (!reader->Values.empty())
            groups.push_back({std::string(kReaderCaptionPrefix) + item.FileTypeDescription(),
                              TDetailsGroupKind::Reader, reader});
        addReaderGroups(*reader, groups);
    }
    if (item.CsvRow)
        groups.push_back({"CSV", TDetailsGroupKind::Csv, nullptr});
    // This caption is looked up as a resource, so code must tell groups apart by Kind and not by
    // caption.
    groups.push_back({ResourceString("lang.txtfile"), TDetailsGroupKind::File, nullptr});
    if (exifToolReads)
        groups.push_back({"Exiftool", TDetailsGroupKind::ExifTool, nullptr});
    return groups;
}

std::vector<TMetaKeyValue> MergedMetadataValues(const TMetaData& reader)
{
    std::vector<TMetaKeyValue> values = reader.Values.GetKeyNames();
    std::unordered_set<std::string> names;
    // The reader's own lines all stay, even if two share a name; the set filters only what the
    // descendants add.
    for (const TMetaKeyValue& line : values)
        names.insert(asciiLower(line.name));
    addMissingValues(reader, names, values);
    // A stable sort leaves lines with identical names in the order they were collected.
    std::stable_sort(values.begin(), values.end(), lessWithoutCase);
    return values;
}

// Each value comes from the parser's own tag method, called without parameters and with index 0.
// An item that is not a file skips the four filesOnly rows and gets seven lines.
std::vector<TMetaKeyValue> FileValues(TTagParser& parser, TRenInfo& item)
{
    struct TFileValue
    {
        const char* name;
        TTagMethod method;
        bool filesOnly;
    };
    static constexpr TFileValue kFileValues[] = {
        {"FileType", &TTagParser::TagFileType, false},
        {"FolderName", &TTagParser::TagDirName, false},
        {"MediaType", &TTagParser::TagMediaType, false},
        {"Name", &TTagParser::TagName, false},
        {"Ext", &TTagParser::TagExt, false},
        {"DateCreated", &TTagParser::TagDateCreated, false},
        {"TimeCreated", &TTagParser::TagTimeCreated, false},
        {"FileSize", &TTagParser::TagFilesize, true},
        {"FileSize Text", &TTagParser::TagFilesizeText, true},
        {"DateModified", &TTagParser::TagDateModified, true},
        {"TimeModified", &TTagParser::TagTimeModified, true},
    };
    const TTagParams noParams;
    std::vector<TMetaKeyValue> values;
    for (const TFileValue& entry : kFileValues) {
        if (entry.filesOnly && !item.isFile)
            continue;
        std::string value;
        entry.method(parser, value, noParams, 0, item);
        values.push_back({entry.name, std::move(value)});
    }
    std::stable_sort(values.begin(), values.end(), lessWithoutCase);
    return values;
}

std::vector<TMetaKeyValue> CsvValues(const TRenInfo& item)
{
    std::vector<TMetaKeyValue> values;
    if (!item.CsvRow)
        return values;
    // Column numbers in the names start at 1: a row of "a", "" and "c" gives Csv:1, Csv:2 with an
    // empty value, and Csv:3.
    for (std::size_t i = 0; i < item.CsvRow->size(); ++i)
        values.push_back({"Csv:" + std::to_string(i + 1), (*item.CsvRow)[i]});
    return values;
}

std::vector<TMetaKeyValue> GroupValues(const TDetailsGroup& group, TTagParser& parser,
                                       TRenInfo& item)
{
    switch (group.Kind) {
    case TDetailsGroupKind::Metadata:
        // The Metadata group is offered even for an item without a reader, so a null reader has to
        // give an empty list here.
        return item.MetaFile() != nullptr ? MergedMetadataValues(*item.MetaFile())
                                          : std::vector<TMetaKeyValue>{};
    case TDetailsGroupKind::Reader:
        return group.Reader != nullptr ? group.Reader->Values.GetKeyNames()
                                       : std::vector<TMetaKeyValue>{};
    case TDetailsGroupKind::Csv:
        return CsvValues(item);
    case TDetailsGroupKind::File:
        return FileValues(parser, item);
    case TDetailsGroupKind::ExifTool:
        // The item's own dictionary, without starting a read: the panel decides when ExifTool
        // runs.
        return item.ExifToolData().GetKeyNames();
    }
    // Every enumerator returns above; only a value outside the enumeration gets here.
    return {};
}

std::vector<TMetaKeyValue> FilterDetailsValues(const std::vector<TMetaKeyValue>& values,
                                               std::string_view filter)
{
    const std::string wanted = utf8Lower(trimIf(filter, isSpaceOrControl));
    if (wanted.empty())
        return values;
    std::vector<TMetaKeyValue> result;
    for (const TMetaKeyValue& line : values) {
        // Joining name and value with "=" lets one filter span both: "make=can" finds the line
        // Make with the value Canon.
        if (utf8Lower(line.name + "=" + line.value).find(wanted) != std::string::npos)
            result.push_back(line);
    }
    return result;
}

std::string DetailsTagText(std::string_view key, std::string_view value, bool exifToolGroup)
{
    if (key.empty())
        return {};
    // This returns before the date check, so ExifTool keys never get a date format.
    if (exifToolGroup)
        return "<ExifTool:" + std::string(key) + ">";
    const std::string lowerKey = asciiLower(key);
    // The key's name alone is not enough: a key such as ExposureTime gets the format only if its
    // value also parses as a date and time greater than zero.
    if (lowerKey.find("date") != std::string::npos || lowerKey.find("time") != std::string::npos) {
        const std::optional<TDateTime> when = TryParseDateTimeText(value);
        if (when && *when > 0)
            return "<" + std::string(key) + ":yyyy-mm-dd_hh-nn-ss>";
    }
    return "<" + std::string(key) + ">";
}

// The last line ends in CR LF too, and an empty list gives the empty text.
std::string DetailsTableText(const std::vector<TMetaKeyValue>& values)
{
    std::string text;
    for (const TMetaKeyValue& line : values) {
        text += line.name;
        text += '\t';
        text += line.value;
        text += "\r\n";
    }
    return text;
}

// One matching kind is enough for an item that has several kind flags set; an item with none of
// the four is never switched off.
bool MetadataSwitchedOff(const TRenInfo& item, const TAnalyzeSettings& settings)
{
    return (item.IsImage && settings.dontAnalyzeImage) ||
           (item.IsVideo && settings.dontAnalyzeVideo) ||
           (item.IsAudio && settings.dontAnalyzeMusic) ||
           (item.IsDocument && settings.dontAnalyzeDocument);
}

} // namespace nmw

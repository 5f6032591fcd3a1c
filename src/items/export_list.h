#pragma once

// The list export: the checked items of a list, with a chosen set of columns, as a text, CSV,
// JSON or HTML file. Each writer builds the whole file and replaces the old one only once the new
// one is complete, so a failed export never destroys the file it was to replace.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/columns.h"

namespace nmw {

class TBatchList;
class TMetaData;
class TRenInfo;

enum class TExportEncoding : std::uint8_t { Utf8, Utf16Le, UsAscii };

// "UTF-8", "UTF-16", "US-ASCII": the names the export dialog lists and stores.
std::string ExportEncodingName(TExportEncoding encoding);
// The encoding a stored name stands for; UTF-8 for any other text.
TExportEncoding ExportEncodingFromName(std::string_view name);

struct TExportListTxtOptions
{
    // The value written per line; without a column, the item's full path.
    const TColumn* Column = nullptr;
    TExportEncoding FileEncoding = TExportEncoding::Utf8;
};

struct TExportListCsvOptions
{
    TColumnList ExportColumns;
    // One character each, in UTF-8; an empty quote never quotes. A character outside ASCII is
    // written as the file's encoding writes any other; US-ASCII cannot hold one (CsvText throws).
    std::string Separator = ";";
    std::string Quote = "\"";
    bool QuoteAll = false;
    bool HeaderRow = true;
    TExportEncoding FileEncoding = TExportEncoding::Utf8;
};

struct TExportListJsonOptions
{
    TColumnList ExportColumns;
    bool Compact = false;
    std::int32_t Indentation = 2;
};

inline constexpr std::uint8_t kHtmlLayoutTable = 0;
inline constexpr std::uint8_t kHtmlLayoutDetails = 1;

struct TExportListHtmlOptions
{
    TColumnList ExportColumns;
    std::uint8_t DataLayout = kHtmlLayoutTable;
    bool IncludeImages = false;
};

// One exported item: a value per column position.
struct TExportRow
{
    std::vector<std::string> Values;
    const TRenInfo* RowItem = nullptr;
};

class TExportList
{
public:
    explicit TExportList(TBatchList& list);

    // Each writes one complete file, replacing an existing one; throws std::runtime_error when
    // the file cannot be written (an old file then stays as it was).
    void WriteTxt(const std::string& fileName, const TExportListTxtOptions& options) const;
    void WriteCsv(const std::string& fileName, const TExportListCsvOptions& options) const;
    void WriteJson(const std::string& fileName, const TExportListJsonOptions& options) const;
    void WriteHtml(const std::string& fileName, const TExportListHtmlOptions& options) const;

    // The files' bytes.
    std::string TxtText(const TExportListTxtOptions& options) const;
    std::string CsvText(const TExportListCsvOptions& options) const;
    std::string JsonText(const TExportListJsonOptions& options) const;
    std::string HtmlText(const TExportListHtmlOptions& options) const;

    // A column of type kColumnCustom with an empty field stands for all metadata: the header
    // then holds every name of allNames, and rows the item's value for each.
    static std::vector<std::string> GetHeader(const TColumnList& columns,
                                              const std::vector<std::string>& allNames);
    static TExportRow MakeRow(const TRenInfo& item, const TColumnList& columns,
                              const std::vector<std::string>& allNames);
    // A row per checked item, in list order.
    std::vector<TExportRow> MakeRows(const TColumnList& columns,
                                     const std::vector<std::string>& allNames) const;
    // Removes every position that is empty in every row (from the header too); nothing when the
    // header or the rows are empty.
    static void DropEmptyColumns(std::vector<std::string>& header, std::vector<TExportRow>& rows);
    // One CSV line of values (without its line end); an empty quote never quotes.
    static std::string JoinCsvLine(const std::vector<std::string>& values,
                                   std::string_view separator, std::string_view quote,
                                   bool quoteAll);
    // The same with single-byte characters; a quote of 0 never quotes.
    static std::string JoinCsvLine(const std::vector<std::string>& values, char separator,
                                   char quoteChar, bool quoteAll);

private:
    TBatchList& list_;
};

// Whether the column stands for all metadata.
bool IsAllMetadataColumn(const TColumn& column);

} // namespace nmw

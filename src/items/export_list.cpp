/*
 * Builds the text, CSV, JSON and HTML exports of a TBatchList, each as one string in memory that a
 * Write method then puts into a file. Only checked items are exported, in list order. CSV and HTML
 * share one path: allNamesFor, GetHeader and MakeRows lay out a grid, and DropEmptyColumns thins
 * it before it is written. Header and rows must be made from the same columns and the same names,
 * because only the position links a value to its caption. Text and JSON go straight over the items
 * instead, so empty columns stay in them.
 */
#include "items/export_list.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/ini_file.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"
#include "app/utf8_text.h"
#include "items/batch_list.h"
#include "items/columns.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"

namespace nmw {

namespace {

// Used by all four formats. It is added before encode runs, so in a UTF-16 export the line ends
// are converted with the rest.
constexpr std::string_view kLineEnd = "\r\n";

std::string encode(std::string_view text, TExportEncoding encoding)
{
    // Repaired before either conversion, so the decoding loop below meets only whole characters.
    const std::string valid = toValidUtf8(text);
    switch (encoding) {
    case TExportEncoding::Utf16Le:
        return utf8ToUtf16(valid, false);
    case TExportEncoding::UsAscii: {
        std::string ascii;
        ascii.reserve(valid.size());
        for (std::size_t i = 0; i < valid.size();) {
            const char32_t c = utf8Decode(valid, i);
            // One "?" for each character, not for each byte: a two-byte "é" becomes a single "?".
            ascii += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return ascii;
    }
    case TExportEncoding::Utf8:
        break;
    }
    return valid;
}

std::string htmlEscape(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    // The result fits element text and attributes in double quotes. The single quote is left as it
    // is, so markup built with this must not put attribute values in single quotes. Each character
    // is looked at once, so the "&" of an added entity is not escaped again.
    for (const char c : toValidUtf8(text)) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// The path as a file URL's path, every byte but the unreserved ones and "/" percent-encoded: a
// name holding "#", "?", "%" or bytes that are not UTF-8 still leads to its file.
std::string urlPath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // For example "/a b#1.jpg" becomes "/a%20b%231.jpg". The "/" is kept so that the folders
        // still separate.
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                          b == '~' || b == '/';
        if (keep) {
            result += c;
        } else {
            result += '%';
            // The high half of the byte comes first: 0xE9 gives "E", then "9". Taking the byte as
            // unsigned keeps the index within 0 to 15.
            result += kHex[b >> 4];
            result += kHex[b & 15];
        }
    }
    return result;
}

// The text as a JSON string, escaped as the JSON library writes it; bytes that are not UTF-8
// become U+FFFD.
void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : toValidUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[static_cast<unsigned char>(c) >> 4];
                out += kHex[static_cast<unsigned char>(c) & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool isImage(const TRenInfo& item)
{
    static constexpr std::string_view kImageExtensions[] = {
        ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".ico",
        ".webp", ".avif", ".svg", ".heic", ".heif", ".tiff"};
    // Goes by the extension alone, without opening the file. The entries are lower case with their
    // dot, and a new one must be written the same way to match.
    return std::find(std::begin(kImageExtensions), std::end(kImageExtensions),
                     item.LowerCaseExt()) != std::end(kImageExtensions);
}

bool hasAllMetadataColumn(const TColumnList& columns)
{
    return std::any_of(columns.begin(), columns.end(), IsAllMetadataColumn);
}

std::vector<std::string> allNamesFor(const TColumnList& columns)
{
    // The names are gathered only when a column asks for them. GetHeader and MakeRow use them for
    // no other column, so the empty list does no harm.
    return hasAllMetadataColumn(columns) ? TMetaDataDictionary::GetAllKeyNames()
                                         : std::vector<std::string>{};
}

// The item's own pairs, then its readers' children depth-first, each name once (a child's value
// only where the list has no non-empty value yet), sorted without regard to case.
void collectMetaPairs(const TMetaData& reader,
                      std::map<std::string, std::pair<std::string, std::string>>& pairs)
{
    for (const TMetaKeyValue& entry : reader.Values.GetKeyNames()) {
        // The lower-cased name is the key, so "Title" and "title" share one entry, and the order
        // of the map gives the sorting. The spelling to show is kept beside the value.
        auto [at, added] = pairs.try_emplace(asciiLower(entry.name), entry.name, entry.value);
        // An empty value gives way to a later one, together with its spelling: "Artist" without a
        // value and then "ARTIST" with "X" leaves "ARTIST" and "X". A value that is not empty
        // stays.
        if (!added && at->second.second.empty())
            at->second = {entry.name, entry.value};
    }
    // Runs after the reader's own entries, which is what lets a parent's value win over its
    // children's.
    for (const auto& child : reader.Children)
        collectMetaPairs(*child, pairs);
}

// Each entry becomes one line of the page. The charset has to match the UTF-8 that HtmlText
// returns, and the body opened by the last entry is closed at the end of HtmlText. The "detail"
// rules serve the details layout.
constexpr std::string_view kHtmlHead[] = {
    "<!DOCTYPE html>",
    "<html>",
    "<head>",
    "<meta charset=\"UTF-8\">",
    "<title>Namewright Export</title>",
    "<style>",
    "body { font-family: sans-serif; margin: 1em; background: #fff; color: #000; }",
    "h2 { font-size: 1.1em; margin-bottom: 0.2em; }",
    "table { border-collapse: collapse; width: 100%; font-size: .95em; "
    "box-shadow: 0 2px 8px rgba(0,0,0,.05); }",
    "th, td { border: 1px solid #646464; padding: .2em .3em; text-align: left; }",
    "th { font-weight: bold; background-color: #f0f0f0; }",
    ".detail { margin-bottom: 20pt; }",
    ".detail th { width: 20%; }",
    "@media screen { tr:nth-child(even) { background-color: #f5f5f5; } }",
    "@media print { body { margin: 5mm; font-size: 10pt; } "
    "table, th, td { border: 1pt solid #646464; } th, td { padding: .1em .2em; } "
    "th { background: none !important; font-weight: bold; } "
    "tr, td, th { page-break-inside: avoid; } "
    "tr:nth-child(even) { background: none !important; } "
    "table { page-break-inside: auto; page-break-after: auto; } "
    "thead { display: table-header-group; } tfoot { display: table-footer-group; } "
    ".detail { page-break-after: always; break-after: always; } "
    ".detail:last-of-type { page-break-after: auto; break-after: auto; } "
    ".detail th { width: 30%; } }",
    "</style>",
    "</head>",
    "<body>",
};

} // namespace

std::string ExportEncodingName(TExportEncoding encoding)
{
    // ExportEncodingFromName compares against these names, so a changed name is no longer
    // recognised in its old spelling.
    switch (encoding) {
    case TExportEncoding::Utf16Le:
        return "UTF-16";
    case TExportEncoding::UsAscii:
        return "US-ASCII";
    case TExportEncoding::Utf8:
        break;
    }
    return "UTF-8";
}

TExportEncoding ExportEncodingFromName(std::string_view name)
{
    // The comparison is exact, so "utf-16" is not recognised and gives UTF-8, as does any unknown
    // name. A new encoding must be added to this list as well, or its name reads back as UTF-8.
    for (const TExportEncoding encoding : {TExportEncoding::Utf16Le, TExportEncoding::UsAscii})
        if (name == ExportEncodingName(encoding))
            return encoding;
    return TExportEncoding::Utf8;
}

bool IsAllMetadataColumn(const TColumn& column)
{
    // Such a column stands for many values at once. GetHeader, MakeRow and JsonText therefore test
    // for it before they ask a column for its caption or value.
    return column.ColumnType() == kColumnCustom && column.Field().empty();
}

TExportList::TExportList(TBatchList& list) : list_(list) {}

std::vector<std::string> TExportList::GetHeader(const TColumnList& columns,
                                                const std::vector<std::string>& allNames)
{
    std::vector<std::string> header;
    for (const TColumn& column : columns) {
        // The names take the place of the one column: a "Name" column followed by all metadata
        // with the names A and B gives "Name", "A", "B". MakeRow has to expand in just the same
        // way.
        if (IsAllMetadataColumn(column))
            header.insert(header.end(), allNames.begin(), allNames.end());
        else
            header.push_back(column.Caption());
    }
    return header;
}

TExportRow TExportList::MakeRow(const TRenInfo& item, const TColumnList& columns,
                                const std::vector<std::string>& allNames)
{
    TExportRow row;
    // A pointer, not a copy: the row is usable only as long as the item stays where it is in the
    // list.
    row.RowItem = &item;
    for (const TColumn& column : columns) {
        if (IsAllMetadataColumn(column)) {
            // A name the item has no value for still takes its place in the row, or the values
            // after it would slip under the wrong captions.
            for (const std::string& name : allNames)
                row.Values.push_back(item.GetMetaValue(name));
        } else {
            row.Values.push_back(ColumnValue(column, item));
        }
    }
    return row;
}

std::vector<TExportRow> TExportList::MakeRows(const TColumnList& columns,
                                              const std::vector<std::string>& allNames) const
{
    std::vector<TExportRow> rows;
    for (std::size_t i = 0; i < list_.Count(); ++i)
        if (list_[i].Checked)
            rows.push_back(MakeRow(list_[i], columns, allNames));
    return rows;
}

void TExportList::DropEmptyColumns(std::vector<std::string>& header, std::vector<TExportRow>& rows)
{
    // Without rows every column would look empty and the header would lose all its captions;
    // returning here keeps it whole.
    if (header.empty() || rows.empty())
        return;
    // The widest of the header and all rows, so that a row longer than the header still has its
    // flags within range.
    std::size_t width = header.size();
    for (const TExportRow& row : rows)
        width = std::max(width, row.Values.size());
    std::vector<bool> used(width, false);
    for (const TExportRow& row : rows)
        for (std::size_t i = 0; i < row.Values.size(); ++i)
            if (!row.Values[i].empty())
                used[i] = true;
    // Goes from the back, so an erase moves only columns that are already dealt with. The test
    // comes before the decrement takes effect in the body, so the unsigned index stops after 0
    // instead of wrapping. With the rows "a", "", "c" and "d", "", "" only the middle column goes:
    // the last one has a value in the first row.
    for (std::size_t i = width; i-- > 0;) {
        if (used[i])
            continue;
        // The header and each row are checked for their own length, since any of them may be
        // shorter than the width.
        if (i < header.size())
            header.erase(header.begin() + static_cast<std::ptrdiff_t>(i));
        for (TExportRow& row : rows)
            if (i < row.Values.size())
                row.Values.erase(row.Values.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::string TExportList::JoinCsvLine(const std::vector<std::string>& values,
                                     std::string_view separator, std::string_view quote,
                                     bool quoteAll)
{
    // A single empty value would give an empty line, which looks like no row at all, so it is
    // written as a pair of quotes. With quoting off the line stays empty.
    if (values.size() == 1 && values[0].empty() && !quote.empty())
        return std::string(quote) + std::string(quote);
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += separator;
        const std::string& value = values[i];
        // Separator and quote may be several bytes (a character outside ASCII): they are looked
        // for as texts.
        const bool quoted =
            !quote.empty() && (quoteAll || value.find(quote) != std::string::npos ||
                               (!separator.empty() && value.find(separator) != std::string::npos) ||
                               std::any_of(value.begin(), value.end(), [](char c) {
                                   // Space, tab, CR, LF and the other control characters except
                                   // NUL put the value in quotes, so that its blanks and line
                                   // breaks are marked as belonging to it.
                                   const auto b = static_cast<unsigned char>(c);
                                   return b >= 1 && b <= 32;
                               }));
        if (!quoted) {
            line += value;
            continue;
        }
        line += quote;
        for (std::size_t at = 0; at < value.size();) {
            // Each quote inside is doubled: with ";" and the double quote, the value a"b;c is
            // written as "a""b;c". Stepping over the whole quote text keeps one of several bytes
            // from being matched again in its middle.
            if (value.compare(at, quote.size(), quote) == 0) {
                line += quote;
                line += quote;
                at += quote.size();
            } else {
                line += value[at++];
            }
        }
        line += quote;
    }
    return line;
}

std::string TExportList::JoinCsvLine(const std::vector<std::string>& values, char separator,
                                     char quoteChar, bool quoteAll)
{
    // A quote character of 0 means no quoting and is passed on as an empty text. The array and the
    // parameter are only viewed, and both outlive the call.
    const char quote[1] = {quoteChar};
    return JoinCsvLine(values, std::string_view(&separator, 1),
                       std::string_view(quote, quoteChar != 0 ? 1 : 0), quoteAll);
}

std::string TExportList::TxtText(const TExportListTxtOptions& options) const
{
    std::string text;
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        const TRenInfo& item = list_[i];
        if (!item.Checked)
            continue;
        // Without a column the line is the item's full path. Nothing is quoted or escaped, so a
        // line break inside a value also breaks the line in the file.
        text += options.Column != nullptr ? ColumnValue(*options.Column, item) : item.Filename;
        text += kLineEnd;
    }
    return encode(text, options.FileEncoding);
}

std::string TExportList::CsvText(const TExportListCsvOptions& options) const
{
    // A separator or quote written as "?" would no longer tell the columns apart.
    const auto nonAscii = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    // Tested before any row is made, so a refused export costs nothing. The other characters an
    // ASCII file cannot hold become "?" in encode.
    if (options.FileEncoding == TExportEncoding::UsAscii &&
        (nonAscii(options.Separator) || nonAscii(options.Quote)))
        throw std::runtime_error(
            "US-ASCII cannot hold the column separator or the quotation character");
    const std::vector<std::string> allNames = allNamesFor(options.ExportColumns);
    std::vector<std::string> header = GetHeader(options.ExportColumns, allNames);
    std::vector<TExportRow> rows = MakeRows(options.ExportColumns, allNames);
    // Has to come before the header is written, so that captions and values lose the same columns.
    // With no checked item the header line is written alone, with all its captions.
    DropEmptyColumns(header, rows);
    std::string text;
    const auto addLine = [&](const std::vector<std::string>& values) {
        text += JoinCsvLine(values, options.Separator, options.Quote, options.QuoteAll);
        text += kLineEnd;
    };
    if (options.HeaderRow)
        addLine(header);
    for (const TExportRow& row : rows)
        addLine(row.Values);
    return encode(text, options.FileEncoding);
}

std::string TExportList::JsonText(const TExportListJsonOptions& options) const
{
    // Written straight out rather than through a JSON document: an export of many items would
    // otherwise build and free a tree of every value. The layout is the program's JSON layout
    // (CR LF, " : " between name and value), or one line without white space when compact.
    const bool compact = options.Compact;
    // A negative indentation counts as 0; cast directly, it would become a huge number of spaces.
    const std::size_t step = static_cast<std::size_t>(std::max(options.Indentation, 0));
    std::string out;
    const auto newLine = [&](std::size_t depth) {
        if (compact)
            return;
        out += kLineEnd;
        // Depth 1 is an item, 2 its members and 3 the metadata pairs: an indentation of 2 gives 2,
        // 4 and 6 spaces.
        out.append(depth * step, ' ');
    };
    // Writes the separating comma and the name, so the caller must add exactly one value right
    // after it. Each object needs its own "first" flag, which starts as true and is cleared here.
    const auto member = [&](std::string_view name, std::size_t depth, bool& first) {
        if (!first)
            out += ',';
        first = false;
        newLine(depth);
        appendJsonString(out, name);
        out += compact ? ":" : " : ";
    };
    bool firstItem = true;
    out += '[';
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        const TRenInfo& item = list_[i];
        if (!item.Checked)
            continue;
        if (!firstItem)
            out += ',';
        firstItem = false;
        newLine(1);
        out += '{';
        bool firstMember = true;
        for (const TColumn& column : options.ExportColumns) {
            if (!IsAllMetadataColumn(column)) {
                member(column.Caption(), 2, firstMember);
                appendJsonString(out, ColumnValue(column, item));
                continue;
            }
            // An item without a reader gets no "MetaData" member at all, while a reader without
            // any pair gets an empty object.
            const TMetaData* reader = item.MetaFile();
            if (reader == nullptr)
                continue;
            std::map<std::string, std::pair<std::string, std::string>> pairs;
            collectMetaPairs(*reader, pairs);
            member("MetaData", 2, firstMember);
            if (pairs.empty()) {
                out += "{}";
                continue;
            }
            out += '{';
            bool firstPair = true;
            // The map's key serves only for the order; the name is written in the spelling kept
            // with its value.
            for (const auto& [lower, pair] : pairs) {
                member(pair.first, 3, firstPair);
                appendJsonString(out, pair.second);
            }
            newLine(2);
            out += '}';
        }
        // An object without members closes on the same line as "{}". The array does the same
        // below: with no checked item the result is "[]".
        if (!firstMember)
            newLine(1);
        out += '}';
    }
    if (!firstItem)
        newLine(0);
    out += ']';
    return out;
}

std::string TExportList::HtmlText(const TExportListHtmlOptions& options) const
{
    const std::vector<std::string> allNames = allNamesFor(options.ExportColumns);
    std::vector<std::string> header = GetHeader(options.ExportColumns, allNames);
    std::vector<TExportRow> rows = MakeRows(options.ExportColumns, allNames);
    DropEmptyColumns(header, rows);

    std::string html;
    for (const std::string_view line : kHtmlHead) {
        html += line;
        html += kLineEnd;
    }
    // Any layout value other than the details one gives the table.
    const bool table = options.DataLayout != kHtmlLayoutDetails;
    if (table) {
        html += "<table><thead><tr>";
        // The picture column is not part of the header or of the rows, so DropEmptyColumns does
        // not see it. It needs this empty heading to keep the captions above their values.
        if (options.IncludeImages)
            html += "<th></th>";
        for (const std::string& caption : header)
            html += "<th>" + htmlEscape(caption) + "</th>";
        html += "</tr></thead><tbody>";
    }
    for (const TExportRow& row : rows) {
        const TRenInfo& item = *row.RowItem;
        const std::string link = htmlEscape(urlPath(item.Filename));
        if (table) {
            html += "<tr>";
            if (options.IncludeImages) {
                html += "<td>";
                // The cell around this is written for every item, with or without a picture, or
                // the row's values would move one column to the left.
                if (isImage(item))
                    html += "<a href=\"file://" + link + "\"><img src=\"file://" + link +
                            "\" style=\"max-width:150px;max-height:150px\"></a>";
                html += "</td>";
            }
            for (const std::string& value : row.Values)
                html += "<td>" + htmlEscape(value) + "</td>";
            html += "</tr>";
        } else {
            html += "<div class=\"detail\"><h2>" + htmlEscape(item.Name + item.Extension) +
                    "</h2><table>";
            if (options.IncludeImages && isImage(item))
                html += "<div><a href=\"file://" + link + "\"><img src=\"file://" + link +
                        "\" style=\"max-width:100%;max-height:350px\"></a></div>";
            for (std::size_t i = 0; i < row.Values.size(); ++i) {
                // DropEmptyColumns keeps a column as soon as one item has a value in it; here the
                // items that lack one leave the line out. The index still runs over all values, so
                // it keeps pointing at the right caption.
                if (row.Values[i].empty())
                    continue;
                html += "<tr><th>" + htmlEscape(i < header.size() ? header[i] : std::string()) +
                        "</th><td>" + htmlEscape(row.Values[i]) + "</td></tr>";
                html += kLineEnd;
            }
            html += "</table></div>";
        }
        html += kLineEnd;
    }
    // In the details layout each item has closed its own table already.
    if (table)
        html += "</tbody></table>";
    html += "</body>";
    html += kLineEnd;
    html += "</html>";
    html += kLineEnd;
    return html;
}

void TExportList::WriteTxt(const std::string& fileName, const TExportListTxtOptions& options) const
{
    // The text is complete before the file is touched, since the argument is built before the
    // call. An exception while building it leaves the file as it was.
    writeWholeFileReplacing(fileName, TxtText(options));
}

void TExportList::WriteCsv(const std::string& fileName, const TExportListCsvOptions& options) const
{
    // CsvText throws when US-ASCII cannot hold the separator or quote, and then nothing is
    // written.
    writeWholeFileReplacing(fileName, CsvText(options));
}

void TExportList::WriteJson(const std::string& fileName,
                            const TExportListJsonOptions& options) const
{
    // JSON does not go through encode, and neither does HTML: both are written as UTF-8, their
    // texts repaired while they are escaped.
    writeWholeFileReplacing(fileName, JsonText(options));
}

void TExportList::WriteHtml(const std::string& fileName,
                            const TExportListHtmlOptions& options) const
{
    writeWholeFileReplacing(fileName, HtmlText(options));
}

} // namespace nmw

#pragma once

// Reading CSV files for the imports: new names for the files a file names ("Files from CSV") and
// values for the <Csv:X> tag ("Data from CSV"). One line of the file is one row: a value cannot
// span lines.

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nmw {

// The encodings the import dialogs offer, by their entry index: 0 UTF-8, 1 UTF-16 little-endian,
// 2 ANSI (Windows-1252), 3 US-ASCII; any other index reads as UTF-8.
inline constexpr int kCsvEncodingUtf8 = 0;
inline constexpr int kCsvEncodingUtf16 = 1;
inline constexpr int kCsvEncodingAnsi = 2;
inline constexpr int kCsvEncodingAscii = 3;

// The lines of a file's bytes decoded in the chosen encoding: a byte-order mark of that encoding
// is skipped, line ends are LF or CR LF, and a last empty line is not a line. The lines are
// counted first: with more than maxLines none is made (a file of millions of short lines must not
// become millions of strings) and the result is empty; total, when given, receives the count.
std::vector<std::string> CsvTextLines(std::string_view bytes, int encoding,
                                      std::size_t maxLines = SIZE_MAX,
                                      std::size_t* total = nullptr);

// The paths of a list file's bytes: one a line (LF or CR LF), UTF-8 (a byte-order mark skipped,
// bytes that are not UTF-8 shown as U+FFFD), empty lines skipped. The paths are counted on the
// bytes first: with more than maxPaths none is made and the result is empty (a file of millions
// of short lines must not become millions of strings before the list's limit refuses them); total,
// when given, receives the count. Each line is made from the bytes alone, so the result holds
// about what the file does.
std::vector<std::string> ListFileLines(std::string_view bytes, std::size_t maxPaths = SIZE_MAX,
                                       std::size_t* total = nullptr);

// UTF-8 text in the chosen encoding, for writing a CSV file: no byte-order mark; a character the
// encoding lacks (ANSI, US-ASCII) becomes "?", and bytes that are not UTF-8 become U+FFFD first.
std::string CsvEncodeText(std::string_view utf8, int encoding);

// Only the delimiter splits. A value that starts with a double quote runs to the closing quote
// (a doubled quote inside stands for one), and what follows it up to the delimiter is kept.
// Values are counted while splitting: at most maxValues are kept (a line of millions of
// delimiters must not become millions of strings), and total, when given, receives the count of
// all of them.
std::vector<std::string> SplitCsvLine(std::string_view line, char delimiter,
                                      std::size_t maxValues = SIZE_MAX,
                                      std::size_t* total = nullptr);

// The delimiter an edit gives: its first character, ";" when it is empty.
char CsvDelimiter(std::string_view text);

// A data line may hold at most this many values.
inline constexpr std::size_t kMaxCsvColumns = 2048;
// "Data from CSV" keeps at most this many values of all its rows together: each value costs its
// list cell and then its item's copy, so rows times columns is what takes the memory.
inline constexpr std::size_t kMaxCsvValues = 1u << 21;

// The largest CSV file and list file (one path a line) the imports read.
inline constexpr std::int64_t kMaxCsvFileBytes = 64 * 1024 * 1024;

// A path taken from a CSV or list file: NUL and the other control characters (below 0x20 and
// 0x7F) cannot be part of a name the user meant, and a NUL would cut the path short where the
// system reads it, so that another file would be meant.
bool IsImportablePath(std::string_view path);
// The path with each control character shown as U+FFFD, for reporting a refused one.
std::string ShownImportPath(std::string_view path);

// One row of "Files from CSV".
struct TCsvImportRow
{
    std::string Original; // as the file gives it; empty when the row has no such column
    std::string NewName;  // the file-name part of the new-name value
    std::string Path;     // where the original is looked for
    bool Checked = false; // the row names an original
    bool BadPath = false; // the original holds a control character: it is refused, not checked
};

// originalColumn and newColumn are 1-based (0: none). A relative original is looked for in the
// base folder (or the current folder when there is none); Path is the original in the form an
// item of it is stored in (absolute, without "." and ".." parts, repeated or trailing "/"), so the
// row's status tells of the very file that becomes the item.
TCsvImportRow MakeCsvImportRow(const std::vector<std::string>& values, int originalColumn,
                               int newColumn, std::string_view baseFolder);

// The rows of a file's lines, the header line skipped when there is one.
std::vector<TCsvImportRow> MakeCsvImportRows(const std::vector<std::string>& lines,
                                             char delimiter, bool header, int originalColumn,
                                             int newColumn, std::string_view baseFolder);

class TBatchList;

// The List method's lines for the items "Files from CSV" added: one line for each item a run
// runs the methods on, in list order, holding the new name paired with the item's own path (the
// first pairing when the file names a path twice), so a skipped row, a repeated path or an item
// that was in the list before never shifts a name onto another file. With pairRename on, a run
// hands a pair's followers their leader's name and the methods never see them, so they get no
// line (a name the file gives a follower gives way to its leader's, as pairs go). An item the file
// does not name gets an empty line. The originals are compared in the form items are stored in,
// however the file writes them; matched, when given, receives how many of them name an item that
// got its line.
std::vector<std::string> CsvNewNamesForItems(const TBatchList& list,
                                             const std::vector<std::string>& originals,
                                             const std::vector<std::string>& newNames,
                                             bool pairRename, std::size_t* matched = nullptr);

// "Data from CSV": row i becomes the CSV values of item i; rows beyond the last item are ignored
// and items beyond the last row keep their values.
void ApplyCsvRows(TBatchList& list, const std::vector<std::vector<std::string>>& rows);

} // namespace nmw

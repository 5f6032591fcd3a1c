/*
 * Turns the bytes of CSV and list files into lines, lines into values, and values into rows that
 * pair a file with its new name. Lines are counted on the raw bytes before anything is decoded, so
 * a file over the caller's limit costs one pass and no strings. MakeCsvImportRows takes lines such
 * as CsvTextLines gives, splits each with SplitCsvLine and hands the values to MakeCsvImportRow.
 * Two functions then work on a TBatchList: CsvNewNamesForItems matches names to items by path,
 * ApplyCsvRows goes by position alone. CsvEncodeText is the opposite direction, from UTF-8 to file
 * bytes.
 */
#include "items/csv_import.h"

#include <algorithm>
#include <unordered_map>

#include "app/ini_file.h"
#include "app/path_parts.h"
#include "app/platform/path_safety.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "items/batch_list.h"
#include "metadata/code_pages.h"

namespace nmw {

namespace {

// The lines of the text the bytes decode to, counted on the bytes themselves (a file refused for
// its lines is never decoded): every LF ends a line, and so does the end of a last line without
// one, as SplitTextLines counts them. An LF is one byte, or one 16-bit unit, in every encoding
// offered, and decoding never makes one out of other bytes or drops one.
std::size_t countLines(std::string_view bytes, bool utf16)
{
    // An LF count alone misses an unterminated last line: "a\nb" has one LF but two lines,
    // "a\nb\n" has two of each, and empty bytes give 0.
    if (!utf16) {
        std::size_t count = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (!bytes.empty() && bytes.back() != '\n')
            ++count;
        return count;
    }
    // A last odd byte is no unit: the decoder drops it.
    bytes.remove_suffix(bytes.size() % 2);
    std::size_t count = 0;
    bool lastIsLf = false;
    // The step of two keeps to whole units, low byte first: 0A 00 is an LF, while 41 0A (U+0A41)
    // holds 0x0A only as its high byte and is not counted. The even length made above keeps i + 1
    // in range.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        lastIsLf = bytes[i] == '\n' && bytes[i + 1] == '\0';
        count += lastIsLf ? 1 : 0;
    }
    if (!bytes.empty() && !lastIsLf)
        ++count;
    return count;
}

} // namespace

std::vector<std::string> CsvTextLines(std::string_view bytes, int encoding, std::size_t maxLines,
                                      std::size_t* total)
{
    const bool utf16 = encoding == kCsvEncodingUtf16;
    const std::string_view mark = utf16 ? "\xFF\xFE" : "\xEF\xBB\xBF";
    // An unknown index counts as UTF-8 here, as it does in the switch below. In ANSI the bytes EF
    // BB BF are three ordinary characters, so they stay in the text.
    const bool skipMark = utf16 || (encoding != kCsvEncodingAnsi && encoding != kCsvEncodingAscii);
    if (skipMark && bytes.starts_with(mark))
        bytes.remove_prefix(mark.size());
    // Counted after the mark is gone, or a file holding nothing but a mark would count as one
    // line. The total is stored before the limit is tested, so a caller can tell a refused file
    // from an empty one.
    const std::size_t count = countLines(bytes, utf16);
    if (total != nullptr)
        *total = count;
    if (count > maxLines)
        return {};
    std::string text;
    switch (encoding) {
    case kCsvEncodingUtf16:
        text = TCodePage::utf16le().toUtf8(bytes);
        break;
    case kCsvEncodingAnsi:
        text = TCodePage::windows1252().toUtf8(bytes);
        break;
    case kCsvEncodingAscii:
        text = TCodePage::usAscii().toUtf8(bytes);
        break;
    default:
        text = repairedUtf8(bytes);
    }
    return SplitTextLines(text);
}

std::vector<std::string> ListFileLines(std::string_view bytes, std::size_t maxPaths,
                                       std::size_t* total)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Calls each line of Bytes without its line end; a last line break ends no empty line.
    const auto eachLine = [bytes](auto&& take) {
        // For "a\r\n\nb" the calls get "a", "" and "b". After a closing LF, start equals the size
        // and the loop ends, so no empty line follows it.
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos)
                end = bytes.size();
            std::string_view line = bytes.substr(start, end - start);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            take(line);
            start = end + 1;
        }
    };
    // Counted in one pass over the bytes: a file of millions of short lines is refused at once.
    // A line is empty when it holds nothing or a CR alone (the CR of its CR LF).
    std::size_t count = 0;
    // Only none, one and more than one matter, so counting stops at 2 however long the line is.
    int length = 0; // of the current line, counted up to 2
    bool startsWithCr = false;
    const auto endLine = [&] {
        // This must agree with what eachLine strips and the filter below drops. A lone CR is
        // empty, "x" counts, and "\r\r" counts too, since eachLine removes only one CR and leaves
        // the other.
        count += length > 1 || (length == 1 && !startsWithCr) ? 1 : 0;
        length = 0;
    };
    for (const char c : bytes) {
        if (c == '\n') {
            endLine();
        } else if (length < 2) {
            if (length == 0)
                startsWithCr = c == '\r';
            ++length;
        }
    }
    // Closes a last line that has no LF; after a closing LF the length is 0 and nothing is added.
    endLine();
    if (total != nullptr)
        *total = count;
    if (count > maxPaths)
        return {};
    std::vector<std::string> lines;
    lines.reserve(count);
    eachLine([&lines](std::string_view line) {
        if (!line.empty())
            lines.push_back(repairedUtf8(line));
    });
    return lines;
}

std::string CsvEncodeText(std::string_view utf8, int encoding)
{
    const std::string valid = toValidUtf8(utf8);
    if (encoding == kCsvEncodingUtf16)
        return utf8ToUtf16(valid, false);
    if (encoding != kCsvEncodingAnsi && encoding != kCsvEncodingAscii)
        return valid;
    // The upper half of Windows-1252, from the decoding table, so both directions agree.
    static const std::unordered_map<char32_t, char> upperHalf = [] {
        std::unordered_map<char32_t, char> map;
        // Each byte is decoded alone and the pair is stored the other way round: 0x80 decodes to
        // U+20AC, so a euro sign is written as 0x80. Bytes that decode to U+FFFD stand for no
        // character and get no entry. The table is built once and kept for later calls.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string one(1, static_cast<char>(b));
            const std::string decoded = TCodePage::windows1252().toUtf8(one);
            std::size_t at = 0;
            const char32_t c = utf8Decode(decoded, at);
            if (c != 0xFFFD && at == decoded.size())
                map.emplace(c, static_cast<char>(b));
        }
        return map;
    }();
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const char32_t c = utf8Decode(valid, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // US-ASCII takes end() without a lookup, so each character from 0x80 up becomes a single
        // "?", however many UTF-8 bytes it had.
        const auto found = encoding == kCsvEncodingAnsi ? upperHalf.find(c) : upperHalf.end();
        out += found != upperHalf.end() ? found->second : '?';
    }
    return out;
}

std::vector<std::string> SplitCsvLine(std::string_view line, char delimiter,
                                      std::size_t maxValues, std::size_t* total)
{
    std::vector<std::string> values;
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        // Values beyond the limit are still walked through, quotes included, so that the count
        // stays right; they are just not stored.
        const bool keep = count < maxValues;
        std::string value;
        // A quote opens a quoted value only as the first character. With ";" as delimiter, the
        // line "a;b"x;c gives a;bx and c. A quote that is never closed runs to the end of the
        // line.
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        if (keep)
                            value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (keep)
                    value += line[i];
                ++i;
            }
        }
        // The search starts after the closing quote, so delimiters inside the quotes are passed
        // over. Without a further delimiter, find gives npos and min turns it into the end of the
        // line.
        const std::size_t end = std::min(line.find(delimiter, i), line.size());
        ++count;
        if (keep) {
            value.append(line.substr(i, end - i));
            values.push_back(std::move(value));
        }
        // A delimiter at the very end leaves i at the line's size and the loop runs once more, so
        // "a;" gives "a" and an empty value. An empty line gives one empty value.
        if (end == line.size())
            break;
        i = end + 1;
    }
    if (total != nullptr)
        *total = count;
    return values;
}

bool IsImportablePath(std::string_view path)
{
    return std::none_of(path.begin(), path.end(), [](char c) {
        // Without the cast, a signed char from 0x80 up is negative and falls below 0x20, and every
        // name with non-ASCII letters would be refused.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

char CsvDelimiter(std::string_view text)
{
    return text.empty() ? ';' : text.front();
}

std::string ShownImportPath(std::string_view path)
{
    std::string shown;
    for (const char c : path) {
        // Has to stay the same test as in IsImportablePath, or a refused path could be shown
        // without the character that got it refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return shown;
}

TCsvImportRow MakeCsvImportRow(const std::vector<std::string>& values, int originalColumn,
                               int newColumn, std::string_view baseFolder)
{
    TCsvImportRow row;
    const auto at = [&values](int column) -> const std::string* {
        // Column 0, a negative column and one past the row's end all give null, which leaves the
        // field empty. The pointer leads into values and is used only while they live.
        if (column < 1 || static_cast<std::size_t>(column) > values.size())
            return nullptr;
        return &values[static_cast<std::size_t>(column) - 1];
    };
    if (const std::string* original = at(originalColumn))
        row.Original = *original;
    if (const std::string* newName = at(newColumn))
        row.NewName = std::string(fileNamePart(*newName));
    // The new name is already set at this point, so a row without a usable original still carries
    // it, with Checked false and Path empty.
    if (row.Original.empty())
        return row;
    if (!IsImportablePath(row.Original)) {
        row.BadPath = true;
        return row;
    }
    row.Checked = true;
    // With the base folder "/music", "a.mp3" is looked for as "/music/a.mp3", while "/b/a.mp3"
    // ignores the base folder.
    row.Path = absolutePath(row.Original.starts_with('/') || baseFolder.empty()
                                ? row.Original
                                : withTrailingSlash(std::string(baseFolder)) + row.Original);
    return row;
}

std::vector<TCsvImportRow> MakeCsvImportRows(const std::vector<std::string>& lines,
                                             char delimiter, bool header, int originalColumn,
                                             int newColumn, std::string_view baseFolder)
{
    std::vector<TCsvImportRow> rows;
    // Each line after the header gives one row, even one that names no original. Values past
    // kMaxCsvColumns are dropped without a report, so a column number above it finds nothing.
    for (std::size_t i = header ? 1 : 0; i < lines.size(); ++i)
        rows.push_back(MakeCsvImportRow(SplitCsvLine(lines[i], delimiter, kMaxCsvColumns),
                                        originalColumn, newColumn, baseFolder));
    return rows;
}

std::vector<std::string> CsvNewNamesForItems(const TBatchList& list,
                                             const std::vector<std::string>& originals,
                                             const std::vector<std::string>& newNames,
                                             bool pairRename, std::size_t* matched)
{
    // The pairs by the stored form of their path, each with whether an item took it.
    std::unordered_map<std::string, std::pair<std::string, bool>> byPath;
    // Both lists run in parallel and the shorter one ends the loop. try_emplace leaves an existing
    // entry alone, which makes the first pairing of a path win.
    for (std::size_t i = 0; i < originals.size() && i < newNames.size(); ++i)
        byPath.try_emplace(absolutePath(originals[i]), newNames[i], false);
    std::vector<std::string> lines;
    lines.reserve(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        // The List method's line i goes to the i-th item the methods see.
        if (list.TakesLeadersName(list[i], pairRename))
            continue;
        const auto found = byPath.find(list[i].Filename);
        if (found == byPath.end()) {
            // The empty line holds the item's place; without it all later names would move up by
            // one item.
            lines.emplace_back();
            continue;
        }
        lines.push_back(found->second.first);
        found->second.second = true;
    }
    // Counts paths, not items or rows: a path the file names twice is one entry and counts once.
    if (matched != nullptr)
        *matched = static_cast<std::size_t>(std::count_if(
            byPath.begin(), byPath.end(), [](const auto& entry) { return entry.second.second; }));
    return lines;
}

void ApplyCsvRows(TBatchList& list, const std::vector<std::vector<std::string>>& rows)
{
    // Stops at the shorter of the two. Each item gets a copy of its own, so the caller's rows may
    // go away afterwards.
    for (std::size_t i = 0; i < rows.size() && i < list.Count(); ++i)
        list.GetItem(i).CsvRow = std::make_unique<std::vector<std::string>>(rows[i]);
}

} // namespace nmw

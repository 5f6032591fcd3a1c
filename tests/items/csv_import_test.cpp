#include "items/csv_import.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "items/batch_list.h"
#include "items/ren_info.h"

namespace nmw {
namespace {

using TValues = std::vector<std::string>;

TEST(SplitCsvLine, OnlyTheDelimiterSplits_QuotesHoldItAndDoubleThemselves)
{
    struct Case
    {
        std::string_view line;
        char delimiter;
        TValues values;
    };
    const Case cases[] = {
        {"a;b;c", ';', {"a", "b", "c"}},
        {"a b; c", ';', {"a b", " c"}},
        {"\"a;b\";c", ';', {"a;b", "c"}},
        {"\"say \"\"hi\"\"\",x", ',', {"say \"hi\"", "x"}},
        {"\"open;rest", ';', {"open;rest"}},
        {"\"q\"tail;z", ';', {"qtail", "z"}},
        {";;", ';', {"", "", ""}},
        {"", ';', {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(SplitCsvLine(c.line, c.delimiter), c.values);
    }
    EXPECT_EQ(CsvDelimiter(""), ';');
    EXPECT_EQ(CsvDelimiter(",x"), ',');
}

TEST(CsvTextLines, DecodesTheChosenEncoding_AndSkipsItsByteOrderMark)
{
    const TValues expected{"Original;New", "caf\xC3\xA9.jpg;x"};
    EXPECT_EQ(CsvTextLines("\xEF\xBB\xBFOriginal;New\r\ncaf\xC3\xA9.jpg;x\r\n", kCsvEncodingUtf8),
              expected);
    const std::string utf16(
        "O\0r\0i\0g\0i\0n\0a\0l\0;\0N\0e\0w\0\r\0\n\0c\0a\0f\0\xE9\0.\0j\0p\0g\0;\0x\0", 48);
    EXPECT_EQ(CsvTextLines(utf16, kCsvEncodingUtf16), expected);
    EXPECT_EQ(CsvTextLines("\xFF\xFE" + utf16, kCsvEncodingUtf16), expected);
    EXPECT_EQ(CsvTextLines("Original;New\ncaf\xE9.jpg;x", kCsvEncodingAnsi), expected);
    EXPECT_EQ(CsvTextLines("caf\xE9", kCsvEncodingAscii), TValues{"caf?"});
}

// The lines are counted on the bytes, before any is made, and the count is the number of lines the
// text gives; one line more than allowed gives none.
TEST(CsvTextLines, CountsTheLinesBeforeMakingThem)
{
    const std::pair<std::string, int> cases[] = {
        {"", kCsvEncodingUtf8},
        {"a;b", kCsvEncodingUtf8},
        {"a;b\n", kCsvEncodingUtf8},
        {"\xEF\xBB\xBF\n\n", kCsvEncodingUtf8},
        {"a\xE2\nb\r\n\xFF", kCsvEncodingUtf8},
        {"a\r\n\r\nb", kCsvEncodingAnsi},
        {"\xEF\xBB\xBF", kCsvEncodingAscii},
        {std::string("a\0\n\0b\0", 6), kCsvEncodingUtf16},
        {std::string("\xFF\xFE" "a\0\n\0", 6), kCsvEncodingUtf16},
        {std::string("a\0\n\0\x0A", 5), kCsvEncodingUtf16},
        {std::string("\n\x0A\0\n", 4), kCsvEncodingUtf16},
        {"\xFF\xFE", kCsvEncodingUtf16},
    };
    for (const auto& [bytes, encoding] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes) + " " + std::to_string(encoding));
        std::size_t total = 99;
        const TValues lines = CsvTextLines(bytes, encoding, SIZE_MAX, &total);
        EXPECT_EQ(total, lines.size());
        if (lines.empty())
            continue;
        EXPECT_EQ(CsvTextLines(bytes, encoding, lines.size() - 1, &total), TValues{});
        EXPECT_EQ(total, lines.size());
        EXPECT_EQ(CsvTextLines(bytes, encoding, lines.size()), lines);
    }
}

// A list file's paths are counted on its bytes as they are then made: empty lines (a CR alone
// is the end of an empty CR LF line) do not count, a last line needs no line end, a byte-order
// mark is no part of the first path; with more paths than asked for none is made.
TEST(ListFileLines, CountsThePathsBeforeMakingThem)
{
    struct Case
    {
        std::string_view name;
        std::string bytes;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"blank lines only", "\n\r\n\n", {}},
        {"CR LF and LF, no last line end", "/a\r\n\r\n/b\n\n/c", {"/a", "/b", "/c"}},
        {"byte-order mark", "\xEF\xBB\xBF/a\n", {"/a"}},
        {"one CR of a line end goes", "/a\r\r\n/b\r\n\r", {"/a\r", "/b"}},
        {"not UTF-8", "/caf\xe9\n", {"/caf\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t total = 99;
        EXPECT_EQ(ListFileLines(c.bytes, SIZE_MAX, &total), c.paths);
        EXPECT_EQ(total, c.paths.size());
        if (!c.paths.empty()) {
            EXPECT_TRUE(ListFileLines(c.bytes, c.paths.size() - 1, &total).empty());
            EXPECT_EQ(total, c.paths.size());
        }
    }
}

TEST(CsvEncodeText, WritesTheChosenEncoding_AndReadsBackTheSame)
{
    // "café €" with the euro sign, which Windows-1252 keeps at 0x80 and ASCII cannot hold.
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(CsvEncodeText(text, kCsvEncodingUtf8), text);
    EXPECT_EQ(CsvEncodeText(text, kCsvEncodingUtf16),
              std::string("c\0a\0f\0\xE9\0 \0\xAC\x20", 12));
    EXPECT_EQ(CsvEncodeText(text, kCsvEncodingAnsi), "caf\xE9 \x80");
    EXPECT_EQ(CsvEncodeText(text, kCsvEncodingAscii), "caf? ?");
    EXPECT_EQ(CsvEncodeText("\xE2\x82\xAC \xE2\x82\xB9", kCsvEncodingAnsi), "\x80 ?");
    for (const int encoding : {kCsvEncodingUtf8, kCsvEncodingUtf16, kCsvEncodingAnsi})
        EXPECT_EQ(CsvTextLines(CsvEncodeText(text, encoding), encoding), TValues{text});
}

TEST(MakeCsvImportRows, PairsOriginalsWithTheirNewNames)
{
    const TValues lines{"Original;New name", "a.jpg;sub/dir/x.jpg", "/abs/b.jpg;y.jpg",
                        ";z.jpg", "only.jpg"};
    const std::vector<TCsvImportRow> rows =
        MakeCsvImportRows(lines, ';', true, 1, 2, "/base");
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].Path, "/base/a.jpg");
    EXPECT_EQ(rows[0].NewName, "x.jpg"); // the file-name part only
    EXPECT_TRUE(rows[0].Checked);
    EXPECT_EQ(rows[1].Path, "/abs/b.jpg"); // absolute: the base folder does not apply
    EXPECT_FALSE(rows[2].Checked);         // no original
    EXPECT_EQ(rows[3].NewName, "");        // the row has no new-name value

    // New column 0: every new name empty; the header line counts as data without the option.
    const std::vector<TCsvImportRow> noNew = MakeCsvImportRows(lines, ';', false, 1, 0, "/base");
    ASSERT_EQ(noNew.size(), 5U);
    EXPECT_EQ(noNew[0].Original, "Original");
    for (const TCsvImportRow& row : noNew)
        EXPECT_EQ(row.NewName, "");
}

// A NUL would cut the path short where the system reads it ("a\0b" renames "a"): a path with a
// control character is refused, never checked.
TEST(MakeCsvImportRows, RefusesOriginalsWithControlCharacters)
{
    const TValues lines{std::string("a\0b;new", 7), "tab\there;new", "del\x7F;new",
                        "caf\xC3\xA9.jpg;new"};
    const std::vector<TCsvImportRow> rows = MakeCsvImportRows(lines, ';', false, 1, 2, "/base");
    ASSERT_EQ(rows.size(), 4U);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rows[i].BadPath);
        EXPECT_FALSE(rows[i].Checked);
    }
    EXPECT_TRUE(rows[3].Checked);
    EXPECT_FALSE(rows[3].BadPath);
    EXPECT_EQ(ShownImportPath(std::string("a\0b", 3)), "a\xEF\xBF\xBD" "b");
}

// One line of millions of delimiters is counted, not split into millions of strings.
TEST(SplitCsvLine, KeepsAtMostTheValuesAsked_AndCountsAll)
{
    const std::string line = "\"x;y\";b" + std::string(3'000'000, ';');
    std::size_t total = 0;
    const TValues values = SplitCsvLine(line, ';', 2, &total);
    EXPECT_EQ(values, (TValues{"x;y", "b"}));
    EXPECT_EQ(total, 3'000'002U);
    EXPECT_EQ(MakeCsvImportRows({line}, ';', false, 2, 0, "/base")[0].Original, "b");
}

TEST(CsvNewNamesForItems, EachItemGetsTheNameOfItsOwnPath)
{
    TBatchList list;
    for (const char* path : {"/f/kept-before.jpg", "/f/b.jpg", "/f/a.jpg"})
        list.Add(std::make_unique<TRenInfo>(path, true));
    // a.jpg is listed twice (its first name holds) and a missing file was skipped when adding.
    const std::vector<std::string> originals{"/f/a.jpg", "/f/missing.jpg", "/f/b.jpg", "/f/a.jpg"};
    const std::vector<std::string> names{"first.jpg", "lost.jpg", "second.jpg", "again.jpg"};
    EXPECT_EQ(CsvNewNamesForItems(list, originals, names, true),
              (TValues{"", "second.jpg", "first.jpg"}));
}

TEST(ApplyCsvRows, FillsAsManyItemsAsThereAreRows)
{
    TBatchList list;
    for (const char* path : {"/f/1", "/f/2"})
        list.Add(std::make_unique<TRenInfo>(path, true));
    list.GetItem(1).CsvRow = std::make_unique<TValues>(TValues{"old"});
    ApplyCsvRows(list, {{"a", "b"}});
    EXPECT_EQ(list[0].GetCsvValue(2), "b");
    EXPECT_EQ(list[1].GetCsvValue(1), "old");
    ApplyCsvRows(list, {{"x"}, {"y"}, {"z"}});
    EXPECT_EQ(list[1].GetCsvValue(1), "y");
}

} // namespace
} // namespace nmw

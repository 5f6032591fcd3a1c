/*
 * Builds lists of items with metadata and checks the text, CSV, JSON and HTML that an exporter
 * makes from the checked ones. The fixture supplies one list and one set of columns, which its
 * tests copy into the options of each format. Whole documents are compared with golden files, and
 * single rules such as quoting, escaping and encoding with literals. The last test writes a real
 * file in a child process, where the write is made to fail.
 */
#include "items/export_list.h"

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "items/batch_list.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

const std::string kGoldenDir = std::string(NMW_TEST_DATA_DIR) + "/items/";
// NMW_REGENERATE_GOLDEN=1 writes the golden files anew (then read them before committing).
const bool kRegenerate = std::getenv("NMW_REGENERATE_GOLDEN") != nullptr;

// The item gets its check mark and reader before it is moved into the list, because the local
// pointer is null afterwards. An empty map still gives the item a reader, only one without values.
void addItem(TBatchList& list, std::string_view path, bool checked,
             const std::map<std::string, std::string>& meta)
{
    auto item = std::make_unique<TRenInfo>(path, true);
    item->Checked = checked;
    auto reader = std::make_unique<TMetaData>();
    for (const auto& [key, value] : meta)
        reader->AddValue(key, value);
    item->SetMetaFile(std::move(reader));
    list.Add(std::move(item));
}

// Two checked items and one unchecked; a column empty everywhere ("Empty"); values with ";",
// '"', a blank and "<&>"; a name with "#".
class ExportList : public testing::Test
{
protected:
    // GoogleTest makes a new fixture object for each test, so a test may change the check marks
    // without affecting the next one.
    void SetUp() override
    {
        addItem(list_, "/e/photo #1.jpg", true,
                {{"ExportTitle", "Sea; \"blue\" <&>"}, {"ExportEmpty", ""}});
        addItem(list_, "/e/notes.txt", false, {{"ExportTitle", "hidden"}});
        addItem(list_, "/e/b.png", true, {{"ExportTitle", "plain"}});
        columns_.Add(TColumn(kColumnFilename));
        columns_.Add(TColumn(kColumnCustom, "ExportTitle"));
        columns_.Add(TColumn(kColumnCustom, "ExportEmpty"));
        columns_.Add(TColumn(kColumnExtension));
    }

    static void expectGolden(const std::string& name, const std::string& bytes)
    {
        // When regenerating, the file is written before it is read back, so the comparison then
        // only shows that the bytes were stored. Without the variable it is a real check, line
        // ends included.
        if (kRegenerate)
            test::writeFile(kGoldenDir + name, bytes);
        EXPECT_EQ(bytes, test::readFile(kGoldenDir + name)) << name;
    }

    TBatchList list_;
    TColumnList columns_;
};

TEST_F(ExportList, EachFormatMatchesItsGoldenFile)
{
    const TExportList exporter(list_);
    // The text options take this column by address, so it has to outlive the call. Without a
    // column the lines are full paths.
    const TColumn title(kColumnCustom, "ExportTitle");
    expectGolden("export.txt", exporter.TxtText({&title, TExportEncoding::Utf8}));
    expectGolden("export_paths.txt", exporter.TxtText({}));
    TExportListCsvOptions csv;
    csv.ExportColumns = columns_;
    expectGolden("export.csv", exporter.CsvText(csv));
    TExportListJsonOptions json;
    json.ExportColumns = columns_;
    expectGolden("export.json", exporter.JsonText(json));
    // The same options object is used again, so the two JSON files differ by this setting alone.
    json.Compact = true;
    expectGolden("export_compact.json", exporter.JsonText(json));
    TExportListHtmlOptions html;
    html.ExportColumns = columns_;
    html.IncludeImages = true;
    expectGolden("export_table.html", exporter.HtmlText(html));
    html.DataLayout = kHtmlLayoutDetails;
    expectGolden("export_details.html", exporter.HtmlText(html));
}

TEST_F(ExportList, NoCheckedItems)
{
    for (std::size_t i = 0; i < list_.Count(); ++i)
        list_[i].Checked = false;
    const TExportList exporter(list_);
    EXPECT_EQ(exporter.TxtText({}), "");
    TExportListCsvOptions csv;
    csv.ExportColumns = columns_;
    // No rows: no column is dropped.
    EXPECT_EQ(exporter.CsvText(csv), "Filename;ExportTitle;ExportEmpty;Extension\r\n");
    // Without header and rows the result is empty, not a lone line end.
    csv.HeaderRow = false;
    EXPECT_EQ(exporter.CsvText(csv), "");
    TExportListJsonOptions json;
    json.ExportColumns = columns_;
    EXPECT_EQ(exporter.JsonText(json), "[]");
    TExportListHtmlOptions html;
    html.ExportColumns = columns_;
    const std::string page = exporter.HtmlText(html);
    EXPECT_NE(page.find("<tbody></tbody></table></body>\r\n</html>\r\n"), std::string::npos);
}

// A separator or quote outside ASCII is written whole in UTF-8 and UTF-16, and refused for
// US-ASCII, where it could only become "?".
TEST_F(ExportList, SeparatorsOutsideAsciiAreWrittenWholeOrRefused)
{
    const TExportList exporter(list_);
    TExportListCsvOptions csv;
    csv.ExportColumns = columns_;
    csv.HeaderRow = false;
    csv.Separator = "\xC2\xA7"; // §
    csv.Quote = "\xE2\x82\xAC"; // €
    // ExportEmpty is dropped because no checked item has a value for it, which leaves three values
    // a row. The blanks in "photo #1.jpg" and in the title cause quoting, while the plain
    // quotation marks stay single because the quote is now the euro sign. The literals are split
    // where a letter or digit could be read as part of the hex escape before it.
    EXPECT_EQ(exporter.CsvText(csv), "\xE2\x82\xAC"
                                     "photo #1.jpg\xE2\x82\xAC\xC2\xA7"
                                     "\xE2\x82\xAC"
                                     "Sea; \"blue\" <&>\xE2\x82\xAC\xC2\xA7.jpg\r\n"
                                     "b.png\xC2\xA7plain\xC2\xA7.png\r\n");
    // A value holding the quote or the separator is quoted, the quote doubled.
    EXPECT_EQ(TExportList::JoinCsvLine({"5\xE2\x82\xAC", "a\xC2\xA7"
                                                         "b"},
                                       csv.Separator, csv.Quote, false),
              "\xE2\x82\xAC"
              "5\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xC2\xA7"
              "\xE2\x82\xAC"
              "a\xC2\xA7"
              "b\xE2\x82\xAC");
    csv.FileEncoding = TExportEncoding::Utf16Le;
    const std::string wide = exporter.CsvText(csv);
    // The last 14 bytes are 7 UTF-16 units: the section sign as the single unit A7 00, then
    // ".png", CR and LF.
    EXPECT_EQ(wide.substr(wide.size() - 14), std::string("\xA7\0.\0p\0n\0g\0\r\0\n\0", 14));
    csv.FileEncoding = TExportEncoding::UsAscii;
    EXPECT_THROW(exporter.CsvText(csv), std::runtime_error);
    // The separator is plain ASCII now, so this second refusal is due to the quote alone.
    csv.Separator = ",";
    EXPECT_THROW(exporter.CsvText(csv), std::runtime_error);
}

TEST(ExportListJson, AllMetadataGivesEachItemItsOwnPairs_ChildrenFillingGaps)
{
    TBatchList list;
    auto item = std::make_unique<TRenInfo>("/e/a.jpg", true);
    auto reader = std::make_unique<TMetaData>();
    reader->AddValue("Zeta", "own");
    // An empty value of the item's own counts as a gap, so the child's "filled" replaces it, while
    // the child's "Zeta" loses to the non-empty "own".
    reader->Values.AddValue("Blank", "");
    TMetaData& child = reader->Children.AddNew<TMetaData>(1);
    child.AddValue("alpha", "child");
    child.AddValue("Zeta", "hidden");
    child.AddValue("Blank", "filled");
    item->SetMetaFile(std::move(reader));
    list.Add(std::move(item));
    list.Add(std::make_unique<TRenInfo>("/e/no reader.txt", true));

    TExportListJsonOptions json;
    // A custom column without a field name stands for all metadata and is written under
    // "MetaData". The expected order alpha, Blank, Zeta ignores case; byte order would put alpha
    // last. The item without a reader still gives an empty object.
    json.ExportColumns.Add(TColumn(kColumnCustom));
    json.Compact = true;
    EXPECT_EQ(TExportList(list).JsonText(json),
              R"([{"MetaData":{"alpha":"child","Blank":"filled","Zeta":"own"}},{}])");
}

TEST(ExportListJson, EscapesAsTheJsonLibraryDoes)
{
    // The value mixes characters that need a JSON escape with some that do not, a valid two-byte
    // letter and a final byte that is not UTF-8.
    const std::string value("q\"b\\s/\x01\x1f\t\n\r\b\f\x7f\xC3\xA9\xFF", 17);
    TBatchList list;
    addItem(list, "/e/a.jpg", true, {{"ExportOdd", value}});
    TExportListJsonOptions json;
    json.ExportColumns.Add(TColumn(kColumnCustom, "ExportOdd"));
    json.Compact = true;
    const nlohmann::ordered_json expected = nlohmann::ordered_json::array(
        {nlohmann::ordered_json::object({{"ExportOdd", value}})});
    // The library's default handler would throw on the invalid byte; "replace" writes U+FFFD
    // instead. The -1 asks for no line breaks, and false keeps the accented letter unescaped.
    EXPECT_EQ(TExportList(list).JsonText(json),
              expected.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

TEST(ExportListCsv, QuotingTable)
{
    struct Case
    {
        std::vector<std::string> values;
        char quote;
        bool all;
        std::string_view line;
    };
    // A quote of 0 turns quoting off, even when all values are to be quoted or one holds the
    // separator. An empty value stays bare between others, but a row made only of one is written
    // as two quotes, so that its line is not blank.
    const Case cases[] = {
        {{"a", "b"}, '"', false, "a;b"},
        {{"a b", "c"}, '"', false, "\"a b\";c"},
        {{"x;y", "tab\there"}, '"', false, "\"x;y\";\"tab\there\""},
        {{"say \"hi\""}, '"', false, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, '"', false, "a;;b"},
        {{""}, '"', false, "\"\""},
        {{""}, 0, false, ""},
        {{"a", "b"}, '\'', true, "'a';'b'"},
        {{"it's; a b"}, 0, true, "it's; a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TExportList::JoinCsvLine(c.values, ';', c.quote, c.all), c.line);
    }
}

TEST(ExportListText, EncodingsAndNamesThatAreNotUtf8)
{
    TBatchList list;
    addItem(list, "/e/caf\xC3\xA9.txt", true, {});
    addItem(list, "/e/bad\xFF.txt", true, {});
    const TExportList exporter(list);
    EXPECT_EQ(exporter.TxtText({nullptr, TExportEncoding::Utf8}),
              "/e/caf\xC3\xA9.txt\r\n/e/bad\xEF\xBF\xBD.txt\r\n");
    // The accented letter is two bytes but one character, so it becomes a single "?", as does the
    // invalid byte.
    EXPECT_EQ(exporter.TxtText({nullptr, TExportEncoding::UsAscii}),
              "/e/caf?.txt\r\n/e/bad?.txt\r\n");
    const std::string utf16 = exporter.TxtText({nullptr, TExportEncoding::Utf16Le});
    EXPECT_EQ(utf16.substr(0, 4), std::string("/\0e\0", 4)); // no byte-order mark
    // "/e/caf" takes 6 units of 2 bytes, so the accented letter starts at byte 12.
    EXPECT_EQ(utf16.substr(12, 2), std::string("\xE9\0", 2));
    TExportListJsonOptions json;
    json.ExportColumns.Add(TColumn(kColumnPath));
    json.ExportColumns.Add(TColumn(kColumnFilename));
    EXPECT_NO_THROW((void)exporter.JsonText(json));
    EXPECT_EQ(ExportEncodingFromName("UTF-16"), TExportEncoding::Utf16Le);
    // An unknown encoding name falls back to UTF-8.
    EXPECT_EQ(ExportEncodingFromName("latin1"), TExportEncoding::Utf8);
}

TEST(ExportListFile, AWriteThatFailsLeavesTheOldFileWhole)
{
    test::TTempDir dir;
    const std::string target = dir.write("old.csv", "old contents\r\n");
    TBatchList list;
    // Each line takes at least 14 bytes ("/e/file0.txt" and CR LF), so 200 of them go far beyond
    // the limit of 64.
    for (int i = 0; i < 200; ++i)
        addItem(list, "/e/file" + std::to_string(i) + ".txt", true, {});
    // A child whose files may not grow beyond 64 bytes, so the new file fails half way.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error, which
        // the exporter must turn into an exception.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        // The limit holds for the whole process, which is why it is set in a child: the parent
        // must still be able to write files.
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            TExportList(list).WriteTxt(target, {});
        } catch (const std::exception&) {
            // Status 0 means the write threw as expected, and 1 below that it went through. _exit
            // ends the child at once, so it neither goes on with the parent's tests nor runs the
            // destructor of the temporary folder that the parent still needs.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
    EXPECT_EQ(test::readFile(target), "old contents\r\n");
    // Only old.csv may be in the folder, so a partly written new file must not be left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace nmw

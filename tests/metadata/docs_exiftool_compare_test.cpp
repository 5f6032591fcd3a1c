// The document, font and executable readers against exiftool, field by field: PDFs written by the
// test (and one updated in place by exiftool itself), OOXML/ODF/EPUB archives built with libzip,
// the fonts installed on the machine, PE images built by the test, and the samples of the shared
// corpus. exiftool runs once per set of files (-j -n -G1); every field it reports for a key our
// reader stores must equal our value, after the one conversion named in the field table (PDF
// dates "2023-05-17T10:20:30+02:00" read "2023:05:17 10:20:30+02:00" there).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "metadata/formats/pdf_reader.h"
#include "metadata/reader_factory.h"
#include "support/binary_builders.h"
#include "support/exiftool_json.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string trimRight(std::string text)
{
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    return text;
}

// exiftool's value as our readers store it. Numbers with decimals keep exiftool's spelling
// ("2.0" stays "2.0", as in a PDF version).
std::string jsonText(const json& value)
{
    return value.is_number_float() ? value.dump() : test::jsonText(value);
}

std::string pdfDateAsExifTool(std::string value)
{
    // "2023-05-17T10:20:30+02:00" -> "2023:05:17 10:20:30+02:00"
    if (value.size() >= 19 && value[4] == '-' && value[7] == '-' && value[10] == 'T') {
        value[4] = value[7] = ':';
        value[10] = ' ';
    }
    return value;
}

struct TField
{
    std::string_view ours;
    std::vector<std::string_view> theirs; // the first exiftool key present counts
    bool pdfDate = false;
    bool anyLanguage = false; // also "Key-xx-YY" variants (font names per language)
};

const std::vector<TField>& fieldsFor(std::string_view ext)
{
    static const std::vector<TField> pdf = {
        {"Title", {"PDF:Title"}},
        {"Author", {"PDF:Author"}},
        {"Subject", {"PDF:Subject"}},
        {"Keywords", {"PDF:Keywords"}},
        {"Creator", {"PDF:Creator"}},
        {"Producer", {"PDF:Producer"}},
        {"CreationDate", {"PDF:CreateDate"}, true},
        {"ModDate", {"PDF:ModifyDate"}, true},
        {"PageCount", {"PDF:PageCount"}},
        {"PDFVersion", {"PDF:PDFVersion"}},
    };
    static const std::vector<TField> ooxml = {
        {"Title", {"XMP-dc:Title"}},
        {"Creator", {"XMP-dc:Creator"}},
        {"Subject", {"XMP-dc:Subject"}},
        {"Description", {"XMP-dc:Description"}},
        {"LastModifiedBy", {"XML:LastModifiedBy"}},
        {"Pages", {"XML:Pages"}},
        {"Application", {"XML:Application"}},
        {"Company", {"XML:Company"}},
    };
    static const std::vector<TField> odf = {
        {"Title", {"XMP-dc:Title"}},
        {"Creator", {"XMP-dc:Creator"}},
        {"Generator", {"XMP-meta:Generator"}},
        {"InitialCreator", {"XMP-meta:Initial-creator"}},
        {"PageCount", {"XMP-meta:Document-statisticPage-count"}},
        {"WordCount", {"XMP-meta:Document-statisticWord-count"}},
        {"CharacterCount", {"XMP-meta:Document-statisticCharacter-count"}},
    };
    static const std::vector<TField> epub = {
        {"Title", {"XML-dc:Title"}},
        {"Creator", {"XML-dc:Creator"}},
        {"Language", {"XML-dc:Language"}},
    };
    static const std::vector<TField> font = [] {
        std::vector<TField> fields;
        for (std::string_view key : {"Copyright", "FontFamily", "FontSubfamily", "FontName",
                                     "NameTableVersion", "PostScriptFontName", "Manufacturer",
                                     "Designer", "PreferredFamily", "PreferredSubfamily"})
            fields.push_back({key, {}, false, true});
        return fields;
    }();
    static const std::vector<TField> exe = {
        {"Product", {"EXE:ProductName"}},         {"Version", {"EXE:ProductVersion"}},
        {"FileVersion", {"EXE:FileVersion"}},     {"Company", {"EXE:CompanyName"}},
        {"Description", {"EXE:FileDescription"}},
    };
    static const std::vector<TField> none;
    if (ext == ".pdf")
        return pdf;
    if (ext == ".docx" || ext == ".xlsx" || ext == ".xlsm" || ext == ".pptx")
        return ooxml;
    if (ext == ".odt" || ext == ".ods" || ext == ".odp")
        return odf;
    if (ext == ".epub")
        return epub;
    if (ext == ".ttf" || ext == ".otf")
        return font;
    if (ext == ".exe")
        return exe;
    return none;
}

// exiftool's values for a field: under its keys, and for fonts also under "Font:Key" and its
// language variants.
std::vector<std::string> theirValues(const json& entry, const TField& field)
{
    std::vector<std::string> values;
    for (std::string_view key : field.theirs)
        if (entry.contains(std::string(key))) {
            values.push_back(trimRight(jsonText(entry[std::string(key)])));
            break;
        }
    if (field.anyLanguage) {
        const std::string plain = "Font:" + std::string(field.ours);
        for (const auto& [key, value] : entry.items())
            if (key == plain || key.starts_with(plain + "-"))
                values.push_back(trimRight(jsonText(value)));
    }
    return values;
}

bool hasKnownPackage(const std::string& file)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return false;
    const bool known = zip_name_locate(archive, "OEBPS/content.opf", 0) >= 0 ||
                       zip_name_locate(archive, "epub/content.opf", 0) >= 0;
    zip_discard(archive);
    return known;
}

// Reads each file with our reader and compares it with exiftool; the mismatches, one line each.
std::vector<std::string> compareWithExifTool(const std::vector<std::string>& files,
                                             int* comparedFields = nullptr)
{
    std::vector<std::string> mismatches;
    const std::map<std::string, json> exif = test::runExifTool(files);
    for (const std::string& file : files) {
        const auto it = exif.find(file);
        if (it == exif.end())
            continue;
        std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(file);
        if (!reader)
            continue;
        try {
            reader->LoadFromFile(file);
        } catch (const std::exception&) {
            // A file our reader refuses (a damaged archive, no PE image) is compared with what
            // it stored before refusing.
        }
        std::string ext = fs::path(file).extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Encrypted PDFs keep their strings encrypted here, while exiftool decrypts them with
        // the empty user password; EPUBs whose package document lies elsewhere than the two
        // places this reader knows are not read (META-INF/container.xml is not consulted).
        if (reader->Values.contains("Encrypted") || (ext == ".epub" && !hasKnownPackage(file)))
            continue;
        for (const TField& field : fieldsFor(ext)) {
            const std::vector<std::string> theirs = theirValues(it->second, field);
            // exiftool shows an empty PDF date as the year 0.
            if (theirs.empty() || theirs.front().empty() || theirs.front().starts_with("0000:"))
                continue;
            const std::string* stored = reader->Values.find(field.ours);
            std::string ours = stored ? *stored : std::string("<none>");
            if (field.pdfDate)
                ours = pdfDateAsExifTool(ours);
            if (comparedFields != nullptr)
                ++*comparedFields;
            if (std::find(theirs.begin(), theirs.end(), ours) == theirs.end())
                mismatches.push_back(file + ": " + std::string(field.ours) + " = \"" + ours +
                                     "\", exiftool \"" + theirs.front() + "\"");
        }
    }
    return mismatches;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(DocsExifToolCompare, FixturesMadeAtTestTime)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    test::TTempDir dir;
    std::vector<std::string> files;

    // A two-page PDF with every information entry, then the same file after exiftool appended
    // an incremental update that changes the title.
    test::TPdfBuilder pdf = test::TPdfBuilder::simple(
        "/Title (Old title) /Author <FEFF0041006E006E00E9> /Subject (Caf\\351) /Keywords (a, b) "
        "/Creator (Writer) /Producer (Maker 1.0) /CreationDate (D:20230517102030+02'00') "
        "/ModDate (D:20240102030405Z)",
        "1.6");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
        .object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    const std::string original = dir.write("original.pdf", pdf.build());
    const std::string updated = dir.file("updated.pdf");
    test::runCommand("exiftool -q -q -Title=New -o " + test::quoted(updated) + " " +
                     test::quoted(original));
    ASSERT_TRUE(fs::exists(updated));
    files.push_back(original);
    files.push_back(updated);
    std::unique_ptr<TMetaData> reread = TMetaFileFactory::CreateForFile(updated);
    reread->LoadFromFile(updated);
    EXPECT_EQ(reread->GetValue("Title"), "New");
    EXPECT_EQ(reread->GetValue("Author"), "Ann\xC3\xA9");

    const std::string core =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Quarterly</dc:title>"
        "<dc:creator>Ann</dc:creator><dc:subject>Money</dc:subject><dc:description>Notes"
        "</dc:description><cp:lastModifiedBy>Bob</cp:lastModifiedBy></cp:coreProperties>";
    const std::string app =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Pages>7</Pages><Application>Writer</Application><Company>ACME</Company></Properties>";
    const std::string contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    for (const char* name : {"report.docx", "sheet.xlsx"}) {
        files.push_back(dir.file(name));
        test::writeZip(files.back(), {{"[Content_Types].xml", contentTypes},
                                      {"docProps/core.xml", core},
                                      {"docProps/app.xml", app}});
    }
    files.push_back(dir.file("text.odt"));
    test::writeZip(
        files.back(),
        {{"mimetype", "application/vnd.oasis.opendocument.text"},
         {"meta.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"><office:meta>"
          "<meta:generator>Gen/1.0</meta:generator><dc:title>Odt</dc:title><dc:creator>Ann"
          "</dc:creator><meta:initial-creator>Bob</meta:initial-creator><meta:document-statistic "
          "meta:page-count=\"2\" meta:word-count=\"10\" meta:character-count=\"50\"/>"
          "</office:meta></office:document-meta>"}});
    files.push_back(dir.file("book.epub"));
    test::writeZip(
        files.back(),
        {{"mimetype", "application/epub+zip"},
         {"META-INF/container.xml",
          "<?xml version=\"1.0\"?><container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
          "full-path=\"OEBPS/content.opf\" "
          "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
         {"OEBPS/content.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"3.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
          "Book</dc:title><dc:creator>First</dc:creator><dc:language>en</dc:language>"
          "</metadata></package>"}});
    files.push_back(
        dir.write("tool.exe", test::buildPe(test::versionInfo({{"CompanyName", "Quentara"},
                                                               {"FileDescription", "Renamer"},
                                                               {"FileVersion", "4.24.0.0"},
                                                               {"ProductName", "Namewright"},
                                                               {"ProductVersion", "2.5.0.1"}}))));
    // The fonts installed on the machine (fonts-dejavu-core at least).
    std::error_code ec;
    int fonts = 0;
    for (const auto& entry : fs::recursive_directory_iterator("/usr/share/fonts", ec)) {
        const std::string ext = entry.path().extension().string();
        if ((ext == ".ttf" || ext == ".otf") && fonts < 12) {
            files.push_back(entry.path().string());
            ++fonts;
        }
    }
    int compared = 0;
    const std::vector<std::string> mismatches = compareWithExifTool(files, &compared);
    EXPECT_TRUE(mismatches.empty()) << joined(mismatches);
    EXPECT_GT(compared, 40);
}

TEST(DocsExifToolCompare, SharedCorpus)
{
    const std::optional<fs::path> corpus = test::corpusFolder();
    if (!corpus)
        GTEST_SKIP() << "no shared corpus";
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    std::vector<std::string> files;
    for (const char* folder : {"documents", "fonts", "executables"}) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(*corpus / folder, ec))
            if (entry.is_regular_file() && !fieldsFor(entry.path().extension().string()).empty())
                files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    int compared = 0;
    const std::vector<std::string> mismatches = compareWithExifTool(files, &compared);
    EXPECT_TRUE(mismatches.empty()) << joined(mismatches);
    EXPECT_GT(compared, 100);
}

} // namespace
} // namespace nmw

namespace nmw {
namespace {

// exiftool reads no mail, so the corpus mail is checked for what every message must give (no
// fault, a sender for most), and a few messages against the values their header lines hold.
TEST(DocsCorpus, MailHeadersRead)
{
    const std::optional<fs::path> corpus = test::corpusFolder();
    if (!corpus)
        GTEST_SKIP() << "no shared corpus";
    struct TExpected
    {
        std::string_view file, key, value;
    };
    const TExpected expected[] = {
        {"example09.eml", "From", "John Doe <jdoe@machine.example>"},
        {"example09.eml", "DateTime", "1997-11-21T09:55:06-06:00"},
        {"raw_email.eml", "Subject",
         "NOTE: \xED\x95\x9C\xEA\xB5\xAD\xEB\xA7\x90\xEB\xA1\x9C \xED\x95\x98\xEB\x8A\x94 "
         "\xEA\xB2\x83"},
        {"japanese.eml", "Subject", "\xE3\x81\xBE\xE3\x81\xBF\xE3\x82\x80\xE3\x82\x81\xE3\x82\x82"},
        {"simple reply with CC.msg", "FromEmail", "benny@bennybottema.com"},
        {"simple reply with CC.msg", "DateTime", "2019-12-18T11:30:37+01:00"},
    };
    int messages = 0;
    int withSender = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(*corpus / "mail", ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".eml" && ext != ".msg")
            continue;
        std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(entry.path().string());
        reader->LoadFromFile(entry.path().string());
        ++messages;
        withSender += reader->GetValue("FromEmail").empty() ? 0 : 1;
        for (const TExpected& e : expected)
            if (entry.path().filename() == e.file) {
                EXPECT_EQ(reader->GetValue(e.key), e.value) << e.file << " " << e.key;
            }
    }
    EXPECT_GT(messages, 50);
    // Messages never sent (MSG files without transport headers) have no sender.
    EXPECT_GT(withSender, 35);
}

// The page text of every corpus PDF: the page list has as many entries as the page tree counts,
// and many documents give text (not the encrypted ones, nor those that hold only pictures).
TEST(DocsCorpus, PdfPageTextMatchesPageCount)
{
    const std::optional<fs::path> corpus = test::corpusFolder();
    if (!corpus)
        GTEST_SKIP() << "no shared corpus";
    int documents = 0;
    int withText = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(*corpus / "documents", ec)) {
        if (entry.path().extension() != ".pdf")
            continue;
        const std::string file = entry.path().string();
        TPdfMeta info;
        info.LoadFromFile(file);
        const TByteSource source = TByteSource::openFile(file);
        TByteReader stream = source.reader();
        TPdfMeta pages;
        const std::vector<std::string> texts = pages.GetPagesText(stream);
        ++documents;
        if (std::any_of(texts.begin(), texts.end(),
                        [](const std::string& t) { return !t.empty(); }))
            ++withText;
        if (!info.Values.contains("Encrypted") && info.GetIntValue("PageCount") > 0) {
            EXPECT_EQ(static_cast<int>(texts.size()), info.GetIntValue("PageCount")) << file;
        }
    }
    std::printf("%d documents, %d with page text\n", documents, withText);
    EXPECT_GT(withText, documents / 3);
}

} // namespace
} // namespace nmw

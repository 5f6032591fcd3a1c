// Budget: reading the title of 1,000 documents (500 PDF, 500 DOCX, warm cache) takes under 1 s in
// the Release build, and our readers stay faster than `exiftool -fast` asked for the same field
// over the same files in the same run.
//
// The files are written by the bench itself with the builders of the reader tests: three-page
// PDFs with a Flate content stream of about 40 KB on each page (every fourth one updated in place
// by an appended revision, whose title must win), and DOCX archives with core and app
// properties beside a body part of about 40 KB. `--smoke` writes a handful.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "../tests/metadata/support/pdf_builder.h"
#include "../tests/metadata/support/zip_builder.h"
#include "bench_support.h"
#include "metadata/meta_data.h"

namespace {

namespace fs = std::filesystem;

std::string bodyText(int seed)
{
    std::string text;
    for (int line = 0; text.size() < 40000; ++line)
        text += "BT /F1 11 Tf 72 " + std::to_string(700 - line % 50 * 12) + " Td (Line " +
                std::to_string(line * seed) + " of a page of text for the bench) Tj ET\n";
    return text;
}

std::string makePdf(int i)
{
    nmw::test::TPdfBuilder b = nmw::test::TPdfBuilder::simple(
        "/Title (Document " + std::to_string(i) +
            ") /Author (Bench) /CreationDate (D:20240102030405Z) /Producer (nmw bench)",
        "1.5");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>");
    for (int page : {3, 5, 6}) {
        b.object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 10) +
                           " 0 R /MediaBox [0 0 612 792] >>");
        b.stream(page + 10, "/Filter /FlateDecode", nmw::test::deflateBytes(bodyText(i + page)));
    }
    std::string pdf = b.build();
    if (i % 4 == 0)
        pdf += "4 0 obj\n<< /Title (Document " + std::to_string(i) +
               ") /Author (Updated) >>\nendobj\ntrailer\n<< /Root 1 0 R /Info 4 0 R >>\n%%EOF\n";
    return pdf;
}

nmw::test::TZipMembers makeDocx(int i)
{
    std::string body = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                       "wordprocessingml/2006/main\"><w:body>";
    while (body.size() < 40000)
        body += "<w:p><w:r><w:t>Paragraph " + std::to_string(body.size() * i) +
                " of the bench document.</w:t></w:r></w:p>";
    body += "</w:body></w:document>";
    return {{"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/"
             "2006/content-types\"/>"},
            {"word/document.xml", body},
            {"docProps/core.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cp:coreProperties "
             "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
             "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Document " +
                 std::to_string(i) +
                 "</dc:title><dc:creator>Bench</dc:creator></cp:coreProperties>"},
            {"docProps/app.xml",
             "<?xml version=\"1.0\"?><Properties xmlns=\"http://schemas.openxmlformats.org/"
             "officeDocument/2006/extended-properties\"><Pages>3</Pages></Properties>"}};
}

struct TResult
{
    nmw::bench::TTimes times;
    int withTitle = 0;
};

TResult timeOurReaders(const std::vector<std::string>& files)
{
    TResult result;
    result.times = nmw::bench::timeReaders(files, [&](const nmw::TMetaData& reader) {
        if (reader.GetValue("Title").starts_with("Document "))
            ++result.withTitle;
    });
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    const int fileCount = smoke ? 8 : 1000;

    const fs::path dir =
        fs::temp_directory_path() / ("nmw-docs-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 0; i < fileCount; ++i) {
        char name[32];
        if (i % 2 == 0) {
            std::snprintf(name, sizeof name, "doc_%05d.pdf", i);
            std::ofstream((dir / name).string(), std::ios::binary) << makePdf(i);
        } else {
            std::snprintf(name, sizeof name, "doc_%05d.docx", i);
            nmw::test::writeZip((dir / name).string(), makeDocx(i));
        }
        files.push_back((dir / name).string());
    }

    timeOurReaders(files); // warms the page cache for both sides
    const TResult ours = timeOurReaders(files);
    std::printf("namewright PDF/DOCX readers: %d files, %d with title, %s, %.0f files/s\n",
                fileCount, ours.withTitle, nmw::bench::describe(ours.times).c_str(),
                fileCount / ours.times.wall);

    int status = ours.withTitle == fileCount ? 0 : 1;
    if (!nmw::bench::compareWithExifTool(nmw::bench::run("command -v exiftool >/dev/null"),
                                         "exiftool not installed: only our readers were timed",
                                         "-Title", dir, ours.times, fileCount))
        status = 1;
    fs::remove_all(dir);
    return status;
}

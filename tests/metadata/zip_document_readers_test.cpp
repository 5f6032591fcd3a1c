// The OOXML, OpenDocument and EPUB readers on archives built with libzip in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "metadata/formats/zip_document_readers.h"
#include "metadata/reader_factory.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace nmw {
namespace {

using test::TZipMembers;

std::string get(const TMetaData& reader, std::string_view key)
{
    const std::string* value = reader.Values.find(key);
    return value ? *value : std::string("<none>");
}

// Mixes three namespaces on purpose: the readers are expected to build keys from the local name
// alone, with its first letter raised, as in LastModifiedBy and Created. The xsi:type attribute
// must not disturb the value of its element.
const std::string kCore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Report</dc:title>"
    "<dc:creator>Ann</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-05-17T10:20:30Z</dcterms:created>"
    "</cp:coreProperties>";
// TitlesOfParts holds its text only in nested elements, two levels down.
const std::string kApp =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties "
    "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<Pages>3</Pages><Application>Writer</Application><TitlesOfParts><vt:vector size=\"2\" "
    "baseType=\"lpstr\"><vt:lpstr>One</vt:lpstr><vt:lpstr>Two</vt:lpstr></vt:vector>"
    "</TitlesOfParts></Properties>";
// Here the key comes from the name attribute and the value from the child element. The name
// contains a blank, and the second property has no child and therefore no value.
const std::string kCustom =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties "
    "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Client "
    "Name\"><vt:lpwstr>ACME</vt:lpwstr></property><property "
    "fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" name=\"Empty\"/></Properties>";
// Has a repeated element, keyword, and an element whose data lies entirely in attributes with
// hyphenated names.
const std::string kOdfMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"><office:meta>"
    "<meta:generator>Gen</meta:generator><dc:title>Odt</dc:title><meta:keyword>one"
    "</meta:keyword><meta:keyword>two</meta:keyword><meta:document-statistic "
    "meta:page-count=\"2\" meta:word-count=\"10\" meta:character-count=\"50\"/></office:meta>"
    "</office:document-meta>";
// The package document shared by the EPUB cases; its title "Book" tells whether the reader found
// it.
const std::string kOpf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
    "version=\"3.0\" unique-identifier=\"id\"><metadata "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
    "id=\"id\">urn:uuid:1</dc:identifier><dc:title>Book</dc:title><dc:creator>First"
    "</dc:creator><dc:creator>Second</dc:creator><dc:language>en</dc:language><meta "
    "property=\"dcterms:modified\">2023-01-01T00:00:00Z</meta></metadata><manifest/></package>";

// Goes the way of a real file: the archive is written to disk, the factory picks a reader for its
// path, and that reader loads it. Exceptions pass through, so a load that throws fails the calling
// test. The caller owns the folder, and a second call with the same name replaces the archive.
std::unique_ptr<TMetaData> loadFile(const test::TTempDir& dir, const std::string& name,
                                    const TZipMembers& members)
{
    const std::string path = dir.file(name);
    test::writeZip(path, members);
    std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(path);
    reader->LoadFromFile(path);
    return reader;
}

TEST(OOXmlMeta, ReadsCoreAppAndCustomProperties)
{
    test::TTempDir dir;
    const auto doc = loadFile(dir, "report.docx",
                              {{"[Content_Types].xml", "<Types/>"},
                               {"docProps/core.xml", kCore},
                               {"docProps/app.xml", kApp},
                               {"docProps/custom.xml", kCustom}});
    // Compares the dynamic type behind the base pointer, which checks the choice of the factory
    // separately from the values read.
    EXPECT_EQ(typeid(*doc), typeid(TOOXmlMeta));
    EXPECT_EQ(get(*doc, "Title"), "Report");
    EXPECT_EQ(get(*doc, "Creator"), "Ann");
    EXPECT_EQ(get(*doc, "LastModifiedBy"), "Bob");
    EXPECT_EQ(get(*doc, "Created"), "2023-05-17T10:20:30Z");
    EXPECT_EQ(get(*doc, "Pages"), "3");
    // The texts of the nested elements run together without a separator, unlike the list items of
    // XMP, which are joined with a comma.
    EXPECT_EQ(get(*doc, "TitlesOfParts"), "OneTwo");
    // A custom name is taken as it stands, blank included; the last check of this test makes sure
    // that no squeezed form is stored as well.
    EXPECT_EQ(get(*doc, "Client Name"), "ACME");
    EXPECT_EQ(get(*doc, "Empty"), "<none>");
    EXPECT_EQ(get(*doc, "ClientName"), "<none>");
}

TEST(OdfMeta, ReadsMetaAndStatistics)
{
    test::TTempDir dir;
    const auto doc =
        loadFile(dir, "text.odt",
                 {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"meta.xml", kOdfMeta}});
    EXPECT_EQ(get(*doc, "Title"), "Odt");
    EXPECT_EQ(get(*doc, "Generator"), "Gen");
    // For a repeated element the first value is kept and the second is dropped.
    EXPECT_EQ(get(*doc, "Keyword"), "one");
    // The attribute name loses its prefix and hyphens and each part gets a capital: page-count
    // becomes PageCount.
    EXPECT_EQ(get(*doc, "PageCount"), "2");
    EXPECT_EQ(get(*doc, "WordCount"), "10");
    EXPECT_EQ(get(*doc, "CharacterCount"), "50");
}

// The caller supplies the attributes of the rootfile element, so an empty text gives a well-formed
// container that names no package.
std::string container(std::string_view rootfileAttributes)
{
    return "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile " +
           std::string(rootfileAttributes) +
           " media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

// A path in the container that leads to a package is followed. If the container is absent, damaged
// or names a missing member, the reader falls back to OEBPS/content.opf without raising an error.
// The last case shows the limit of that fallback: a package in another folder is not searched for,
// so no title is found.
TEST(EPubMeta, ReadsThePackageTheContainerNames_ElseTheUsualPlaces)
{
    struct Case
    {
        std::string_view name;
        TZipMembers members;
        std::string_view title;
    };
    const Case cases[] = {
        {"usual place, no container", {{"OEBPS/content.opf", kOpf}}, "Book"},
        {"package where the container says",
         {{"META-INF/container.xml", container("full-path=\"OPS/package.opf\"")},
          {"OPS/package.opf", kOpf}},
         "Book"},
        {"container naming a missing package",
         {{"META-INF/container.xml", container("full-path=\"book.opf\"")},
          {"OEBPS/content.opf", kOpf}},
         "Book"},
        {"damaged container",
         {{"META-INF/container.xml", "<container>"}, {"OEBPS/content.opf", kOpf}},
         "Book"},
        {"container without a path, package elsewhere",
         {{"META-INF/container.xml", container("")}, {"OPS/package.opf", kOpf}},
         "<none>"},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EPUB wants the mimetype member first in the archive, so the members of the case are
        // appended after it.
        TZipMembers members{{"mimetype", "application/epub+zip"}};
        members.insert(members.end(), c.members.begin(), c.members.end());
        const auto book = loadFile(dir, "book.epub", members);
        EXPECT_EQ(get(*book, "Title"), c.title);
    }
}

TEST(ZipDocumentMeta, ReadsTheArchiveThroughTheSourceItWasOpenedAs)
{
    // Opened once: the archive is read from the open file even when its name no longer leads
    // to it (renamed or removed meanwhile).
    test::TTempDir dir;
    const std::string path = dir.file("report.docx");
    test::writeZip(path, {{"docProps/core.xml", kCore}});
    // The source has to be opened before the file is removed; on POSIX systems an open file stays
    // readable after its name is gone.
    const TByteSource source = TByteSource::openFile(path);
    std::filesystem::remove(path);
    TOOXmlMeta reader;
    // The path is still passed although nothing exists there any more, so the title can only come
    // from the open source.
    reader.LoadFromOpenFile(source, path);
    EXPECT_EQ(get(reader, "Title"), "Report");
}

TEST(ZipDocumentMeta, DamagedInputThrowsAndKeepsEarlierValues)
{
    test::TTempDir dir;
    // The file extension promises a ZIP container and the content breaks that promise, which
    // counts as corrupt data. A file that cannot be opened gives a different exception type,
    // TReadError.
    const std::string notZip = dir.write("fake.docx", "this is not a ZIP archive");
    TOOXmlMeta reader;
    EXPECT_THROW(reader.LoadFromFile(notZip), TCorruptData);
    EXPECT_THROW(reader.LoadFromFile(dir.file("missing.docx")), TReadError);

    // Well-formed core properties, then broken app properties.
    const std::string broken = dir.file("broken.docx");
    test::writeZip(broken, {{"docProps/core.xml", kCore}, {"docProps/app.xml", "<Properties>"}});
    // The core properties are stored before the app properties are parsed, so the exception from
    // the second member leaves the title in place.
    TOOXmlMeta partly;
    EXPECT_THROW(partly.LoadFromFile(broken), TCorruptData);
    EXPECT_EQ(get(partly, "Title"), "Report");

    // Loading from a stream reads nothing: these formats are read by file name.
    const TByteSource source = TByteSource::fromMemory({});
    TOOXmlMeta fromStream;
    fromStream.LoadFromStream(source.reader());
    EXPECT_TRUE(fromStream.Values.empty());
}

TEST(ZipDocumentMeta, BombsAndDeepNestingAreRefused)
{
    test::TTempDir dir;
    // 48 MB of blanks inside an element deflate to a few dozen kilobytes.
    const std::string bomb = dir.file("bomb.docx");
    // The XML is well formed, so a syntax error cannot explain the refusal; what is out of the
    // ordinary is the unpacked size of 50331648 blanks.
    test::writeZip(bomb, {{"docProps/core.xml",
                           "<a><b>x</b>" + std::string(48u * 1024 * 1024, ' ') + "</a>"}});
    TOOXmlMeta bombReader;
    EXPECT_THROW(bombReader.LoadFromFile(bomb), TCorruptData);

    // These elements are never closed, so this input is malformed as well as deep. The test wants
    // an exception here and not an exhausted stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    const std::string nested = dir.file("deep.odt");
    test::writeZip(nested, {{"meta.xml", deep}});
    TOdfMeta deepReader;
    EXPECT_THROW(deepReader.LoadFromFile(nested), TCorruptData);
    // The counterpart with every element closed: 302 levels in all and well formed, so only the
    // depth can be the reason for the refusal.
    std::string closed = "<r><m>";
    for (int i = 0; i < 300; ++i)
        closed += "<d>";
    closed += "x";
    for (int i = 0; i < 300; ++i)
        closed += "</d>";
    closed += "</m></r>";
    test::writeZip(nested, {{"meta.xml", closed}});
    TOdfMeta closedReader;
    EXPECT_THROW(closedReader.LoadFromFile(nested), TCorruptData);
}

} // namespace
} // namespace nmw

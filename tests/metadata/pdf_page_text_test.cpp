// The text of PDF pages: content-stream snippets through the interpreter, ToUnicode CMaps, and
// page trees of documents written by the test.

#include <gtest/gtest.h>

#include <string>

#include "metadata/formats/pdf_page_text.h"
#include "metadata/formats/pdf_reader.h"
#include "support/media_bytes.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::deflateBytes;
using test::TPdfBuilder;

std::vector<std::string> pagesOf(const std::string& bytes)
{
    const TByteSource source = TByteSource::fromMemory(test::bytesOf(bytes));
    TByteReader stream = source.reader();
    TPdfMeta reader;
    std::vector<std::string> pages = reader.GetPagesText(stream);
    EXPECT_TRUE(reader.Values.empty());
    return pages;
}

TEST(PdfPageText, ContentOperatorsFormLinesAndWords)
{
    struct Case
    {
        std::string_view name, content, expected;
    };
    const Case cases[] = {
        {"line move", "BT /F1 12 Tf (Hello) Tj 0 -14 Td (World) Tj ET", "Hello\r\nWorld"},
        {"text objects join", "BT (A) Tj ET BT (B) Tj ET", "AB"},
        {"word gaps", "[(Hel) -20 (lo) -250 (World)] TJ", "Hello World"},
        {"fractional gap", "[(a) -250.5 (b)] TJ", "ab"},
        {"quote operators", "(a) Tj (b) ' 1 2 (c) \"", "a\r\nb\r\nc"},
        {"no operand", "Tj T* T* (x) Tj", "x"},
        {"other operators are operands", "(x) 1 0 0 1 0 0 cm Tj", ""},
        {"newest of many operands", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 (z) Tj", "z"},
        {"hex string, Windows-1252", "<48 69 80> Tj", "Hi\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdf::ExtractContentText(c.content, {}), c.expected);
    }
}

// A font map may turn each byte of a content stream into a long text: the text is counted while
// it is made, in one string, an array of strings and over many operators alike, and its making
// ends at the limit instead of filling the memory.
TEST(PdfPageText, TextMadeByAFontMapStopsAtItsLimit)
{
    TPdfFontInfo font;
    font.Name = "F";
    // Code 01 gives 500 letters.
    std::string target;
    for (int i = 0; i < 500; ++i)
        target += "0041";
    pdf::ParseToUnicodeCMap(font, "beginbfchar <01> <" + target + "> endbfchar");
    const std::vector<TPdfFontInfo> fonts{font};
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "01";
    const std::string cases[] = {
        "/F 1 Tf <" + many + "> Tj",
        "/F 1 Tf [<" + many + "> -200 <01>] TJ",
        [] {
            std::string content = "/F 1 Tf";
            for (int i = 0; i < 100; ++i)
                content += " <01> Tj T*";
            return content;
        }(),
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.substr(0, 40));
        EXPECT_THROW(pdf::ExtractContentText(content, fonts, {}, 20000), EPdfTextTooLong);
        EXPECT_GE(pdf::ExtractContentText(content, fonts, {}, 60000).size(), 50000u);
    }
}

TEST(PdfPageText, CMapsMapCodesLongestFirst)
{
    std::vector<TPdfFontInfo> fonts(2);
    fonts[0].Name = "F1";
    pdf::ParseToUnicodeCMap(fonts[0], "/CIDInit /ProcSet findresource begin 1 begincodespacerange "
                                      "<0000> <FFFF> endcodespacerange 1 beginbfchar <0003> "
                                      "<0020> endbfchar 2 beginbfrange <0024> <0026> <0041> "
                                      "<0030> <0035> [<0061> (b)] endbfrange endcmap");
    EXPECT_EQ(pdf::ExtractContentText("/f1 9 Tf <00240003002600> Tj", fonts), "A C?");
    // The array gives only two codes of the six in its range.
    EXPECT_EQ(pdf::ExtractContentText("/F1 9 Tf <003000310032> Tj", fonts),
              std::string("a") + "\xC2\xB0" + "?" + "2");
    fonts[1].Name = "F2";
    fonts[1].Encoding = "Identity-H";
    EXPECT_EQ(pdf::ExtractContentText("/F2 9 Tf <00480069> Tj /F9 1 Tf (x) Tj", fonts), "Hix");

    // Only the last unit of a range's target counts up: a ligature keeps its first letter, a
    // surrogate pair its high half.
    TPdfFontInfo counted;
    counted.Name = "F";
    pdf::ParseToUnicodeCMap(counted, "beginbfrange <01> <02> <00660066> <03> <04> <D835DC00> "
                                     "endbfrange");
    EXPECT_EQ(pdf::ExtractContentText("/F 1 Tf <01020304> Tj", {counted}),
              "fffg\xF0\x9D\x90\x80\xF0\x9D\x90\x81");

    // A range over the whole 32-bit code space is bounded.
    TPdfFontInfo huge;
    pdf::ParseToUnicodeCMap(huge, "beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange");
    EXPECT_EQ(huge.Maps.size(), kMaxFontMaps);
    // So is one whose every code would map to a long text.
    TPdfFontInfo wide;
    pdf::ParseToUnicodeCMap(wide, "beginbfrange <0000> <FFFF> <" + std::string(4000, '4') +
                                      "0041> endbfrange");
    EXPECT_LE(wide.MapBytes, kMaxFontMapBytes + 4000);
    EXPECT_LT(wide.Maps.size(), 2000u);
}

TEST(PdfPageText, WalksThePageTreeInOrderWithInheritedFonts)
{
    const std::string cmap = "beginbfchar <01> <0058> endbfchar";
    TPdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 3 /Resources << /Font << /F1 "
                   "20 0 R >> >> >>")
        .object(4, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 11 0 R] >>")
        .object(7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R 2 0 R 8 0 R] >>")
        .object(8, "<< /Type /Page /Parent 7 0 R /Contents 12 0 R >>")
        .object(9, "<< /Type /Page /Parent 7 0 R >>")
        .stream(10, "/Filter /FlateDecode", deflateBytes("BT /F1 1 Tf <0102> Tj ET"))
        .stream(11, "", "BT (second) Tj ET")
        .stream(12, "", "BT /F1 1 Tf [<01> (ight)] TJ ET")
        .object(20, "<< /Type /Font /Subtype /Type1 /ToUnicode 21 0 R >>")
        .stream(21, "", cmap)
        .trailer("/Root 1 0 R");
    // Object 7 lists its own parent and page 8 twice: each is walked once. Pages 4 and 8 share
    // the font of their ancestor.
    const std::vector<std::string> expected = {"X\x02\r\nsecond", "Xight", ""};
    EXPECT_EQ(pagesOf(b.build()), expected);
}

TEST(PdfPageText, WithoutCatalogEveryPageDictionaryCounts)
{
    TPdfBuilder b;
    b.object(3, "<< /Type /Page /Contents 5 0 R >>")
        .object(4, "<< /Type /Page >>")
        .stream(5, "", "(p) Tj")
        .trailer("/Root 99 0 R");
    const std::vector<std::string> expected = {"p", ""};
    EXPECT_EQ(pagesOf(b.build()), expected);
    EXPECT_TRUE(pagesOf("no header").empty());
    // A tree root that resolves but holds no page gives no pages.
    TPdfBuilder empty;
    empty.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] >>")
        .object(3, "<< /Type /Page >>")
        .trailer("/Root 1 0 R");
    EXPECT_TRUE(pagesOf(empty.build()).empty());
}

TEST(PdfPageText, ReadPdfPagesText_ReadsAFileByName)
{
    TPdfBuilder b;
    b.object(3, "<< /Type /Page /Contents 5 0 R >>").stream(5, "", "(p) Tj");
    test::TTempDir dir;
    const std::vector<std::string> expected = {"p"};
    EXPECT_EQ(ReadPdfPagesText(dir.write("a.pdf", b.build())), expected);
    EXPECT_THROW(ReadPdfPagesText(dir.file("missing.pdf")), TReadError);
}

} // namespace
} // namespace nmw

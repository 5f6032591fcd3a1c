// The PDF reader: the lexical layer (values, strings, dates, tokens) and the document values of
// files written by the tests themselves.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "metadata/formats/pdf_lexer.h"
#include "metadata/formats/pdf_reader.h"
#include "metadata/xmp_reader.h"
#include "support/media_bytes.h"
#include "support/pdf_builder.h"

namespace nmw {
namespace {

using test::deflateBytes;
using test::TPdfBuilder;

// Owns a loaded reader so that a test can query it after the bytes are gone. The checks run on
// what LoadFromStream left in the reader.
struct TLoaded
{
    // Held by pointer, so returning a TLoaded from load moves the pointer and the reader itself
    // stays at one address.
    std::unique_ptr<TPdfMeta> reader = std::make_unique<TPdfMeta>();
    std::string get(std::string_view key) const
    {
        const std::string* value = reader->Values.find(key);
        return value ? *value : std::string("<none>");
    }
};

// Runs a whole document through LoadFromStream from memory. Input that is no PDF still returns a
// reader, with empty Values, so callers can test rejection the same way as success.
TLoaded load(const std::string& bytes)
{
    TLoaded loaded;
    const TByteSource source = TByteSource::fromMemory(test::bytesOf(bytes));
    loaded.reader->LoadFromStream(source.reader());
    return loaded;
}

// The encoding of a string is chosen from its bytes: a byte order mark decides first, zero bytes
// suggest UTF-16, and other strings are read as Windows-1252. The result is UTF-8 in each case.
TEST(PdfLexer, ValueToText_DecodesStringsAndNames)
{
    struct Case
    {
        std::string_view name, value, expected;
    };
    // Octal 351 is byte E9, which becomes C3 A9 in UTF-8. The digits 4 1 4 2 4 pair up as 41, 42
    // and a last 4 padded with zero to 40, hence "AB@". For the pair D83D DE00 the sum is 10000 +
    // (3D << 10) + 200 = 1F600 in hex. A surrogate without its partner becomes U+FFFD and must not
    // swallow the unit after it, so the letter A survives.
    const Case cases[] = {
        {"octal escape in Windows-1252", "(Caf\\351)", "Caf\xC3\xA9"},
        {"hex UTF-16 with mark", "<FEFF00430061006600E9>", "Caf\xC3\xA9"},
        {"hex UTF-16 without mark", "<00410042>", "AB"},
        {"plain one letter", "(A)", "A"},
        // Two letters without zero bytes stay Latin text instead of one CJK character.
        {"two letters", "(OK)", "OK"},
        {"hex two letters", "<4142>", "AB"},
        {"nested parentheses and escapes", "(a(b)c\\)\\n)", "a(b)c)\n"},
        {"line continuation", "(ab\\\r\ncd)", "abcd"},
        {"hex with blanks and odd digit", "<41 4 2 4>", "AB@"},
        {"UTF-16LE with mark", "<FFFE4100E900>", "A\xC3\xA9"},
        {"name with hex escape", "/A#20B", "A B"},
        {"reference stays", "7 0 R", "7 0 R"},
        {"Windows-1252 high byte", "(\\200)", "\xE2\x82\xAC"},
        {"undefined Windows-1252 byte", "(\\201)", "?"},
        // A surrogate outside a pair has no character.
        {"lone high surrogate at the end", "<FEFF0041D83D>", "A\xEF\xBF\xBD"},
        {"high surrogate before a letter", "<FEFFD83D0041>",
         "\xEF\xBF\xBD"
         "A"},
        {"lone low surrogate", "<FEFFDE000041>",
         "\xEF\xBF\xBD"
         "A"},
        {"surrogate pair", "<FEFFD83DDE00>", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pdf::ValueToText(c.value), c.expected);
    }
}

// Missing parts of a date take their lowest value: month and day 01, time 00:00:00. An offset
// appears only if the input has one, and "Z" is kept as it is. Text too short to hold a year, such
// as "D:2", comes back unchanged.
TEST(PdfLexer, ParsePdfDate_GivesIsoTextWithOffset)
{
    struct Case
    {
        std::string_view input, expected;
    };
    const Case cases[] = {
        {"D:20230517102030+02'00'", "2023-05-17T10:20:30+02:00"},
        {"D:19990209153925-08'00'", "1999-02-09T15:39:25-08:00"},
        {"D:2024", "2024-01-01T00:00:00"},
        {"D:20240102030405Z", "2024-01-02T03:04:05Z"},
        {"D:2", "D:2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(pdf::ParsePdfDate(c.input), c.expected);
    }
}

// Lookup works on whole tokens, so brackets inside strings, nested values and longer names with
// the same start cannot mislead it.
TEST(PdfLexer, ReadDictValue_TakesWholeValues)
{
    const std::string_view dict =
        "<< /Pages 12 0 R /Kids [1 0 R [2 0 R] (])] /Sub << /A 1 >> /Name /Foo#20 /W 612.5 "
        "/N -1 /PageX 3 >>";
    // A reference is three tokens, but it has to come back as one value for the caller to follow
    // it.
    EXPECT_EQ(pdf::ReadDictValue(dict, "Pages"), "12 0 R");
    // The "]" inside the string "(])" does not close the array; the one after it does.
    EXPECT_EQ(pdf::ReadDictValue(dict, "Kids"), "[1 0 R [2 0 R] (])]");
    EXPECT_EQ(pdf::ReadDictValue(dict, "Sub"), "<< /A 1 >>");
    EXPECT_EQ(pdf::ReadDictValue(dict, "Name"), "/Foo#20");
    // 612.5 is no integer, and the answer is 0 instead of a truncated 612.
    EXPECT_EQ(pdf::ReadDictInt(dict, "W"), 0);
    EXPECT_EQ(pdf::ReadDictInt(dict, "N"), -1);
    // "/Pages" and "/PageX" both begin with the key asked for, yet neither matches it.
    EXPECT_EQ(pdf::ReadDictValue(dict, "Page"), "");
    EXPECT_EQ(pdf::ReadDictInt(dict, "PageX"), 3);
    // Text before the first "<<" is skipped, and the ">>" inside the string does not count as a
    // closing mark.
    EXPECT_EQ(pdf::ExtractDictionary("x << /A (>>) /B << /C 1 >> >> y"),
              "<< /A (>>) /B << /C 1 >> >>");
    // Only the inner dictionary is closed here. The outer one never ends, so nothing is returned
    // instead of a part.
    EXPECT_EQ(pdf::ExtractDictionary("<< /A << /B 1 >>"), "");
}

// Callers loop until pos reaches the end, so a call that left pos where it was would hang them.
// The depth of nesting must not cost stack either, which a million open brackets would show.
TEST(PdfLexer, NextToken_EndsOnDeepAndUnclosedInput)
{
    // A million nested arrays and unclosed strings: each call consumes input and returns.
    const std::string deep = std::string(1000000, '[') + " (x";
    std::size_t pos = 0;
    // The first "[" is never closed, so one token runs to the end and takes all 1,000,003
    // characters.
    EXPECT_EQ(pdf::NextToken(deep, pos).size(), deep.size());
    const std::string_view tokens = "BT /F1 12 Tf (Hi) Tj % note\n<00 41> [(a) -250 (b)] ET";
    pos = 0;
    std::vector<std::string> seen;
    // Strings and arrays come out as single tokens with their delimiters, and the comment is
    // skipped up to its line break. The text ends right after "ET", so the last call brings pos
    // exactly to the end and adds no empty token.
    while (pos < tokens.size())
        seen.emplace_back(pdf::NextToken(tokens, pos));
    const std::vector<std::string> expected = {
        "BT", "/F1", "12", "Tf", "(Hi)", "Tj", "<00 41>", "[(a) -250 (b)]", "ET"};
    EXPECT_EQ(seen, expected);
}

// An empty result stands for every failure tested here: data that is not zlib, a stream cut off
// after six bytes, and output over the ceiling. Partial output is never handed on in these cases.
TEST(PdfLexer, InflateData_StopsAtTheCeiling)
{
    const std::string text = "hello world";
    EXPECT_EQ(pdf::InflateData(deflateBytes(text)), text);
    EXPECT_EQ(pdf::InflateData("not zlib"), "");
    EXPECT_EQ(pdf::InflateData(deflateBytes(text).substr(0, 6)), "");
    // 64 MB of zeros compress to about 64 KB; the ceiling is half that size.
    const std::string bomb = deflateBytes(std::string(64u * 1024 * 1024, '\0'));
    // A steady clock is not moved by changes of the system time. The bound is generous, so that
    // slow machines pass while runaway work still fails.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pdf::InflateData(bomb), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Follows one information dictionary from the trailer to the stored values, with a literal string,
// a UTF-16 hex string, dates and a name among its entries.
TEST(PdfMeta, ReadsInformationPageCountAndVersion)
{
    const TLoaded pdf =
        load(TPdfBuilder::simple("/Title (Report) /Author <FEFF0041006E006E> /Subject (S) "
                                 "/Keywords (k1, k2) /Creator (Writer) /Producer (P) "
                                 "/CreationDate (D:20230517102030+02'00') /ModDate (D:2024) "
                                 "/Trapped /False",
                                 "2.0")
                 .build());
    EXPECT_EQ(pdf.get("PDFVersion"), "2.0");
    EXPECT_EQ(pdf.get("Title"), "Report");
    EXPECT_EQ(pdf.get("Author"), "Ann");
    EXPECT_EQ(pdf.get("Keywords"), "k1, k2");
    EXPECT_EQ(pdf.get("Creator"), "Writer");
    EXPECT_EQ(pdf.get("CreationDate"), "2023-05-17T10:20:30+02:00");
    EXPECT_EQ(pdf.get("ModDate"), "2024-01-01T00:00:00");
    // The entry is the name /False, not a string; it is stored without its slash.
    EXPECT_EQ(pdf.get("Trapped"), "False");
    EXPECT_EQ(pdf.get("PageCount"), "1");
    // An unencrypted document has no "Encrypted" key at all, rather than one saying "No".
    EXPECT_EQ(pdf.get("Encrypted"), "<none>");
}

TEST(PdfMeta, HeaderMustStandInTheFirstKilobyte)
{
    const std::string body = TPdfBuilder::simple("/Title (T)").build();
    // With 900 bytes in front, the header still starts within the first 1024. All objects move by
    // the same 900 bytes and must still be found.
    EXPECT_EQ(load(std::string(900, 'x') + body).get("Title"), "T");
    EXPECT_TRUE(load(std::string(2000, 'x') + body).reader->Values.empty());
    EXPECT_TRUE(load("").reader->Values.empty());
    std::string crlf = body;
    // The new header has nine characters like the part it replaces, so nothing behind it moves. A
    // lone carriage return must end the version, or it would become part of the value.
    crlf.replace(0, 9, "%PDF-2.0\r");
    EXPECT_EQ(load(crlf).get("PDFVersion"), "2.0");
}

// Later definitions replace earlier ones as a whole, both for objects with the same number and for
// trailers.
TEST(PdfMeta, IncrementalUpdate_AnswersWithNewestObjectAndTrailer)
{
    std::string file = TPdfBuilder::simple("/Title (Old) /Author (Ann)").build();
    // An appended update redefines the information dictionary and names a new one too.
    file += "4 0 obj\n<< /Title (New) >>\nendobj\n9 0 obj\n<< /Title (Newer) >>\nendobj\n"
            "trailer\n<< /Root 1 0 R /Info 4 0 R >>\n%%EOF\n";
    EXPECT_EQ(load(file).get("Title"), "New");
    // The new object 4 has no Author. The value of the old object 4 must not shine through,
    // because the two dictionaries are not merged.
    EXPECT_EQ(load(file).get("Author"), "<none>");
    // Object 9 was already in the file, but no trailer pointed to it. Only this last trailer makes
    // it the information dictionary.
    file += "trailer\n<< /Root 1 0 R /Info 9 0 R >>\n%%EOF\n";
    EXPECT_EQ(load(file).get("Title"), "Newer");
}

TEST(PdfMeta, ObjectStreams_AddPackedObjectsWithinTheirPairs)
{
    // Objects 4 and 5 packed; object 4 is the information dictionary.
    const std::string packed = "4 0 5 22 << /Title (Packed) >> << /Type /Page >>";
    // The pairs say that object 4 starts at 0 and object 5 at 22, counted from First. "4 0 5 22 "
    // has nine characters, so the first dictionary begins at byte 9 and the second at 9 + 22 = 31.
    // An object ends where the next one starts.
    TPdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Count 0 >>")
        .stream(6, "/Type /ObjStm /Filter /FlateDecode /N 2 /First 9", deflateBytes(packed))
        .trailer("/Root 1 0 R /Info 4 0 R");
    const TLoaded ok = load(b.build());
    EXPECT_EQ(ok.get("Title"), "Packed");
    EXPECT_EQ(ok.get("PageCount"), "1"); // counted from the packed page dictionary

    // N = 3 with only two readable pairs: the second object's end is the missing third offset.
    b.stream(6, "/Type /ObjStm /Filter /FlateDecode /N 3 /First 9", deflateBytes(packed));
    // Object 4 still ends at the start of object 5 and is kept. Object 5 has no known end and is
    // dropped, so no page dictionary is left to count.
    const TLoaded short3 = load(b.build());
    EXPECT_EQ(short3.get("Title"), "Packed");
    EXPECT_EQ(short3.get("PageCount"), "<none>");

    // An object stream stored without a filter is read as it stands; one with a filter we
    // cannot decode is not.
    b.stream(6, "/Type /ObjStm /N 2 /First 9", packed);
    // The expected title shows that a missing filter means plain data, not failed decoding.
    EXPECT_EQ(load(b.build()).get("Title"), "Packed");
    b.stream(6, "/Type /ObjStm /Filter /LZWDecode /N 2 /First 9", packed);
    // The data is in fact plain text that would give the title if it were read as it stands. The
    // filter name alone must rule it out.
    EXPECT_EQ(load(b.build()).get("Title"), "<none>");

    // First equal to the inflated length adds nothing.
    b.stream(6, "/Type /ObjStm /Filter /FlateDecode /N 2 /First " + std::to_string(packed.size()),
             deflateBytes(packed));
    // All bytes then belong to the pairs and none to the objects, so every offset lies past the
    // end.
    EXPECT_EQ(load(b.build()).get("Title"), "<none>");

    // An absurd count and offsets past the data read only what is there.
    b.stream(6, "/Type /ObjStm /Filter /FlateDecode /N 2147483647 /First 18",
             deflateBytes("4 999998 5 999999 << /Title (X) >>"));
    // The pairs take 18 bytes and the dictionary 16, 34 in all, so the offsets 999998 and 999999
    // point far outside. Reading must stop when the pairs run out instead of counting up to N.
    EXPECT_EQ(load(b.build()).get("Title"), "<none>");
}

// Starts from the simple document and overwrites single objects, so the later part keeps the
// changes made in the earlier one.
TEST(PdfMeta, InfoReferencesEncryptionAndPageFallback)
{
    // Info entries given by reference are followed to their objects.
    TPdfBuilder b =
        TPdfBuilder::simple("/Title 7 0 R /Author 9 0 R /Subject (Plain) /Trapped /True");
    // This page tree has no /Count. The expected 2 comes from counting page dictionaries, since
    // Kids names object 3 alone and object 5 is in no tree.
    b.object(2, "<< /Type /Pages /Kids [3 0 R] >>")
        .object(5, "<< /Type /Page >>")
        .object(7, "(Annual report)");
    const TLoaded pdf = load(b.build());
    EXPECT_EQ(pdf.get("Title"), "Annual report");
    EXPECT_EQ(pdf.get("Author"), "<none>"); // object 9 is not in the file
    EXPECT_EQ(pdf.get("Subject"), "Plain");
    EXPECT_EQ(pdf.get("Trapped"), "True");
    EXPECT_EQ(pdf.get("Encrypted"), "<none>");
    EXPECT_EQ(pdf.get("PageCount"), "2");

    // The strings of an encrypted file are ciphertext: none is stored; names still are.
    b.object(4, "<< /Title (\x8F\x03\xC1) /CreationDate (\x9A\x12) /Trapped /True >>")
        .trailer("/Root 1 0 R /Info 4 0 R /Encrypt 8 0 R");
    const TLoaded encrypted = load(b.build());
    EXPECT_EQ(encrypted.get("Encrypted"), "Yes");
    EXPECT_EQ(encrypted.get("Title"), "<none>");
    EXPECT_EQ(encrypted.get("CreationDate"), "<none>");
    EXPECT_EQ(encrypted.get("Trapped"), "True");

    // A catalog without pages leaves PageCount unset; it does not become "0".
    TPdfBuilder none;
    none.object(1, "<< /Type /Catalog >>").trailer("/Root 1 0 R");
    EXPECT_EQ(load(none.build()).get("PageCount"), "<none>");
}

// Only the trailer's or the cross-reference stream's /Encrypt entry makes a file encrypted; the
// name elsewhere (a longer name, a string) must not cost an unencrypted file its information.
TEST(PdfMeta, EncryptedOnlyByTheEncryptEntryOfTheTrailer)
{
    struct Case
    {
        std::string_view name;
        std::string_view object5; // empty: none
        std::string_view trailer;
        // Decides all four checks below: an encrypted case must lose its texts and dates as well
        // as gain the "Encrypted" key.
        bool encrypted;
    };
    // The first three cases hold the letters "/Encrypt" where they are no entry of a trailer: in
    // longer names and inside a string. In the last case the trailer is silent and the /XRef
    // dictionary of object 5 carries the entry.
    const Case cases[] = {
        {"encrypted payload of a wrapper document",
         "<< /Type /EncryptedPayload /Subtype /Example /Version 1 >>", "", false},
        {"crypt filter settings without encryption", "<< /CF << /StdCF << /EncryptMetadata false >> >> >>",
         "", false},
        {"the name inside a string", "<< /Contents (see /Encrypt 8 0 R) >>", "", false},
        {"trailer entry", "<< /Filter /Standard /V 2 >>", "/Encrypt 5 0 R", true},
        {"cross-reference stream entry",
         "<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Info 4 0 R /Encrypt 6 0 R /Length 0 >>"
         "\nstream\n\nendstream",
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfBuilder b = TPdfBuilder::simple("/Title (Plain) /Author (Ann) /CreationDate (D:2024)");
        if (!c.object5.empty())
            b.object(5, c.object5);
        // Replaces the trailer of the simple document, so the root and the information dictionary
        // have to be named again beside the extra entry.
        b.trailer("/Root 1 0 R /Info 4 0 R " + std::string(c.trailer));
        const TLoaded pdf = load(b.build());
        EXPECT_EQ(pdf.get("Encrypted"), c.encrypted ? "Yes" : "<none>");
        EXPECT_EQ(pdf.get("Title"), c.encrypted ? "<none>" : "Plain");
        EXPECT_EQ(pdf.get("Author"), c.encrypted ? "<none>" : "Ann");
        EXPECT_EQ(pdf.get("CreationDate"), c.encrypted ? "<none>" : "2024-01-01T00:00:00");
    }
}

TEST(PdfMeta, MetadataStreams_FeedOneXmpChildCatalogFirst)
{
    // Builds a packet with one title and one tool. An empty argument still writes the element,
    // which gives a property that is present but has no text.
    auto xmp = [](std::string_view title, std::string_view tool) {
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
               "xmlns:dc='http://purl.org/dc/elements/1.1/' "
               "xmlns:xmp='http://ns.adobe.com/xap/1.0/' dc:format='application/pdf'><dc:title>" +
               std::string(title) + "</dc:title><xmp:CreatorTool>" + std::string(tool) +
               "</xmp:CreatorTool></rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    TPdfBuilder b;
    // The image's packet comes first in the file, so plain file order would make its title win.
    // The catalog points to object 5, which must be read before it.
    b.stream(1, "/Type /Metadata /Subtype /XML", xmp("Image", "Scanner"))
        .object(2, "<< /Type /Catalog /Pages 3 0 R /Metadata 5 0 R >>")
        .object(3, "<< /Type /Pages /Count 4 >>")
        .stream(5, "/Type /Metadata /Subtype /XML /Filter /FlateDecode",
                deflateBytes(xmp("Document", "")))
        .trailer("/Root 2 0 R");
    const TLoaded pdf = load(b.build());
    // Two packets end up in a single child. The size is asserted first, as the values below are
    // meant to come from that child.
    ASSERT_EQ(pdf.reader->Children.size(), 1u);
    EXPECT_EQ(pdf.reader->GetValue("Title"), "Document");
    // The document's own CreatorTool is empty, so the later packet may fill it. Its Title was
    // already set and stays.
    EXPECT_EQ(pdf.reader->GetValue("CreatorTool"), "Scanner");
    // No page dictionary exists here, so the 4 can only come from /Count.
    EXPECT_EQ(pdf.get("PageCount"), "4");
}

// The line break is part of the stream's data and follows the line end that belongs to the
// "stream" keyword. The packet must parse with it in front. CreatorTool is an attribute here, not
// an element as in the test above.
TEST(PdfMeta, MetadataStream_StartingWithALineBreak)
{
    const std::string xmp = "\r\n<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                            "xmp:CreatorTool='Writer'/></rdf:RDF></x:xmpmeta>"
                            "<?xpacket end='w'?>";
    TPdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
        .object(2, "<< /Type /Pages /Count 1 >>")
        .stream(3, "/Type /Metadata /Subtype /XML", xmp)
        .trailer("/Root 1 0 R");
    EXPECT_EQ(load(b.build()).reader->GetValue("CreatorTool"), "Writer");
}

TEST(PdfMeta, HostileDocuments_EndQuickly)
{
    // Objects without "endobj", a Flate bomb in an object stream and unclosed dictionaries.
    std::string many;
    // This makes about 3.9 MB. Searching from each of the 200,000 starts to the end of the data
    // for a closing mark would read some 390 GB, so the search has to be bounded for the test to
    // finish.
    for (int i = 0; i < 200000; ++i)
        many += std::to_string(i) + " 0 obj << /A (";
    EXPECT_EQ(load("%PDF-1.4\n" + many).get("PDFVersion"), "1.4");

    TPdfBuilder b;
    // The 48 MB of blanks lie above the inflate ceiling, so the stream yields nothing and the
    // trailer's /Info leads to no object.
    b.stream(1, "/Type /ObjStm /Filter /FlateDecode /N 1 /First 4",
             deflateBytes("2 0 " + std::string(48u * 1024 * 1024, ' ')))
        .trailer("/Info 2 0 R");
    EXPECT_EQ(load(b.build()).get("Title"), "<none>");
}

} // namespace
} // namespace nmw

// Crafted files that name the same bytes again and again (records sharing one string, directory
// entries sharing one chain, a deflate stream a thousand times its size): each is read with CPU
// time and heap in proportion to its size. Without the bounds each of these takes seconds to
// minutes and hundreds of megabytes to gigabytes; the limits below leave a wide margin for a
// loaded machine and the sanitizers, and measure what load does not change (CPU time of the
// thread, heap in use).

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <zlib.h>

#include "metadata/byte_reader.h"
#include "metadata/exif_reader.h"
#include "metadata/formats/msg_reader.h"
#include "metadata/formats/otf_reader.h"
#include "metadata/formats/pdf_reader.h"
#include "metadata/formats/zip_document_readers.h"
#include "metadata/jpeg2000_reader.h"
#include "metadata/tiff_reader.h"
#include "support/binary_builders.h"
#include "support/heap_peak.h"
#include "support/media_bytes.h"
#include "support/pdf_builder.h"

namespace nmw {
namespace {

using test::putBe;
using test::putLe;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A font whose name table holds `records` FontFamily records, all naming one string of blanks
// (which stores no value) that fills most of the 64 KB a record can reach.
std::string fontOfSharedNames(std::size_t records)
{
    std::string table;
    putBe(table, 0, 2);
    putBe(table, records, 2);
    putBe(table, 0, 2); // strings counted from the table's start
    for (std::size_t i = 0; i < records; ++i)
        for (const std::uint64_t field : {3, 1, 0x409, 1, 65534, 0})
            putBe(table, field, 2);
    table += repeat(std::string("\0 ", 2), 32767);
    std::string font("\0\1\0\0", 4);
    putBe(font, 1, 2);
    font.append(6, '\0');
    font += "name";
    font.append(4, '\0');
    putBe(font, 12 + 16, 4);
    putBe(font, table.size(), 4);
    return font + table;
}

// A compound file (512-byte sectors) whose one stream of `sectors` sectors, a mail header in
// UTF-16, is named by `entries` directory entries.
std::string compoundFileOfSharedStream(std::uint32_t sectors, std::uint32_t entries)
{
    constexpr std::uint32_t kEnd = 0xFFFFFFFEu;
    const std::uint32_t directorySectors = (entries * 128 + 511) / 512;
    const std::uint32_t fatSectors = (1 + directorySectors + sectors) / 128 + 1;
    const std::uint32_t streamStart = fatSectors + directorySectors;
    std::vector<std::uint32_t> fat(fatSectors * 128, 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        fat[i] = 0xFFFFFFFDu;
    const auto chain = [&](std::uint32_t start, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            fat[start + i] = i + 1 < count ? start + i + 1 : kEnd;
    };
    chain(fatSectors, directorySectors);
    chain(streamStart, sectors);

    std::string file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.resize(24, '\0');
    for (const std::uint64_t field : {0x3E, 3, 0xFFFE, 9, 6})
        putLe(file, field, 2);
    file.resize(44, '\0');
    for (const std::uint64_t field : {std::uint64_t{fatSectors}, std::uint64_t{fatSectors},
                                      std::uint64_t{0}, std::uint64_t{4096}, std::uint64_t{kEnd},
                                      std::uint64_t{0}, std::uint64_t{kEnd}, std::uint64_t{0}})
        putLe(file, field, 4);
    for (std::uint32_t i = 0; i < 109; ++i)
        putLe(file, i < fatSectors ? i : 0xFFFFFFFFu, 4);
    for (const std::uint32_t next : fat)
        putLe(file, next, 4);

    const auto entry = [](std::string_view name, std::uint8_t type, std::uint32_t start,
                          std::uint64_t size) {
        std::string e = test::utf16(name, false);
        e.resize(64, '\0');
        putLe(e, 2 * (name.size() + 1), 2);
        e += static_cast<char>(type);
        e.resize(116, '\0');
        putLe(e, start, 4);
        putLe(e, size, 8);
        return e;
    };
    std::string directory = entry("Root Entry", 5, kEnd, 0);
    for (std::uint32_t i = 1; i < entries; ++i)
        directory += entry("__substg1.0_007D001F", 2, streamStart, sectors * 512ull);
    directory.resize(directorySectors * 512ull, '\0');
    file += directory;
    std::string text = test::utf16("Subject: " + std::string(200, 'x') + "\r\n", false);
    std::string stream = repeat(text, sectors * 512 / text.size() + 1);
    stream.resize(sectors * 512ull);
    return file + stream;
}

// A little-endian TIFF from Nikon whose IFD0 and 15 EXIF directories are all maker-note entries
// naming one maker note, which holds 254 strings of `textBytes` bytes at one offset.
std::string tiffOfSharedMakerNote(std::uint32_t textBytes)
{
    constexpr std::uint32_t kEntries = 254;
    constexpr std::uint32_t kIfdBytes = 2 + 12 * kEntries + 4;
    constexpr std::uint32_t kSubIfds = 15;
    const std::string make("NIKON CORPORATION\0", 18);
    const std::uint32_t makeAt = 8 + kIfdBytes * (1 + kSubIfds);
    const std::uint32_t noteAt = makeAt + static_cast<std::uint32_t>(make.size());
    std::string tiff("II*\0", 4);
    putLe(tiff, 8, 4);
    for (std::uint32_t ifd = 0; ifd <= kSubIfds; ++ifd) {
        putLe(tiff, kEntries, 2);
        std::uint32_t entry = 0;
        if (ifd == 0) {
            for (const std::uint64_t field : {271u, 2u})
                putLe(tiff, field, 2);
            putLe(tiff, make.size(), 4);
            putLe(tiff, makeAt, 4);
            for (std::uint32_t sub = 1; sub <= kSubIfds; ++sub) {
                for (const std::uint64_t field : {34665u, 4u})
                    putLe(tiff, field, 2);
                putLe(tiff, 1, 4);
                putLe(tiff, 8 + kIfdBytes * sub, 4);
            }
            entry = 1 + kSubIfds;
        }
        for (; entry < kEntries; ++entry) {
            for (const std::uint64_t field : {37500u, 7u})
                putLe(tiff, field, 2);
            putLe(tiff, 10, 4);
            putLe(tiff, noteAt, 4);
        }
        putLe(tiff, 0, 4);
    }
    tiff += make;
    std::string note("Nikon\0\x02\x10\0\0II*\0", 14);
    putLe(note, 8, 4);
    putLe(note, kEntries, 2);
    for (std::uint32_t tag = 1; tag <= kEntries; ++tag) {
        for (const std::uint64_t field : {std::uint64_t{tag}, std::uint64_t{2}})
            putLe(note, field, 2);
        putLe(note, textBytes, 4);
        putLe(note, 8 + kIfdBytes, 4);
    }
    putLe(note, 0, 4);
    return tiff + note + std::string(textBytes, 'A');
}

// A JPEG 2000 file whose XML box nests `depth` elements of long names above `texts` elements
// that each hold a text: each text's key is the whole path.
std::string jp2OfLongPaths(std::size_t depth, std::size_t texts)
{
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < depth; ++i) {
        const std::string name = "n" + std::to_string(i) + std::string(1000, 'x');
        open += "<" + name + ">";
        close = "</" + name + ">" + close;
    }
    std::string leaves;
    for (std::size_t i = 0; i < texts; ++i)
        leaves += "<e" + std::to_string(i) + ">t</e" + std::to_string(i) + ">";
    const std::string xml = open + leaves + close;
    std::string file;
    putBe(file, 12, 4);
    file += "jP  ";
    putBe(file, 0x0D0A870A, 4);
    putBe(file, 8 + xml.size(), 4);
    return file + "xml " + xml;
}

std::string pdfObject(int number, const std::string& body)
{
    return std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
}

std::string pdfStream(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Object streams whose Flate data inflate to 8 MB each of "1 0 " pairs.
std::string pdfOfObjectStreamBombs(int streams)
{
    const std::string packed = test::deflateBytes(repeat("1 0 ", 2 * 1024 * 1024));
    std::string pdf = "%PDF-1.7\n";
    for (int k = 0; k < streams; ++k)
        pdf += pdfObject(10 + k, pdfStream("/Type /ObjStm /N 9000000 /First 4 /Filter /FlateDecode",
                                           packed));
    return pdf + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// Two pages: one names one font, whose CMap maps 65,536 codes, under `fontNames` names; the
// other names one content stream `contentRefs` times.
std::string pdfOfSharedPageParts(int fontNames, int contentRefs)
{
    std::string fonts;
    for (int i = 0; i < fontNames; ++i)
        fonts += "/F" + std::to_string(i) + " 4 0 R ";
    std::string refs;
    for (int i = 0; i < contentRefs; ++i)
        refs += "8 0 R ";
    const std::string cmap = "begincmap\n1 beginbfrange\n<0000> <FFFF> <0041>\nendbfrange\nendcmap";
    return "%PDF-1.4\n" + pdfObject(1, "<< /Type /Catalog /Pages 2 0 R >>") +
           pdfObject(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>") +
           pdfObject(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << " + fonts +
                            ">> >> /Contents 7 0 R >>") +
           pdfObject(4, "<< /Type /Font /ToUnicode 5 0 R >>") + pdfObject(5, pdfStream("", cmap)) +
           pdfObject(6, "<< /Type /Page /Parent 2 0 R /Contents [" + refs + "] >>") +
           pdfObject(7, pdfStream("", "BT ET")) +
           pdfObject(8, pdfStream("", repeat("0 0 m 1 1 l S\n", 1000))) +
           "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// A ZIP archive (stored local header and central directory written by hand) whose
// docProps/core.xml inflates to 8 MB of empty elements.
std::string docxOfXmlBomb()
{
    const std::string xml = "<cp:coreProperties xmlns:cp=\"x\">" + repeat("<a/>", 2 * 1024 * 1024) +
                            "</cp:coreProperties>";
    // Raw deflate (no zlib header), as ZIP stores it.
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string data(deflateBound(&zs, static_cast<uLong>(xml.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    zs.avail_in = static_cast<uInt>(xml.size());
    zs.next_out = reinterpret_cast<Bytef*>(data.data());
    zs.avail_out = static_cast<uInt>(data.size());
    deflate(&zs, Z_FINISH);
    data.resize(zs.total_out);
    deflateEnd(&zs);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(xml.size())));
    const std::string name = "docProps/core.xml";
    const auto header = [&](bool central) {
        std::string h;
        putLe(h, central ? 0x02014B50 : 0x04034B50, 4);
        if (central)
            putLe(h, 20, 2);
        for (const std::uint64_t field : {20, 0, 8, 0, 0})
            putLe(h, field, 2);
        putLe(h, crc, 4);
        putLe(h, data.size(), 4);
        putLe(h, xml.size(), 4);
        putLe(h, name.size(), 2);
        putLe(h, 0, 2);
        if (central) {
            for (const std::uint64_t field : {0, 0, 0})
                putLe(h, field, 2);
            putLe(h, 0, 4);
            putLe(h, 0, 4); // the local header's offset
        }
        return h + name;
    };
    const std::string local = header(false) + data;
    const std::string central = header(true);
    std::string end;
    putLe(end, 0x06054B50, 4);
    for (const std::uint64_t field : {0, 0, 1, 1})
        putLe(end, field, 2);
    putLe(end, central.size(), 4);
    putLe(end, local.size(), 4);
    putLe(end, 0, 2);
    return local + central + end;
}

template <class TReader> std::function<void(const std::string&)> loadAs()
{
    return [](const std::string& bytes) { (void)test::loadBytes<TReader>(bytes); };
}

struct THostileCase
{
    const char* name;
    std::function<std::string()> build;
    std::function<void(const std::string&)> read;
    // Bounds for the read: CPU seconds of this thread, and megabytes of heap at its peak.
    double maxCpuSeconds;
    double maxHeapMegabytes;
};

TEST(HostileInputs, ReadInTimeAndMemoryInProportionToTheirSize)
{
    const std::vector<THostileCase> cases = {
        {"name records sharing one string", [] { return fontOfSharedNames(20000); },
         loadAs<TOtfMeta>(), 2, 32},
        {"directory entries sharing one stream",
         [] { return compoundFileOfSharedStream(300, 2000); }, loadAs<TMsgMeta>(), 2, 32},
        {"maker-note entries naming one note", [] { return tiffOfSharedMakerNote(100000); },
         loadAs<TTiffMeta>(), 2, 32},
        {"texts below a long key path", [] { return jp2OfLongPaths(100, 3000); },
         loadAs<TJpeg2000Meta>(), 2, 48},
        {"object streams inflating a thousandfold", [] { return pdfOfObjectStreamBombs(8); },
         loadAs<TPdfMeta>(), 4, 32},
        {"page parts named again and again",
         [] { return pdfOfSharedPageParts(100, 1000); },
         [](const std::string& bytes) {
             const TByteSource source = TByteSource::fromMemory(test::bytesOf(bytes));
             TByteReader stream = source.reader();
             TPdfMeta pdf;
             (void)pdf.GetPagesText(stream);
         },
         4, 64},
        {"a document part inflating a thousandfold", docxOfXmlBomb,
         [](const std::string& bytes) {
             TOOXmlMeta docx;
             try {
                 docx.LoadFromZipBytes(test::bytesOf(bytes));
             } catch (const TCorruptData&) {
                 // Refused as too large for its archive: what is measured is the cost.
             }
         },
         2, 32},
    };
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.build();
        ASSERT_LT(bytes.size(), 2u * 1024 * 1024);
        const double start = threadCpuSeconds();
        const std::int64_t heap = test::PeakHeapDuring([&] { c.read(bytes); });
        const double cpu = threadCpuSeconds() - start;
        EXPECT_LT(cpu, c.maxCpuSeconds);
        EXPECT_LT(static_cast<double>(heap) / (1024 * 1024), c.maxHeapMegabytes);
    }
}

} // namespace
} // namespace nmw

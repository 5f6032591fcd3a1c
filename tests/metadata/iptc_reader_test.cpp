/*
 * Feeds hand-built IPTC datasets to TIptc and compares the text stored under one key. The tests
 * join the bytes of one or more datasets, and a helper loads them into a fresh reader and looks
 * the key up. The table covers text conversion, character sets and ways of getting from one
 * dataset to the next; the last test covers data that is cut off.
 */
#include "metadata/iptc_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace nmw {
namespace {

// The length is two big-endian bytes. Data must stay below 32768 bytes, because a set high bit
// announces an extended length.
std::string dataset(int record, int number, std::string_view data)
{
    std::string s = {'\x1C', static_cast<char>(record), static_cast<char>(number),
                     static_cast<char>(data.size() >> 8), static_cast<char>(data.size() & 0xFF)};
    return s + std::string(data);
}

std::string value(const std::string& bytes, std::string_view key)
{
    const TByteSource source = TByteSource::fromMemory(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    TByteReader stream = source.reader();
    TIptc iptc;
    iptc.LoadFromStream(stream);
    // Returning a marker text for an absent key keeps it apart from a key stored with an empty
    // value.
    const std::string* v = iptc.Values.find(key);
    return v != nullptr ? *v : "<none>";
}

TEST(Iptc, StoresDatasets_AsTexts)
{
    struct Case
    {
        std::string_view name;
        std::string bytes;
        std::string_view key;
        std::string expected;
    };
    const std::string keywords =
        dataset(2, 25, "alpha") + dataset(2, 25, "beta") + dataset(2, 25, "gamma");
    // Several rows check a dataset behind the one of interest, which is reached only if the first
    // was measured correctly. In the extended row, 0x8004 says that the length is in the next 4
    // bytes, here 4 for "Bonn". The "28" in the last row is 0x1C, the byte that begins the next
    // dataset.
    const Case cases[] = {
        {"keywords joined in order", keywords, "Keywords", "alpha, beta, gamma"},
        {"date", dataset(2, 55, "20230517"), "DateCreated", "2023-05-17"},
        {"date of other length", dataset(2, 55, "2023-05-17"), "DateCreated", "2023-05-17"},
        {"time with zone", dataset(2, 60, "102030+0200"), "TimeCreated", "10:20:30+02:00"},
        {"record version", dataset(2, 0, std::string("\0\x04", 2)), "ApplicationRecordVersion",
         "4"},
        {"object cycle", dataset(2, 75, "p"), "ObjectCycle", "evening"},
        {"image orientation", dataset(2, 131, "S"), "ImageOrientation", "Square"},
        {"news photo width", dataset(3, 20, std::string("\x01\x00", 2)), "ImageWidth", "256"},
        {"after a caption of 300 bytes",
         dataset(2, 120, std::string(300, 'c')) + dataset(2, 90, "Kiel"), "City", "Kiel"},
        {"caption of 300 bytes stored", dataset(2, 120, std::string(300, 'c')), "Caption-Abstract",
         std::string(300, 'c')},
        {"envelope skipped", dataset(1, 90, "\x1B%G") + dataset(2, 5, "Harbour"), "ObjectName",
         "Harbour"},
        {"after a resource header",
         std::string("8BIM\x04\x04\0\0\0\0\0\x0D", 12) + dataset(2, 80, "Anna Berg"), "By-line",
         "Anna Berg"},
        {"UTF-8 text", dataset(2, 90, "K\xC3\xB6ln"), "City", "Köln"},
        {"Windows-1252 text", dataset(2, 116, "\xA9 Anna Berg"), "CopyrightNotice", "© Anna Berg"},
        {"Windows-1252 text without declared set", dataset(2, 90, "K\xF6ln"), "City", "Köln"},
        {"declared UTF-8, stray byte replaced",
         dataset(1, 90, "\x1B%G") + dataset(2, 90, "K\xF6ln"), "City", "K\uFFFDln"},
        {"stops at a non-dataset byte", dataset(2, 5, "A") + "X" + dataset(2, 90, "Kiel"), "City",
         "<none>"},
        {"extended length",
         std::string("\x1C\x02\x5A\x80\x04\0\0\0\x04", 9) + "Bonn" + dataset(2, 5, "After"),
         "ObjectName", "After"},
        {"number of one byte declared empty", dataset(3, 55, "") + dataset(2, 5, "Next"),
         "SupplementalType", "28"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(c.bytes, c.key), c.expected);
    }
}

TEST(Iptc, KeepsValuesRead_BeforeDataRunPastTheEnd)
{
    // The second dataset has 5 + 4 = 9 bytes and is cut to 7. Two of its four characters remain,
    // and no partial city may be stored.
    const std::string bytes = dataset(2, 5, "Harbour") + dataset(2, 90, "Kiel").substr(0, 7);
    EXPECT_EQ(value(bytes, "ObjectName"), "Harbour");
    EXPECT_EQ(value(bytes, "City"), "<none>");
}

} // namespace
} // namespace nmw

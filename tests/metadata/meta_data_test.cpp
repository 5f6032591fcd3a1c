/*
 * Checks how metadata values are stored, looked up, listed and loaded. A reader puts values into
 * its own dictionary, which enters each key in a registry shared by several dictionaries; a lookup
 * tries the reader's own values first and then its children in priority order. Registry tests
 * mostly use a registry of their own so that exact key lists and counts can be compared, while one
 * uses the process-wide registry and looks just for its own keys. Loading is tested with a small
 * record format defined here, whose damaged blocks show what survives an error.
 */
#include "metadata/meta_data.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/date_time.h"
#include "app/platform/unicode_case.h"
#include "metadata/stream_strings.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using enum TMetaFileType;
using namespace std::string_literals;

// These empty classes differ only in type, which is what the child list goes by when it finds or
// adds a child.
class TTestJpeg : public TMetaData
{
};
class TTestXmp : public TMetaData
{
};
class TTestExif : public TMetaData
{
};
class TTestExifSubclass : public TTestExif
{
};

// A tiny format of its own: records of [kind][name length][name][value length][value], where
// kind 'v' stores a value and kind 'x' hands the value bytes to an embedded child reader of the
// same format (priority 4).
class TRecordMeta : public TMetaData
{
protected:
    // Nothing is caught here: a read past the end leaves this method, and LoadFromStream, which
    // calls it, keeps the stored values and records the error.
    void ReadFromStream(TByteReader& stream) override
    {
        while (!stream.atEnd()) {
            const std::uint8_t kind = stream.u8();
            const std::string name = stream.string(stream.u8());
            // The sub-reader confines the value to its own bytes, and the parent's position moves
            // past it at once. A child that fails inside it therefore leaves the parent at the
            // start of the next record.
            TByteReader body = stream.sub(stream.u8());
            if (kind == 'x') {
                // GetOrAdd makes all 'x' records of one reader share a single child, at any
                // nesting level.
                Children.GetOrAdd<TRecordMeta>(kPriorityExif).LoadFromStream(body);
            } else {
                AddValue(name, ReadUtf8String(body, body.size()));
            }
        }
    }
};

std::string record(char kind, std::string_view name, std::string_view value)
{
    // Both lengths are a single byte, so name and value may have at most 255 bytes each. For
    // example, 'v', "Title" and "Hello" give 13 bytes: kind, 5, five letters, 5, five letters.
    return std::string(1, kind) + char(name.size()) + std::string(name) + char(value.size()) +
           std::string(value);
}

TByteSource sourceOf(std::string_view bytes)
{
    return TByteSource::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(MetaData, AddValue_TrimsTheEnd_AndKeepsTheFirstValue)
{
    TMetaData meta;
    meta.AddValue("Make", "Canon   ");
    // Trimming comes before the test for emptiness, so a value of white space alone stores
    // nothing. An empty key stores nothing either.
    meta.AddValue("Blank", " \t\r\n");
    meta.AddValue("", "value");
    // The s suffix keeps the two zero bytes in the string; without it the literal would end at
    // "ab" and there would be nothing to trim.
    meta.AddValue("Nul", "ab\0\0"s);
    meta.AddValue("Lead", "  x");
    meta.AddValue("Title", "first");
    meta.AddValue("TITLE", "second");
    meta.AddValue("Utf8", "Ä\xC2\xA0"); // a no-break space is not trimmed
    // An integer of zero counts as not set and is dropped, while a negative one is kept.
    meta.AddIntValue("Zero", 0);
    meta.AddIntValue("Minus", -1);
    meta.AddIntValue("", 5);

    EXPECT_EQ(meta.GetValue("make"), "Canon");
    EXPECT_FALSE(meta.Values.contains("Blank"));
    EXPECT_EQ(meta.GetValue("nul"), "ab");
    EXPECT_EQ(meta.GetValue("Lead"), "  x");
    EXPECT_EQ(meta.GetValue("title"), "first");
    EXPECT_EQ(meta.GetValue("utf8"), "Ä\xC2\xA0");
    EXPECT_FALSE(meta.Values.contains("zero"));
    EXPECT_EQ(meta.GetValue("MINUS"), "-1");
    // Six remain: Make, Nul, Lead, Title, Utf8 and Minus. TITLE met the existing Title, as keys
    // ignore case.
    EXPECT_EQ(meta.Values.size(), 6u);

    // The dictionary itself keeps empty values; an own empty value hides the children.
    meta.Values.AddValue("Empty", "");
    meta.Children.GetOrAdd<TTestXmp>(kPriorityXmp).AddValue("Empty", "from child");
    EXPECT_TRUE(meta.Values.contains("EMPTY"));
    EXPECT_EQ(meta.GetValue("Empty"), "");
}

TEST(MetaData, GetValue_FallsThroughChildren_InPriorityOrder)
{
    TTestJpeg jpeg;
    TTestExif& exif = jpeg.Children.GetOrAdd<TTestExif>(kPriorityExif);
    TTestXmp& xmp = jpeg.Children.GetOrAdd<TTestXmp>(kPriorityXmp);
    exif.AddValue("DateTimeOriginal", "2020:01:01 00:00:00");
    xmp.AddValue("DateTimeOriginal", "2021:02:02 00:00:00");
    exif.AddValue("Model", "EOS");
    xmp.Children.GetOrAdd<TTestExif>(kPriorityExif).AddValue("Deep", "grandchild");

    ASSERT_EQ(jpeg.Children.size(), 2u);
    // The Exif child was added first, yet the XMP child stands ahead of it: the list is ordered by
    // priority, not by insertion, and lookups follow that order.
    EXPECT_EQ(&jpeg.Children[0], &xmp);
    EXPECT_EQ(jpeg.GetValue("datetimeoriginal"), "2021:02:02 00:00:00");
    EXPECT_EQ(jpeg.GetValue("MODEL"), "EOS");
    EXPECT_EQ(jpeg.GetValue("deep"), "grandchild");
    EXPECT_EQ(jpeg.GetValue("missing"), "");

    // The reader's own value hides those of both children, though it was stored last.
    jpeg.AddValue("DateTimeOriginal", "own");
    EXPECT_EQ(jpeg.GetValue("DateTimeOriginal"), "own");

    // The order of the keys decides here, not the level a value is found at: Model from a child
    // wins over the reader's own DateTimeOriginal because it is named earlier.
    EXPECT_EQ(jpeg.GetFirstValue({"missing", "Model", "DateTimeOriginal"}), "EOS");
    EXPECT_EQ(jpeg.GetFirstValue({}), "");
    EXPECT_EQ(jpeg.GetFirstValue({"missing"}), "");
}

TEST(MetaDataList, GetOrAdd_KeepsOneChildPerExactClass)
{
    TMetaData meta;
    meta.SetFileTypes({mftImage});
    TTestExif& first = meta.Children.GetOrAdd<TTestExif>(kPriorityExif);
    // The child already exists, so the priority 1 passed here is ignored and the first one stays.
    TTestExif& again = meta.Children.GetOrAdd<TTestExif>(1);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.Priority, kPriorityExif);
    // A child takes over the file types its owner had when it was added.
    EXPECT_EQ(first.FileTypes(), TMetaFileTypes{mftImage});
    EXPECT_EQ(meta.Children.FindByClass<TTestExifSubclass>(), nullptr);

    // The subclass gets a child of its own beside the one of its base class, and a search for
    // either class returns its own child.
    auto& sub = meta.Children.GetOrAdd<TTestExifSubclass>(kPriorityIptc);
    EXPECT_EQ(meta.Children.FindByClass<TTestExif>(), &first);
    EXPECT_EQ(meta.Children.FindByClass<TTestExifSubclass>(), &sub);
    auto& jfif = meta.Children.AddNew<TTestJpeg>(kPriorityJfif);
    ASSERT_EQ(meta.Children.size(), 3u);
    // Added last, the JFIF child still moves to the front; the IPTC priority puts the subclass at
    // the end.
    EXPECT_EQ(&meta.Children[0], &jfif);
    EXPECT_EQ(&meta.Children[2], &sub);
}

TEST(MetaData, IntValues_CutOrRefuseDecimals)
{
    TMetaData meta;
    meta.AddValue("a", "3.99");
    meta.AddValue("b", "abc");
    meta.AddValue("c", "-2");
    // Too large for a 32-bit integer: the result is 0, not a clipped or wrapped number.
    meta.AddValue("d", "99999999999");
    meta.AddValue("e", "12px");
    meta.AddValue("f", "+7");
    EXPECT_EQ(meta.GetIntValue("a"), 3);
    EXPECT_EQ(meta.GetIntValue("b"), 0);
    EXPECT_EQ(meta.GetIntValue("c"), -2);
    EXPECT_EQ(meta.GetIntValue("d"), 0);
    EXPECT_EQ(meta.GetIntValue("e"), 0);
    EXPECT_EQ(meta.GetIntValue("f"), 7);
    EXPECT_EQ(meta.GetIntValue("missing"), 0);
    // GetFirstIntValue does not cut decimals: the same "3.99" that gives 3 through GetIntValue
    // gives 0 here.
    EXPECT_EQ(meta.GetFirstIntValue({"a"}), 0);
    EXPECT_EQ(meta.GetFirstIntValue({"b", "c"}), 0); // "abc" is the first non-empty value
    EXPECT_EQ(meta.GetFirstIntValue({"missing", "c"}), -2);
}

TEST(MetaData, ParseExifDateTime_ReadsDatesAndTimes)
{
    // Left-out time fields are midnight, which is also what a date without a time must parse to.
    auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return encodeDateTime({y, mo, d, h, mi, s, 0});
    };
    struct Case
    {
        std::string_view text;
        TDateTime expected;
    };
    // A result of 0 means no valid date. A time needs its seconds, and impossible values such as
    // 30 February or hour 24 are refused, not rolled over. In the colon form a fraction and an
    // offset after the seconds are ignored.
    const Case cases[] = {
        {"2021:03:04 05:06:07", at(2021, 3, 4, 5, 6, 7)},
        {"2021:03:04", at(2021, 3, 4)},
        {"2021-03-04", at(2021, 3, 4)},
        {"2021:03:04 05:06", 0},
        {"2021:03:04 05:06:07.123+02:00", at(2021, 3, 4, 5, 6, 7)},
        {"0000:00:00 00:00:00", 0},
        {"2021:13:04 05:06:07", 0},
        {"2021:02:30 05:06:07", 0},
        {"2021:03:04 24:00:00", 0},
        {"    :  :     :  :  ", 0},
        {"abcd:ef:gh ij:kl:mn", 0},
        {"", 0},
        // Berlin: UTC+1 in winter, UTC+2 in summer, by the rules of the date itself.
        {"UTC2021:01:04 05:06:07", at(2021, 1, 4, 6, 6, 7)},
        {"utc 2021:07:04 05:06:07", at(2021, 7, 4, 7, 6, 7)},
        {"UTC2021:07:04 05:06", 0},
        {"2021-07-04T05:06:07Z", at(2021, 7, 4, 7, 6, 7)},
        {"2021-01-04T05:06:07.25Z", at(2021, 1, 4, 6, 6, 7)},
        {"2021-07-04T05:06:07+02:00", at(2021, 7, 4, 5, 6, 7)},
        {" 2021:03:04 05:06:07", at(2021, 3, 4, 5, 6, 7)},
    };
    // The test sets no time zone, so the UTC rows hold only where local time is Berlin's: 05:06:07
    // UTC becomes 06:06:07 in January and 07:06:07 in July. The row with +02:00 in July names
    // Berlin's own summer offset, so its clock time stays the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(TMetaData::ParseExifDateTime(c.text), c.expected);
    }

    TMetaData meta;
    meta.AddValue("DateTimeOriginal", "2021:03:04 05:06:07");
    EXPECT_DOUBLE_EQ(meta.GetDateTimeValue("datetimeoriginal"), at(2021, 3, 4, 5, 6, 7));
    EXPECT_EQ(meta.GetDateTimeValue("missing"), 0);
}

TEST(MetaData, NormalizeKey_MakesStoredKeyNames)
{
    struct Case
    {
        std::string_view key, expected;
    };
    // Only the part up to the first colon is removed, so "a:b:c" keeps its second colon as "B:c".
    // A name that then starts with # gives an empty key. Dashes and underscores vanish and the
    // next letter is capitalised: "svg:stroke-width" becomes "StrokeWidth".
    const Case cases[] = {
        {"dc:title", "Title"},
        {"#comment", ""},
        {"svg:#comment", ""},
        {"svg:stroke-width", "StrokeWidth"},
        {"date-time_original", "DateTimeOriginal"},
        {"photoshop:date_created", "DateCreated"},
        {"a:b:c", "B:c"},
        {"already", "Already"},
        {"x--y", "XY"},
        {"_a", "A"},
        {"", ""},
        {"ns:", ""},
    };
    const TMetaData meta;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(meta.NormalizeKey(c.key), c.expected);
    }
}

TEST(MetaKeyRegistry, KeepsTheFirstSpelling_AndCollectsKinds)
{
    TMetaKeyRegistry registry;
    TMetaDataDictionary image(registry);
    image.FileTypes = {mftImage};
    TMetaDataDictionary exifTool(registry);
    exifTool.FileTypes = {mftExifTool};
    TMetaDataDictionary untyped(registry);

    image.AddValue("ImageWidth", "640");
    // The other spelling meets the same entry: the name stays "ImageWidth", and the ExifTool kind
    // is added to its file types.
    exifTool.AddValue("imagewidth", "640");
    exifTool.AddValue("IMAGEWIDTH", "ignored, already present");
    exifTool.AddValue("ExifToolOnly", "x");
    exifTool.AddValue("@Hidden", "x");
    image.AddValue("@Internal", "x");
    untyped.AddValue("Untyped", "x");
    image.AddValue("apple", "1");
    image.AddValue("Banana", "2");

    const auto entry = registry.find("imagewidth");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Name, "ImageWidth");
    EXPECT_EQ(entry->FileTypes, (TMetaFileTypes{mftImage, mftExifTool}));
    EXPECT_EQ(registry.find("untyped")->FileTypes, TMetaFileTypes{});

    // The general list leaves out names starting with @ and keys known from ExifTool alone.
    // Sorting ignores case, otherwise "Banana" would precede "apple".
    EXPECT_EQ(registry.allKeyNames(),
              (std::vector<std::string>{"apple", "Banana", "ImageWidth", "Untyped"}));
    // The list of one kind does keep the @ names, and a key stored without a file type appears in
    // none of these.
    EXPECT_EQ(registry.allKeyNamesOfKind(mftImage),
              (std::vector<std::string>{"@Internal", "apple", "Banana", "ImageWidth"}));
    EXPECT_EQ(registry.allKeyNamesOfKind(mftExifTool),
              (std::vector<std::string>{"@Hidden", "ExifToolOnly", "ImageWidth"}));

    // Lines use the registered spelling even where this dictionary stored another.
    EXPECT_EQ(exifTool.GetKeyNames(),
              (std::vector<TMetaKeyValue>{
                  {"@Hidden", "x"}, {"ExifToolOnly", "x"}, {"ImageWidth", "640"}}));
    exifTool.clear();
    EXPECT_TRUE(exifTool.empty());
    // Clearing the dictionary lets go of its keys, but the registry still offers them until newer
    // ones push them out.
    EXPECT_TRUE(registry.find("exiftoolonly"));
}

TEST(MetaKeyRegistry, LetsGoOfKeysNoDictionaryHolds_KeepingTheLastOnes)
{
    TMetaKeyRegistry registry;
    TMetaDataDictionary live(registry);
    live.FileTypes = {mftImage};
    live.AddValue("ImageWidth", "640");
    // More than twice the limit, so that letting go of the flood must drop keys and not just reach
    // the limit.
    const std::size_t floodKeys = kMaxRetiredKeys * 2 + 100;
    {
        TMetaDataDictionary flood(registry);
        for (std::size_t i = 0; i < floodKeys; ++i)
            flood.AddValue("Flood" + std::to_string(i), "v");
        // While a dictionary holds them, keys are not limited in number; the one extra is
        // ImageWidth.
        EXPECT_EQ(registry.size(), floodKeys + 1);
    }
    // The keys of a file whose values are gone do not stay for the program's life; those let go
    // last are still offered, and a key a dictionary holds is never dropped.
    EXPECT_EQ(registry.size(), kMaxRetiredKeys + 1);
    EXPECT_EQ(registry.retiredCount(), kMaxRetiredKeys);
    // The registry is searched by lower-case key. The first flood key was let go earliest and is
    // gone, the last one is still there.
    EXPECT_FALSE(registry.find("flood0"));
    const std::string last = "Flood" + std::to_string(floodKeys - 1);
    EXPECT_EQ(registry.find(asciiLower(last))->Name, last);
    EXPECT_EQ(registry.find("imagewidth")->Name, "ImageWidth");
    EXPECT_EQ(live.GetKeyNames(), (std::vector<TMetaKeyValue>{{"ImageWidth", "640"}}));

    // A key let go and stored again keeps its first spelling, and is held again.
    TMetaDataDictionary again(registry);
    // Held by this dictionary from here on, the key no longer counts as let go, so the long names
    // below cannot push it out.
    again.AddValue(asciiLower(last), "w");
    EXPECT_EQ(again.GetKeyNames(), (std::vector<TMetaKeyValue>{{last, "w"}}));
    {
        // Some 10 million bytes of names, each longer than 2000 bytes, so at most
        // kMaxRetiredKeyBytes / 2000 of them can stay. Two held keys come on top, which keeps the
        // size below that quotient plus 3.
        TMetaDataDictionary longNames(registry);
        for (int i = 0; i < 5000; ++i)
            longNames.AddValue(std::to_string(i) + std::string(2000, 'x'), "v");
    }
    // Long names let go are bounded by their memory as well as by their number.
    EXPECT_LT(registry.size(), kMaxRetiredKeyBytes / 2000 + 3);
    EXPECT_TRUE(registry.find(asciiLower(last)));
    EXPECT_TRUE(registry.find("imagewidth"));
}

TEST(MetaKeyRegistry, ProcessWideRegistry_ListsReaderKeys)
{
    TMetaData reader;
    reader.SetFileTypes({mftAudio});
    reader.Children.GetOrAdd<TTestXmp>(kPriorityXmp).AddValue("MetaDataTestChildKey", "v");
    reader.AddValue("MetaDataTestAudioKey", "v");
    TMetaDataDictionary exifTool;
    exifTool.FileTypes = {mftExifTool};
    exifTool.AddValue("MetaDataTestExifToolKey", "v");

    // Other readers in the same process may have entered keys too, so the test asks for single
    // names and does not compare the whole list.
    const auto all = TMetaDataDictionary::GetAllKeyNames();
    auto listed = [&](std::string_view name) {
        return std::find(all.begin(), all.end(), name) != all.end();
    };
    EXPECT_TRUE(listed("MetaDataTestAudioKey"));
    EXPECT_TRUE(listed("MetaDataTestChildKey"));
    EXPECT_FALSE(listed("MetaDataTestExifToolKey"));
    const auto audio = TMetaDataDictionary::GetAllKeyNamesOfKind(mftAudio);
    // The child's key is listed under audio because the child took over its owner's file type.
    EXPECT_NE(std::find(audio.begin(), audio.end(), "MetaDataTestChildKey"), audio.end());
}

TEST(MetaData, LoadFromStream_KeepsWhatWasRead_WhenDataIsCorrupt)
{
    // Two records are cut: one inside the child's block and one at the end of the file. Each
    // claims a longer name than there are bytes left, and each must stop only the reader it
    // belongs to.
    const std::string bytes =
        record('v', "Title", "Hello") + record('x', "", record('v', "Model", "EOS") + "v\x05Br") +
        record('v', "Artist", "After the bad block") + "v\x04Cut"; // the file ends inside a record
    const TByteSource source = sourceOf(bytes);
    TRecordMeta meta;
    TByteReader stream = source.reader();
    meta.LoadFromStream(stream);

    EXPECT_EQ(meta.GetValue("Title"), "Hello");
    // The child stopped at its own bad record and kept its first value; the parent went on.
    EXPECT_EQ(meta.GetValue("Model"), "EOS");
    EXPECT_FALSE(meta.Children[0].loadError().empty());
    EXPECT_EQ(meta.GetValue("Artist"), "After the bad block");
    // The parent's error comes from its own cut record at the end; the child's error is kept on
    // the child.
    EXPECT_FALSE(meta.loadError().empty());
}

TEST(MetaData, LoadFromFile_ReadsRegularFiles_AndRaisesOtherwise)
{
    test::TTempDir dir;
    const std::string path = dir.write("a.rec", record('v', "Title", "From file"));
    TRecordMeta meta;
    meta.LoadFromFile(path);
    EXPECT_EQ(meta.GetValue("title"), "From file");
    EXPECT_TRUE(meta.loadError().empty());

    TRecordMeta missing;
    // A file that cannot be read raises an exception, unlike damaged contents, which are only
    // recorded in loadError.
    EXPECT_THROW(missing.LoadFromFile(dir.file("missing.rec")), TReadError);
    // Opening a FIFO for reading normally waits until something opens it for writing, so it must
    // be refused or the load could hang.
    const std::string fifo = dir.file("x.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(missing.LoadFromFile(fifo), TReadError);
}

TEST(MetaData, GetThumbnailStream_CopiesOnlyARangeInsideTheFile)
{
    test::TTempDir dir;
    const std::string path = dir.write("t.jpg", "0123456789");
    TMetaData meta;
    // Offsets count from the start of the file: 2 with length 3 takes bytes 2 to 4, "234".
    meta.ThumbnailOffset = 2;
    meta.ThumbnailLength = 3;
    ASSERT_TRUE(meta.HasThumbnail());
    const auto thumb = meta.GetThumbnailStream(path);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(std::string(thumb->begin(), thumb->end()), "234");

    struct Case
    {
        std::string_view name;
        std::int64_t offset, length;
    };
    // The file has 10 bytes, so offset 8 with length 3 would end at 11. The last row needs a check
    // that does not simply add offset and length, as that sum does not fit in 64 bits.
    const Case cases[] = {
        {"reaches past the end", 8, 3},
        {"negative length", 2, -1},
        {"negative offset", -2, 3},
        {"offset past the end", 11, 1},
        {"sum overflows", INT64_MAX, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meta.ThumbnailOffset = c.offset;
        meta.ThumbnailLength = c.length;
        EXPECT_FALSE(meta.GetThumbnailStream(path));
    }

    // Without a thumbnail the file is never opened, so a missing file raises nothing.
    meta.ThumbnailOffset = 0;
    meta.ThumbnailLength = 3;
    EXPECT_FALSE(meta.HasThumbnail());
    EXPECT_FALSE(meta.GetThumbnailStream(dir.file("missing.jpg")));
    meta.ThumbnailOffset = 2;
    // With a usable range the file does get opened, so its absence now raises.
    EXPECT_THROW(meta.GetThumbnailStream(dir.file("missing.jpg")), TReadError);
}

TEST(MetaFileTypes, IsOneBytePerKindBit)
{
    EXPECT_EQ(TMetaFileTypes{mftExifTool}.toByte(), 0x40);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces. The two kinds give bits 0 and 2, together 0x05.
    EXPECT_EQ((TMetaFileTypes{mftUnknown, mftImage}.toByte()), 0x05);
    EXPECT_TRUE(TMetaFileTypes::fromByte(0x18).contains(mftVideo));
    EXPECT_TRUE(TMetaFileTypes::fromByte(0x18).contains(mftAudio));
    EXPECT_FALSE(TMetaFileTypes::fromByte(0x18).contains(mftImage));
    EXPECT_TRUE(TMetaFileTypes{}.empty());
}

} // namespace
} // namespace nmw

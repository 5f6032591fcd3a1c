// The memory budget of a load: what each stored key and value costs is counted where readers
// store it, so a file of very many distinct key names is read in memory in proportion to its
// size, whichever reader reads it, and its keys do not stay once its values are gone.
//
// The flood files are scaled down from the ones of the reader memory bench, and each is read
// within a budget of a small floor, so that the bound shows at a megabyte.

#include "metadata/load_budget.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "metadata/formats/qtff_reader.h"
#include "metadata/formats/zip_document_readers.h"
#include "metadata/image_readers.h"
#include "metadata/jpeg2000_reader.h"
#include "metadata/meta_data.h"
#include "metadata/xmp_reader.h"
#include "support/heap_peak.h"
#include "support/key_flood_files.h"
#include "support/media_bytes.h"

namespace nmw {
namespace {

using test::be;

constexpr std::uint64_t kSmallFloor = 256 * 1024;

TEST(MetaLoadBudget, DictionaryCountsEachEntry_AndRefusesOnceSpent)
{
    TMetaKeyRegistry registry;
    TMetaDataDictionary values(registry);
    TMetaLoadBudget budget(0, kLoadBytesPerInputByte, 64 * 1024);
    {
        const TMetaLoadScope scope(budget);
        // A short key with a value of one byte costs its entries, not its three bytes.
        for (int i = 0; i < 100; ++i)
            values.AddValue("k" + std::to_string(i), "v");
        EXPECT_GE(budget.taken(), 100 * (kDictionaryEntryCost + kRegistryEntryCost));

        int stored = 100;
        EXPECT_THROW(for (;; ++stored) values.AddValue("k" + std::to_string(stored), "v"),
                     TCorruptData);
        EXPECT_EQ(values.size(), static_cast<std::size_t>(stored));
        EXPECT_FALSE(values.contains("k" + std::to_string(stored)));
        // Spent is spent: a smaller value than the one refused does not slip in.
        EXPECT_THROW(values.AddValue("k", ""), TCorruptData);
        EXPECT_THROW(values.AppendToValue("k1", std::string(100, 'x')), TCorruptData);
    }
    // Outside a load nothing is counted.
    values.AddValue("after the load", "v");
    EXPECT_TRUE(values.contains("after the load"));
}

TEST(MetaLoadBudget, ReaderKeepsWhatItStored_WhenItsBudgetIsSpent)
{
    const std::string png = test::pngOfDistinctXmpProperties(20000);
    const TByteSource source = TByteSource::fromMemory(test::bytesOf(png));
    TMetaLoadBudget budget(png.size(), kLoadBytesPerInputByte, kSmallFloor);
    TPngMeta reader;
    {
        const TMetaLoadScope scope(budget);
        TByteReader stream = source.reader();
        reader.LoadFromStream(stream);
    }
    EXPECT_TRUE(budget.spent());
    EXPECT_EQ(reader.GetValue("ImageWidth"), "1");
    const TXmp* xmp = reader.Children.FindByClass<TXmp>();
    ASSERT_NE(xmp, nullptr);
    EXPECT_NE(xmp->loadError().find(kLoadBudgetSpent), std::string::npos);
    EXPECT_GT(xmp->Values.size(), 100u);
    EXPECT_LT(xmp->Values.size(), 20000u);
}

// A QuickTime movie whose "keys" box names count keys and whose item list gives each a value.
std::string movieOfDistinctKeys(std::size_t count)
{
    const auto atom = [](std::string_view type, std::string_view body) {
        return be(body.size() + 8, 4) + std::string(type) + std::string(body);
    };
    std::string keys = std::string(4, '\0') + be(count, 4);
    std::string items;
    for (std::size_t i = 0; i < count; ++i) {
        keys += atom("mdta", "k" + std::to_string(i));
        items += atom(be(i + 1, 4), atom("data", be(1, 4) + be(0, 4) + "v"));
    }
    const std::string meta = std::string(4, '\0') + atom("keys", keys) + atom("ilst", items);
    return atom("ftyp", "qt  " + std::string(4, '\0')) + atom("moov", atom("meta", meta));
}

void loadStream(TMetaData& reader, const std::string& bytes)
{
    const TByteSource source = TByteSource::fromMemory(test::bytesOf(bytes));
    TByteReader stream = source.reader();
    reader.LoadFromStream(stream);
}

void loadZip(TZipDocumentMeta& reader, const std::string& bytes)
{
    try {
        reader.LoadFromZipBytes(test::bytesOf(bytes));
    } catch (const TCorruptData&) {
        // A member that does not fit the budget ends the load; what is measured is the cost.
    }
}

struct TFloodCase
{
    const char* name;
    std::function<std::string()> build;
    std::function<std::unique_ptr<TMetaData>(const std::string&)> read;
};

template <class T> std::unique_ptr<TMetaData> streamed(const std::string& bytes)
{
    auto reader = std::make_unique<T>();
    loadStream(*reader, bytes);
    return reader;
}

template <class T> std::unique_ptr<TMetaData> unzipped(const std::string& bytes)
{
    auto reader = std::make_unique<T>();
    loadZip(*reader, bytes);
    return reader;
}

TEST(MetaLoadBudget, FilesOfManyDistinctKeys_AreReadInMemoryInProportionToTheirSize)
{
    const std::vector<TFloodCase> cases = {
        {"JPEG 2000 XML box of distinct elements",
         [] { return test::jp2OfDistinctElements(30000); }, streamed<TJpeg2000Meta>},
        {"DOCX of distinct custom properties",
         [] { return test::docxOfDistinctProperties(25000, 150000); }, unzipped<TOOXmlMeta>},
        {"ODT of user fields", [] { return test::odtOfUserFields(24000, 100000); },
         unzipped<TOdfMeta>},
        {"PNG whose XMP has distinct properties",
         [] { return test::pngOfDistinctXmpProperties(75000); }, streamed<TPngMeta>},
        {"QuickTime metadata keys", [] { return movieOfDistinctKeys(30000); }, streamed<TQtffMeta>},
    };
    for (const TFloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.build();
        const auto size = static_cast<std::int64_t>(bytes.size());
        const std::int64_t base = test::HeapBytesInUse();
        std::int64_t peak = 0;
        {
            std::unique_ptr<TMetaData> reader;
            TMetaLoadBudget budget(bytes.size(), kLoadBytesPerInputByte, kSmallFloor);
            peak = test::PeakHeapDuring([&] {
                const TMetaLoadScope scope(budget);
                reader = c.read(bytes);
            });
        }
        EXPECT_LT(peak, 20 * size + (1 << 20)) << "file of " << size << " bytes";
        // The reader is gone: what stays is at most the keys the registry keeps of it.
        EXPECT_LT(test::HeapBytesInUse() - base,
                  static_cast<std::int64_t>(kMaxRetiredKeyBytes + (1 << 20)));
    }
}

} // namespace
} // namespace nmw

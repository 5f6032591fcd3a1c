/*
 * Walks a block of IPTC datasets and stores the named ones as text values. ReadFromStream finds
 * the first dataset and parses each header, then StoreDataset decides whether the data is a
 * character set declaration, unnamed, a repeat or new, and ReadDatasetValue turns the bytes into
 * text. The path through StoreDataset has to consume exactly the declared length, because the loop
 * takes the next byte for a new marker. One reader can load several blocks: the UTF-8 flag starts
 * afresh with each, while the block number and the record of stored pairs carry over so that
 * repeats can be recognised.
 */
#include "metadata/iptc_reader.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "metadata/code_pages.h"
#include "metadata/stream_strings.h"

namespace nmw {

namespace {

using TDatasetNames = std::unordered_map<std::uint16_t, std::string_view>;

// Packs both numbers into one map key, record in the high byte: record 2, dataset 25 gives 0x0219.
// The record must be part of it because the two tables reuse numbers, such as 20 and 55.
constexpr std::uint16_t key(std::uint8_t record, std::uint8_t dataset)
{
    return static_cast<std::uint16_t>(record << 8 | dataset);
}

// The dataset names of IIM 4.2, records 2 and 3.
const TDatasetNames& datasetNames()
{
    // Built on the first call and kept for the rest of the run. The views refer to string
    // literals, so a name handed out by DatasetName stays valid.
    static const TDatasetNames names = [] {
        struct TEntry
        {
            std::uint8_t dataset;
            std::string_view name;
        };
        // Being listed here is what makes a dataset stored at all, and the name is the key its
        // value is stored under. Datasets with the same name would therefore be joined into one
        // value.
        static constexpr TEntry kApplication[] = {
            {0, "ApplicationRecordVersion"},
            {3, "ObjectTypeReference"},
            {4, "ObjectAttributeReference"},
            {5, "ObjectName"},
            {7, "EditStatus"},
            {8, "EditorialUpdate"},
            {10, "Urgency"},
            {12, "SubjectReference"},
            {15, "Category"},
            {20, "SupplementalCategories"},
            {22, "FixtureIdentifier"},
            {25, "Keywords"},
            {26, "ContentLocationCode"},
            {27, "ContentLocationName"},
            {30, "ReleaseDate"},
            {35, "ReleaseTime"},
            {37, "ExpirationDate"},
            {38, "ExpirationTime"},
            {40, "SpecialInstructions"},
            {42, "ActionAdvised"},
            {45, "ReferenceService"},
            {47, "ReferenceDate"},
            {50, "ReferenceNumber"},
            {55, "DateCreated"},
            {60, "TimeCreated"},
            {62, "DigitalCreationDate"},
            {63, "DigitalCreationTime"},
            {65, "OriginatingProgram"},
            {70, "ProgramVersion"},
            {75, "ObjectCycle"},
            {80, "By-line"},
            {85, "By-lineTitle"},
            {90, "City"},
            {92, "Sub-location"},
            {95, "Province-State"},
            {100, "Country-PrimaryLocationCode"},
            {101, "Country-PrimaryLocationName"},
            {103, "OriginalTransmissionReference"},
            {105, "Headline"},
            {110, "Credit"},
            {115, "Source"},
            {116, "CopyrightNotice"},
            {118, "Contact"},
            {120, "Caption-Abstract"},
            {121, "LocalCaption"},
            {122, "Writer-Editor"},
            {130, "ImageType"},
            {131, "ImageOrientation"},
            {135, "LanguageIdentifier"},
            {150, "AudioType"},
            {151, "AudioSamplingRate"},
            {152, "AudioSamplingResolution"},
            {153, "AudioDuration"},
            {154, "AudioOutcue"},
            {184, "JobID"},
            {185, "MasterDocumentID"},
            {186, "ShortDocumentID"},
            {187, "UniqueDocumentID"},
            {188, "OwnerID"},
            {221, "Prefs"},
            {225, "ClassifyState"},
            {228, "SimilarityIndex"},
            {230, "DocumentNotes"},
            {231, "DocumentHistory"},
            {232, "ExifCameraInfo"},
        };
        static constexpr TEntry kNewsPhoto[] = {
            {0, "NewsPhotoVersion"},
            {10, "PictureNumber"},
            {20, "ImageWidth"},
            {30, "ImageHeight"},
            {40, "PixelWidth"},
            {50, "PixelHeight"},
            {55, "SupplementalType"},
            {60, "ColorRepresentation"},
            {64, "InterchangeColorSpace"},
            {65, "ColorSequence"},
            {84, "NumIndexEntries"},
            {86, "BitsPerSample"},
            {90, "SampleStructure"},
            {100, "ScanningDirection"},
            {102, "ImageRotation"},
            {120, "QuantizationMethod"},
            {130, "ExcursionTolerance"},
            {135, "BitsPerComponent"},
            {140, "MaximumDensityRange"},
            {145, "GammaCompensatedValue"},
        };
        TDatasetNames table;
        for (const TEntry& e : kApplication)
            table.emplace(key(2, e.dataset), e.name);
        for (const TEntry& e : kNewsPhoto)
            table.emplace(key(3, e.dataset), e.name);
        return table;
    }();
    return names;
}

bool isOneOf(std::uint8_t value, std::initializer_list<std::uint8_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The application record's dates, times and codes in readable form.
std::string formatApplicationText(std::uint8_t dataset, std::string text)
{
    // A date such as "20240131" becomes "2024-01-31". The length test keeps substr within the
    // text, and a date of another length passes through unchanged; the characters themselves are
    // not checked for being digits.
    if (isOneOf(dataset, {30, 37, 55, 62}) && text.size() == 8)
        return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
    // A time with its zone offset, "143005+0200", becomes "14:30:05+02:00"; the middle piece of
    // three characters carries the seconds together with the sign.
    if (isOneOf(dataset, {35, 38, 60, 63}) && text.size() == 11)
        return text.substr(0, 2) + ":" + text.substr(2, 2) + ":" + text.substr(4, 3) +
               text.substr(7, 2) + ":" + text.substr(9, 2);
    if (dataset == 75) {
        if (text == "a")
            return "morning";
        if (text == "p")
            return "evening";
        if (text == "b")
            return "both";
    }
    if (dataset == 131) {
        if (text == "P")
            return "Portrait";
        if (text == "L")
            return "Landscape";
        if (text == "S")
            return "Square";
    }
    // Codes without a readable form, and datasets without a rule above, keep their text as it was.
    return text;
}

// The envelope record's coded character set (1:90) that declares UTF-8: ESC % G (ISO 2022).
constexpr std::string_view kUtf8CharacterSet = "\x1B%G";

} // namespace

std::string_view TIptc::DatasetName(std::uint8_t record, std::uint8_t dataset)
{
    const auto& names = datasetNames();
    const auto it = names.find(key(record, dataset));
    return it == names.end() ? std::string_view() : it->second;
}

void TIptc::ReadFromStream(TByteReader& stream)
{
    // A declaration holds for its own block only; without this reset the next block's text would
    // be decoded by the previous block's character set.
    utf8Declared_ = false;
    ++block_;
    if (stream.u8() == 0x1C)
        stream.seek(stream.position() - 1);
    else
        SkipBytes(stream, 11); // the rest of the Photoshop resource header "8BIM"...
    // Five bytes of header and at least one more must be left. A wrong marker ends the walk
    // quietly, so what was stored before it is kept.
    while (stream.remaining() >= 6) {
        const std::uint8_t marker = stream.u8();
        const std::uint8_t record = stream.u8();
        const std::uint8_t dataset = stream.u8();
        if (marker != 0x1C)
            return;
        std::uint64_t length = stream.u16be();
        // An extended dataset: the top bit announces a 32-bit length after the field.
        if (length & 0x8000)
            length = stream.u32be();
        StoreDataset(length, record, dataset, stream);
    }
}

void TIptc::StoreDataset(std::uint64_t length, std::uint8_t record, std::uint8_t dataset,
                         TByteReader& stream)
{
    const std::string_view name = DatasetName(record, dataset);
    // The coded character set comes in the envelope record, before the datasets it applies to.
    if (record == 1 && dataset == 90) {
        // This test stands before the name lookup because record 1 has no names and would
        // otherwise be skipped as unknown. A different character set turns the flag off again.
        utf8Declared_ = stream.string(length) == kUtf8CharacterSet;
        return;
    }
    if (name.empty()) {
        // The length comes from a field of at most 32 bits, so it fits the signed type.
        SkipBytes(stream, checkedCast<std::int64_t>(length));
        return;
    }
    // The value is read before it is judged, so an empty or repeated one still moves the cursor
    // past its data.
    const std::string value = ReadDatasetValue(record, dataset, length, stream);
    if (value.empty())
        return;
    // The zero byte keeps name and value apart within the key. An existing pair keeps the number
    // of the block that first stored it, so repeats inside one block are kept and those from an
    // earlier block are dropped: "sea", "sea" in block 1 and "sea", "sky" in block 2 give "sea,
    // sea, sky".
    const auto [known, isNew] = storedBy_.try_emplace(std::string(name) + '\0' + value, block_);
    if (!isNew && known->second != block_)
        return;
    // Joined in place: rebuilding the whole value for each repeat made a file of many thousand
    // keywords cost time in the square of their number.
    if (const std::string* stored = Values.find(name); stored != nullptr && !stored->empty())
        Values.AppendToValue(name, ", " + value);
    else
        AddValue(name, value);
}

std::string TIptc::ReadDatasetValue(std::uint8_t record, std::uint8_t dataset, std::uint64_t length,
                                    TByteReader& stream)
{
    const auto numberThenSkip = [&](int size) {
        // The number is read from the dataset's first bytes even when its declared length is
        // shorter; the cursor then ends exactly length bytes on.
        TByteReader number = stream;
        // Read through a copy of the reader, so this does not move the caller's cursor. Bytes 00
        // 04 with size 2 give "4"; a zero gives "0", which is not empty and is therefore stored.
        const std::uint32_t value = size == 2 ? number.u16be() : number.u8();
        SkipBytes(stream, checkedCast<std::int64_t>(length));
        return std::to_string(value);
    };
    // Dataset 0 is the version number in both named records. The other numbers are binary only in
    // record 3; in record 2 the same ones, such as 20 or 40, hold text.
    if (dataset == 0 || (record == 3 && isOneOf(dataset, {20, 30, 40, 50, 60, 84, 86, 140, 145})))
        return numberThenSkip(2);
    if (record == 3 && isOneOf(dataset, {55, 64, 65, 90, 100, 102, 120, 130, 135}))
        return numberThenSkip(1);
    // Long captions are stored whole; the byte reader refuses a length past the block's end.
    const std::string bytes = stream.string(length);
    std::string text = utf8Declared_ ? repairedUtf8(bytes) : utf8OrWindows1252(bytes);
    // Formatting comes after decoding and is limited to record 2, since its rules go by dataset
    // number alone and 55, a date there, is something else in record 3.
    if (record == 2)
        text = formatApplicationText(dataset, std::move(text));
    return text;
}

} // namespace nmw

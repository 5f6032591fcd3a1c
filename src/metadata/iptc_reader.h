#pragma once

// IPTC Information Interchange Model datasets (IIM 4.2): the named datasets of the application
// record (2) and the news photo record (3) stored as text, repeated datasets (keywords) joined
// into one value in file order. Fed from a JPEG "Photoshop 3.0" segment or "AXS!" trailer, from
// the EXIF IPTC-NAA tag, and from PSD and XCF files.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "metadata/meta_data.h"

namespace nmw {

class TIptc : public TMetaData
{
public:
    // The name of a dataset, or empty text for one that is not stored.
    static std::string_view DatasetName(std::uint8_t record, std::uint8_t dataset);

protected:
    // The cursor stands on the first dataset (a 0x1C byte) or on the 12-byte header of the one
    // Photoshop image resource that holds the datasets; they run to the end of the stream.
    void ReadFromStream(TByteReader& stream) override;

private:
    // Reads exactly length bytes (the dataset's data) and returns its text.
    std::string ReadDatasetValue(std::uint8_t record, std::uint8_t dataset, std::uint64_t length,
                                 TByteReader& stream);
    void StoreDataset(std::uint64_t length, std::uint8_t record, std::uint8_t dataset,
                      TByteReader& stream);

    // The envelope record declared the text datasets to be UTF-8; otherwise their text is UTF-8
    // when valid, else Windows-1252.
    bool utf8Declared_ = false;
    // Writers that keep an old block beside a new one repeat its datasets: each name and value
    // stored, with the number of the block that stored it, so a later block adds only what is new.
    std::unordered_map<std::string, std::uint32_t> storedBy_;
    std::uint32_t block_ = 0;
};

} // namespace nmw

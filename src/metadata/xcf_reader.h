#pragma once

// GIMP images (.xcf): version, size and base type from the header, the compression property and
// the metadata parasites (the EXIF block, the XMP packet, and GIMP's own XML list of EXIF, XMP and
// IPTC tags). Layers and pixels are never read.

#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TXcfMeta : public TMetaData
{
public:
    // "Exif.Image.Make" gives the key "Make" and the group "Exif"; "Xmp.dc.title" gives "Title"
    // and "Xmp". A last part holding "/" (or none at all) gives an empty key.
    static void SplitGimpTagName(std::string_view name, std::string& key, std::string& group);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    // Reads the header; false for a file that is no XCF this reader knows.
    bool ReadXcfHeader(TByteReader& stream);
    // One image property; false at the end of the list.
    bool ReadXcfProperty(TByteReader& stream);
    static std::string ReadXcfString(TByteReader& stream);
    void ReadParasites(TByteReader parasites);
    void ReadImageMetadata(TByteReader& payload, std::uint32_t size);
    void StoreGimpTag(const std::string& key, const std::string& value, std::string_view group);
};

} // namespace nmw

#pragma once

// QuickTime movies and ISO base media files (ISO/IEC 14496-12: MP4, M4A, MOV, and the HEIF
// family: HEIC, AVIF, CR3): movie duration and times, picture size, frame rate, codec and audio
// properties, user-data texts, iTunes-style item lists and QuickTime metadata keys, ISO 6709
// locations as GPS values, embedded XMP (child TXmp) and EXIF (child TExif). HEIF images keep
// their EXIF and XMP as items of a "meta" box, located through "iinf" and "iloc".
//
// Every box is read within its parent's bytes, nesting is limited, and a damaged box size ends
// the walk with the values read so far.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

// Boxes nested in boxes; real files nest fewer than ten deep.
inline constexpr int kMaxAtomDepth = kMaxNestingDepth;
// The most bytes one HEIF item (EXIF or XMP) may gather from its extents.
inline constexpr std::uint64_t kMaxHeifItemBytes = kMaxReadBytes;

// One "infe" entry.
struct TQtffInformation
{
    std::uint8_t Version = 0;
    std::string ItemType;
    std::string ItemName;
    std::string ContentType;
    std::string ContentEncoding;
    std::string ItemUriType;
    std::uint16_t ProtectionIndex = 0;
    std::uint32_t ItemID = 0;
};

struct TQtffItemLocationExtent
{
    std::uint64_t ExtentIndex = 0;
    std::uint64_t ExtentOffset = 0;
    std::uint64_t ExtentLength = 0;
};

// One "iloc" item.
struct TQtffItemLocation
{
    std::uint64_t BaseOffset = 0;
    std::uint8_t Version = 0;
    std::uint32_t ItemID = 0;
    std::uint16_t DataReferenceIndex = 0;
    std::uint8_t ConstructionMethod = 0;
    std::vector<TQtffItemLocationExtent> Extents;
};

class TQtffMeta : public TMetaData
{
public:
    // LocationISO6709 and GPSCoordinates become GPSLatitude, GPSLongitude and GPSAltitude.
    void AddValue(std::string_view name, std::string_view value) override;

    // The larger picture wins: a stored size is replaced when the new one is wider or higher.
    void SetImageSize(std::uint32_t width, std::uint32_t height);

    // "+37.3349-122.0090+031.130/" to "37 deg 20' 5.64\" N", "122 deg 0' 32.40\" W", "31.130".
    static bool ParseIso6709(std::string_view text, std::string& latitude, std::string& longitude,
                             std::string& altitude);
    // One ISO 6709 number (decimal degrees, degrees and decimal minutes, or degrees, minutes and
    // seconds, told apart by where the "." stands) as degrees, minutes and seconds.
    static std::string FormatDms(bool isLatitude, std::string_view number, char sign);
    // com.apple.quicktime.location.ISO6709 gives "LocationISO6709".
    static std::string NormalizeMdtaKey(std::string_view key);

    // Bytes the last load copied out of the file for HEIF items. All items together never gather
    // more than the file holds, whatever their extents claim.
    std::uint64_t heifItemBytes() const { return heifItemBytes_; }

protected:
    void ReadFromStream(TByteReader& stream) override;
    // Reads body as a "meta" box of file, whose offsets the HEIF items count from: the HEIF item
    // path on its own, for its fuzz target.
    void ReadMetaBox(const TByteReader& file, TByteReader& body);
    // Protected so that a test can run it over a box of its own.
    void ReadItemLocations(TByteReader& body, std::vector<TQtffItemLocation>& locations);

private:
    struct TItem
    {
        std::string name;
        std::string value;
    };

    bool ReadFirstAtom(TByteReader& stream);
    // Reads a box header; on a damaged size the walk of the whole file ends (false).
    bool ReadAtomHeader(TByteReader& stream, std::string& type, std::uint64_t& bodySize);
    void ReadAtom(TByteReader& stream);
    void ReadContainer(TByteReader& body);
    void ReadMovieHeader(TByteReader& body);
    void ReadUserData(TByteReader& body);
    void ReadMeta(TByteReader& body);
    void ReadXmpAtom(TByteReader& body);
    void ReadUuid(TByteReader& body);
    void ReadCanonUuid(TByteReader& body);
    void ReadTrackHeader(TByteReader& body);
    void ReadMedia(TByteReader& body);
    void ReadHandler(TByteReader& body);
    void ReadMediaHeader(TByteReader& body);
    void ReadSampleDescription(TByteReader& body);
    void ReadSoundDescription(TByteReader& entry, const std::string& format);
    void ReadVideoDescription(TByteReader& entry, const std::string& format);
    void ReadTimeToSample(TByteReader& body);
    void ReadSampleSizes(TByteReader& body);
    void ReadEsds(TByteReader& body);
    void ReadBitrate(TByteReader& body);
    void ReadKeys(TByteReader& body, std::vector<std::string>& keys);
    void ReadItemList(TByteReader& body, std::vector<TItem>& items);
    void ApplyItemList(const std::vector<TItem>& items, const std::vector<std::string>& keys);
    void ReadXmpChild(TByteReader&& stream);

    // HEIF items.
    void ReadItemInfo(TByteReader& body, std::vector<TQtffInformation>& infos);
    void ReadItemProperties(TByteReader& body);
    void ReadImageSpatialExtents(TByteReader& body);
    void ReadHeifItems(const std::vector<TQtffInformation>& infos,
                       const std::vector<TQtffItemLocation>& locations);
    // The bytes of one item, its extents joined in order.
    std::vector<std::uint8_t> GatherItem(const TQtffItemLocation& location);
    void ReadExifItem(TByteReader& item);

    // The whole stream the load started on: HEIF item offsets count from its start.
    TByteReader whole_;
    // What the items of this load have gathered; at most whole_.size().
    std::uint64_t heifItemBytes_ = 0;
    int depth_ = 0;
    // Set by a damaged box size: every walk ends.
    bool walkEnded_ = false;
    std::string HandlerType;
    std::uint32_t MediaTimeScale = 0;
    std::uint32_t VideoTimeScale = 0;
};

} // namespace nmw

#pragma once

// JPEG files (ITU T.81): the marker segments from the start of the file to the first start of
// scan. The frame header gives the image size and coding process; each application segment's
// payload goes to the child reader its identifier names (JFIF, XMP, extended XMP, EXIF,
// Photoshop IPTC, JPS). Without any such segment an IPTC block announced by an "AXS!" trailer is
// read. The entropy-coded data are never read, so the cost does not grow with the image.

#include <cstdint>
#include <optional>
#include <string>

#include "metadata/meta_data.h"

namespace nmw {

// Stray bytes passed over between two segments before the walk gives up on the file.
inline constexpr std::uint64_t kMaxJpegGapBytes = 64 * 1024;

enum class TJpegMarkerKind { sof, rst, soi, eoi, sos, dqt, dri, app, com, other };

class TJpegMeta : public TMetaData
{
public:
    // The kind of a marker from its two bytes; throws TCorruptData ("Invalid marker") when the
    // first is not 0xFF.
    static TJpegMarkerKind ClassifyMarker(std::uint8_t first, std::uint8_t second);

protected:
    // The cursor stands on the first byte of a JPEG file (a whole file or an embedded one).
    void ReadFromStream(TByteReader& stream) override;

private:
    void ReadMarkers(TByteReader& stream);
    void ReadApplicationSegment(TByteReader& payload);
    void ReadPhotoshopResources(TByteReader& payload);
    void ReadSof(TByteReader& stream, std::uint8_t marker);
    void ReadTrailer(const TByteReader& stream);
};

// The JFIF APP0 segment (JFIF 1.02): version, density and thumbnail size.
class TJFIF : public TMetaData
{
protected:
    // The cursor stands just after "JFIF" and its zero byte.
    void ReadFromStream(TByteReader& stream) override;
};

// The stereo descriptor of a JPS file's APP3 "_JPSJPS_" segment.
class TJPS : public TMetaData
{
protected:
    // The cursor stands just after the zero byte that ended the "_JPSJPS_" identifier.
    void ReadFromStream(TByteReader& stream) override;
};

// The identifier at the start of an application segment's payload: the bytes before its first
// zero byte; the cursor ends after that zero byte. Nothing when the payload holds no zero byte.
std::optional<std::string> ReadIdentifier(TByteReader& payload);

} // namespace nmw

#pragma once

// Ogg files (RFC 3533) with Vorbis, Opus or Theora streams: pages are joined into packets and the
// identification and comment headers give channels, sample rate, picture size, frame rate and
// every user comment. Packets are joined by the pages' "continued" flag only, so packets sharing
// a page stay joined and only the first is recognised; a packet over 1 MiB (cover art in a
// comment header) is dropped whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

// A packet larger than this is not collected.
inline constexpr std::uint64_t kMaxOggPacketBytes = 1024 * 1024;

class TOggMeta : public TMetaData
{
public:
    // ARTIST gives "Artist", ALBUM ARTIST "AlbumArtist", REPLAYGAIN_TRACK_GAIN
    // "ReplaygainTrackGain".
    static std::string NormalizeOggKey(std::string_view name);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void DispatchPacket(const std::vector<std::uint8_t>& packet);
    void ReadOggComments(TByteReader& packet);
};

} // namespace nmw

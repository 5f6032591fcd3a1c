#pragma once

// FLAC files (xiph.org FLAC format): STREAMINFO gives rate, channels, sample size, sample count
// and duration; VORBIS_COMMENT gives the tags under normalised names (ALBUM_ARTIST is
// "AlbumArtist").

#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TFlacMeta : public TMetaData
{
public:
    // Lower case, then the first letter and every letter after "_" upper-cased, "_" removed.
    static std::string NormalizeCommentKey(std::string_view name);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    // False after the last block.
    bool ReadMetadataBlock(TByteReader& stream);
    void ReadStreamInfo(TByteReader& block);
};

} // namespace nmw

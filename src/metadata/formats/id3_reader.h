#pragma once

// ID3v2 tags (versions 2.2, 2.3 and 2.4, id3.org "ID3 tag version 2.3.0" and "2.4.0-structure"):
// the text of every frame the table knows, under an English key ("Title", "Lead performer" ...).
// MP3 and AIFF readers meet the tag and hand it to this child reader with their stream on the
// "ID3" signature; the stream ends up after the tag. Unsynchronisation is not reversed and
// compressed or encrypted frames are skipped.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TID3 : public TMetaData
{
public:
    // The third byte of the tag header; decides the frame layout of the whole tag.
    std::uint8_t MajorVersion = 0;

    // A genre reference "(n)" to its name ("(17)Rock" gives "Rock"); any other text unchanged.
    static std::string ResolveGenre(std::string_view value);
    // The key a frame id is stored under; empty for frames that are not read.
    static std::string_view FrameKey(std::string_view frameId);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    bool ReadTagHeader(TByteReader& stream, std::uint32_t& tagSize);
    std::uint32_t ReadFrameSize(TByteReader& tag) const;
    bool ReadFrame(TByteReader& tag);
};

} // namespace nmw

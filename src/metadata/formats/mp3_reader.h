#pragma once

// MP3 files: a leading ID3v2 tag goes to a child TID3; the first MPEG audio frame header
// (ISO/IEC 11172-3, 13818-3) gives the sample rate and the channel mode. No duration is computed.

#include "metadata/meta_data.h"

namespace nmw {

class TMp3Meta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    // Leaves the stream on the second byte of the first frame header; false at the end.
    static bool FindFrameSync(TByteReader& stream);
    void ReadAudioFrameHeader(TByteReader& stream);
};

} // namespace nmw

#pragma once

// AIFF and AIFF-C files (Apple "Audio Interchange File Format" 1.3): COMM gives channels, rate
// and duration; NAME, AUTH and "(c) " give texts; an "ID3 " chunk goes to a child TID3.

#include "metadata/meta_data.h"

namespace nmw {

class TAiffMeta : public TMetaData
{
public:
    // An 80-bit IEEE 754 extended number, big-endian; 0 when fewer than 10 bytes remain.
    static double ReadExtended(TByteReader& stream);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    bool ReadForm(TByteReader& stream);
    void ReadIffChunk(TByteReader& form);
    void ReadCommon(TByteReader& chunk);
};

} // namespace nmw

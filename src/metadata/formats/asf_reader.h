#pragma once

// ASF files (WMV, WMA; Microsoft's Advanced Systems Format, revision 1.20): the objects of the
// header object give the duration and creation date, the extended content descriptors (the
// "WM/" tags) and the picture size of video streams.

#include "metadata/meta_data.h"

namespace nmw {

class TAsfMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void ReadFileProperties(TByteReader& body);
    void ReadExtendedContent(TByteReader& body);
    void ReadStreamProperties(TByteReader& body);
};

// MPEG-1 and MPEG-2 video elementary streams (ISO/IEC 11172-2, 13818-2): the sequence header at
// the start of the file gives the picture size and frame rate.
class TMpegMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;
};

// IVF files (the VP8/VP9/AV1 test-vector container): the 32-byte file header gives the picture
// size and frame rate.
class TIvfMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;
};

} // namespace nmw

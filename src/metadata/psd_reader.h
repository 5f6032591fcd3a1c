#pragma once

// Adobe Photoshop documents (.psd): the header's size and colour mode, and the IPTC, EXIF and
// XMP blocks among the image resources. Layers and pixels are never read.

#include "metadata/meta_data.h"

namespace nmw {

class TPsdMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    bool ReadPsdHeader(TByteReader& stream);
    void ReadImageResources(TByteReader& stream);
};

} // namespace nmw

#pragma once

// The JPEG 2000 file format (ISO/IEC 15444-1 annex I, with its JPX, JPM and Motion JPEG 2000
// relatives) and JPEG XL containers (ISO/IEC 18181-2), which share its box syntax: the brand, the
// image header's size, the text of "xml " boxes, and the movie box of motion files, which the
// QuickTime reader reads. Boxes inside boxes are read in place, within their parent's bytes, down
// to a limited depth.

#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TJpeg2000Meta : public TMetaData
{
public:
    // The base form, then lower case with the first letter upper-cased ("ImageWidth" gives
    // "Imagewidth").
    std::string NormalizeKey(std::string_view key) const override;

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    static bool CheckJp2Signature(TByteReader& stream);
    void ReadBox(TByteReader& stream);
    void ReadXmlBox(TByteReader& contents);
    void ReadMovieBox(TByteReader box);

    int depth_ = 0;
};

} // namespace nmw

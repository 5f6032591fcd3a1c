#pragma once

#include "metadata/meta_data.h"

namespace nmw {

// The reader of the extensions only the external ExifTool program can read. It parses nothing
// itself: loading a file stores no value. The ExifTool bridge puts every value it reads for such
// an item into the item's ExifTool dictionary and also into this reader's Values.
class TExifToolMeta : public TMetaData
{
};

} // namespace nmw

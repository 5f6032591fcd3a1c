#pragma once

// Outlook ".msg" files: a compound file (MS-CFB) whose property streams hold the message. Only
// the transport message headers (property 007D, Unicode text, stream "__substg1.0_007D001F") are
// read; their text goes to a TEmlMeta child, which stores the mail header values.
//
// The compound file is read by a minimal reader of our own: header, FAT (the 109 sectors the
// header lists), directory, mini FAT and mini stream. Chains end at an index outside their table
// and at a sector already visited; nothing is allocated beyond the bytes a chain really supplies,
// whatever size an entry declares.

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

class TMsgMeta : public TMetaData
{
protected:
    // The stream must start at the start of the file: sector positions are absolute.
    void ReadFromStream(TByteReader& stream) override;
};

} // namespace nmw

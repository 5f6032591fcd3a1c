#pragma once

// The naming table of OpenType and TrueType fonts (ISO/IEC 14496-22, "name" table): family,
// style, full and PostScript names, copyright, designer and the other name records 0 to 22.

#include <cstdint>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TOtfMeta : public TMetaData
{
public:
    // The key name record nameId is stored under; empty for identifiers not read (15, above 22).
    static std::string_view NameIdToKey(std::uint16_t nameId);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    static bool ReadOffsetTable(TByteReader& stream, std::uint16_t& tableCount);
    // False once the naming table was read, which ends the walk over the table records.
    bool ReadTableRecord(TByteReader& stream);
    void ReadNameTable(TByteReader table);
};

} // namespace nmw

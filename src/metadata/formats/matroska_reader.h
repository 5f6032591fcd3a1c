#pragma once

// Matroska and WebM files (EBML, RFC 8794; Matroska, RFC 9559): the element stream up to the
// first cluster gives document type, segment information, track properties, codec identifiers and
// simple tags. The walk is flat: a master element's children are read next by the same loop, so
// nesting costs no stack.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TMatroskaMeta : public TMetaData
{
public:
    // Element ids keep their marker bits (0x1A45DFA3); sizes lose them. A first byte of zero
    // throws TCorruptData "EBML variable-length integer too long".
    static std::uint64_t ReadElementId(TByteReader& stream);
    static std::uint64_t ReadElementSize(TByteReader& stream);
    static std::string TrackTypeName(std::uint64_t number);
    static std::string DisplayUnitName(std::uint64_t number);
    // ARTIST gives "Artist", DATE_RELEASED "Date_released".
    static std::string NormalizeTagName(std::string_view name);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void ReadSegmentInfo(TByteReader& info);
    void ReadSimpleTag(TByteReader& tag);
    void ReadCodecId(std::string_view codec);
};

} // namespace nmw

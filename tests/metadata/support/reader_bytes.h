#pragma once

// Building small files byte by byte for the image reader tests; loadBytes (media_bytes.h) loads
// them into a reader.

#include <cstdint>
#include <string>

#include "media_bytes.h"

namespace nmw::test {

inline std::string be32(std::uint32_t v)
{
    return be(v, 4);
}
inline std::string be16(std::uint32_t v)
{
    return be(v, 2);
}
inline std::string le16(std::uint32_t v)
{
    return le(v, 2);
}
inline std::string le32(std::uint32_t v)
{
    return le(v, 4);
}

// An XMP packet whose one property is dc:format.
inline std::string xmpPacket(const std::string& format)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='" +
           format + "'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

} // namespace nmw::test

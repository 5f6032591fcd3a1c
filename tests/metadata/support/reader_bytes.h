#pragma once

// Building small files byte by byte for the image reader tests, and loading them into a reader.

#include <cstdint>
#include <memory>
#include <string>

#include "metadata/byte_reader.h"

namespace nmw::test {

inline std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
inline std::string be16(std::uint32_t v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string le16(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// A reader of class T loaded from bytes as the factory would load a file.
template <class T> std::unique_ptr<T> loadBytes(const std::string& bytes)
{
    auto reader = std::make_unique<T>();
    const TByteSource source = TByteSource::fromMemory(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    TByteReader stream = source.reader();
    reader->LoadFromStream(stream);
    return reader;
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

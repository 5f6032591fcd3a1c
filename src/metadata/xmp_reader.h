#pragma once

// XMP packets (RDF/XML, ISO 16684-1) read into text values keyed by the local names of the
// properties, so that XMP keys coincide with the EXIF, TIFF and IPTC names of the other readers
// (exif:DateTimeOriginal is "DateTimeOriginal"). TXmpExtended gathers the extended XMP that a JPEG
// spreads over several APP1 segments when the packet outgrows one segment's 64 KB, checks it
// against the MD5 digest that names it, and parses it.
//
// The XML is parsed by pugixml, which never expands entities declared in a DTD, so a packet
// cannot blow up into gigabytes; text is gathered without recursion, so deep nesting cannot
// exhaust the stack.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/code_pages.h"
#include "metadata/meta_data.h"

namespace pugi {
class xml_node;
}

namespace nmw {

class TXmp : public TMetaData
{
public:
    // The packet's encoding from its start (UTF-8 unless the packet header's byte-order mark says
    // UTF-16); false for a packet this reader does not read (UTF-32). The cursor does not move.
    static bool DetectEncoding(const TByteReader& stream, TCodePage& encoding);
    // Parses XMP text (without packet header) and stores what it finds. Throws TCorruptData for
    // malformed XML.
    void ParseXml(std::string_view text);
    // Stores the properties of every rdf:Description (or Work) below an rdf:RDF element; also
    // used by readers that meet RDF inside their own XML documents.
    void ReadRdf(const pugi::xml_node& node);

protected:
    // The packet runs from the cursor to the end of the stream.
    void ReadFromStream(TByteReader& stream) override;

private:
    void ReadXmpMeta(const pugi::xml_node& node);
    void ReadDescription(const pugi::xml_node& node);
    static std::string JoinListValue(const pugi::xml_node& node);
};

// The largest extended XMP packet read, and the most chunk bytes kept while gathering it. Real
// packets stay far below (Photoshop's run to a few megabytes with long document histories); a
// JPEG could otherwise make the reader keep its every segment for a packet that never completes.
inline constexpr std::uint32_t kMaxExtendedXmpBytes = 32 * 1024 * 1024;

class TXmpExtended : public TMetaData
{
public:
    // The GUID of the last chunk read: the MD5 digest of the whole extended packet in hex.
    std::string ExtendedGuid;
    // Called once after the JPEG's segments were read: when the chunks make up the announced
    // packet and its MD5 digest equals the GUID, parses it and stores its values.
    void Reassemble();

    // What the chunks read so far hold (tests).
    std::size_t chunkCount() const { return chunks_.size(); }

protected:
    // One chunk: GUID (32 characters), full length and offset (32-bit big-endian), data. A chunk
    // of a packet longer than kMaxExtendedXmpBytes, or beyond its announced length, is dropped;
    // its bytes past that length are not kept.
    void ReadFromStream(TByteReader& stream) override;

private:
    // The announced length of the full packet (the last chunk's word counts).
    std::uint32_t fullLength_ = 0;
    // Chunk data by offset in the full packet. Kept as read rather than copied into a buffer of
    // the announced length, so memory follows the bytes really present, not a 32-bit field.
    std::map<std::uint32_t, std::vector<std::uint8_t>> chunks_;
    // The bytes held in chunks_ (at most kMaxExtendedXmpBytes).
    std::uint64_t chunkBytes_ = 0;
};

} // namespace nmw

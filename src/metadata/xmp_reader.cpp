#include "metadata/xmp_reader.h"

#include <algorithm>
#include <array>

#include <pugixml.hpp>

#include <QCryptographicHash>

#include "app/platform/unicode_case.h"
#include "metadata/xml_text.h"

namespace nmw {

namespace {

constexpr std::string_view kPacketHeader = "<?xpacket begin=";
constexpr std::string_view kPacketEnd = "<?xpacket end=";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// ---- TXmp ----

bool TXmp::DetectEncoding(const TByteReader& stream, TCodePage& encoding)
{
    encoding = TCodePage::utf8();
    std::array<std::uint8_t, 40> head{};
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), stream.remaining()));
    stream.peek(std::span(head.data(), n));
    std::string_view bytes(reinterpret_cast<const char*>(head.data()), n);
    // One leading zero byte is skipped: a big-endian UTF-16 packet then looks like a
    // little-endian one shifted by a byte.
    const bool shifted = !bytes.empty() && bytes.front() == '\0';
    if (shifted)
        bytes.remove_prefix(1);

    std::string utf16Header;
    for (char c : kPacketHeader) {
        utf16Header += c;
        utf16Header += '\0';
    }
    std::string_view mark;
    if (startsWith(bytes, kPacketHeader)) {
        mark = bytes.substr(std::min(bytes.size(), kPacketHeader.size() + 1));
    } else if (startsWith(bytes, utf16Header)) {
        // After the opening quote's code unit; in the shifted (big-endian) form its high byte
        // has already been passed.
        std::size_t at = utf16Header.size() + 1;
        if (at < bytes.size() && bytes[at] == '\0')
            ++at;
        mark = bytes.substr(std::min(bytes.size(), at));
    } else {
        return true;
    }
    if (startsWith(mark, "\xEF\xBB\xBF"))
        encoding = TCodePage::utf8();
    else if (startsWith(mark, "\xFE\xFF"))
        encoding = TCodePage::utf16be();
    else if (startsWith(mark, "\xFF\xFE"))
        encoding = TCodePage::utf16le();
    else if (startsWith(mark, std::string_view("\0\0\xFE\xFF", 4)))
        return false;
    return true;
}

void TXmp::ReadFromStream(TByteReader& stream)
{
    TCodePage encoding = TCodePage::utf8();
    if (!DetectEncoding(stream, encoding))
        return;
    std::string text = encoding.toUtf8(stream.string(stream.remaining()));
    if (startsWith(text, "\xEF\xBB\xBF"))
        text.erase(0, 3);
    if (text.empty())
        return;
    const bool hasHeader = startsWith(text, kPacketHeader);
    std::string_view xml = text;
    if (hasHeader)
        xml.remove_prefix(std::min(xml.size(), xml.find('>') + 1));
    else if (!startsWith(xml, "<x:xmpmeta"))
        return;
    if (const auto end = xml.find(kPacketEnd); end != std::string_view::npos)
        xml = xml.substr(0, end);
    else if (hasHeader)
        return; // a packet cut off before its end is not read
    ParseXml(xml);
}

void TXmp::ParseXml(std::string_view text)
{
    pugi::xml_document doc;
    // Text is gathered without recursion, so any depth is read.
    LoadXmlDocument(doc, text, "XMP", 0);
    for (const pugi::xml_node& node : doc.children()) {
        const std::string_view name = node.name();
        if (name.find("xmpmeta") != std::string_view::npos ||
            name.find("xapmeta") != std::string_view::npos)
            ReadXmpMeta(node);
    }
}

void TXmp::ReadXmpMeta(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children())
        if (std::string_view(child.name()).find("RDF") != std::string_view::npos)
            ReadRdf(child);
}

void TXmp::ReadRdf(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children()) {
        const std::string key = NormalizeKey(child.name());
        if (key == "Description" || key == "Work")
            ReadDescription(child);
    }
}

void TXmp::ReadDescription(const pugi::xml_node& node)
{
    for (const pugi::xml_node& property : node.children()) {
        const std::string key = NormalizeKey(property.name());
        if (property.first_child()) {
            AddValue(key, JoinListValue(property.first_child()));
        } else if (const std::string text = XmlTextContent(property); !text.empty()) {
            AddValue(key, text);
        } else {
            // An empty element whose attributes are the values (exif:Flash exif:Fired="False"
            // stores FlashFired).
            for (const pugi::xml_attribute& attribute : property.attributes()) {
                const std::string_view name = attribute.name();
                if (startsWith(name, "xmlns:"))
                    continue;
                const std::string attributeKey = NormalizeKey(name);
                if (!attributeKey.empty())
                    AddValue(key + attributeKey, attribute.value());
            }
        }
    }
    // Properties written as attributes of rdf:Description; an element of the same name read
    // above wins, since the first stored value of a key stays.
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        if (!startsWith(name, "xmlns:"))
            AddValue(NormalizeKey(name), attribute.value());
    }
}

std::string TXmp::JoinListValue(const pugi::xml_node& node)
{
    if (IsXmlText(node))
        return node.value();
    if (!node.first_child())
        return {};
    // A container (rdf:Bag, rdf:Seq, rdf:Alt) or a structure: its items' texts.
    std::string joined;
    bool first = true;
    for (const pugi::xml_node& item : node.children()) {
        if (!first)
            joined += ", ";
        joined += XmlTextContent(item);
        first = false;
    }
    return joined;
}

// ---- TXmpExtended ----

void TXmpExtended::ReadFromStream(TByteReader& stream)
{
    ExtendedGuid = stream.string(32);
    fullLength_ = stream.u32be();
    const std::uint32_t offset = stream.u32be();
    if (fullLength_ > kMaxExtendedXmpBytes || offset >= fullLength_)
        return;
    const std::uint64_t n = std::min<std::uint64_t>(stream.remaining(), fullLength_ - offset);
    std::vector<std::uint8_t>& chunk = chunks_[offset];
    // A chunk sent again for the same offset replaces the first.
    chunkBytes_ -= chunk.size();
    chunk.clear();
    if (n > kMaxExtendedXmpBytes - chunkBytes_) {
        chunks_.erase(offset);
        return;
    }
    chunk = stream.bytes(n, kMaxExtendedXmpBytes);
    chunkBytes_ += n;
}

void TXmpExtended::Reassemble()
{
    if (chunks_.empty())
        return;
    // The chunks must cover the announced packet without a gap; a missing chunk leaves the
    // packet unread.
    std::uint64_t covered = 0;
    for (const auto& [offset, data] : chunks_) {
        if (offset > covered)
            break;
        covered = std::max<std::uint64_t>(covered, std::uint64_t{offset} + data.size());
    }
    // The packet is built only from bytes present, and never larger than the limit.
    if (covered < fullLength_ || fullLength_ > kMaxExtendedXmpBytes)
        return;
    std::string text(fullLength_, '\0');
    for (const auto& [offset, data] : chunks_) {
        if (offset >= fullLength_)
            continue;
        const std::size_t n = std::min<std::size_t>(data.size(), fullLength_ - offset);
        std::copy_n(data.begin(), n, text.begin() + offset);
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                 QCryptographicHash::Md5)
            .toHex();
    if (asciiUpper(std::string_view(digest.constData(), static_cast<std::size_t>(digest.size()))) !=
        asciiUpper(ExtendedGuid))
        return;
    TXmp packet;
    packet.SetFileTypes(FileTypes());
    try {
        packet.ParseXml(text);
    } catch (const TCorruptData&) {
        // Values read before the fault are still taken over, as for the main packet.
    }
    for (const TMetaKeyValue& line : packet.Values.GetKeyNames())
        Values.AddValue(line.name, line.value);
    chunks_.clear();
    chunkBytes_ = 0;
}

} // namespace nmw

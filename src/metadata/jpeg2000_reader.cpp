#include "metadata/jpeg2000_reader.h"

#include <map>
#include <vector>

#include <pugixml.hpp>

#include "app/platform/unicode_case.h"
#include "app/trim.h"
#include "metadata/formats/qtff_reader.h"
#include "metadata/load_budget.h"
#include "metadata/stream_strings.h"
#include "metadata/xml_text.h"

namespace nmw {

namespace {

constexpr std::uint32_t kSignatureContents = 0x0D0A870A;
// Bytes of key paths an XML box may have built and looked up, per byte of the box, and for any
// box however small.
constexpr std::uint64_t kXmlKeyBytesPerBoxByte = 8;
constexpr std::uint64_t kXmlKeyBytesFloor = 64 * 1024;

std::string brandName(std::string_view brand)
{
    static const std::map<std::string, std::string, std::less<>> names{
        {"jp2", "JPEG 2000 Image"},           {"jpm", "JPEG 2000 Compound Image"},
        {"jpx", "JPEG 2000 with extensions"}, {"jxl", "JPEG XL Image"},
        {"jph", "High-throughput JPEG 2000"}, {"mjp2", "Motion JPEG 2000"},
    };
    const auto it = names.find(brand);
    return it == names.end() ? std::string(brand) : it->second;
}

// Text gathered from an XML box: key paths in the order first met, texts joined with ", ".
class TXmlPairs
{
public:
    // What each pair costs is charged to the load, as the dictionary charges its entries.
    void add(const std::string& path, std::string_view text)
    {
        const auto [it, inserted] = values_.try_emplace(path, text);
        if (inserted) {
            ChargeLoadMemory(kPairCost + 2 * TextHeapCost(path.size()) + TextHeapCost(text.size()));
            order_.push_back(path);
        } else {
            // Appended texts grow their block by doubling.
            ChargeLoadMemory(2 * (2 + text.size()));
            it->second.append(", ").append(text);
        }
    }
    template <class F> void forEach(F&& store) const
    {
        for (const std::string& path : order_)
            store(path, values_.at(path));
    }

private:
    // A tree node with two strings, and the path's copy in the order list (which doubles as it
    // grows).
    static constexpr std::uint64_t kPairCost = 112 + 64;

    std::map<std::string, std::string> values_;
    std::vector<std::string> order_;
};

} // namespace

std::string TJpeg2000Meta::NormalizeKey(std::string_view key) const
{
    std::string result = asciiLower(TMetaData::NormalizeKey(key));
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z')
        result[0] = static_cast<char>(result[0] - 'a' + 'A');
    return result;
}

bool TJpeg2000Meta::CheckJp2Signature(TByteReader& stream)
{
    if (stream.remaining() < 12)
        return false;
    const std::uint32_t length = stream.u32be();
    const std::string type(trimSpaces(stream.string(4)));
    const std::uint32_t contents = stream.u32be();
    return length == 12 && (type == "jP" || type == "JXL") && contents == kSignatureContents;
}

void TJpeg2000Meta::ReadFromStream(TByteReader& stream)
{
    if (!CheckJp2Signature(stream))
        return;
    while (!stream.atEnd())
        ReadBox(stream);
}

void TJpeg2000Meta::ReadBox(TByteReader& stream)
{
    const std::uint64_t start = stream.position();
    const std::uint32_t length = stream.u32be();
    const std::string type = stream.string(4);
    if (length <= 8)
        return; // the next box follows this header
    // A box is read within its own bytes; one that claims more than the file holds is read
    // as far as the file goes.
    const std::uint64_t end = start + std::min<std::uint64_t>(length, stream.size() - start);
    TByteReader contents = stream.window(stream.position(), end - stream.position());
    if (type == "ftyp") {
        AddValue("MajorBrand", brandName(trimSpaces(contents.string(4))));
    } else if (type == "ihdr") {
        const std::uint32_t height = contents.u32be();
        const std::uint32_t width = contents.u32be();
        if (std::in_range<std::int32_t>(width))
            AddIntValue("ImageWidth", static_cast<std::int32_t>(width));
        if (std::in_range<std::int32_t>(height))
            AddIntValue("ImageHeight", static_cast<std::int32_t>(height));
    } else if (type == "xml ") {
        ReadXmlBox(contents);
    } else if (type == "moov") {
        ReadMovieBox(stream.window(start, end - start));
    } else if (type == "jp2h") {
        TNestingGuard guard(depth_, kMaxNestingDepth);
        while (!contents.atEnd())
            ReadBox(contents);
    }
    stream.seek(end);
}

void TJpeg2000Meta::ReadXmlBox(TByteReader& contents)
{
    const std::string text = contents.string(contents.remaining());
    pugi::xml_document doc;
    LoadXmlDocument(doc, text, "XML box");
    TXmlPairs pairs;
    // Each key is the path of its element's names, built and looked up once per element or text:
    // a long path above many texts would cost its length for each of them. What the walk
    // builds and compares is bounded by the box's size; where it runs out, the walk ends.
    TOutputBudget keyBytes(text.size(), kXmlKeyBytesPerBoxByte, kXmlKeyBytesFloor, UINT64_MAX);
    // Depth is bounded by the document's (LoadXmlDocument refuses deeper ones).
    const auto walk = [&](const auto& self, const pugi::xml_node& node,
                          const std::string& path) -> bool {
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_element && child.first_child()) {
                const std::string name = NormalizeKey(child.name());
                if (!keyBytes.take(path.size() + 1 + name.size()) ||
                    !self(self, child, path.empty() ? name : path + " " + name))
                    return false;
            } else if (IsXmlText(child) && !path.empty()) {
                if (!keyBytes.take(path.size()))
                    return false;
                pairs.add(path, child.value());
            }
        }
        return true;
    };
    for (const pugi::xml_node& top : doc.children())
        if (top.first_child() && !walk(walk, top, std::string()))
            break;
    pairs.forEach(
        [this](const std::string& key, const std::string& value) { Values.AddValue(key, value); });
}

void TJpeg2000Meta::ReadMovieBox(TByteReader box)
{
    // The movie box of a motion file is read by the QuickTime reader, as a file that holds only
    // that box.
    auto movie = std::make_unique<TQtffMeta>();
    movie->Priority = kPriorityQtff;
    movie->SetFileTypes(FileTypes());
    movie->LoadFromStream(box);
    Children.Adopt(std::move(movie));
}

} // namespace nmw

/*
 * Finds the version resource of a PE image and turns one of its string tables into metadata
 * values. ReadPeVersionStrings walks from the DOS header to the PE headers and section table, then
 * down the resource directory to a data entry, whose bytes parseVersionInfo reads as nested,
 * length-prefixed blocks. Two kinds of address meet here: directory offsets count from the start
 * of the resources, while the data entry holds a relative virtual address that must go through the
 * section table. An image without the resource gives an empty optional and stores nothing.
 */
#include "metadata/formats/exe_reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/platform/unicode_case.h"
#include "metadata/code_pages.h"

namespace nmw {

namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;
// The same top bit is tested in two fields: in an entry's name it marks a string name instead of a
// number, in its target another directory instead of a data entry.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;

// Rounds up to a multiple of four: 30 gives 32, and 32 stays 32. The 64-bit type keeps sums of
// 16-bit lengths and offsets from wrapping.
std::uint64_t align4(std::uint64_t value)
{
    return (value + 3) & ~std::uint64_t{3};
}

// Maps a range of addresses in the loaded image to the place of its bytes in the file.
struct TSection
{
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The file offset of a relative virtual address; TCorruptData when no section holds it.
std::uint64_t rvaToOffset(const std::vector<TSection>& sections, std::uint32_t rva)
{
    for (const TSection& s : sections) {
        // The larger of the two sizes counts as the section's extent. Comparing the distance from
        // the start avoids a 32-bit overflow of address plus extent: with a section at 0x3000
        // stored at 0x1200, address 0x3010 gives offset 0x1210.
        const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent)
            return std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
    }
    throw TCorruptData("PE: address outside every section");
}

// UTF-16LE text up to a zero unit (read and dropped) or the last whole unit of the stream;
// terminated tells which of the two ended it.
std::string readZUtf16le(TByteReader& stream, bool& terminated)
{
    std::string text16;
    terminated = false;
    while (stream.remaining() >= 2) {
        const std::uint16_t unit = stream.u16le();
        if (unit == 0) {
            terminated = true;
            break;
        }
        text16 += static_cast<char>(unit & 0xFF);
        text16 += static_cast<char>(unit >> 8);
    }
    return TCodePage::utf16le().toUtf8(text16);
}

// One entry of a resource directory: its name or id field and where it points.
struct TDirEntry
{
    std::uint32_t name;
    std::uint32_t target;
};

// Reads all entries of one directory, named ones and numbered ones alike, through a reader of its
// own, so the position of resources does not matter.
std::vector<TDirEntry> readDirectory(const TByteReader& resources, std::uint32_t offset)
{
    TByteReader dir = resources.window(
        offset, resources.size() - std::min<std::uint64_t>(offset, resources.size()));
    // Skips characteristics, time stamp and version numbers; the counts of named and of numbered
    // entries follow.
    dir.skip(12);
    const std::uint32_t count = std::uint32_t{dir.u16le()} + dir.u16le();
    // The count is checked against the 8-byte entry size before the vector is sized from it.
    dir.requireItems(count, 8);
    std::vector<TDirEntry> entries(count);
    // Braced initialisers are evaluated left to right, so the name field is read before the
    // target.
    for (TDirEntry& e : entries)
        e = {dir.u32le(), dir.u32le()};
    return entries;
}

// A block of the version resource (VS_VERSIONINFO, StringFileInfo, StringTable, String,
// VarFileInfo, Var): a length, a value length, a type, a zero-terminated UTF-16 key, then the
// value and the children, each aligned to 32 bits.
struct TVersionBlock
{
    TByteReader bytes; // exactly the block's wLength bytes
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    std::string key;
    // Both starts count from the block's first byte and are capped at its length, so subtracting
    // them from the block size cannot wrap.
    std::uint64_t valueStart = 0;
    std::uint64_t childrenStart = 0;
};

// The offset must not exceed the parent's size, or the subtraction wraps. Positions are relative
// to the block: "VS_VERSION_INFO" takes 6 + 32 bytes, so its value starts at 40, and with a
// 52-byte binary value the children start at 92.
TVersionBlock readBlock(const TByteReader& parent, std::uint64_t offset)
{
    TByteReader header = parent.window(offset, parent.size() - offset);
    const std::uint16_t length = header.u16le();
    // A minimum length also guarantees that the loop in children moves forward with each block.
    if (length < 6)
        throw TCorruptData("PE: version block shorter than its header");
    TVersionBlock block;
    block.bytes = parent.window(offset, length);
    block.bytes.skip(2);
    block.valueLength = block.bytes.u16le();
    block.type = block.bytes.u16le();
    bool terminated = false;
    const std::string key = readZUtf16le(block.bytes, terminated);
    // A key that runs to the end of its block without its terminator is no key.
    if (terminated)
        block.key = key;
    block.valueStart = std::min<std::uint64_t>(align4(block.bytes.position()), length);
    // Text values count their length in characters, binary ones in bytes.
    const std::uint64_t valueBytes =
        block.type == 1 ? std::uint64_t{block.valueLength} * 2 : block.valueLength;
    block.childrenStart = std::min<std::uint64_t>(align4(block.valueStart + valueBytes), length);
    return block;
}

std::vector<TVersionBlock> children(const TVersionBlock& block)
{
    std::vector<TVersionBlock> result;
    std::uint64_t pos = block.childrenStart;
    // pos stays within the block, and fewer than 6 bytes left cannot hold another header, so they
    // are treated as padding.
    while (block.bytes.size() - pos >= 6) {
        TVersionBlock child = readBlock(block.bytes, pos);
        pos = std::min<std::uint64_t>(align4(pos + child.bytes.size()), block.bytes.size());
        result.push_back(std::move(child));
    }
    return result;
}

// The declared length decides only whether there is a value; the text itself runs to its zero unit
// or to the end of the block.
std::string stringValue(const TVersionBlock& block)
{
    if (block.valueLength == 0)
        return {};
    TByteReader value = block.bytes.window(block.valueStart, block.bytes.size() - block.valueStart);
    bool terminated = false;
    return readZUtf16le(value, terminated);
}

// Gathers all string tables first and chooses afterwards, because the translation may stand behind
// them. The first translation pair selects the table; without a match the first table is used, and
// without tables the result is empty.
TPeVersionStrings parseVersionInfo(const TByteReader& data)
{
    const TVersionBlock root = readBlock(data, 0);
    std::string translation;
    std::vector<std::pair<std::string, TPeVersionStrings>> tables;
    for (const TVersionBlock& section : children(root)) {
        if (section.key == "StringFileInfo") {
            for (const TVersionBlock& table : children(section)) {
                TPeVersionStrings strings;
                for (const TVersionBlock& entry : children(table))
                    strings.Values.emplace(entry.key, stringValue(entry));
                tables.emplace_back(asciiLower(table.key), std::move(strings));
            }
        } else if (section.key == "VarFileInfo" && translation.empty()) {
            for (const TVersionBlock& var : children(section)) {
                if (var.key != "Translation" || var.bytes.size() - var.valueStart < 4)
                    continue;
                TByteReader value = var.bytes.window(var.valueStart, 4);
                const std::uint16_t language = value.u16le();
                const std::uint16_t codePage = value.u16le();
                char text[16];
                // Language 0x0409 with code page 1200 gives "040904b0", the form of a table key
                // after asciiLower.
                std::snprintf(text, sizeof text, "%04x%04x", language, codePage);
                translation = text;
                break;
            }
        }
    }
    // The explicit move is needed because a structured binding is not moved implicitly on return.
    for (auto& [name, strings] : tables)
        if (name == translation)
            return std::move(strings);
    return tables.empty() ? TPeVersionStrings{} : std::move(tables.front().second);
}

} // namespace

// A missing name and an empty value both give an empty string.
std::string TPeVersionStrings::Get(const std::string& name) const
{
    const auto it = Values.find(name);
    return it == Values.end() ? std::string() : it->second;
}

std::optional<TPeVersionStrings> ReadPeVersionStrings(TByteReader stream)
{
    if (!stream.startsWith("MZ"))
        throw TCorruptData("not an executable image");
    // The DOS header keeps the offset of the PE header at 0x3C.
    stream.seek(0x3C);
    stream.seek(stream.u32le());
    // The length is given because the literal would otherwise end at its first zero byte.
    if (stream.string(4) != std::string_view("PE\0\0", 4))
        throw TCorruptData("not a PE image");
    stream.skip(2);
    const std::uint16_t sectionCount = stream.u16le();
    stream.skip(12);
    const std::uint16_t optionalSize = stream.u16le();
    stream.skip(2);
    // Taking the optional header by its declared size leaves the stream at the section table,
    // whatever the header holds.
    TByteReader optional = stream.sub(optionalSize);
    const std::uint16_t magic = optional.u16le();
    std::uint64_t countAt;
    // The directory count lies 16 bytes further on in the 64-bit format (0x20B) than in the 32-bit
    // one (0x10B).
    if (magic == 0x10B)
        countAt = 92;
    else if (magic == 0x20B)
        countAt = 108;
    else
        throw TCorruptData("PE: unknown optional header");
    optional.seek(countAt);
    const std::uint32_t directoryCount = optional.u32le();
    // Data directory 2 is the resource table.
    if (directoryCount < 3)
        return std::nullopt;
    // Two directories of 8 bytes each precede the resource table's address.
    optional.skip(16);
    const std::uint32_t resourceRva = optional.u32le();
    if (resourceRva == 0)
        return std::nullopt;

    stream.requireItems(sectionCount, 40);
    std::vector<TSection> sections(sectionCount);
    for (TSection& s : sections) {
        TByteReader header = stream.sub(40);
        header.skip(8);
        s.virtualSize = header.u32le();
        s.virtualAddress = header.u32le();
        s.rawSize = header.u32le();
        s.rawOffset = header.u32le();
    }
    const TByteReader file = stream.window(0, stream.size());
    const std::uint64_t resourceStart = rvaToOffset(sections, resourceRva);
    // Checked before the subtraction in the next window, which would wrap.
    if (resourceStart > file.size())
        throw TCorruptData("PE: resources outside the file");
    const TByteReader resources = file.window(resourceStart, file.size() - resourceStart);

    // Type, then name, then language: the first version resource in its first language.
    std::uint32_t target = 0;
    bool found = false;
    for (const TDirEntry& e : readDirectory(resources, 0))
        if ((e.name & kSubdirectoryFlag) == 0 && e.name == kResourceTypeVersion) {
            target = e.target;
            found = true;
            break;
        }
    // The first pass opens the name directory and the second the language directory, each taking
    // its first entry. A data entry met too early, or another directory afterwards, means no
    // usable resource.
    for (int level = 0; level < 2 && found; ++level) {
        if ((target & kSubdirectoryFlag) == 0)
            return std::nullopt;
        const std::vector<TDirEntry> entries =
            readDirectory(resources, target & ~kSubdirectoryFlag);
        found = !entries.empty();
        if (found)
            target = entries.front().target;
    }
    if (!found || (target & kSubdirectoryFlag) != 0)
        return std::nullopt;
    TByteReader dataEntry = resources.window(target, 8);
    const std::uint32_t dataRva = dataEntry.u32le();
    const std::uint32_t dataSize = dataEntry.u32le();
    return parseVersionInfo(file.window(rvaToOffset(sections, dataRva), dataSize));
}

void TExeMeta::ReadFromOpenFile(const TByteSource& source, const std::string& /*fileName*/)
{
    ReadVersionResource(source.reader());
}

// Stores nothing when the image has no version resource. ProductVersion is kept whole and also cut
// at its dots, so "10.2.1" gives major "10" and minor "2"; an empty version gives neither.
void TExeMeta::ReadVersionResource(TByteReader stream)
{
    const std::optional<TPeVersionStrings> strings = ReadPeVersionStrings(stream);
    if (!strings)
        return;
    const std::string version = strings->Get("ProductVersion");
    std::vector<std::string> parts;
    for (std::size_t from = 0; !version.empty();) {
        const std::size_t dot = version.find('.', from);
        parts.push_back(version.substr(from, dot - from));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    AddValue("Product", strings->Get("ProductName"));
    AddValue("Version", version);
    if (!parts.empty())
        AddValue("VersionMajor", parts[0]);
    if (parts.size() >= 2)
        AddValue("VersionMinor", parts[1]);
    AddValue("FileVersion", strings->Get("FileVersion"));
    AddValue("Company", strings->Get("CompanyName"));
    AddValue("Description", strings->Get("FileDescription"));
}

} // namespace nmw

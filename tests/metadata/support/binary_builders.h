/*
 * Each builder assembles its file in memory as a std::string and returns it, with no shared state
 * and no disk access. The integer writers append at the end of a string, so the current length
 * doubles as the offset of whatever comes next, and many offsets are taken from it. Font fields
 * are big-endian, while PE and compound file fields are little-endian. Version resources are built
 * from the inside out: versionInfo nests the blocks, and its result is what buildPe expects as its
 * argument.
 */
#pragma once

// Little binary files for the font, executable and MSG reader tests: an sfnt font with a naming
// table, a PE image with a version resource and a compound file (MS-CFB) with named streams.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nmw::test {

// Widths above eight append zero bytes rather than shift a 64-bit value by 64 or more, which is
// undefined. Calls such as putLe(rsrc, 0, 12) use this as filler. A narrower width drops the high
// bytes.
inline void putLe(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

inline void putBe(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

// Going through unsigned char keeps bytes of 0x80 and above from being sign-extended. No
// terminator is added, so callers that need one append it.
inline std::string utf16(std::string_view ascii, bool bigEndian)
{
    std::string out;
    for (char c : ascii)
        bigEndian ? putBe(out, static_cast<unsigned char>(c), 2)
                  : putLe(out, static_cast<unsigned char>(c), 2);
    return out;
}

inline void pad4(std::string& out)
{
    while (out.size() % 4 != 0)
        out += '\0';
}

// ---- sfnt font ----

struct TFontName
{
    std::uint16_t platform, encoding, language, nameId;
    std::string text; // ASCII, written as UTF-16BE for Unicode platforms
};

inline std::string buildFont(const std::vector<TFontName>& names,
                             std::string_view tag = std::string_view("\0\1\0\0", 4))
{
    std::string storage;
    std::string table;
    putBe(table, 0, 2);
    putBe(table, names.size(), 2);
    // Offset of the string storage from the table start: a 6-byte header, then 12 bytes for each
    // record. One name gives 18.
    putBe(table, 6 + 12 * names.size(), 2);
    for (const TFontName& n : names) {
        const bool unicode = n.platform == 0 || (n.platform == 3 && n.encoding == 1);
        const std::string bytes = unicode ? utf16(n.text, true) : n.text;
        // The length is in encoded bytes, not characters, and the string's offset is
        // storage.size() before its own bytes are appended. The record must therefore be written
        // before storage grows.
        for (std::uint64_t v :
             {std::uint64_t{n.platform}, std::uint64_t{n.encoding}, std::uint64_t{n.language},
              std::uint64_t{n.nameId}, std::uint64_t{bytes.size()}, std::uint64_t{storage.size()}})
            putBe(table, v, 2);
        storage += bytes;
    }
    table += storage;
    std::string font(tag);
    putBe(font, 2, 2); // two tables: "head" (empty) and "name"
    putBe(font, 0, 6);
    // Both tables start after the 12-byte header and two 16-byte directory records, at 44. The
    // empty "head" can share that offset because its length is 0.
    const std::size_t nameOffset = 12 + 2 * 16;
    font += "head";
    putBe(font, 0, 4);
    putBe(font, nameOffset, 4);
    putBe(font, 0, 4);
    font += "name";
    putBe(font, 0, 4);
    putBe(font, nameOffset, 4);
    putBe(font, table.size(), 4);
    return font + table;
}

// ---- PE image with a version resource ----

// A version block: length, value length, type, UTF-16 key, value and children, 32-bit aligned.
inline std::string versionBlock(std::string_view key, const std::string& value,
                                std::uint16_t valueLength, std::uint16_t type,
                                const std::vector<std::string>& children = {})
{
    std::string body;
    body += utf16(key, false);
    body += std::string(2, '\0');
    // The six header bytes are reserved first so that pad4 aligns relative to the block start. Key
    // "Translation" takes 6 + 22 + 2 = 30 bytes, is padded to 32, and a 4-byte value brings the
    // block to 36.
    std::string block(6, '\0');
    block += body;
    pad4(block);
    block += value;
    for (const std::string& child : children) {
        // Padding goes before a child, not after it, so it counts in the parent's length but not
        // in that of the preceding child.
        pad4(block);
        block += child;
    }
    block[0] = static_cast<char>(block.size() & 0xFF);
    block[1] = static_cast<char>(block.size() >> 8);
    block[2] = static_cast<char>(valueLength & 0xFF);
    block[3] = static_cast<char>(valueLength >> 8);
    block[4] = static_cast<char>(type);
    return block;
}

inline std::string versionString(std::string_view key, std::string_view text)
{
    // The value length counts 16-bit units including the terminator, not bytes: "1.0" gives 4
    // although its value holds 8 bytes.
    return versionBlock(key, utf16(text, false) + std::string(2, '\0'),
                        static_cast<std::uint16_t>(text.size() + 1), 1);
}

// A VS_VERSIONINFO with one string table (US English, Unicode) holding the pairs given.
inline std::string versionInfo(const std::vector<std::pair<std::string, std::string>>& strings)
{
    std::string fixed;
    putLe(fixed, 0xFEEF04BD, 4);
    putLe(fixed, 0x00010000, 4);
    // Fills the fixed part to 52 bytes, the value length passed for the root block below.
    fixed += std::string(44, '\0');
    std::vector<std::string> entries;
    for (const auto& [key, text] : strings)
        entries.push_back(versionString(key, text));
    // The key spells in hex the same language and code page, 0x0409 and 0x04B0, that the
    // Translation value stores as two numbers.
    const std::string table = versionBlock("040904b0", "", 0, 1, entries);
    const std::string stringInfo = versionBlock("StringFileInfo", "", 0, 1, {table});
    std::string translation;
    putLe(translation, 0x0409, 2);
    putLe(translation, 0x04B0, 2);
    const std::string var = versionBlock("Translation", translation, 4, 0);
    const std::string varInfo = versionBlock("VarFileInfo", "", 0, 1, {var});
    return versionBlock("VS_VERSION_INFO", fixed, 52, 0, {stringInfo, varInfo});
}

// A 32-bit PE image with one ".rsrc" section holding the version resource.
inline std::string buildPe(const std::string& version)
{
    constexpr std::uint32_t kSectionRva = 0x1000;
    constexpr std::uint32_t kSectionFile = 0x200;
    std::string rsrc;
    // Writes a 16-byte directory header and a single 8-byte entry, 0x18 bytes in all, so the three
    // levels lie at 0, 0x18 and 0x30. The high bit of a target marks another directory; without it
    // the target is the data entry, here at 0x48.
    auto directory = [&](std::uint32_t id, std::uint32_t target) {
        putLe(rsrc, 0, 12);
        putLe(rsrc, 0, 2);
        putLe(rsrc, 1, 2);
        putLe(rsrc, id, 4);
        putLe(rsrc, target, 4);
    };
    directory(16, 0x80000000u | 0x18);
    directory(1, 0x80000000u | 0x30);
    directory(0x409, 0x48);
    // The data entry takes 16 bytes from 0x48, so the version data begins at 0x58. This field is
    // an address in the loaded image, unlike the directory targets, which count from the section
    // start.
    putLe(rsrc, kSectionRva + 0x58, 4);
    putLe(rsrc, version.size(), 4);
    putLe(rsrc, 0, 8);
    rsrc += version;
    pad4(rsrc);

    std::string pe = "MZ";
    pe.resize(0x3C, '\0');
    putLe(pe, 0x40, 4);
    pe += std::string("PE\0\0", 4);
    putLe(pe, 0x14C, 2); // i386
    putLe(pe, 1, 2);     // one section
    putLe(pe, 0, 12);
    putLe(pe, 224, 2); // optional header of PE32 with 16 directories
    putLe(pe, 0x0102, 2);
    std::string optional;
    putLe(optional, 0x10B, 2);
    optional.resize(92, '\0');
    putLe(optional, 16, 4);
    std::string dirs(16 * 8, '\0');
    std::string rsrcDir;
    putLe(rsrcDir, kSectionRva, 4);
    putLe(rsrcDir, rsrc.size(), 4);
    // Directory slot 2 is the resource table, by which readers find the section's contents.
    dirs.replace(2 * 8, 8, rsrcDir);
    optional += dirs;
    // Section and file alignment, image size and header size, where loaders expect them.
    optional.replace(32, 4, std::string("\x00\x10\x00\x00", 4));
    optional.replace(36, 4, std::string("\x00\x02\x00\x00", 4));
    optional.replace(56, 4, std::string("\x00\x20\x00\x00", 4));
    optional.replace(60, 4, std::string("\x00\x02\x00\x00", 4));
    pe += optional;
    std::string section = ".rsrc";
    section.resize(8, '\0');
    putLe(section, rsrc.size(), 4);
    putLe(section, kSectionRva, 4);
    // Raw size is rounded up to the 0x200 file alignment, for example 0x258 to 0x400. The final
    // resize pads the file by the same formula, so the two must change together.
    putLe(section, (rsrc.size() + 0x1FF) & ~std::size_t{0x1FF}, 4);
    putLe(section, kSectionFile, 4);
    putLe(section, 0, 12);
    putLe(section, 0x40000040, 4);
    pe += section;
    pe.resize(kSectionFile, '\0');
    pe += rsrc;
    pe.resize(kSectionFile + ((rsrc.size() + 0x1FF) & ~std::size_t{0x1FF}), '\0');
    return pe;
}

// ---- compound file ----

// A version 3 compound file (512-byte sectors) whose root storage holds the named streams, in
// the order given; streams below 4096 bytes live in the mini stream.
inline std::string
buildCompoundFile(const std::vector<std::pair<std::string, std::string>>& streams)
{
    constexpr std::uint32_t kEnd = 0xFFFFFFFEu;
    constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    std::vector<std::string> sectors(1); // sector 0 holds the FAT
    // Entry 0 marks sector 0 as belonging to the FAT itself. From here on, fat and sectors grow
    // together, one entry per sector.
    std::vector<std::uint32_t> fat = {0xFFFFFFFDu};
    // Appends data as a chain of consecutive sectors and returns the first index. As the first
    // call, 1200 bytes fill sectors 1 to 3, with FAT entries 2, 3 and kEnd. Empty data uses no
    // sector and returns kEnd.
    auto alloc = [&](const std::string& data) -> std::uint32_t {
        if (data.empty())
            return kEnd;
        const auto start = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < data.size(); at += 512) {
            std::string sector = data.substr(at, 512);
            sector.resize(512, '\0');
            sectors.push_back(sector);
            fat.push_back(static_cast<std::uint32_t>(sectors.size()));
        }
        fat.back() = kEnd;
        return start;
    };
    std::string miniStream;
    std::vector<std::uint32_t> miniFat;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> placed;
    for (const auto& [name, data] : streams) {
        // This limit must match the 4096 cutoff written in the header, since readers use it to
        // choose between the FAT and the mini FAT.
        if (data.size() < 4096) {
            const auto start = static_cast<std::uint32_t>(miniStream.size() / 64);
            // Mini sectors are 64 bytes, so a 100-byte stream takes two of them, while its
            // directory entry keeps the true size of 100.
            for (std::size_t at = 0; at < data.size(); at += 64) {
                std::string sector = data.substr(at, 64);
                sector.resize(64, '\0');
                miniStream += sector;
                miniFat.push_back(static_cast<std::uint32_t>(miniStream.size() / 64));
            }
            miniFat.back() = kEnd;
            placed.emplace_back(data.empty() ? kEnd : start, data.size());
        } else {
            placed.emplace_back(alloc(data), data.size());
        }
    }
    const std::uint32_t miniStreamStart = alloc(miniStream);
    std::string miniFatBytes;
    for (std::uint32_t v : miniFat)
        putLe(miniFatBytes, v, 4);
    const std::uint32_t miniFatStart = alloc(miniFatBytes);
    auto entry = [](std::string_view name, std::uint8_t type, std::uint32_t start,
                    std::uint64_t size) {
        std::string e = utf16(name, false);
        e.resize(64, '\0');
        // The name length is in bytes and includes the terminator: "Root Entry" gives 22.
        putLe(e, 2 * (name.size() + 1), 2);
        e += static_cast<char>(type);
        e += '\1';
        putLe(e, 0xFFFFFFFFu, 4);
        putLe(e, 0xFFFFFFFFu, 4);
        putLe(e, 0xFFFFFFFFu, 4);
        e.resize(116, '\0');
        putLe(e, start, 4);
        putLe(e, size, 8);
        return e;
    };
    // The root entry's start and size describe the mini stream, so that has to be allocated first.
    std::string directory = entry("Root Entry", 5, miniStreamStart, miniStream.size());
    for (std::size_t i = 0; i < streams.size(); ++i)
        directory += entry(streams[i].first, 2, placed[i].first, placed[i].second);
    const std::uint32_t directoryStart = alloc(directory);
    std::string fatSector;
    for (std::uint32_t v : fat)
        putLe(fatSector, v, 4);
    // Unused entries become kFree. One FAT sector holds 128 entries, so all sectors together,
    // including this one, must fit in 64 KiB.
    fatSector.resize(512, '\xFF');
    // Sector 0 is filled last because every alloc call, the directory's included, adds to the FAT.
    sectors[0] = fatSector;

    std::string file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.resize(24, '\0');
    putLe(file, 0x3E, 2);
    putLe(file, 3, 2);
    putLe(file, 0xFFFE, 2);
    // Sector sizes are stored as powers of two: 9 for 512 bytes, then 6 for 64.
    putLe(file, 9, 2);
    putLe(file, 6, 2);
    putLe(file, 0, 6);
    putLe(file, 0, 4);
    putLe(file, 1, 4); // FAT sectors
    putLe(file, directoryStart, 4);
    putLe(file, 0, 4);
    putLe(file, 4096, 4);
    putLe(file, miniFatStart, 4);
    putLe(file, (miniFatBytes.size() + 511) / 512, 4);
    putLe(file, kEnd, 4);
    putLe(file, 0, 4);
    putLe(file, 0, 4); // the FAT is sector 0
    // The 108 unused FAT locations bring the header to exactly 512 bytes, so sector n starts at
    // file offset (n + 1) * 512.
    for (int i = 1; i < 109; ++i)
        putLe(file, kFree, 4);
    for (const std::string& sector : sectors)
        file += sector;
    return file;
}

} // namespace nmw::test

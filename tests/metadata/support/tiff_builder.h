/*
 * Assembles a TIFF block in one growing string, starting from the 8-byte header that the
 * constructor writes. The value helpers encode numbers in the block's byte order, the entry
 * helpers wrap them with tag, type and count, and addIfd lays the entries out as a directory.
 * Positions it reports can then be handed to put32 to link directories or to overwrite an offset.
 * Offsets count from the start of the string, so nothing may be inserted before data already
 * placed.
 */
#pragma once

// Builds small TIFF blocks byte by byte for the EXIF reader tests: directories whose values lie in
// the value field or, when longer than 4 bytes, after the directory at an offset written into it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace nmw::test {

class TTiffBuilder
{
public:
    struct TEntry
    {
        std::uint16_t tag;
        std::uint16_t type;
        // Written as given and not compared with the length of data, so a directory can announce
        // more or fewer values than it holds.
        std::uint32_t count;
        std::string data; // every value in the block's byte order
    };

    // The header names offset 8 as the first directory before one exists. The first addIfd call
    // must therefore come before any append, or offset 8 points at the appended bytes.
    explicit TTiffBuilder(bool bigEndian, std::uint16_t magic = 42) : big_(bigEndian)
    {
        bytes_ = big_ ? "MM" : "II";
        u16(magic);
        u32(8);
    }

    // The value 0x0112 becomes 01 12 in a big-endian block and 12 01 in a little-endian one; bits
    // above the low 16 are dropped.
    std::string u16Bytes(std::uint32_t v) const
    {
        std::string s(2, '\0');
        s[big_ ? 1 : 0] = static_cast<char>(v & 0xFF);
        s[big_ ? 0 : 1] = static_cast<char>((v >> 8) & 0xFF);
        return s;
    }
    std::string u32Bytes(std::uint32_t v) const
    {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<std::size_t>(big_ ? 3 - i : i)] =
                static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    }
    std::string shorts(std::initializer_list<std::uint32_t> values) const
    {
        std::string s;
        for (auto v : values)
            s += u16Bytes(v);
        return s;
    }
    std::string longs(std::initializer_list<std::uint32_t> values) const
    {
        std::string s;
        for (auto v : values)
            s += u32Bytes(v);
        return s;
    }
    std::string
    rationals(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> values) const
    {
        std::string s;
        for (auto [n, d] : values)
            s += u32Bytes(n) + u32Bytes(d);
        return s;
    }

    // The terminating NUL belongs to the value and is counted: "abc" has count 4 and still fits
    // the value field, while "abcd" has count 5 and moves out of line.
    TEntry ascii(std::uint16_t tag, std::string_view text) const
    {
        std::string data(text);
        data += '\0';
        return {tag, 2, static_cast<std::uint32_t>(data.size()), data};
    }
    TEntry shortValue(std::uint16_t tag, std::uint32_t value) const
    {
        return {tag, 3, 1, u16Bytes(value)};
    }
    TEntry longValue(std::uint16_t tag, std::uint32_t value) const
    {
        return {tag, 4, 1, u32Bytes(value)};
    }
    TEntry rational(std::uint16_t tag, std::uint32_t n, std::uint32_t d) const
    {
        return {tag, 5, 1, rationals({{n, d}})};
    }

    // Appends a directory at the end of the block (word-aligned) with its out-of-line values
    // after it; returns its offset. fieldOffsets receives each entry's value-field offset.
    std::uint32_t addIfd(const std::vector<TEntry>& entries, std::uint32_t next = 0,
                         std::vector<std::uint32_t>* fieldOffsets = nullptr)
    {
        if (bytes_.size() % 2)
            bytes_ += '\0';
        const auto start = static_cast<std::uint32_t>(bytes_.size());
        u16(static_cast<std::uint32_t>(entries.size()));
        std::vector<std::uint32_t> fields;
        for (const TEntry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            // Remembered because the offset of a long value is known only after the whole
            // directory has been written.
            fields.push_back(static_cast<std::uint32_t>(bytes_.size()));
            u32(0);
        }
        // Taken before the link is written, so a later put32 here can chain a directory whose
        // offset was not yet known.
        nextFieldOffset_ = static_cast<std::uint32_t>(bytes_.size());
        u32(next);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string& data = entries[i].data;
            // Short data fills the field from its first byte in either byte order and leaves zeros
            // behind it: a big-endian short 1 reads 00 01 00 00.
            if (data.size() <= 4) {
                bytes_.replace(fields[i], data.size(), data);
            } else {
                if (bytes_.size() % 2)
                    bytes_ += '\0';
                // The padding must come first, since the offset stored is the size of the block at
                // this moment.
                put32(fields[i], static_cast<std::uint32_t>(bytes_.size()));
                bytes_ += data;
            }
        }
        if (fieldOffsets != nullptr)
            *fieldOffsets = fields;
        return start;
    }

    // The next-directory link of the directory added last.
    std::uint32_t lastNextFieldOffset() const { return nextFieldOffset_; }
    // Overwrites four bytes in place, so later offsets stay valid as long as at is no more than
    // size() - 4.
    void put32(std::uint32_t at, std::uint32_t v) { bytes_.replace(at, 4, u32Bytes(v)); }
    void append(std::string_view raw) { bytes_ += raw; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::string& bytes() const { return bytes_; }

private:
    void u16(std::uint32_t v) { bytes_ += u16Bytes(v); }
    void u32(std::uint32_t v) { bytes_ += u32Bytes(v); }

    bool big_;
    std::string bytes_;
    std::uint32_t nextFieldOffset_ = 0;
};

} // namespace nmw::test

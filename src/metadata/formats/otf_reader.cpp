#include "metadata/formats/otf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "metadata/stream_strings.h"

namespace nmw {

namespace {

// Name strings decoded per byte of the name table: fonts that share one string between records
// stay far below it.
constexpr std::uint64_t kNameBytesPerTableByte = 4;

constexpr std::array<std::string_view, 23> kNameKeys = {"Copyright",          "FontFamily",
                                                        "FontSubfamily",      "FontSubfamilyID",
                                                        "FontName",           "NameTableVersion",
                                                        "PostScriptFontName", "Trademark",
                                                        "Manufacturer",       "Designer",
                                                        "Description",        "VendorURL",
                                                        "DesignerURL",        "License",
                                                        "LicenseInfoURL",     "",
                                                        "PreferredFamily",    "PreferredSubfamily",
                                                        "CompatibleFontName", "SampleText",
                                                        "PostScriptFontName", "WWSFamilyName",
                                                        "WWSSubfamilyName"};

struct TNameRecord
{
    std::uint16_t PlatformID;
    std::uint16_t EncodingID;
    std::uint16_t LanguageID;
    std::uint16_t NameID;
    std::uint16_t Length;
    std::uint16_t Offset;
};

} // namespace

std::string_view TOtfMeta::NameIdToKey(std::uint16_t nameId)
{
    return nameId < kNameKeys.size() ? kNameKeys[nameId] : std::string_view();
}

void TOtfMeta::ReadFromStream(TByteReader& stream)
{
    std::uint16_t tableCount = 0;
    if (!ReadOffsetTable(stream, tableCount))
        return;
    for (std::uint16_t i = 0; i < tableCount; ++i)
        if (!ReadTableRecord(stream))
            break;
}

bool TOtfMeta::ReadOffsetTable(TByteReader& stream, std::uint16_t& tableCount)
{
    const std::string tag = stream.string(4);
    // "OTTO" (CFF outlines), "true" (Apple TrueType) or version 1.0 (TrueType outlines); a
    // collection ("ttcf") is not read.
    if (tag != "OTTO" && tag != "true" && tag != std::string_view("\0\1\0\0", 4))
        return false;
    tableCount = stream.u16be();
    stream.skip(6);
    return true;
}

bool TOtfMeta::ReadTableRecord(TByteReader& stream)
{
    const std::string tag = stream.string(4);
    stream.skip(4);
    const std::uint32_t offset = stream.u32be();
    const std::uint32_t length = stream.u32be();
    if (tag != "name")
        return true;
    // The table must lie inside the file: its length is refused before anything is copied.
    ReadNameTable(stream.window(offset, length));
    return false;
}

void TOtfMeta::ReadNameTable(TByteReader table)
{
    table.skip(2);
    const std::uint16_t count = table.u16be();
    const std::uint16_t stringOffset = table.u16be();
    table.requireItems(count, 12);
    std::vector<TNameRecord> records(count);
    for (TNameRecord& r : records)
        r = {table.u16be(), table.u16be(), table.u16be(),
             table.u16be(), table.u16be(), table.u16be()};
    // Records may all name one long string; what they decode together is bounded by the
    // table's size, so that 65,535 records of one 64 KB string cost no more than the table.
    TOutputBudget decoded(table.size(), kNameBytesPerTableByte, 0, UINT64_MAX);
    for (const TNameRecord& r : records) {
        const std::string_view key = NameIdToKey(r.NameID);
        if (key.empty())
            continue;
        const std::uint64_t at = std::uint64_t{r.Offset} + stringOffset;
        // A string that starts past the table's end reads as empty, one that runs past it as
        // the bytes that are there.
        if (at > table.size())
            continue;
        if (!decoded.take(std::min<std::uint64_t>(r.Length, table.size() - at)))
            break;
        table.seek(at);
        const bool unicode = r.PlatformID == 0 || (r.PlatformID == 3 && r.EncodingID == 1);
        AddValue(key,
                 unicode ? ReadUtf16BEString(table, r.Length) : ReadLegacyString(table, r.Length));
    }
}

} // namespace nmw

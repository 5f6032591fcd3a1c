#include "metadata/formats/msg_reader.h"

#include <algorithm>
#include <span>

#include "app/trim.h"
#include "metadata/code_pages.h"
#include "metadata/formats/eml_reader.h"

namespace nmw {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::size_t kHeaderFatSectors = 109;
constexpr std::uint64_t kDirectoryEntryBytes = 128;
constexpr std::uint8_t kStreamObject = 2;

// A view of bytes the caller keeps alive for the source's lifetime.
TByteSource sourceOf(std::string_view bytes)
{
    return TByteSource::fromMemory(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct TCompoundHeader
{
    std::uint32_t SectorSize = 0;
    std::uint32_t MiniSectorSize = 0;
    std::uint32_t FatSectorCount = 0;
    std::uint32_t FirstDirectorySector = 0;
    std::uint32_t MiniStreamCutoff = 0;
    std::uint32_t FirstMiniFatSector = 0;
    std::uint32_t MiniFatSectorCount = 0;
    std::vector<std::uint32_t> Difat;
};

struct TCFBDirectoryEntry
{
    std::string Name;
    std::uint8_t ObjectType = 0;
    std::uint32_t StartingSector = 0;
    std::uint64_t StreamSize = 0;
};

class TCompoundFile
{
public:
    TCompoundFile(const TByteReader& file, const TCompoundHeader& header)
        : file_(file), header_(header)
    {
    }

    void ReadFat()
    {
        const std::size_t count =
            std::min<std::size_t>(header_.FatSectorCount, header_.Difat.size());
        for (std::size_t i = 0; i < count && header_.Difat[i] != kFreeSector; ++i) {
            TByteReader sector = Sector(header_.Difat[i]);
            while (!sector.atEnd())
                fat_.push_back(sector.u32le());
        }
        claimed_.assign(fat_.size(), false);
    }

    // The sectors of a FAT chain, at most maxSectors of them. A sector belongs to one chain
    // only: one that an earlier chain of the file took ends this chain, so directory entries
    // naming one stream, or chains merging into one tail, cannot have the same sectors copied
    // again, and all chains together copy at most the file.
    std::string ReadSectorChain(std::uint32_t start, std::uint64_t maxSectors = UINT64_MAX)
    {
        std::string bytes;
        for (std::uint32_t i = start;
             i != kEndOfChain && i < fat_.size() && !claimed_[i] && maxSectors > 0;
             i = fat_[i], --maxSectors) {
            claimed_[i] = true;
            TByteReader sector = Sector(i);
            bytes += sector.string(sector.size());
        }
        return bytes;
    }

    void ReadMiniFat()
    {
        const std::string bytes =
            ReadSectorChain(header_.FirstMiniFatSector, header_.MiniFatSectorCount);
        const TByteSource source = sourceOf(bytes);
        TByteReader table = source.reader();
        while (table.remaining() >= 4)
            miniFat_.push_back(table.u32le());
        miniClaimed_.assign(miniFat_.size(), false);
    }

    void ReadMiniStreamContainer(const TCFBDirectoryEntry& root)
    {
        miniStream_ = ReadSectorChain(root.StartingSector);
        if (miniStream_.size() > root.StreamSize)
            miniStream_.resize(root.StreamSize);
    }

    // A stream of the mini stream; only the bytes its chain supplies, at most size. Mini
    // sectors, too, belong to one chain only.
    std::string ReadMiniChain(std::uint32_t start, std::uint64_t size)
    {
        std::string bytes;
        const std::uint64_t sectorSize = header_.MiniSectorSize;
        for (std::uint32_t i = start;
             i != kEndOfChain && i < miniFat_.size() && !miniClaimed_[i] && bytes.size() < size;
             i = miniFat_[i]) {
            miniClaimed_[i] = true;
            const std::uint64_t offset = std::uint64_t{i} * sectorSize;
            if (offset > miniStream_.size() || miniStream_.size() - offset < sectorSize)
                break;
            bytes.append(miniStream_, offset, std::min(sectorSize, size - bytes.size()));
        }
        return bytes;
    }

    std::string ReadFatStream(std::uint32_t start, std::uint64_t size)
    {
        std::string bytes = ReadSectorChain(start, size / header_.SectorSize + 1);
        if (bytes.size() > size)
            bytes.resize(size);
        return bytes;
    }

private:
    TByteReader Sector(std::uint32_t index) const
    {
        // The header takes the place of sector -1.
        return file_.window((std::uint64_t{index} + 1) * header_.SectorSize, header_.SectorSize);
    }

    TByteReader file_;
    const TCompoundHeader& header_;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::string miniStream_;
    // The sectors and mini sectors some chain has taken.
    std::vector<bool> claimed_;
    std::vector<bool> miniClaimed_;
};

bool ReadCompoundHeader(TByteReader& file, TCompoundHeader& header)
{
    if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0"))
        return false;
    TByteReader h = file.window(0, 512);
    h.seek(30);
    const std::uint16_t sectorShift = h.u16le();
    const std::uint16_t miniShift = h.u16le();
    // MS-CFB allows 512- and 4096-byte sectors and 64-byte mini sectors only; other shifts would
    // let a header ask for sectors of gigabytes.
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
        return false;
    header.SectorSize = 1u << sectorShift;
    header.MiniSectorSize = 1u << miniShift;
    h.seek(44);
    header.FatSectorCount = h.u32le();
    header.FirstDirectorySector = h.u32le();
    h.skip(4);
    header.MiniStreamCutoff = h.u32le();
    header.FirstMiniFatSector = h.u32le();
    header.MiniFatSectorCount = h.u32le();
    h.seek(76);
    header.Difat.resize(kHeaderFatSectors);
    for (std::uint32_t& sector : header.Difat)
        sector = h.u32le();
    return true;
}

std::vector<TCFBDirectoryEntry> ParseDirectory(const std::string& bytes)
{
    std::vector<TCFBDirectoryEntry> entries;
    const TByteSource source = sourceOf(bytes);
    TByteReader reader = source.reader();
    while (reader.remaining() >= kDirectoryEntryBytes) {
        TByteReader raw = reader.sub(kDirectoryEntryBytes);
        TCFBDirectoryEntry entry;
        const std::string nameBytes = raw.string(64);
        const std::uint16_t nameLength = raw.u16le();
        entry.ObjectType = raw.u8();
        raw.seek(116);
        entry.StartingSector = raw.u32le();
        entry.StreamSize = raw.u64le();
        if (nameLength > 1) {
            const std::string name =
                TCodePage::utf16le().toUtf8(std::string_view(nameBytes).substr(0, nameLength));
            entry.Name = trimSpacesAndControls(name);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

void TMsgMeta::ReadFromStream(TByteReader& stream)
{
    TByteReader file = stream.rest();
    TCompoundHeader header;
    if (!ReadCompoundHeader(file, header))
        return;
    TCompoundFile compound(file, header);
    compound.ReadFat();
    const std::vector<TCFBDirectoryEntry> directory =
        ParseDirectory(compound.ReadSectorChain(header.FirstDirectorySector));
    if (directory.empty())
        return;
    compound.ReadMiniFat();
    compound.ReadMiniStreamContainer(directory.front());
    // Every headers stream in directory order, attached messages' included: the tree links
    // are not followed.
    for (const TCFBDirectoryEntry& entry : directory) {
        if (entry.Name != "__substg1.0_007D001F" || entry.ObjectType != kStreamObject ||
            entry.StreamSize == 0)
            continue;
        const std::string bytes =
            entry.StreamSize < header.MiniStreamCutoff
                ? compound.ReadMiniChain(entry.StartingSector, entry.StreamSize)
                : compound.ReadFatStream(entry.StartingSector, entry.StreamSize);
        const std::string text = TCodePage::utf16le().toUtf8(bytes);
        if (text.empty())
            continue;
        TEmlMeta& child = Children.GetOrAdd<TEmlMeta>(kPriorityEml);
        const TByteSource source = sourceOf(text);
        child.LoadFromStream(source.reader());
    }
}

} // namespace nmw

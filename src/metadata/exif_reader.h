#pragma once

// EXIF and TIFF metadata: a TIFF-structured block (a TIFF header followed by image file
// directories) read into one text value per named tag. JPEG files hand it their APP1 "Exif"
// payload; TIFF and the TIFF-based raw formats hand it the whole file. The reader follows the EXIF
// and GPS sub-directories, turns coded values into readable texts, records where the embedded
// JPEG thumbnail lies, and hands embedded XMP and IPTC blocks and Nikon maker notes to child
// readers.
//
// Every offset in the block is checked against the bytes of the block before it is followed; a
// directory already read is never read again (offset chains that loop end there) and sub-directory
// nesting is limited, so no file can make the walk run without end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/code_pages.h"
#include "metadata/meta_data.h"

namespace nmw {

// Which table names the entries of a directory.
enum class TExifTagTable : std::uint8_t { ettMain = 0, ettGps = 1, ettNikon = 2, ettPanasonic = 3 };

// Sub-directories followed inside one another (IFD0 -> EXIF IFD -> GPS IFD is three).
inline constexpr int kMaxIfdDepth = 8;
// Directories read in one block. A camera writes five or six (IFD0, EXIF, GPS, interoperability,
// IFD1); the limit keeps a block whose pointers fan out into hundreds of overlapping directories,
// each re-reading long strings, from costing minutes.
inline constexpr std::size_t kMaxExifIfds = 16;
// Sub-directories (SubIFDs) of IFD0 looked at for the full-size image; raw files have two or
// three.
inline constexpr std::size_t kMaxSubIfds = 8;
// Bytes of strings and embedded blocks one load may decode, per byte of its block. A sound block
// decodes each value once, so at most its own size; in a crafted one every string entry of every
// directory can cover the whole block (16 directories of 254 entries re-reading 64 KB are a
// quarter of a gigabyte). Once the budget is spent the remaining entries are skipped.
inline constexpr std::uint64_t kExifValueBytesPerBlockByte = 4;
// The budget's ceiling, whatever the block's size (no single read may exceed it anyway).
inline constexpr std::uint64_t kMaxExifValueBytes = kMaxReadBytes;

class TExif : public TMetaData
{
public:
    // A second header magic number accepted besides 42 (85 for RW2, 0x4F52 for ORF); set by an
    // outer reader before loading.
    std::uint16_t TiffMagic = 0;
    // True when the last load stopped early because it had decoded its budget of value bytes
    // (kExifValueBytesPerBlockByte); the entries after that point were skipped.
    bool valueBudgetSpent() const { return valueBudgetSpent_; }

    // The table that names the entries of the directories this reader reads.
    TExifTagTable TagTable = TExifTagTable::ettMain;
    // Position of the TIFF header's first byte in the whole source; every offset of the block
    // counts from it. ThumbnailOffset is a position in the whole source as well.
    std::int64_t BaseOffset = 0;
    // Byte order of the block: true for "MM", false for "II".
    bool BigEndian = false;

    // The name of a tag in a table, or empty text (such a tag is never stored).
    static std::string_view GetTagName(std::uint16_t tag, TExifTagTable table);
    // Builds the four process-wide tag-name tables (they are otherwise built on first use).
    static void InitTagNames();

protected:
    // The stream's cursor stands on the TIFF header; the block runs to the end of the stream.
    void ReadFromStream(TByteReader& stream) override;

    // Reads and checks the header at the block's start and moves the cursor to IFD0.
    bool ReadHeader(TByteReader& block);
    // The header without the byte-order mark's position being recorded (maker notes).
    bool ReadHeaderFields(TByteReader& block);
    // Reads the directory at the cursor; the cursor ends after its entries (directly after the
    // count when the entries were not read).
    void ReadIFD(TByteReader& block, TExifTagTable table);
    // Reads one 12-byte entry at the cursor and moves past it.
    void ReadEntry(TByteReader& block, TExifTagTable table);

    std::uint16_t ReadWord(TByteReader& reader) const;
    std::uint32_t ReadDWord(TByteReader& reader) const;
    TByteOrder order() const
    {
        return BigEndian ? TByteOrder::bigEndian : TByteOrder::littleEndian;
    }

    // Directory offsets read during this load (a chain that points back ends there).
    TVisitedOffsets visitedIfds_{kMaxExifIfds};
    int ifdDepth_ = 0;
    // Latitude and longitude already joined with their reference: a second GPS directory must
    // not append the reference again.
    std::array<bool, 2> gpsJoined_{};
    // Value bytes this load may still decode, and whether it ran out.
    std::uint64_t valueBudget_ = 0;
    bool valueBudgetSpent_ = false;
    // Forgets what an earlier load of this reader followed and joined, and sets the value budget
    // for a block of blockSize bytes.
    void ResetWalk(std::uint64_t blockSize);
    // Takes bytes from the value budget; false (and the budget marked spent) when they exceed
    // what is left.
    [[nodiscard]] bool spendValueBytes(std::uint64_t bytes);

private:
    // Notes the SubIFDs offsets of IFD0 (count LONG or IFD values in the entry's field).
    void ReadSubIfdOffsets(const TByteReader& field, const TByteReader& block, std::uint32_t count);
    // When IFD0 is a reduced image, takes the size of the first sub-directory that holds the
    // full-resolution one (NewSubfileType 0).
    void ReadFullImageSize(const TByteReader& block);
    // IFD0's NewSubfileType and SubIFDs, noted while IFD0's own entries are read.
    bool readingIfd0_ = false;
    std::uint32_t ifd0SubfileType_ = 0;
    std::vector<std::uint32_t> subIfds_;
    // A maker note is read once per load: its window runs to the end of the block whatever its
    // entry declares, so entries naming it again would each have it parsed in full.
    bool makerNoteRead_ = false;
    // The bytes of a string value up to its first zero byte, not yet decoded.
    std::string ReadStringInPlace(TByteReader& field, std::uint32_t count);
    std::string ReadStringAt(TByteReader& field, const TByteReader& block, std::uint32_t count);
    void LoadXmpBlock(const TByteReader& block, std::uint64_t position, std::uint64_t length);
    void LoadIptcBlock(const TByteReader& block, std::uint64_t position, std::uint64_t length);
    void LoadMakerNote(const TByteReader& block, std::uint64_t position);
};

// Moves the cursor past an "Exif" identifier and the zero bytes after it ("Exif\0\0", which
// JPEG's APP1 segment requires and WebP and HEIF writers put in front of the TIFF header or
// leave out); a block without the identifier is left as it is.
void SkipExifIdentifier(TByteReader& block);

// A Nikon (type 3) maker note: its own TIFF header after a 10-byte signature, and one directory
// whose offsets count from that header. Created and prepared by TExif.
class TMakerNote : public TExif
{
protected:
    void ReadFromStream(TByteReader& stream) override;
};

} // namespace nmw

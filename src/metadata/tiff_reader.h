#pragma once

// TIFF files and the camera raw formats built on TIFF (TIFF 6.0 structure): the metadata is the
// EXIF/TIFF data of the file itself, read by a TExif child over the whole file, and the reader
// records where the embedded preview JPEG lies. Olympus ORF and Panasonic RW2 use their own header
// magic numbers; RW2 also takes the EXIF values its embedded JPEG holds and the file lacks.
// Fujifilm RAF is no TIFF: its header points at a preview JPEG whose EXIF values are the file's.

#include <cstdint>

#include "metadata/meta_data.h"

namespace nmw {

class TTiffMeta : public TMetaData
{
public:
    // The header magic number the format uses besides 42.
    virtual std::uint16_t GetTiffMagic() const { return 42; }

protected:
    // The stream is the whole file, so every EXIF offset is a file offset.
    void ReadFromStream(TByteReader& stream) override;
};

class TOrfMeta : public TTiffMeta
{
public:
    // "RO" in a little-endian file, "OR" in a big-endian one.
    std::uint16_t GetTiffMagic() const override { return 0x4F52; }
};

class TRW2Meta : public TTiffMeta
{
public:
    std::uint16_t GetTiffMagic() const override { return 85; }

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    // Adds the EXIF values of the embedded JPEG that the file's own EXIF child lacks.
    void MergeJpegExif(TByteReader jpeg);
};

class TRafMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    static bool CheckRafHeader(const TByteReader& stream);
    // Takes over the EXIF child of the preview JPEG as this reader's own.
    void TakeJpegExif(TByteReader jpeg);
};

} // namespace nmw

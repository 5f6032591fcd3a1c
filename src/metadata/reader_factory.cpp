/*
 * Maps file extensions to the reader class and the file kinds registered for them, and builds
 * readers from that map. A single table, built on first use, holds the registrations; the static
 * methods of the factory are a thin layer over it. Creating a reader runs from file name to
 * extension to registration, then makes the object and gives it the registered kinds. An extension
 * may be registered with kinds but without a reader class, so finding an entry does not mean that
 * a reader can be made.
 */
#include "metadata/reader_factory.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <unordered_map>

#include "app/text_utils.h"
#include "app/platform/shell_types.h"
#include "app/platform/unicode_case.h"
#include "metadata/exiftool_meta.h"
#include "metadata/formats/aiff_reader.h"
#include "metadata/formats/asf_reader.h"
#include "metadata/formats/eml_reader.h"
#include "metadata/formats/exe_reader.h"
#include "metadata/formats/flac_reader.h"
#include "metadata/formats/matroska_reader.h"
#include "metadata/formats/mp3_reader.h"
#include "metadata/formats/msg_reader.h"
#include "metadata/formats/ogg_reader.h"
#include "metadata/formats/otf_reader.h"
#include "metadata/formats/pdf_reader.h"
#include "metadata/formats/qtff_reader.h"
#include "metadata/formats/riff_reader.h"
#include "metadata/formats/zip_document_readers.h"
#include "metadata/image_readers.h"
#include "metadata/jpeg2000_reader.h"
#include "metadata/jpeg_reader.h"
#include "metadata/psd_reader.h"
#include "metadata/tiff_reader.h"
#include "metadata/xcf_reader.h"

namespace nmw {

namespace {

using enum TMetaFileType;

// Owns the registrations and the indexes over them. The extension index points into entries_, so a
// copied table would still point into the one it was copied from; readerTable() therefore hands
// out a reference to a single constant instance.
class TReaderTable
{
public:
    TReaderTable() { RegisterReaders(); }

    const TMetaFileFactoryEntry* find(std::string_view ext) const
    {
        // Only the query is folded to lower case. The keys are stored as written in
        // RegisterReaders, so they must be lower case and start with a dot, or they are never
        // found.
        const std::string key = asciiLower(ext);
        const auto it = byExtension_.find(key);
        return it == byExtension_.end() ? nullptr : it->second;
    }

    // The view returned refers to the string stored in the table, which stays valid because the
    // table is not changed after construction. An empty view means there is no override.
    std::string_view typeDescriptionOverride(std::string_view ext) const
    {
        const auto it = typeDescriptionOverrides_.find(asciiLower(ext));
        return it == typeDescriptionOverrides_.end() ? std::string_view() : it->second;
    }

    std::vector<std::string> extensions() const
    {
        std::vector<std::string> all;
        all.reserve(byExtension_.size());
        for (const auto& [ext, entry] : byExtension_)
            all.push_back(ext);
        // The hash map has no useful order, so sorting is what makes the list the same on each
        // call.
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    // Stores one entry and points each listed extension at it. A reader that serves several kinds
    // of file is registered once for each set of kinds, as riff is for video, image and audio.
    void RegisterReader(TMetaDataClass readerClass, std::initializer_list<std::string_view> exts,
                        TMetaFileTypes fileTypes)
    {
        const TMetaFileFactoryEntry* entry =
            &entries_.emplace_back(TMetaFileFactoryEntry{readerClass, fileTypes});
        // emplace leaves an existing key alone, so if an extension is listed twice the earlier
        // registration wins and the later one has no effect for it.
        for (std::string_view ext : exts)
            byExtension_.emplace(std::string(ext), entry);
    }

    void RegisterReaders();

    // A deque keeps the entries where they are while the table grows.
    std::deque<TMetaFileFactoryEntry> entries_;
    std::unordered_map<std::string, const TMetaFileFactoryEntry*, TTextHash, std::equal_to<>>
        byExtension_;
    std::unordered_map<std::string, std::string, TTextHash, std::equal_to<>>
        typeDescriptionOverrides_;
};

// Fills both indexes. createMetaData<T> is stored as a plain function pointer, so no reader is
// constructed here; that happens when Create calls the pointer.
void TReaderTable::RegisterReaders()
{
    const TMetaDataClass jpeg = &createMetaData<TJpegMeta>;
    const TMetaDataClass exifTool = &createMetaData<TExifToolMeta>;
    const TMetaDataClass png = &createMetaData<TPngMeta>;
    const TMetaDataClass gif = &createMetaData<TGifMeta>;
    const TMetaDataClass bmp = &createMetaData<TBmpMeta>;
    const TMetaDataClass ico = &createMetaData<TIcoMeta>;
    const TMetaDataClass svg = &createMetaData<TSvgMeta>;
    const TMetaDataClass tiff = &createMetaData<TTiffMeta>;
    const TMetaDataClass orf = &createMetaData<TOrfMeta>;
    const TMetaDataClass rw2 = &createMetaData<TRW2Meta>;
    const TMetaDataClass raf = &createMetaData<TRafMeta>;
    const TMetaDataClass psd = &createMetaData<TPsdMeta>;
    const TMetaDataClass xcf = &createMetaData<TXcfMeta>;
    const TMetaDataClass jpeg2000 = &createMetaData<TJpeg2000Meta>;

    RegisterReader(jpeg, {".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi", ".mpo", ".jps"},
                   {mftImage});
    RegisterReader(png, {".png", ".apng"}, {mftImage});
    RegisterReader(gif, {".gif"}, {mftImage});
    RegisterReader(bmp, {".bmp"}, {mftImage});
    RegisterReader(tiff,
                   {".tiff", ".tif", ".dng", ".cr2", ".3fr", ".arw", ".srf", ".sr2", ".pef", ".dcr",
                    ".kdc", ".erf", ".nrw", ".nef", ".fff", ".srw"},
                   {mftImage});
    RegisterReader(orf, {".orf"}, {mftImage});
    RegisterReader(rw2, {".rw2", ".rwl"}, {mftImage});
    const TMetaDataClass asf = &createMetaData<TAsfMeta>;
    const TMetaDataClass riff = &createMetaData<TRiffMeta>;
    RegisterReader(asf, {".wmv", ".asf"}, {mftVideo});
    RegisterReader(asf, {".wma"}, {mftAudio});
    RegisterReader(riff, {".avi"}, {mftVideo});
    RegisterReader(riff, {".webp"}, {mftImage});
    RegisterReader(riff, {".wav", ".wave"}, {mftAudio});
    const TMetaDataClass qtff = &createMetaData<TQtffMeta>;
    RegisterReader(qtff, {".mov", ".m4v", ".qt"}, {mftVideo});
    RegisterReader(qtff, {".m4a", ".m4b", ".m4p", ".aax"}, {mftAudio});
    RegisterReader(qtff, {".heic", ".cr3", ".heif", ".hif", ".avci", ".avif"}, {mftImage});
    // The one extension registered with two kinds here, since an .mp4 may be taken as video or as
    // audio.
    RegisterReader(qtff, {".mp4"}, {mftVideo, mftAudio});
    RegisterReader(ico, {".ico", ".cur"}, {mftImage});
    RegisterReader(psd, {".psd"}, {mftImage});
    RegisterReader(&createMetaData<TMp3Meta>, {".mp3"}, {mftAudio});
    RegisterReader(xcf, {".xcf"}, {mftImage});
    RegisterReader(svg, {".svg"}, {mftImage});
    RegisterReader(&createMetaData<TFlacMeta>, {".flac"}, {mftAudio});
    RegisterReader(&createMetaData<TOOXmlMeta>,
                   {".docx", ".docm", ".pptx", ".pptm", ".xlsx", ".xlsm"}, {mftDocument});
    RegisterReader(&createMetaData<TOdfMeta>, {".odt", ".odp", ".ods"}, {mftDocument});
    RegisterReader(&createMetaData<TAiffMeta>, {".aif", ".aiff", ".aifc"}, {mftAudio});
    RegisterReader(&createMetaData<TExeMeta>, {".exe"}, {mftOther});
    RegisterReader(&createMetaData<TOtfMeta>, {".otf", ".ttf"}, {mftOther});
    RegisterReader(jpeg2000, {".jp2", ".jxl", ".jpf", ".jpx", ".jpm"}, {mftImage});
    RegisterReader(jpeg2000, {".mj2", ".mjp2"}, {mftVideo});
    const TMetaDataClass ogg = &createMetaData<TOggMeta>;
    const TMetaDataClass matroska = &createMetaData<TMatroskaMeta>;
    RegisterReader(ogg, {".ogg", ".opus"}, {mftAudio});
    RegisterReader(ogg, {".ogv"}, {mftVideo});
    RegisterReader(matroska, {".mkv", ".webm"}, {mftVideo});
    RegisterReader(matroska, {".mka"}, {mftAudio});
    RegisterReader(&createMetaData<TMpegMeta>, {".mpg", ".mpeg", ".m2v"}, {mftVideo});
    RegisterReader(&createMetaData<TIvfMeta>, {".ivf"}, {mftVideo});
    RegisterReader(&createMetaData<TEPubMeta>, {".epub"}, {mftDocument});
    RegisterReader(&createMetaData<TEmlMeta>, {".eml"}, {mftDocument});
    RegisterReader(&createMetaData<TMsgMeta>, {".msg"}, {mftDocument});
    RegisterReader(raf, {".raf"}, {mftImage});
    RegisterReader(&createMetaData<TPdfMeta>, {".pdf"}, {mftDocument});
    RegisterReader(exifTool,
                   {".ai", ".arq", ".bpg", ".ciff", ".crw", ".flif", ".k25", ".lif", ".mrw", ".pcd",
                    ".pct", ".pcx", ".psp", ".rwz"},
                   {mftImage});
    RegisterReader(exifTool, {".aa", ".ape", ".wv"}, {mftAudio});
    RegisterReader(exifTool, {".crm", ".mts", ".m2ts"}, {mftVideo});
    RegisterReader(exifTool, {".doc", ".xls", ".ppt", ".dot", ".rtf"}, {mftDocument});
    // With a null reader class, GetFileTypes(".txt") still answers document while
    // CreateForExtension(".txt") returns nullptr. Both extensions also appear in
    // RegisteredExtensions().
    RegisterReader(nullptr, {".txt", ".csv"}, {mftDocument});

    // The key follows the same rule as the extension index: lower case, with its dot.
    typeDescriptionOverrides_.emplace(".jps", "JPEG Stereo image");
}

const TReaderTable& readerTable()
{
    // The language guarantees that a function-local static is initialised once, even if several
    // threads make the first call together.
    static const TReaderTable table;
    return table;
}

} // namespace

std::string_view TMetaFileFactory::ExtensionOf(std::string_view fileName)
{
    return ExtensionWithDot(fileName);
}

std::unique_ptr<TMetaData> TMetaFileFactory::CreateForFile(std::string_view fileName)
{
    return CreateForExtension(ExtensionOf(fileName));
}

std::unique_ptr<TMetaData> TMetaFileFactory::CreateForExtension(std::string_view ext)
{
    const TMetaFileFactoryEntry* entry = Find(ext);
    // Two cases end here without a reader: an unregistered extension, and one registered for its
    // kinds only. The second test also protects Create, which calls ReaderClass unchecked.
    if (!entry || !entry->ReaderClass)
        return nullptr;
    return Create(*entry);
}

// The entry must have a non-null ReaderClass. The kinds are set before the reader is handed out,
// so they are in place before the caller can load anything into it.
std::unique_ptr<TMetaData> TMetaFileFactory::Create(const TMetaFileFactoryEntry& entry)
{
    std::unique_ptr<TMetaData> reader = entry.ReaderClass();
    reader->SetFileTypes(entry.FileTypes);
    return reader;
}

TMetaFileTypes TMetaFileFactory::GetFileTypes(std::string_view ext)
{
    const TMetaFileFactoryEntry* entry = Find(ext);
    return entry ? entry->FileTypes : TMetaFileTypes{mftUnknown};
}

std::string TMetaFileFactory::GetTypeDescription(std::string_view fileName)
{
    return GetTypeDescription(fileName, &shellTypeName);
}

// The parameter hides the free function of the same name, so the body asks the source the caller
// passed. Each step runs only if the one before gave empty text: with no shell answer, "a.jps"
// gives "JPEG Stereo image" and "a.xyz" gives ".XYZ". The std::function must not be empty, since
// calling an empty one throws.
std::string TMetaFileFactory::GetTypeDescription(
    std::string_view fileName, const std::function<std::string(std::string_view)>& shellTypeName)
{
    std::string description = shellTypeName(fileName);
    if (!description.empty())
        return description;
    const std::string_view ext = ExtensionOf(fileName);
    description = readerTable().typeDescriptionOverride(ext);
    if (!description.empty())
        return description;
    return asciiUpper(ext);
}

// The pointer refers to an entry of the static table, so callers may keep it but must not delete
// it.
const TMetaFileFactoryEntry* TMetaFileFactory::Find(std::string_view ext)
{
    return readerTable().find(ext);
}

std::vector<std::string> TMetaFileFactory::RegisteredExtensions()
{
    return readerTable().extensions();
}

} // namespace nmw

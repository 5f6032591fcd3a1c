#include "metadata/reader_factory.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <unordered_map>

#include "app/text_utils.h"
#include "app/platform/shell_types.h"
#include "app/platform/unicode_case.h"
#include "metadata/exiftool_meta.h"
#include "metadata/formats/eml_reader.h"
#include "metadata/formats/exe_reader.h"
#include "metadata/formats/msg_reader.h"
#include "metadata/formats/otf_reader.h"
#include "metadata/formats/pdf_reader.h"
#include "metadata/formats/zip_document_readers.h"
#include "metadata/jpeg_reader.h"

namespace nmw {

namespace {

using enum TMetaFileType;

class TReaderTable
{
public:
    TReaderTable() { RegisterReaders(); }

    const TMetaFileFactoryEntry* find(std::string_view ext) const
    {
        const std::string key = asciiLower(ext);
        const auto it = byExtension_.find(key);
        return it == byExtension_.end() ? nullptr : it->second;
    }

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
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    void RegisterReader(TMetaDataClass readerClass, std::initializer_list<std::string_view> exts,
                        TMetaFileTypes fileTypes)
    {
        const TMetaFileFactoryEntry* entry =
            &entries_.emplace_back(TMetaFileFactoryEntry{readerClass, fileTypes});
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

void TReaderTable::RegisterReaders()
{
    // TODO: the format readers are not built yet. A row whose reader does not exist creates the
    // base TMetaData, which stores nothing; each row switches to its reader class (named at the
    // end of the row) when that reader is built, and this note goes once the last has.
    const TMetaDataClass base = &createMetaData<TMetaData>;
    const TMetaDataClass jpeg = &createMetaData<TJpegMeta>;
    const TMetaDataClass exifTool = &createMetaData<TExifToolMeta>;

    RegisterReader(jpeg, {".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi", ".mpo", ".jps"},
                   {mftImage});
    RegisterReader(base, {".png", ".apng"}, {mftImage}); // TPngMeta
    RegisterReader(base, {".gif"}, {mftImage});          // TGifMeta
    RegisterReader(base, {".bmp"}, {mftImage});          // TBmpMeta
    RegisterReader(base,
                   {".tiff", ".tif", ".dng", ".cr2", ".3fr", ".arw", ".srf", ".sr2", ".pef", ".dcr",
                    ".kdc", ".erf", ".nrw", ".nef", ".fff", ".srw"},
                   {mftImage});                                         // TTiffMeta
    RegisterReader(base, {".orf"}, {mftImage});                         // TOrfMeta
    RegisterReader(base, {".rw2", ".rwl"}, {mftImage});                 // TRW2Meta
    RegisterReader(base, {".wmv", ".asf"}, {mftVideo});                 // TAsfMeta
    RegisterReader(base, {".wma"}, {mftAudio});                         // TAsfMeta
    RegisterReader(base, {".avi"}, {mftVideo});                         // TRiffMeta
    RegisterReader(base, {".webp"}, {mftImage});                        // TRiffMeta
    RegisterReader(base, {".wav", ".wave"}, {mftAudio});                // TRiffMeta
    RegisterReader(base, {".mov", ".m4v", ".qt"}, {mftVideo});          // TQtffMeta
    RegisterReader(base, {".m4a", ".m4b", ".m4p", ".aax"}, {mftAudio}); // TQtffMeta
    RegisterReader(base, {".heic", ".cr3", ".heif", ".hif", ".avci", ".avif"},
                   {mftImage});                           // TQtffMeta
    RegisterReader(base, {".mp4"}, {mftVideo, mftAudio}); // TQtffMeta
    RegisterReader(base, {".ico", ".cur"}, {mftImage});   // TIcoMeta
    RegisterReader(base, {".psd"}, {mftImage});           // TPsdMeta
    RegisterReader(base, {".mp3"}, {mftAudio});           // TMp3Meta
    RegisterReader(base, {".xcf"}, {mftImage});           // TXcfMeta
    RegisterReader(base, {".svg"}, {mftImage});           // TSvgMeta
    RegisterReader(base, {".flac"}, {mftAudio});          // TFlacMeta
    RegisterReader(&createMetaData<TOOXmlMeta>,
                   {".docx", ".docm", ".pptx", ".pptm", ".xlsx", ".xlsm"}, {mftDocument});
    RegisterReader(&createMetaData<TOdfMeta>, {".odt", ".odp", ".ods"}, {mftDocument});
    RegisterReader(base, {".aif", ".aiff", ".aifc"}, {mftAudio});               // TAiffMeta
    RegisterReader(&createMetaData<TExeMeta>, {".exe"}, {mftOther});
    RegisterReader(&createMetaData<TOtfMeta>, {".otf", ".ttf"}, {mftOther});
    RegisterReader(base, {".jp2", ".jxl", ".jpf", ".jpx", ".jpm"}, {mftImage}); // TJpeg2000Meta
    RegisterReader(base, {".mj2", ".mjp2"}, {mftVideo});                        // TJpeg2000Meta
    RegisterReader(base, {".ogg", ".opus"}, {mftAudio});                        // TOggMeta
    RegisterReader(base, {".ogv"}, {mftVideo});                                 // TOggMeta
    RegisterReader(base, {".mkv", ".webm"}, {mftVideo});                        // TMatroskaMeta
    RegisterReader(base, {".mka"}, {mftAudio});                                 // TMatroskaMeta
    RegisterReader(base, {".mpg", ".mpeg", ".m2v"}, {mftVideo});                // TMpegMeta
    RegisterReader(base, {".ivf"}, {mftVideo});                                 // TIvfMeta
    RegisterReader(&createMetaData<TEPubMeta>, {".epub"}, {mftDocument});
    RegisterReader(&createMetaData<TEmlMeta>, {".eml"}, {mftDocument});
    RegisterReader(&createMetaData<TMsgMeta>, {".msg"}, {mftDocument});
    RegisterReader(base, {".raf"}, {mftImage});                                 // TRafMeta
    RegisterReader(&createMetaData<TPdfMeta>, {".pdf"}, {mftDocument});
    RegisterReader(exifTool,
                   {".ai", ".arq", ".bpg", ".ciff", ".crw", ".flif", ".k25", ".lif", ".mrw", ".pcd",
                    ".pct", ".pcx", ".psp", ".rwz"},
                   {mftImage});
    RegisterReader(exifTool, {".aa", ".ape", ".wv"}, {mftAudio});
    RegisterReader(exifTool, {".crm", ".mts", ".m2ts"}, {mftVideo});
    RegisterReader(exifTool, {".doc", ".xls", ".ppt", ".dot", ".rtf"}, {mftDocument});
    RegisterReader(nullptr, {".txt", ".csv"}, {mftDocument});

    typeDescriptionOverrides_.emplace(".jps", "JPEG Stereo image");
}

const TReaderTable& readerTable()
{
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
    if (!entry || !entry->ReaderClass)
        return nullptr;
    std::unique_ptr<TMetaData> reader = entry->ReaderClass();
    reader->SetFileTypes(entry->FileTypes);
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

const TMetaFileFactoryEntry* TMetaFileFactory::Find(std::string_view ext)
{
    return readerTable().find(ext);
}

std::vector<std::string> TMetaFileFactory::RegisteredExtensions()
{
    return readerTable().extensions();
}

} // namespace nmw

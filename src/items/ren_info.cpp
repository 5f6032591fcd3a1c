#include "items/ren_info.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include <QCryptographicHash>

#include "app/config.h"
#include "app/file_listing.h"
#include "app/lang.h"
#include "app/path_parts.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/mime_type.h"
#include "app/platform/platform_utils.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "app/value_format.h"
#include "items/batch_list.h"
#include "items/exiftool_items.h"
#include "items/item_values.h"
#include "metadata/byte_reader.h"
#include "metadata/exiftool_meta.h"
#include "metadata/exiftool_util.h"
#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

namespace nmw {

namespace {

// Splits a file name at its last dot; a dot that starts the name begins no extension, so
// ".htaccess" has none.
std::size_t extensionStart(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name.size();
    return dot;
}

std::string formatDegrees(double value)
{
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Hex digest of a file's bytes. The byte source opens regular files only (a FIFO or a device
// would block or never end); "" when the file cannot be read.
std::string hashFile(const std::string& path, QCryptographicHash::Algorithm algorithm)
{
    try {
        const TByteSource source = TByteSource::openFile(path);
        QCryptographicHash hash(algorithm);
        std::vector<std::uint8_t> buffer(1 << 16);
        for (std::uint64_t offset = 0; offset < source.size();) {
            const auto chunk = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size(), source.size() - offset));
            source.read(offset, std::span(buffer.data(), chunk));
            hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(chunk)));
            offset += chunk;
        }
        return hash.result().toHex().toStdString();
    } catch (const std::runtime_error&) {
        // Unreadable, vanished or shrunk while read: the hash is unknown, not a program fault.
        return {};
    }
}

bool isExifToolMeta(const TMetaData* reader)
{
    return dynamic_cast<const TExifToolMeta*>(reader) != nullptr;
}

} // namespace

const std::array<std::string_view, 21> kItemCompletionMembers{
    "createdDate: string", "checked: boolean",     "errorcode: integer", "errorMessage: string",
    "ext: string",         "filename: string",     "isAudio: boolean",   "isDocument: boolean",
    "isImage: boolean",    "isVideo: boolean",     "GPSExists: boolean", "mediaDate: string",
    "mediaType: string",   "modifiedDate: string", "name: string",       "newBasename: string",
    "newExt: string",      "newName: string",      "newPath: string",    "path: string",
    "size: integer",
};

TAnalyzeSettings TAnalyzeSettings::fromConfig()
{
    const TConfig& config = Config();
    TAnalyzeSettings settings;
    settings.dontAnalyzeImage = config.imageDontanalyze;
    settings.dontAnalyzeVideo = config.videoDontanalyze;
    settings.dontAnalyzeMusic = config.musicDontanalyze;
    settings.dontAnalyzeDocument = config.documentDontanalyze;
    settings.imageDateField = static_cast<int>(config.imageDatefield);
    return settings;
}

// One entry of an item's rare texts: a short list, newest first, whose entries never move.
struct TRenInfo::TRareText
{
    std::unique_ptr<TRareText> next;
    TRareKey key;
    std::string text;
};

namespace {

const std::string kNoText;

} // namespace

const std::string& TRenInfo::rareText(TRareKey key) const
{
    for (const TRareText* entry = rareTexts_.get(); entry != nullptr; entry = entry->next.get())
        if (entry->key == key)
            return entry->text;
    return kNoText;
}

std::string& TRenInfo::rareTextSlot(TRareKey key) const
{
    for (TRareText* entry = rareTexts_.get(); entry != nullptr; entry = entry->next.get())
        if (entry->key == key)
            return entry->text;
    auto entry = std::make_unique<TRareText>();
    entry->key = key;
    entry->next = std::move(rareTexts_);
    rareTexts_ = std::move(entry);
    return rareTexts_->text;
}

void TRenInfo::setRareText(TRareKey key, std::string value)
{
    if (value.empty() && rareText(key).empty())
        return;
    rareTextSlot(key) = std::move(value);
}

void TRenInfo::AppendLogText(std::string_view text)
{
    if (!text.empty())
        rareTextSlot(rtLogText) += text;
}

const std::string& TRenInfo::ShortFilename() const
{
    return kNoText;
}

std::string TRenInfo::LowerCaseExt() const
{
    return asciiLower(Extension);
}

std::string TRenInfo::LowerFilename() const
{
    return utf8Lower(Filename);
}

TRenInfo::TRenInfo(std::string_view FileName, bool IsFile)
{
    // A folder is kept without its trailing "/" (the root keeps its only one).
    Filename = pathWithoutTrailingSlashes(FileName);
    const std::size_t slash = Filename.rfind('/');
    const std::string_view fullName =
        std::string_view(Filename).substr(slash == std::string::npos ? 0 : slash + 1);
    Path = slash == std::string::npos ? std::string() : Filename.substr(0, slash + 1);
    Extension = ExtensionWithDot(fullName);
    const std::size_t dot = fullName.size() - Extension.size();
    isFile = IsFile;
    Name = IsFile ? std::string(fullName.substr(0, dot)) : std::string(fullName);

    if (!IsFile)
        if (std::string first = FirstFileInFolder(Filename); !first.empty())
            setRareText(rtMetaFilename, std::move(first));
    ReloadMetaData();
    // The kinds the reader is given when it is made, else those of a kind without a reader.
    const TMetaFileTypes kinds =
        pendingReader_ != nullptr
            ? pendingReader_->FileTypes
            : TMetaFileFactory::GetFileTypes(TMetaFileFactory::ExtensionOf(MetaFilename()));
    IsImage = kinds.contains(TMetaFileType::mftImage);
    IsVideo = kinds.contains(TMetaFileType::mftVideo);
    IsAudio = kinds.contains(TMetaFileType::mftAudio);
    IsDocument = kinds.contains(TMetaFileType::mftDocument);
}

TRenInfo::~TRenInfo()
{
    // Unlinked one by one: a long chain must not free itself recursively.
    while (rareTexts_)
        rareTexts_ = std::move(rareTexts_->next);
}

const std::string& TRenInfo::MetaFilename() const
{
    return isFile ? Filename : rareText(rtMetaFilename);
}

std::string TRenInfo::MimeType() const
{
    if (!analysed_)
        return {};
    return isFile ? mimeTypeNameByName(Filename) : std::string(kFolderMimeType);
}

void TRenInfo::SetCreatedDate(TDateTime value)
{
    createdDate_ = value;
    textsReady_ &= ~ttCreated;
}

void TRenInfo::SetNewCreatedDate(TDateTime value)
{
    newCreatedDate_ = value;
    textsReady_ &= ~ttNewCreated;
}

void TRenInfo::SetModifiedDate(TDateTime value)
{
    modifiedDate_ = value;
    textsReady_ &= ~ttModified;
}

void TRenInfo::SetNewModifiedDate(TDateTime value)
{
    newModifiedDate_ = value;
    textsReady_ &= ~ttNewModified;
}

void TRenInfo::SetSize(std::int64_t value)
{
    size_ = value;
    textsReady_ &= ~ttSize;
}

const std::string& TRenInfo::SizeText() const
{
    if ((textsReady_ & ttSize) == 0) {
        std::string& text = rareTextSlot(rtSizeText);
        text = isFile && size_ >= 0 ? FormatFileSize(size_) : std::string();
        textsReady_ |= ttSize;
        return text;
    }
    return rareText(rtSizeText);
}

const std::string& TRenInfo::dateText(TText which, TDateTime value, TRareKey key) const
{
    if ((textsReady_ & which) == 0) {
        std::string& text = rareTextSlot(key);
        text = FormatDisplayDateTime(value);
        textsReady_ |= which;
        return text;
    }
    return rareText(key);
}

const std::string& TRenInfo::CreatedDateText() const
{
    return dateText(ttCreated, createdDate_, rtCreatedDateText);
}

const std::string& TRenInfo::NewCreatedDateText() const
{
    return dateText(ttNewCreated, newCreatedDate_, rtNewCreatedDateText);
}

const std::string& TRenInfo::ModifiedDateText() const
{
    return dateText(ttModified, modifiedDate_, rtModifiedDateText);
}

const std::string& TRenInfo::NewModifiedDateText() const
{
    return dateText(ttNewModified, newModifiedDate_, rtNewModifiedDateText);
}

TRenInfo::TRareValues& TRenInfo::rareValuesSlot()
{
    if (!rareValues_)
        rareValues_ = std::make_unique<TRareValues>();
    return *rareValues_;
}

TMetaDataDictionary& TRenInfo::ExifToolData()
{
    std::unique_ptr<TMetaDataDictionary>& data = rareValuesSlot().exifToolData;
    if (!data) {
        data = std::make_unique<TMetaDataDictionary>();
        data->FileTypes = TMetaFileTypes{TMetaFileType::mftExifTool};
    }
    return *data;
}

TMetaData* TRenInfo::MetaFile() const
{
    if (pendingReader_ != nullptr) {
        metaFile_ = TMetaFileFactory::Create(*pendingReader_);
        pendingReader_ = nullptr;
    }
    return metaFile_.get();
}

bool TRenInfo::readsWithExifTool() const
{
    // Told by the registration while the reader is not made: a list whose items are mostly
    // read by the built-in readers keeps no empty readers for this.
    if (pendingReader_ != nullptr)
        return pendingReader_->ReaderClass == &createMetaData<TExifToolMeta>;
    return isExifToolMeta(metaFile_.get());
}

void TRenInfo::SetMetaFile(std::unique_ptr<TMetaData> reader)
{
    metaFile_ = std::move(reader);
    pendingReader_ = nullptr;
}

std::string TRenInfo::LatitudeStr() const
{
    return formatDegrees(GpsToDecimalDegrees(GpsLatitudeDegrees(), GpsLatitudeMinutes(),
                                             GpsLatitudeSeconds(), GpsLatitudeDirection()));
}

std::string TRenInfo::LongitudeStr() const
{
    return formatDegrees(GpsToDecimalDegrees(GpsLongitudeDegrees(), GpsLongitudeMinutes(),
                                             GpsLongitudeSeconds(), GpsLongitudeDirection()));
}

std::string TRenInfo::NewExt() const
{
    return NewName.substr(extensionStart(NewName));
}

std::string TRenInfo::NewBasename() const
{
    return NewName.substr(0, extensionStart(NewName));
}

std::string TRenInfo::MediaType() const
{
    if (IsVideo)
        return "video";
    if (IsImage)
        return "image";
    if (IsAudio)
        return "audio";
    if (IsDocument)
        return "document";
    return "other";
}

void TRenInfo::runGpsLookup()
{
    if (!GpsExists || Hooks == nullptr || !Hooks->OnGpsLookup)
        return;
    if (!GpsLocationFetched)
        Hooks->OnGpsLookup(*this);
    if (GpsLookupCode != 0) {
        SetErrorCode(GpsLookupCode);
        ErrorMessage = GpsLookupMessage();
    }
}

const std::string& TRenInfo::GpsCity()
{
    runGpsLookup();
    return rareText(rtGpsCity);
}

const std::string& TRenInfo::GpsState()
{
    runGpsLookup();
    return rareText(rtGpsState);
}

const std::string& TRenInfo::GpsStateShort()
{
    runGpsLookup();
    return rareText(rtGpsStateShort);
}

const std::string& TRenInfo::GpsCountry()
{
    runGpsLookup();
    return rareText(rtGpsCountry);
}

const std::string& TRenInfo::GpsCountryShort()
{
    runGpsLookup();
    return rareText(rtGpsCountryShort);
}

void TRenInfo::SetGpsCity(std::string value)
{
    setRareText(rtGpsCity, std::move(value));
}

void TRenInfo::SetGpsState(std::string value)
{
    setRareText(rtGpsState, std::move(value));
}

void TRenInfo::SetGpsStateShort(std::string value)
{
    setRareText(rtGpsStateShort, std::move(value));
}

void TRenInfo::SetGpsCountry(std::string value)
{
    setRareText(rtGpsCountry, std::move(value));
}

void TRenInfo::SetGpsCountryShort(std::string value)
{
    setRareText(rtGpsCountryShort, std::move(value));
}

const std::string& TRenInfo::Md5()
{
    if (const std::string& known = rareText(rtMd5); !known.empty())
        return known;
    if (size_ <= 0)
        return kNoText;
    std::string hash = hashFile(Filename, QCryptographicHash::Md5);
    if (hash.empty())
        return kNoText;
    return rareTextSlot(rtMd5) = std::move(hash);
}

const std::string& TRenInfo::Sha1()
{
    if (const std::string& known = rareText(rtSha1); !known.empty())
        return known;
    if (size_ <= 0)
        return kNoText;
    std::string hash = asciiUpper(hashFile(Filename, QCryptographicHash::Sha1));
    if (hash.empty())
        return kNoText;
    return rareTextSlot(rtSha1) = std::move(hash);
}

const std::string& TRenInfo::FileTypeDescription()
{
    std::string& text = rareTextSlot(rtFileType);
    if (text.empty())
        text = isFile ? TMetaFileFactory::GetTypeDescription(Filename)
                      : ResourceString("lang.txtfolder");
    return text;
}

const std::vector<std::string>& TRenInfo::SubFolders()
{
    std::unique_ptr<std::vector<std::string>>& list = rareValuesSlot().subFolders;
    if (!list) {
        auto names = std::make_unique<std::vector<std::string>>();
        ListSubfolderNames(isFile ? Path : Filename, *names);
        std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
            const std::string la = utf8Lower(a);
            const std::string lb = utf8Lower(b);
            return la != lb ? la < lb : a < b;
        });
        list = std::move(names);
    }
    return *list;
}

void TRenInfo::SetErrorCode(int Code)
{
    ErrorCode = Code;
    if (Code == kErrOk)
        ErrorMessage.clear();
}

std::string TRenInfo::GetStatusText() const
{
    if (ErrorCode < kStatusFirst || ErrorCode > kStatusLast)
        return {};
    // A refused character other than the listed ones is named in the message, in place of the list.
    if (ErrorCode == kErrInvalidChars && !ErrorMessage.empty())
        return ErrorMessage.str() + " " + ResourceString("lang.err_102");
    std::string text = StatusText(ErrorCode);
    if (!ErrorMessage.empty())
        text += ": " + ErrorMessage.str();
    return text;
}

std::string TRenInfo::GetNewFullName() const
{
    const bool slash = NewPath.empty() || NewPath.back() != '/';
    std::string full;
    full.reserve(NewPath.size() + NewName.size() + 1);
    full += NewPath;
    if (slash)
        full += '/';
    full += NewName;
    return full;
}

bool TRenInfo::HasChanges() const
{
    return Filename != GetNewFullName() || Path != NewPath || newModifiedDate_ != modifiedDate_ ||
           newCreatedDate_ != createdDate_ || NewAccessedDate != AccessedDate;
}

std::string TRenInfo::GetPathPart(int Index) const
{
    // The parts of Path without its trailing "/": the empty part before the leading "/" stands
    // where a drive would be, so -1 gives "" and -2 the first folder.
    std::string_view path = Path;
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    const auto count = static_cast<std::int64_t>(parts.size());
    std::int64_t position = Index >= 0 ? count - Index : -static_cast<std::int64_t>(Index) - 1;
    if (position < 0 || position >= count)
        position = count - 1;
    return std::string(parts[static_cast<std::size_t>(position)]);
}

std::string TRenInfo::GetCsvValue(int N) const
{
    if (!CsvRow || N < 1 || static_cast<std::size_t>(N) > CsvRow->size())
        return {};
    return (*CsvRow)[static_cast<std::size_t>(N - 1)];
}

// A reader not made yet is empty: it has no value to give.
std::string TRenInfo::GetMetaValue(std::string_view Name) const
{
    return metaFile_ ? metaFile_->GetValue(Name) : std::string();
}

int TRenInfo::GetMetaInteger(std::string_view Name) const
{
    return metaFile_ ? metaFile_->GetIntValue(Name) : 0;
}

void TRenInfo::ReloadMetaData()
{
    // A new, empty reader, made when first needed.
    metaFile_.reset();
    const TMetaFileFactoryEntry* entry =
        TMetaFileFactory::Find(TMetaFileFactory::ExtensionOf(MetaFilename()));
    pendingReader_ = entry != nullptr && entry->ReaderClass != nullptr ? entry : nullptr;
}

TMetaDataDictionary& TRenInfo::GetExifToolMeta()
{
    if (!ExifToolRead && Hooks != nullptr && Hooks->OnExifToolRead)
        Hooks->OnExifToolRead(*this);
    return ExifToolData();
}

std::string TRenInfo::ExifToolValue(std::string_view Name)
{
    const std::string* value = GetExifToolMeta().find(asciiLower(Name));
    return value != nullptr ? *value : std::string();
}

void TRenInfo::ReadExifToolData()
{
    TExifToolUtil exifTool;
    if (OwnerList != nullptr && OwnerList->Count() > 0) {
        std::vector<TRenInfo*> items;
        items.reserve(OwnerList->Count());
        for (std::size_t i = 0; i < OwnerList->Count(); ++i)
            items.push_back(&OwnerList->GetItem(i));
        ReadItems(exifTool, items);
    } else {
        ReadItem(exifTool, *this);
    }
}

void TRenInfo::ReloadExifToolData()
{
    ExifToolRead = false;
    ExifToolData().clear();
    ReadExifToolData();
}

void TRenInfo::AnalyzeFile()
{
    AnalyzeFile(TAnalyzeSettings::fromConfig());
}

void TRenInfo::AnalyzeFile(const TAnalyzeSettings& settings)
{
    if (AnalyzeOwnFile(settings))
        ReadExifToolGroup();
}

bool TRenInfo::AnalyzeOwnFile(const TAnalyzeSettings& settings, const TFolderHandle* folder)
{
    const bool switchedOff =
        (IsImage && settings.dontAnalyzeImage) || (IsAudio && settings.dontAnalyzeMusic) ||
        (IsVideo && settings.dontAnalyzeVideo) || (IsDocument && settings.dontAnalyzeDocument);
    // A kind whose analysis is switched off reads nothing: its reader is not made for it.
    TMetaData* const reader = switchedOff ? nullptr : MetaFile();
    const bool readsMetadata = reader != nullptr && !isExifToolMeta(reader);

    // A file whose own metadata is read next is opened once: its times come through the open
    // descriptor, and the reader goes on with it, so the file is looked up and checked once.
    std::optional<TFileTimes> times;
    std::optional<TByteSource> opened;
    bool openedOther = false;
    // The root folder has no name of its own: it goes by its path.
    const std::string ownName(fileNamePart(Filename));
    const bool relative = folder != nullptr && folder->valid() && !ownName.empty();
    if (readsMetadata && isFile) {
        TFd fd(relative ? folder->openForReading(ownName)
                        : TPlatformUtils::openForReading(Filename));
        if (fd.valid())
            times = TPlatformUtils::readFileTimes(fd.get());
        if (times && times->Regular)
            opened.emplace(
                TByteSource::adoptFile(fd.release(), static_cast<std::uint64_t>(times->Size)));
        else
            openedOther = times.has_value();
    }
    // Not opened (no read permission, say): the times are still there to read.
    if (!times)
        times = relative ? folder->readFileTimes(ownName) : TPlatformUtils::readFileTimes(Filename);
    AnalysedDevice = times ? times->Device : 0;
    AnalysedInode = times ? times->Inode : 0;
    AnalysedModifiedNs = times ? times->ModifiedNs : 0;
    AnalysedBirthNs = times ? times->BirthNs : 0;
    if (!times) {
        SetSize(0);
        SetModifiedDate(0);
        SetCreatedDate(0);
        AccessedDate = 0;
    } else {
        if (isFile)
            SetSize(times->Size);
        SetCreatedDate(times->Created);
        SetModifiedDate(times->Modified);
        AccessedDate = times->Accessed;
    }
    // The new dates start as the current ones.
    NewAccessedDate = AccessedDate;
    SetNewCreatedDate(createdDate_);
    SetNewModifiedDate(modifiedDate_);

    analysed_ = true;

    const TItemCount counts = CachedItemCounts(isFile ? Path : Filename);
    FilesInDir = counts.FileCount;
    DirsInDir = counts.FolderCount;

    const bool readExifTool = reader != nullptr && !readsMetadata;
    // Only regular files are read: the open one, or the byte source refuses anything else. A
    // reader that meets corrupt data keeps what it read before; whatever else goes wrong in one
    // file must not stop the analysis of a list.
    if (readsMetadata && !openedOther) {
        try {
            if (opened)
                reader->LoadFromOpenFile(*opened, MetaFilename());
            else
                reader->LoadFromFile(MetaFilename());
        } catch (const std::exception&) {
        }
        opened.reset();
    }
    FillItemValues(*this, settings);
    return readExifTool && !ExifToolRead;
}

void TRenInfo::ReadExifToolGroup()
{
    if (ExifToolRead)
        return;
    // Once the first item of the list triggered the group read every item is marked, so the
    // rest skip the walk over the list.
    std::vector<TRenInfo*> items;
    if (OwnerList != nullptr && OwnerList->Count() > 0) {
        for (std::size_t i = 0; i < OwnerList->Count(); ++i) {
            TRenInfo& other = OwnerList->GetItem(i);
            if (!other.ExifToolRead && other.readsWithExifTool())
                items.push_back(&other);
        }
    } else {
        items.push_back(this);
    }
    try {
        TExifToolUtil exifTool;
        ReadItems(exifTool, items);
    } catch (const EExifToolError& e) {
        // A failure of the bridge concerns these items only: it becomes their status, and they
        // are marked read so that the next item does not try again.
        for (TRenInfo* failed : items) {
            failed->ExifToolRead = true;
            failed->SetErrorCode(kErrExifTool);
            failed->ErrorMessage = e.what();
        }
    }
}

} // namespace nmw

#pragma once

// One entry of an item list: a file or a folder the user added, with the facts read from the file
// system, the values derived from its metadata, the new values the renaming methods compute, its
// status code and the per-item caches of expensive values.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/date_time.h"
#include "app/shared_text.h"

namespace nmw {

class TFolderHandle;
class TMetaData;
class TMetaDataDictionary;
struct TMetaFileFactoryEntry;
class TRenInfo;
class TBatchList;

// Item status codes. Codes 103, 106, 110..113, 121 and 126 have no text and are never set.
inline constexpr int kStatusFirst = 100;
inline constexpr int kStatusLast = 130;
inline constexpr int kStatusCount = kStatusLast - kStatusFirst + 1;
inline constexpr int kErrOk = 100;
inline constexpr int kErrUnknown = 101;
inline constexpr int kErrInvalidChars = 102;
inline constexpr int kErrNameTooLong = 104;
inline constexpr int kErrFileExists = 105;
inline constexpr int kErrSourceNotFound = 107;
inline constexpr int kErrNameEmpty = 108;
inline constexpr int kErrDuplicate = 109;
inline constexpr int kErrInvalidTimestamp = 114;
inline constexpr int kErrExtensionChanged = 115;
inline constexpr int kErrInvalidTag = 116;
inline constexpr int kErrInvalidRegex = 117;
inline constexpr int kErrPatternNotFound = 118;
inline constexpr int kErrGeoNoResult = 119;
inline constexpr int kErrGeoInvalidResult = 120;
inline constexpr int kErrNoGps = 122;
inline constexpr int kErrFolderOtherDrive = 123;
inline constexpr int kErrInvalidScript = 124;
inline constexpr int kErrExifTool = 125;
inline constexpr int kErrIgnoredDuplicate = 127;
inline constexpr int kErrFilePair = 128;
inline constexpr int kErrNameOverride = 129;
inline constexpr int kErrCollisionRule = 130;

// What the item analysis reads from the settings, taken once per batch of items rather than once
// per item.
struct TAnalyzeSettings
{
    bool dontAnalyzeImage = false;
    bool dontAnalyzeVideo = false;
    bool dontAnalyzeMusic = false;
    bool dontAnalyzeDocument = false;
    // image.datefield: 0 datetaken ... 6 createdate.
    int imageDateField = 0;

    // The values of image.dontanalyze, video.dontanalyze, music.dontanalyze,
    // document.dontanalyze and image.datefield.
    static TAnalyzeSettings fromConfig();
};

using TRenInfoHandler = std::function<void(TRenInfo&)>;

// What an item asks of the batch that is running when a value it reads lazily is first needed:
// its place names (OnGpsLookup) or its ExifTool values (OnExifToolRead). One set serves every item
// of a run.
struct TRenInfoHooks
{
    TRenInfoHandler OnGpsLookup;
    TRenInfoHandler OnExifToolRead;
};

class TRenInfo
{
public:
    TRenInfo(std::string_view FileName, bool IsFile);
    ~TRenInfo();
    TRenInfo(const TRenInfo&) = delete;
    TRenInfo& operator=(const TRenInfo&) = delete;

    // --- facts and values (plain fields) ---
    // (Ordered by size, largest first, so that a million items waste no padding.)
    TDateTime AccessedDate = 0;
    TDateTime NewAccessedDate = 0;
    TDateTime MediaDate = 0;
    // The entry the last analysis found at Filename (links followed): its device and inode, and
    // its modification time exactly as the file system keeps it (nanoseconds since 1970 UTC).
    // All 0 until analysed, and when nothing was found.
    std::uint64_t AnalysedDevice = 0;
    std::uint64_t AnalysedInode = 0;
    std::int64_t AnalysedModifiedNs = 0;
    // 0 where the file system keeps no birth time.
    std::int64_t AnalysedBirthNs = 0;
    // Shared: a failed script run gives every item the same message.
    TSharedText ErrorMessage;
    std::string Filename;
    std::string Name;
    // The folder of Filename with its trailing "/".
    std::string Path;
    std::string NewPath;
    std::string NewName;
    // With its dot; "" when none.
    std::string Extension;
    // The values of the CSV row the CSV import attached; null when none, as for most items.
    std::unique_ptr<std::vector<std::string>> CsvRow;
    // Set by the running batch for the run's length; not owned.
    const TRenInfoHooks* Hooks = nullptr;
    // The list that holds the item; lets one ExifTool run serve the whole list. Not owned.
    TBatchList* OwnerList = nullptr;
    int Width = 0;
    int Height = 0;
    int DPI = 0;
    // How the item's place-name lookup failed (119 or 120, with the server's message), 0 when it
    // did not: every later run that reads the place names gives the item that status again, so
    // empty names from a failed lookup never pass as a success.
    int GpsLookupCode = 0;
    int FilesInDir = 0;
    int DirsInDir = 0;
    int ErrorCode = 0;
    // The window maps icons; the core has none and keeps -1.
    int IconIndex = -1;
    std::int32_t ThumbnailId = 0;
    // Position in its list when the last run started (set by the runner).
    std::int32_t ListIndex = 0;
    bool GpsExists = false;
    bool GpsLocationFetched = false;
    bool isFile = true;
    bool ExifToolRead = false;
    bool GpsAnalysed = false;
    bool IsImage = false;
    bool IsAudio = false;
    bool IsVideo = false;
    bool IsDocument = false;
    bool Checked = true;
    bool IsPairFollower = false;
    bool IsDuplicate = false;

    // --- numbers most items never hold ---
    // The GPS position and an audio file's track and disc: 0 until one of them is set to
    // something else (they are kept among the rare values, see rareValues_).
    double GpsLatitudeDegrees() const { return rareNumber(&TRareValues::gpsLatitudeDegrees); }
    void SetGpsLatitudeDegrees(double value)
    {
        setRareNumber(&TRareValues::gpsLatitudeDegrees, value);
    }
    double GpsLatitudeMinutes() const { return rareNumber(&TRareValues::gpsLatitudeMinutes); }
    void SetGpsLatitudeMinutes(double value)
    {
        setRareNumber(&TRareValues::gpsLatitudeMinutes, value);
    }
    double GpsLatitudeSeconds() const { return rareNumber(&TRareValues::gpsLatitudeSeconds); }
    void SetGpsLatitudeSeconds(double value)
    {
        setRareNumber(&TRareValues::gpsLatitudeSeconds, value);
    }
    double GpsLongitudeDegrees() const { return rareNumber(&TRareValues::gpsLongitudeDegrees); }
    void SetGpsLongitudeDegrees(double value)
    {
        setRareNumber(&TRareValues::gpsLongitudeDegrees, value);
    }
    double GpsLongitudeMinutes() const { return rareNumber(&TRareValues::gpsLongitudeMinutes); }
    void SetGpsLongitudeMinutes(double value)
    {
        setRareNumber(&TRareValues::gpsLongitudeMinutes, value);
    }
    double GpsLongitudeSeconds() const { return rareNumber(&TRareValues::gpsLongitudeSeconds); }
    void SetGpsLongitudeSeconds(double value)
    {
        setRareNumber(&TRareValues::gpsLongitudeSeconds, value);
    }
    double GpsAltitude() const { return rareNumber(&TRareValues::gpsAltitude); }
    void SetGpsAltitude(double value) { setRareNumber(&TRareValues::gpsAltitude, value); }
    int Track() const { return rareNumber(&TRareValues::track); }
    void SetTrack(int value) { setRareNumber(&TRareValues::track, value); }
    int TrackCount() const { return rareNumber(&TRareValues::trackCount); }
    void SetTrackCount(int value) { setRareNumber(&TRareValues::trackCount, value); }
    int Disc() const { return rareNumber(&TRareValues::disc); }
    void SetDisc(int value) { setRareNumber(&TRareValues::disc, value); }
    int DiscCount() const { return rareNumber(&TRareValues::discCount); }
    void SetDiscCount(int value) { setRareNumber(&TRareValues::discCount, value); }

    // --- texts most items never hold ---
    // Each is kept only once it was set to something (see rareTexts_): "" until then.
    const std::string& Subsecond() const { return rareText(rtSubsecond); }
    void SetSubsecond(std::string value) { setRareText(rtSubsecond, std::move(value)); }
    const std::string& GpsLookupMessage() const { return rareText(rtGpsLookupMessage); }
    void SetGpsLookupMessage(std::string value)
    {
        setRareText(rtGpsLookupMessage, std::move(value));
    }
    const std::string& GpsLatitudeDirection() const { return rareText(rtGpsLatitudeDirection); }
    void SetGpsLatitudeDirection(std::string value)
    {
        setRareText(rtGpsLatitudeDirection, std::move(value));
    }
    const std::string& GpsLongitudeDirection() const { return rareText(rtGpsLongitudeDirection); }
    void SetGpsLongitudeDirection(std::string value)
    {
        setRareText(rtGpsLongitudeDirection, std::move(value));
    }
    const std::string& id3Year() const { return rareText(rtId3Year); }
    void SetId3Year(std::string value) { setRareText(rtId3Year, std::move(value)); }
    const std::string& VideoFrameRate() const { return rareText(rtVideoFrameRate); }
    void SetVideoFrameRate(std::string value) { setRareText(rtVideoFrameRate, std::move(value)); }
    const std::string& NewNameOverride() const { return rareText(rtNewNameOverride); }
    void SetNewNameOverride(std::string value)
    {
        setRareText(rtNewNameOverride, std::move(value));
    }
    const std::string& LogText() const { return rareText(rtLogText); }
    void SetLogText(std::string value) { setRareText(rtLogText, std::move(value)); }
    void AppendLogText(std::string_view text);
    // The last file-content and file-line tag values with the parameters they were read with.
    std::string& CachedFileContent() { return rareTextSlot(rtCachedFileContent); }
    std::string& CachedFileContentParams() { return rareTextSlot(rtCachedFileContentParams); }
    std::string& CachedFileLine() { return rareTextSlot(rtCachedFileLine); }
    std::string& CachedFileLineParams() { return rareTextSlot(rtCachedFileLineParams); }
    // Linux has no short (8.3) names: always empty.
    const std::string& ShortFilename() const;

    // --- fields with a display text ---
    // The texts are formatted when first asked for and kept until the value changes: a list of
    // 100,000 items shows a few dozen of them at a time.
    TDateTime CreatedDate() const { return createdDate_; }
    void SetCreatedDate(TDateTime value);
    TDateTime NewCreatedDate() const { return newCreatedDate_; }
    void SetNewCreatedDate(TDateTime value);
    TDateTime ModifiedDate() const { return modifiedDate_; }
    void SetModifiedDate(TDateTime value);
    TDateTime NewModifiedDate() const { return newModifiedDate_; }
    void SetNewModifiedDate(TDateTime value);
    // -1 = not known (folders, not analysed yet).
    std::int64_t Size() const { return size_; }
    void SetSize(std::int64_t value);
    const std::string& SizeText() const;
    const std::string& CreatedDateText() const;
    const std::string& NewCreatedDateText() const;
    const std::string& ModifiedDateText() const;
    const std::string& NewModifiedDateText() const;

    // --- owned helpers ---
    // The metadata reader of MetaFilename's kind; nullptr when the kind has none. Empty until the
    // item is analysed, and made when first asked for: a list that is only renamed never needs
    // one.
    TMetaData* MetaFile() const;
    void SetMetaFile(std::unique_ptr<TMetaData> reader);
    // Made when first needed: most items never meet ExifTool.
    TMetaDataDictionary& ExifToolData();

    // --- derived, read-only values ---
    const std::string& Ext() const { return Extension; }
    // Extension in ASCII lower case.
    std::string LowerCaseExt() const;
    // Filename in UTF-8 lower case.
    std::string LowerFilename() const;
    // The file the metadata reader reads: Filename for a file, the first file directly inside
    // the folder for a folder ("" when none).
    const std::string& MetaFilename() const;
    // The MIME type name of the file (or "inode/directory"), which the window maps to an icon;
    // "" until the item is analysed. Looked up when asked: the window asks only for the rows it
    // shows.
    std::string MimeType() const;
    bool IsMedia() const { return IsImage || IsVideo || IsAudio; }
    std::string LatitudeStr() const;
    std::string LongitudeStr() const;
    // The extension of NewName with its dot, and NewName without it.
    std::string NewExt() const;
    std::string NewBasename() const;
    // "video", "image", "audio", "document" or "other", tested in this order.
    std::string MediaType() const;

    // Place names: run the lazy lookup first (see TRenInfoHooks), and during a run set the status of
    // a failed lookup again (see GpsLookupCode).
    const std::string& GpsCity();
    const std::string& GpsState();
    const std::string& GpsStateShort();
    const std::string& GpsCountry();
    const std::string& GpsCountryShort();
    void SetGpsCity(std::string value);
    void SetGpsState(std::string value);
    void SetGpsStateShort(std::string value);
    void SetGpsCountry(std::string value);
    void SetGpsCountryShort(std::string value);

    // Lazy, cached for the item's life. Only regular files are read; "" for empty files, folders
    // and files that cannot be read.
    const std::string& Md5();
    const std::string& Sha1();
    const std::string& FileTypeDescription();
    // Names of the subfolders directly inside the item's folder (the folder of a file, the
    // folder itself for a folder item), sorted.
    const std::vector<std::string>& SubFolders();

    // --- operations ---
    // Reads the file-system facts and the metadata.
    void AnalyzeFile();
    void AnalyzeFile(const TAnalyzeSettings& settings);
    // The part of AnalyzeFile that touches this item alone (its file, its own fields and the
    // locked process-wide caches), so that distinct items may be analysed on several threads at
    // once. True when the metadata must still come from ExifTool: ReadExifToolGroup then reads it.
    // Folder, when given, is the open folder of Path: the item's file is then looked up there by
    // its own name instead of by its whole path.
    bool AnalyzeOwnFile(const TAnalyzeSettings& settings, const TFolderHandle* folder = nullptr);
    // Reads this item and every item of its list still waiting for ExifTool in one run of the
    // tool; a failure becomes the status of those items. Does nothing once the item was read.
    void ReadExifToolGroup();
    void SetErrorCode(int Code);
    std::string GetStatusText() const;
    std::string GetNewFullName() const;
    bool HasChanges() const;
    std::string GetPathPart(int Index) const;
    std::string GetCsvValue(int N) const;
    std::string GetMetaValue(std::string_view Name) const;
    int GetMetaInteger(std::string_view Name) const;
    void ReloadMetaData();
    TMetaDataDictionary& GetExifToolMeta();
    std::string ExifToolValue(std::string_view Name);
    void ReadExifToolData();
    void ReloadExifToolData();

private:
    friend class TBatchList;

    void fillFromMetaData(const TAnalyzeSettings& settings);
    void runGpsLookup();
    // Whether the item's reader is the ExifTool one; the reader is not made to tell.
    bool readsWithExifTool() const;

    // The keys of the rare texts.
    enum TRareKey : std::uint8_t {
        rtSizeText,
        rtCreatedDateText,
        rtNewCreatedDateText,
        rtModifiedDateText,
        rtNewModifiedDateText,
        rtGpsCity,
        rtGpsState,
        rtGpsStateShort,
        rtGpsCountry,
        rtGpsCountryShort,
        rtMd5,
        rtSha1,
        rtFileType,
        rtMetaFilename,
        rtSubsecond,
        rtGpsLookupMessage,
        rtGpsLatitudeDirection,
        rtGpsLongitudeDirection,
        rtId3Year,
        rtVideoFrameRate,
        rtNewNameOverride,
        rtLogText,
        rtCachedFileContent,
        rtCachedFileContentParams,
        rtCachedFileLine,
        rtCachedFileLineParams,
    };
    // What most items never hold: the GPS position, an audio file's track and disc, the names of
    // the subfolders and the ExifTool values. Made when the first of them is needed, and kept in
    // place for the item's life, so references to its parts stay valid.
    struct TRareValues
    {
        double gpsLatitudeDegrees = 0;
        double gpsLatitudeMinutes = 0;
        double gpsLatitudeSeconds = 0;
        double gpsLongitudeDegrees = 0;
        double gpsLongitudeMinutes = 0;
        double gpsLongitudeSeconds = 0;
        double gpsAltitude = 0;
        int track = 0;
        int trackCount = 0;
        int disc = 0;
        int discCount = 0;
        std::unique_ptr<std::vector<std::string>> subFolders;
        std::unique_ptr<TMetaDataDictionary> exifToolData;
    };
    // Made when missing.
    TRareValues& rareValuesSlot();
    template <class T> T rareNumber(T TRareValues::*field) const
    {
        return rareValues_ ? rareValues_.get()->*field : T();
    }
    template <class T> void setRareNumber(T TRareValues::*field, T value)
    {
        // Missing values read as 0 (not as -0.0, which is kept).
        if (!rareValues_ && value == T() && !std::signbit(value))
            return;
        rareValuesSlot().*field = value;
    }

    // "" when the text was never set.
    const std::string& rareText(TRareKey key) const;
    // The text's own string, made (empty) when missing. Stays where it is for the item's life,
    // so a reference to it outlives the setting of other texts.
    std::string& rareTextSlot(TRareKey key) const;
    // An empty value makes no entry.
    void setRareText(TRareKey key, std::string value);

    // Bits of TText (below). Here, next to the flags above, so that they take no room of their own.
    mutable std::uint8_t textsReady_ = 0;
    // The MIME type is known once the item was analysed.
    bool analysed_ = false;
    TDateTime createdDate_ = 0;
    TDateTime newCreatedDate_ = 0;
    TDateTime modifiedDate_ = 0;
    TDateTime newModifiedDate_ = 0;
    std::int64_t size_ = -1;
    // The display texts, kept among the rare texts: which are formatted (bits of TText in
    // textsReady_); the rest are formatted on demand.
    enum TText : std::uint8_t {
        ttSize = 1,
        ttCreated = 2,
        ttNewCreated = 4,
        ttModified = 8,
        ttNewModified = 16
    };
    // Texts most items never hold (display texts, place names, hashes, a folder's metadata file,
    // the values of a few metadata fields, tag caches, ...): a list of a million items shows a few
    // dozen at a time, and most files have no GPS position or frame rate. Each text set is one
    // small entry of its own, so an item pays only for the texts it holds.
    struct TRareText;
    mutable std::unique_ptr<TRareText> rareTexts_;
    std::unique_ptr<TRareValues> rareValues_;
    const std::string& dateText(TText which, TDateTime value, TRareKey key) const;
    // See MetaFile: until it is made, the registration it is made from (nullptr once it is made,
    // and when the kind has no reader).
    mutable std::unique_ptr<TMetaData> metaFile_;
    mutable const TMetaFileFactoryEntry* pendingReader_ = nullptr;

    // Kept by the list that holds the item: its position there and its pair group (the entry of
    // the list's group map, which stays where it is while the group has members; null when the
    // item is in no list).
    std::size_t listPosition_ = 0;
    std::pair<const std::string_view, std::vector<TRenInfo*>>* group_ = nullptr;
};

// A pair follower with the leader of its group; neither is owned.
struct TRenInfoPair
{
    TRenInfo* Item = nullptr;
    TRenInfo* Leader = nullptr;
};

// Lower-cased new full path to item (items not owned); used by the runner to find duplicates.
using TRenInfoDictionary = std::unordered_map<std::string, TRenInfo*>;

// The members the script editor offers after "item.", in this order.
extern const std::array<std::string_view, 21> kItemCompletionMembers;

} // namespace nmw

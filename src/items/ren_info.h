#pragma once

// One entry of an item list: a file or a folder the user added, with the facts read from the file
// system, the values derived from its metadata, the new values the renaming methods compute, its
// status code and the per-item caches of expensive values.

#include <array>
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

namespace nmw {

class TMetaData;
class TMetaDataDictionary;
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

class TRenInfo
{
public:
    TRenInfo(std::string_view FileName, bool IsFile);
    ~TRenInfo();
    TRenInfo(const TRenInfo&) = delete;
    TRenInfo& operator=(const TRenInfo&) = delete;

    // --- facts and values (plain fields) ---
    TDateTime AccessedDate = 0;
    TDateTime NewAccessedDate = 0;
    int Width = 0;
    int Height = 0;
    int DPI = 0;
    TDateTime MediaDate = 0;
    std::string Subsecond;
    double GpsLatitudeDegrees = 0;
    double GpsLatitudeMinutes = 0;
    double GpsLatitudeSeconds = 0;
    double GpsLongitudeDegrees = 0;
    double GpsLongitudeMinutes = 0;
    double GpsLongitudeSeconds = 0;
    double GpsAltitude = 0;
    bool GpsExists = false;
    bool GpsLocationFetched = false;
    // How the item's place-name lookup failed (119 or 120, with the server's message), 0 when it
    // did not: every later run that reads the place names gives the item that status again, so
    // empty names from a failed lookup never pass as a success.
    int GpsLookupCode = 0;
    std::string GpsLookupMessage;
    std::string GpsLatitudeDirection;
    std::string GpsLongitudeDirection;
    int FilesInDir = 0;
    int DirsInDir = 0;
    std::string ErrorMessage;
    int Track = 0;
    int TrackCount = 0;
    int Disc = 0;
    int DiscCount = 0;
    std::string id3Year;
    bool isFile = true;
    std::string Filename;
    // Filename in UTF-8 lower case: the key the runner compares lower-cased new paths with.
    std::string LowerFilename;
    std::string Name;
    // The folder of Filename with its trailing "/".
    std::string Path;
    std::string NewPath;
    std::string NewName;
    std::string NewNameOverride;
    // Linux has no short (8.3) names: always empty.
    std::string ShortFilename;
    // With its dot; "" when none.
    std::string Extension;
    std::string LowerCaseExt;
    std::string VideoFrameRate;
    int ErrorCode = 0;
    bool ExifToolRead = false;
    // The values of the CSV row the CSV import attached; empty when none.
    std::optional<std::vector<std::string>> CsvRow;
    bool GpsAnalysed = false;
    bool IsImage = false;
    bool IsAudio = false;
    bool IsVideo = false;
    bool IsDocument = false;
    std::string LogText;
    bool Checked = true;
    TRenInfoHandler OnGpsLookup;
    TRenInfoHandler OnExifToolRead;
    // The window maps icons; the core has none and keeps -1.
    int IconIndex = -1;
    std::int32_t ThumbnailId = 0;
    std::string CachedFileContent;
    std::string CachedFileContentParams;
    std::string CachedFileLine;
    std::string CachedFileLineParams;
    bool IsPairFollower = false;
    bool IsDuplicate = false;
    // Position in its list when the last run started (set by the runner).
    std::int32_t ListIndex = 0;
    // The list that holds the item; lets one ExifTool run serve the whole list. Not owned.
    TBatchList* OwnerList = nullptr;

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
    TMetaData* MetaFile() const { return metaFile_.get(); }
    void SetMetaFile(std::unique_ptr<TMetaData> reader);
    // Made when first needed: most items never meet ExifTool.
    TMetaDataDictionary& ExifToolData();

    // --- derived, read-only values ---
    const std::string& Ext() const { return Extension; }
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

    // Place names: run the lazy lookup first (see OnGpsLookup), and during a run set the status of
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
    bool AnalyzeOwnFile(const TAnalyzeSettings& settings);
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

    TDateTime createdDate_ = 0;
    TDateTime newCreatedDate_ = 0;
    TDateTime modifiedDate_ = 0;
    TDateTime newModifiedDate_ = 0;
    std::int64_t size_ = -1;
    // Which display texts below are formatted (bits of TText); the rest are formatted on demand.
    enum TText : std::uint8_t {
        ttSize = 1,
        ttCreated = 2,
        ttNewCreated = 4,
        ttModified = 8,
        ttNewModified = 16
    };
    mutable std::uint8_t textsReady_ = 0;
    // The MIME type is known once the item was analysed.
    bool analysed_ = false;
    // Values most items never ask for (display texts, place names, hashes, a folder's metadata
    // file), kept in one block made when the first of them is set: a list of a million items
    // shows a few dozen at a time.
    struct TRareValues;
    mutable std::unique_ptr<TRareValues> rare_;
    TRareValues& rare() const;
    const std::string& dateText(TText which, TDateTime value, std::string TRareValues::*text) const;
    std::unique_ptr<TMetaData> metaFile_;
    std::unique_ptr<TMetaDataDictionary> exifToolData_;

    // Kept by the list that holds the item: its position there and its pair group (the entry of
    // the list's group map, which stays where it is while the group has members; null when the
    // item is in no list).
    std::size_t listPosition_ = 0;
    std::pair<const std::string, std::vector<TRenInfo*>>* group_ = nullptr;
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

#include "batch/undo/undo_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/path_parts.h"
#include "app/platform/platform_utils.h"
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/folder_entries.h"
#include "batch/journal_file.h"
#include "batch/undo/flat_record_reader.h"
#include "batch/undo/undo_error_texts.h"
#include "batch/undo/undo_file_frame.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_file_writer.h"
#include "batch/undo/undo_record_format.h"

namespace nmw {

namespace {

// Whether the record's item is the one at its new path now. Older records know only paths.
bool stillTheBatchsItem(const TUndoItem& item, std::int64_t batchNs)
{
    if (!item.Identity)
        return true;
    const std::optional<TUndoIdentity> now = TUndoIdentity::Of(item.NewFilename);
    return now && item.Identity->Matches(*now, batchNs);
}

// Whether Old names the entry at New itself, in another letter case, on a file system that
// ignores case: the folder lists only New's spelling.
bool isCaseOnlyRespelling(const std::string& newPath, const std::string& oldPath)
{
    return isCaseOnlyChange(newPath, oldPath) &&
           folderListsOnly(std::string(folderOf(newPath)), fileNamePart(newPath),
                           fileNamePart(oldPath))
               .value_or(false);
}

bool isKind(const std::string& path, TUndoType type)
{
    return TPlatformUtils::entryKind(path) ==
           (type == TUndoType::files ? TEntryKind::File : TEntryKind::Folder);
}

} // namespace

void TUndoList::Add(std::string Old, std::string New, std::optional<TUndoIdentity> Identity)
{
    TUndoItem item(std::move(Old), std::move(New));
    item.Identity = Identity;
    item.Id = nextId_++;
    UndoItems.push_back(std::move(item));
}

void TUndoList::Delete(std::size_t Index)
{
    if (Index >= UndoItems.size())
        throw std::out_of_range("Undo record index out of range");
    UndoItems.erase(UndoItems.begin() + static_cast<std::ptrdiff_t>(Index));
}

void TUndoList::Clear()
{
    UndoFileName.clear();
    // The room goes too: a list of millions of records is not kept waiting for the next.
    std::vector<TUndoItem>().swap(UndoItems);
    CreatedFolders.clear();
    LoadedDate = 0;
    LeftClaims.reset();
}

void TUndoList::Save(const std::string& FileName, TDateTime When)
{
    TUndoFileWriter writer(FileName, When, UndoType, BatchMode);
    for (const TUndoItem& item : UndoItems)
        writer.AddRecord(item);
    for (const std::string& folder : CreatedFolders)
        writer.AddCreatedFolder(folder);
    writer.Commit();
    UndoFileName = FileName;
}

namespace {

// Whether Text is a JSON literal or number, checked without the parser (whose setting up would
// cost more than the check for each of many small values).
bool isPlainJsonScalar(std::string_view text)
{
    if (text == "null" || text == "true" || text == "false")
        return true;
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// What reading FileName starts with: the size check, whether it holds anything but white space,
// and the number of records to make room for. Counting the opening braces costs one quick pass
// over the bytes and spares the record list the copies it would make while doubling (each copy
// holding the old and the new list at once).
struct TUndoFileScan
{
    bool blank = true;
    std::size_t braces = 0;
    // False when keepGoing answered false: the scan stopped there.
    bool whole = true;
};

TUndoFileScan scanUndoFile(std::FILE* file, const std::string& fileName,
                           const std::function<bool()>& keepGoing)
{
    struct stat st
    {
    };
    if (::fstat(::fileno(file), &st) != 0)
        throw std::runtime_error(
            FormatResourceString("lang.undoread_cannotreadwhy", {fileName, std::strerror(errno)}));
    if (st.st_size > MaxUndoFileBytes())
        throw std::runtime_error(undoFileTooLargeToRead(fileName));
    TUndoFileScan scan;
    std::vector<char> buffer(1 << 16);
    bool start = true;
    for (;;) {
        if (keepGoing && !keepGoing()) {
            scan.whole = false;
            return scan;
        }
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n == 0)
            break;
        std::string_view part(buffer.data(), n);
        if (start && part.starts_with("\xEF\xBB\xBF"))
            part.remove_prefix(3);
        start = false;
        if (scan.blank && part.find_first_not_of(" \t\r\n") != std::string_view::npos)
            scan.blank = false;
        scan.braces += static_cast<std::size_t>(std::count(part.begin(), part.end(), '{'));
    }
    if (std::ferror(file))
        throw std::runtime_error(FormatResourceString("lang.undoread_cannotread", {fileName}));
    std::rewind(file);
    return scan;
}

} // namespace

namespace {

// What a whole undo file says besides its records, each member's last value.
struct TUndoFileMembers
{
    TUndoType undoType = TUndoType::files;
    TBatchMode batchMode = TBatchMode::rename;
    // 0 when missing or malformed.
    TDateTime dateTime = 0;
};

// Reads FileName as a whole, as TUndoList::Load does, handing each record to the sink:
// sink.reserve(n) (room for about n records), sink.clearRecords() and sink.clearFolders() (a
// member given twice counts with its last value, as in a tree of the file), sink.record(TUndoItem)
// and sink.folder(std::string). Throws for anything Load throws for; nothing when KeepGoing
// answered false (then false). KeepGoing is asked before each block of the first pass and before
// each value of an array, so between two questions no more is read than a block or a value.
template <typename TSink>
bool readUndoFile(const std::string& FileName, TSink& sink, TUndoFileMembers& members,
                  const std::function<bool()>& KeepGoing)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(FileName.c_str(), "rbe"),
                                                               &std::fclose);
    if (file == nullptr)
        throw std::runtime_error(
            FormatResourceString("lang.undoread_cannotopen", {FileName, std::strerror(errno)}));
    const TUndoFileScan scan = scanUndoFile(file.get(), FileName, KeepGoing);
    if (!scan.whole)
        return false;
    if (scan.blank)
        throw std::runtime_error(FormatResourceString("lang.undoread_empty", {FileName}));
    // Room beyond the records is never touched, so it takes no memory; a record of the file
    // needs more than 32 bytes, so a file of braces alone gets no more room than that.
    sink.reserve(
        std::min<std::size_t>(scan.braces, static_cast<std::size_t>(MaxUndoFileBytes() / 32)));
    // The records are read one at a time, so loading costs what the records hold, never a
    // tree of the whole file (which took several times its size) nor more than a record can
    // hold for anything a crafted file holds.
    using TJson = nlohmann::ordered_json;
    TUndoFileFrame frame(file.get(), FileName);
    frame.open();
    TFlatRecordReader flat;
    std::optional<TJson> undoType;
    std::optional<TJson> batchMode;
    std::optional<TJson> dateTime;
    std::string name;
    std::string raw;
    std::uint64_t at = 0;
    // A record that cannot be used is kept with its reason and its text, a few hundred bytes
    // however small it was: a file of millions of "{}" would cost a hundred times its size.
    // Far more of them than any batch leaves (a million in a file of the largest size) make
    // the file unreadable instead; they take at most an eighth of that size in memory.
    const auto maxRefused = static_cast<std::size_t>(MaxUndoFileBytes() / 2048);
    std::size_t refused = 0;
    while (frame.nextMember(name)) {
        const bool files = name == "files";
        const bool folders = name == "createdfolders";
        if (files)
            sink.clearRecords();
        else if (folders)
            sink.clearFolders();
        if (name == "undotype") {
            undoType = frame.value();
        } else if (name == "batchmode") {
            batchMode = frame.value();
        } else if (!frame.openArray()) {
            TJson value = frame.value();
            if (name == "datetime")
                dateTime = std::move(value);
        } else {
            while (frame.nextElement(raw, at)) {
                if (KeepGoing && !KeepGoing())
                    return false;
                if (files) {
                    std::optional<TUndoItem> item = flat.read(raw);
                    if (!item)
                        item = recordFrom(frame.parse(raw, at));
                    if (!item->Refusal.empty() && ++refused > maxRefused)
                        frame.fail(FormatResourceString("lang.undoread_toomanyrefused",
                                                        {std::to_string(maxRefused)}),
                                   at);
                    sink.record(std::move(*item));
                } else if (folders) {
                    // Refused like a record's path: only a full path without ".." is ever
                    // removed. A folder refused is left where it is; the records still
                    // revert.
                    if (std::optional<std::string> folder = createdFolderFrom(frame.parse(raw, at)))
                        sink.folder(std::move(*folder));
                } else if (!isPlainJsonScalar(raw) && !TJson::accept(raw)) {
                    (void)frame.parse(raw, at); // says what is wrong with it
                }
            }
        }
    }
    frame.close();
    const std::string type = undoType ? undoType->get<std::string>() : "";
    if (type == "files")
        members.undoType = TUndoType::files;
    else if (type == "folders")
        members.undoType = TUndoType::folders;
    else
        throw std::runtime_error(FormatResourceString("lang.undoread_undotype", {type}));
    members.batchMode =
        BatchModeFromText(batchMode ? batchMode->get<std::string>() : std::string("Rename"));
    members.dateTime = 0;
    if (dateTime && dateTime->is_string()) {
        try {
            members.dateTime = TextToDateTime(dateTime->get<std::string>());
        } catch (const std::invalid_argument&) {
            // A malformed date is "no date".
        }
    }
    return true;
}

} // namespace

bool TUndoList::Load(const std::string& FileName, const std::function<bool()>& KeepGoing)
{
    Clear();
    struct TListSink
    {
        TUndoList& list;
        std::uint64_t& nextId;
        void reserve(std::size_t n) { list.UndoItems.reserve(n); }
        void clearRecords() { list.UndoItems.clear(); }
        void clearFolders() { list.CreatedFolders.clear(); }
        void record(TUndoItem&& item)
        {
            item.Id = nextId++;
            list.UndoItems.push_back(std::move(item));
        }
        void folder(std::string&& folder) { list.CreatedFolders.push_back(std::move(folder)); }
    } sink{*this, nextId_};
    try {
        TUndoFileMembers members;
        if (!readUndoFile(FileName, sink, members, KeepGoing)) {
            Clear();
            return false;
        }
        UndoType = members.undoType;
        BatchMode = members.batchMode;
        LoadedDate = members.dateTime;
        UndoFileName = FileName;
        return true;
    } catch (...) {
        // Nothing of a file that cannot be used stays: a revert of the list acts on nothing.
        Clear();
        throw;
    }
}

TDateTime TUndoList::GetWholeFileDate(const std::string& FileName)
{
    // Every record is read and checked as loading does, and dropped.
    struct TDropSink
    {
        void reserve(std::size_t) {}
        void clearRecords() {}
        void clearFolders() {}
        void record(TUndoItem&&) {}
        void folder(std::string&&) {}
    } sink;
    TUndoFileMembers members;
    readUndoFile(FileName, sink, members, {});
    return members.dateTime;
}

TDateTime TUndoList::GetFileDate(const std::string& FileName)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(FileName.c_str(), "rbe"),
                                                               &std::fclose);
    if (file == nullptr)
        throw std::runtime_error(
            FormatResourceString("lang.undoread_cannotopen", {FileName, std::strerror(errno)}));
    struct stat st
    {
    };
    if (::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(FormatResourceString("lang.undoread_notregular", {FileName}));
    if (st.st_size > MaxUndoFileBytes())
        throw std::runtime_error(undoFileTooLargeToRead(FileName));
    // Read only as far as the "datetime", which our files write second: listing a month of
    // large batches must not read every record of every file.
    TUndoFileFrame frame(file.get(), FileName);
    frame.open();
    std::string name;
    std::string raw;
    std::uint64_t at = 0;
    std::string dateTime;
    while (frame.nextMember(name)) {
        if (name == "datetime") {
            const nlohmann::ordered_json value = frame.value();
            if (value.is_string())
                dateTime = value.get<std::string>();
            break;
        }
        if (!frame.openArray())
            frame.skipValue();
        else
            while (frame.nextElement(raw, at)) {
            }
    }
    if (dateTime.empty())
        return 0;
    try {
        return TextToDateTime(dateTime);
    } catch (const std::invalid_argument&) {
        // A malformed date is "no date": the file is kept and not offered.
        return 0;
    }
}

TUndoRecordState TUndoList::RecordState(const TUndoItem& Item) const
{
    if (!Item.Refusal.empty())
        return TUndoRecordState::refused;
    if (!isKind(Item.NewFilename, UndoType))
        return IsBackAlready(Item) || !ParkedItemOf(Item).empty() ? TUndoRecordState::ok
                                                                  : TUndoRecordState::newNotFound;
    if (!stillTheBatchsItem(Item, BatchNs()))
        return ParkedItemOf(Item).empty() ? TUndoRecordState::notTheBatchsItem
                                          : TUndoRecordState::ok;
    if (BatchMode == TBatchMode::copy)
        return isKind(Item.OldFilename, UndoType) ? TUndoRecordState::ok
                                                  : TUndoRecordState::originalNotFound;
    // Something at the old path that is not the item itself (which it is after a case-only
    // rename on a file system that ignores case) would block moving the item back.
    if (TPlatformUtils::entryExists(Item.OldFilename) &&
        !(LeftClaims && (LeftClaims->Holds(Item.OldFilename) ||
                         LeftClaims->HoldsCopy(Item.OldFilename, Item.NewFilename))) &&
        !isCaseOnlyRespelling(Item.NewFilename, Item.OldFilename) &&
        TPlatformUtils::entryIdentity(Item.OldFilename) !=
            TPlatformUtils::entryIdentity(Item.NewFilename))
        return TUndoRecordState::originalStillExists;
    return TUndoRecordState::ok;
}

bool TUndoList::IsBackAlready(const TUndoItem& Item) const
{
    if (BatchMode == TBatchMode::copy || !Item.Identity || !Item.Refusal.empty() ||
        TPlatformUtils::entryExists(Item.NewFilename))
        return false;
    const std::optional<TUndoIdentity> old = TUndoIdentity::Of(Item.OldFilename);
    if (!old)
        return false;
    if (Item.Identity->Matches(*old, BatchNs()))
        return true;
    // Moved back to another file system, the file there is a copy with an identity of its own:
    // its size and time, which the copy keeps, tell it.
    return !old->Folder && !Item.Identity->Folder && old->Size == Item.Identity->Size &&
           old->ModifiedNs == Item.Identity->ModifiedNs;
}

std::string TUndoList::ParkedItemOf(const TUndoItem& Item) const
{
    if (BatchMode == TBatchMode::copy || !Item.Identity || !Item.Refusal.empty() ||
        !isCaseOnlyChange(Item.NewFilename, Item.OldFilename))
        return {};
    // At its new name it is not parked (what a name finds there may be a claim of the old
    // spelling, on a file system that ignores case).
    if (const std::optional<TUndoIdentity> there = TUndoIdentity::Of(Item.NewFilename);
        there && Item.Identity->Matches(*there, BatchNs()))
        return {};
    return parkedEntryWhere(std::string(folderOf(Item.NewFilename)), [&](const std::string& path) {
        const std::optional<TUndoIdentity> now = TUndoIdentity::Of(path);
        return now && Item.Identity->Matches(*now, BatchNs());
    });
}

std::int64_t TUndoList::BatchNs() const
{
    if (LoadedDate == 0)
        return 0;
    return static_cast<std::int64_t>(std::floor(localDateTimeToUnix(LoadedDate))) * 1'000'000'000;
}

std::string TUndoList::RecordStateText(TUndoRecordState State) const
{
    const bool files = UndoType == TUndoType::files;
    switch (State) {
    case TUndoRecordState::ok:
        return ResourceString("lang.txtok");
    case TUndoRecordState::newNotFound: {
        const char* mode = BatchMode == TBatchMode::copy   ? "copied"
                           : BatchMode == TBatchMode::move ? "moved"
                                                           : "renamed";
        return ResourceString(std::string("lang.") + mode +
                              (files ? "filecouldnotbefound" : "foldercouldnotbefound"));
    }
    case TUndoRecordState::originalStillExists:
        return ResourceString(files ? "lang.originalfilestillexists"
                                    : "lang.originalfolderstillexists");
    case TUndoRecordState::originalNotFound:
        return ResourceString(files ? "lang.originalfilenotfound" : "lang.originalfoldernotfound");
    case TUndoRecordState::notTheBatchsItem:
        return ResourceString("lang.undonotthebatchsitem");
    case TUndoRecordState::refused:
        return ResourceString("lang.undorecordrefused");
    }
    return {};
}

std::string NewUndoFileName(const std::string& Folder)
{
    const auto seconds = static_cast<long long>(std::floor(utcDateTimeToUnix(Now())));
    return MakeUniqueFileName(withTrailingSlash(Folder) + std::to_string(seconds) + ".json");
}

} // namespace nmw

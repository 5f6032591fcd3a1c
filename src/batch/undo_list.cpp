#include "batch/undo_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/hex_digits.h"
#include "app/json_text.h"
#include "app/path_parts.h"
#include "app/utf8_text.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "batch/batch_journal.h"
#include "batch/undo_record_format.h"

namespace nmw {

namespace {

constexpr double kKeepDays = 30;

nlohmann::ordered_json readUndoObject(const std::string& fileName)
{
    std::optional<nlohmann::ordered_json> root = LoadJsonFile(fileName, kMaxUndoFileBytes);
    if (!root)
        throw std::runtime_error("Undo file is empty: " + fileName);
    return std::move(*root);
}

// Reads an undo file only as far as its "datetime", which our files write second: listing a
// month of large batches must not parse every record of every file.
class TDateTimeFinder
{
public:
    using TJson = nlohmann::ordered_json;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(TJson::number_integer_t) { return value(); }
    bool number_unsigned(TJson::number_unsigned_t) { return value(); }
    bool number_float(TJson::number_float_t, const TJson::string_t&) { return value(); }
    bool binary(TJson::binary_t&) { return value(); }
    bool string(TJson::string_t& text)
    {
        if (atDateTime_) {
            dateTime = std::move(text);
            found = true;
            return false; // stop: nothing else is needed
        }
        return value();
    }
    bool key(TJson::string_t& name)
    {
        atDateTime_ = depth_ == 1 && name == "datetime";
        return true;
    }
    bool start_object(std::size_t)
    {
        if (depth_ == 0)
            topIsObject = true;
        return enter();
    }
    bool start_array(std::size_t)
    {
        return enter();
    }
    bool end_object() { return leave(); }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        throw std::runtime_error(error.what());
    }

    std::string dateTime;
    bool found = false;
    bool topIsObject = false;
    bool tooDeep = false;

private:
    // A "datetime" that is no text is no date; the search ends there as well.
    bool value()
    {
        if (atDateTime_) {
            found = true;
            return false;
        }
        return true;
    }
    bool enter()
    {
        if (atDateTime_) {
            found = true;
            return false;
        }
        tooDeep = ++depth_ > kMaxJsonDepth;
        return !tooDeep;
    }
    bool leave()
    {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool atDateTime_ = false;
};

std::string stringMember(const nlohmann::ordered_json& object, const char* key,
                         const char* fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    return found->get<std::string>();
}

} // namespace

// Text as a JSON string, as the JSON writer writes it.
void appendJsonString(std::string& out, std::string_view text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
        out += nlohmann::ordered_json(text).dump(-1, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

namespace {

// A path that is not valid UTF-8 (a Latin-1 name from an old archive, a stray byte) cannot be a
// JSON string. The record keeps its readable form, with replacement characters, and beside it
// the exact bytes in hexadecimal, which a revert uses. Valid names are written as before.
constexpr std::string_view kHexSuffix = "hex";

std::string toHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        result += kDigits[byte >> 4];
        result += kDigits[byte & 0x0f];
    }
    return result;
}

std::string fromHex(std::string_view text)
{
    auto value = [&](char c) {
        const int digit = HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            throw TUndoRecordRefused("a name is malformed");
        return digit;
    };
    if (text.size() % 2 != 0)
        throw TUndoRecordRefused("a name is malformed");
    std::string result;
    result.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        result += static_cast<char>(value(text[i]) * 16 + value(text[i + 1]));
    return result;
}

bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// A name with a control byte (a line break in an old file name) is kept exactly in its hex form
// too: its plain form is refused when read, since no name the batch gives holds one.
bool needsHexForm(std::string_view path)
{
    return !isValidUtf8(path) || std::any_of(path.begin(), path.end(), isControlByte);
}

void appendMember(std::string& out, std::string_view separator, std::string_view key)
{
    out += separator;
    out += '"';
    out += key;
    out += "\" : ";
}

} // namespace

// One name of a record: "key" : text, and for a name that needs it also "keyhex" : bytes.
void appendName(std::string& out, std::string_view before, std::string_view separator,
                std::string_view key, std::string_view path)
{
    appendMember(out, before, key);
    appendJsonString(out, path);
    if (needsHexForm(path)) {
        appendMember(out, separator, std::string(key) + std::string(kHexSuffix));
        out += '"';
        out += toHex(path);
        out += '"';
    }
}

namespace {

void appendNumber(std::string& out, std::string_view separator, std::string_view key,
                  std::int64_t number)
{
    appendMember(out, separator, key);
    out += std::to_string(number);
}

// The members of one record, each after separator: the names, then what the batch left at the
// new name (older readers ignore those keys).
void appendRecord(std::string& out, std::string_view separator, const TUndoItem& item)
{
    appendName(out, separator.substr(1), separator, "oldfilename", item.OldFilename);
    appendName(out, separator, separator, "newfilename", item.NewFilename);
    if (!item.Identity)
        return;
    const TUndoIdentity& identity = *item.Identity;
    appendMember(out, separator, "device");
    out += std::to_string(identity.Device);
    appendMember(out, separator, "inode");
    out += std::to_string(identity.Inode);
    if (!identity.Folder) {
        appendNumber(out, separator, "size", identity.Size);
        appendNumber(out, separator, "mtime", identity.ModifiedNs);
    }
}

[[noreturn]] void refuseRecord(const std::string& why)
{
    throw TUndoRecordRefused(why);
}

// A record is acted on only with a path that names one place for certain: absolute, no ".."
// that could lead out of where the batch worked, no NUL that would cut it short, and no control
// byte except in the exact form the writer gives such names.
void checkRecordPath(const std::string& path, bool exactForm)
{
    if (path.find('\0') != std::string::npos)
        refuseRecord("a path holds a NUL byte");
    if (!exactForm && std::any_of(path.begin(), path.end(), isControlByte))
        refuseRecord("a path holds a control character");
    if (!path.starts_with('/'))
        refuseRecord("a path is not absolute");
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        if (rest.substr(0, end) == "..")
            refuseRecord("a path holds a \"..\" component");
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

} // namespace

std::string nameMember(const nlohmann::ordered_json& record, const std::string& key)
{
    const auto bytes = record.find(key + std::string(kHexSuffix));
    const bool exactForm = bytes != record.end();
    if (exactForm && !bytes->is_string())
        refuseRecord("a name is malformed");
    const auto plain = record.find(key);
    if (!exactForm && plain != record.end() && !plain->is_string())
        refuseRecord("a name is not a text");
    std::string path = exactForm ? fromHex(bytes->get<std::string>())
                                 : stringMember(record, key.c_str(), "");
    if (!path.empty()) // a blank name is refused by the record itself, with its own text
        checkRecordPath(path, exactForm);
    return path;
}

namespace {

std::optional<TUndoIdentity> identityMember(const nlohmann::ordered_json& record)
{
    const auto device = record.find("device");
    const auto inode = record.find("inode");
    if (device == record.end() && inode == record.end())
        return std::nullopt;
    const auto number = [&](nlohmann::ordered_json::const_iterator it) {
        if (!it->is_number_integer())
            refuseRecord("its identity is not a whole number");
        return it;
    };
    if (device == record.end() || inode == record.end())
        refuseRecord("its identity is incomplete");
    TUndoIdentity identity;
    identity.Device = number(device)->get<std::uint64_t>();
    identity.Inode = number(inode)->get<std::uint64_t>();
    const auto size = record.find("size");
    const auto modified = record.find("mtime");
    identity.Folder = size == record.end() && modified == record.end();
    if (!identity.Folder) {
        if (size == record.end() || modified == record.end())
            refuseRecord("its identity is incomplete");
        identity.Size = number(size)->get<std::int64_t>();
        identity.ModifiedNs = number(modified)->get<std::int64_t>();
    }
    return identity;
}

} // namespace

std::optional<std::string> createdFolderFrom(const nlohmann::ordered_json& record)
{
    try {
        if (!record.is_object())
            return std::nullopt;
        std::string folder = nameMember(record, "foldername");
        if (folder.empty())
            return std::nullopt;
        return folder;
    } catch (const TUndoRecordRefused&) {
        return std::nullopt;
    }
}

TUndoItem recordFrom(const nlohmann::ordered_json& record)
{
    try {
        if (!record.is_object())
            refuseRecord("it is not an object");
        std::string oldName = nameMember(record, "oldfilename");
        std::string newName = nameMember(record, "newfilename");
        if (oldName.empty() || newName.empty())
            refuseRecord("a name is blank");
        TUndoItem item(std::move(oldName), std::move(newName));
        item.Identity = identityMember(record);
        return item;
    } catch (const TUndoRecordRefused& refused) {
        // Shown with what can be read of its names, kept as it was, and never acted on.
        const auto shown = [&record](const char* key) {
            const auto found = record.is_object() ? record.find(key) : record.end();
            return found != record.end() && found->is_string() ? found->get<std::string>()
                                                               : std::string();
        };
        return TUndoItem::Refused(shown("oldfilename"), shown("newfilename"), refused.what(),
                                  record.dump(-1, ' ', false,
                                              nlohmann::ordered_json::error_handler_t::replace));
    }
}

namespace {

// Whether the record's item is the one at its new path now. Older records know only paths.
bool stillTheBatchsItem(const TUndoItem& item)
{
    if (!item.Identity)
        return true;
    const std::optional<TUndoIdentity> now = TUndoIdentity::Of(item.NewFilename);
    return now && item.Identity->Matches(*now);
}

bool isKind(const std::string& path, TUndoType type)
{
    return TPlatformUtils::entryKind(path) ==
           (type == TUndoType::files ? TEntryKind::File : TEntryKind::Folder);
}

} // namespace

TUndoItem::TUndoItem(std::string Old, std::string New)
    : NewFilename(std::move(New)), OldFilename(std::move(Old))
{
    if (OldFilename.empty())
        throw std::invalid_argument("Old filename cannot be blank");
    if (NewFilename.empty())
        throw std::invalid_argument("New filename cannot be blank");
}

TUndoItem TUndoItem::Refused(std::string Old, std::string New, std::string Why, std::string Record)
{
    TUndoItem item;
    item.OldFilename = std::move(Old);
    item.NewFilename = std::move(New);
    item.Refusal = std::move(Why);
    item.RefusedRecord = std::move(Record);
    return item;
}

std::optional<TUndoIdentity> TUndoIdentity::Of(const std::string& Path)
{
    const std::optional<TEntryStatus> status = TPlatformUtils::entryStatus(Path);
    if (!status)
        return std::nullopt;
    return Of(*status);
}

TUndoIdentity TUndoIdentity::Of(const TEntryStatus& Status)
{
    TUndoIdentity identity;
    identity.Device = Status.identity.device;
    identity.Inode = Status.identity.inode;
    identity.Folder = Status.folder;
    if (!identity.Folder) {
        identity.Size = Status.size;
        identity.ModifiedNs = Status.modifiedNs;
    }
    return identity;
}

bool TUndoIdentity::Matches(const TUndoIdentity& Now) const
{
    if (Device != Now.Device || Inode != Now.Inode || Folder != Now.Folder)
        return false;
    return Folder || (Size == Now.Size && ModifiedNs == Now.ModifiedNs);
}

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
    UndoItems.clear();
    CreatedFolders.clear();
}

void TUndoList::Save(const std::string& FileName, TDateTime When)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["type"] = "undo";
    root["datetime"] = DateTimeToText(When != 0 ? When : Now());
    root["program"] = kAppTitleWithVersion;
    root["version"] = kAppVersion;
    root["undotype"] = UndoType == TUndoType::files ? "files" : "folders";
    root["batchmode"] = BatchModeToText(BatchMode);
    root["files"] = nlohmann::ordered_json::array();
    std::string text = formatJsonText(root);
    // The records are written here in the same layout: a batch of 100,000 items would otherwise
    // build a JSON tree of 100,000 objects just to print it.
    text.resize(text.size() - std::string_view("[]\r\n}").size());
    // Made once at its full size: a large batch's text would otherwise be copied each time it
    // doubles. A record holds its two paths (escaping aside) and under 200 bytes besides.
    std::size_t expected = text.size() + 16;
    for (const TUndoItem& item : UndoItems)
        expected +=
            item.OldFilename.size() + item.NewFilename.size() + item.RefusedRecord.size() + 200;
    text.reserve(expected);
    if (UndoItems.empty()) {
        text += "[]";
    } else {
        text += "[\r\n";
        for (std::size_t i = 0; i < UndoItems.size(); ++i) {
            const TUndoItem& item = UndoItems[i];
            if (!item.Refusal.empty()) {
                text += i == 0 ? "    " : ",\r\n    ";
                text += item.RefusedRecord;
                continue;
            }
            text += i == 0 ? "    {" : ",\r\n    {";
            appendRecord(text, ",\r\n      ", item);
            text += "\r\n    }";
        }
        text += "\r\n  ]";
    }
    if (!CreatedFolders.empty()) {
        text += ",\r\n  \"createdfolders\" : [\r\n";
        for (std::size_t i = 0; i < CreatedFolders.size(); ++i) {
            text += i == 0 ? "    {" : ",\r\n    {";
            appendName(text, "\r\n      ", ",\r\n      ", "foldername", CreatedFolders[i]);
            text += "\r\n    }";
        }
        text += "\r\n  ]";
    }
    text += "\r\n}";
    SaveTextFile(FileName, text);
    UndoFileName = FileName;
}

void TUndoList::Load(const std::string& FileName)
{
    Clear();
    const nlohmann::ordered_json root = readUndoObject(FileName);
    UndoFileName = FileName;
    const std::string undoType = stringMember(root, "undotype", "");
    if (undoType == "files")
        UndoType = TUndoType::files;
    else if (undoType == "folders")
        UndoType = TUndoType::folders;
    else
        throw std::runtime_error("Unkown undotype: " + undoType);
    BatchMode = BatchModeFromText(stringMember(root, "batchmode", "Rename"));
    const auto files = root.find("files");
    if (files != root.end() && files->is_array())
        for (const nlohmann::ordered_json& record : *files) {
            TUndoItem item = recordFrom(record);
            item.Id = nextId_++;
            UndoItems.push_back(std::move(item));
        }
    const auto folders = root.find("createdfolders");
    if (folders != root.end() && folders->is_array())
        for (const nlohmann::ordered_json& record : *folders) {
            // Refused like a record's path: only a full path without ".." is ever removed. A
            // folder refused is left where it is; the records still revert.
            if (std::optional<std::string> folder = createdFolderFrom(record))
                CreatedFolders.push_back(std::move(*folder));
        }
}

TDateTime TUndoList::GetFileDate(const std::string& FileName)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(FileName.c_str(), "rbe"),
                                                               &std::fclose);
    if (file == nullptr)
        throw std::runtime_error("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
    struct stat st
    {
    };
    if (::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Not a regular file \"" + FileName + "\"");
    if (st.st_size > kMaxUndoFileBytes)
        throw std::runtime_error("The file \"" + FileName + "\" is larger than " +
                                 std::to_string(kMaxUndoFileBytes >> 20) +
                                 " MiB, more than any of its kind");
    TDateTimeFinder finder;
    (void)nlohmann::ordered_json::sax_parse(file.get(), &finder);
    if (finder.tooDeep)
        throw EJsonTooDeep();
    if (!finder.topIsObject)
        throw std::runtime_error("Undo file holds no JSON object: " + FileName);
    if (!finder.found || finder.dateTime.empty())
        return 0;
    try {
        return TextToDateTime(finder.dateTime);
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
        return TUndoRecordState::newNotFound;
    if (!stillTheBatchsItem(Item))
        return TUndoRecordState::notTheBatchsItem;
    if (BatchMode == TBatchMode::copy)
        return isKind(Item.OldFilename, UndoType) ? TUndoRecordState::ok
                                                  : TUndoRecordState::originalNotFound;
    // Something at the old path that is not the item itself (which it is after a case-only
    // rename on a file system that ignores case) would block moving the item back.
    if (TPlatformUtils::entryExists(Item.OldFilename) &&
        TPlatformUtils::entryIdentity(Item.OldFilename) !=
            TPlatformUtils::entryIdentity(Item.NewFilename))
        return TUndoRecordState::originalStillExists;
    return TUndoRecordState::ok;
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

TUndoRevertResult RevertUndoRecords(TUndoList& List, const std::vector<std::uint64_t>& Ids)
{
    TUndoRevertResult result;
    // Reverting a whole batch names every record: a set keeps that linear.
    const std::unordered_set<std::uint64_t> chosen(Ids.begin(), Ids.end());
    // Last to first: in a chain b->c, a->b the later record frees the path the earlier one needs.
    for (std::size_t i = List.Count(); i-- > 0;) {
        const TUndoItem& record = List.GetItem(i);
        if (!chosen.contains(record.Id))
            continue;
        const std::uint64_t id = record.Id;
        if (!record.Refusal.empty()) {
            result.Failed.push_back(id);
            result.Reasons[id] = ResourceString("lang.undorecordrefused") + " (" + record.Refusal + ")";
            continue;
        }
        if (!stillTheBatchsItem(record)) {
            result.Failed.push_back(id);
            result.Reasons[id] = ResourceString("lang.undonotthebatchsitem");
            continue;
        }
        if (UndoFileOperation(List.BatchMode, record.NewFilename, record.OldFilename)) {
            result.Reverted.push_back(id);
            List.Delete(i);
        } else {
            result.Failed.push_back(id);
        }
    }
    // rmdir removes a folder only when it is empty: one that holds anything (an item not reverted,
    // a file put there since) stays and is tried again by the next revert.
    const std::size_t foldersBefore = List.CreatedFolders.size();
    for (std::size_t i = List.CreatedFolders.size(); i-- > 0;) {
        const std::string& folder = List.CreatedFolders[i];
        if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
            List.CreatedFolders.erase(List.CreatedFolders.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!List.UndoFileName.empty()) {
        if (List.Count() == 0)
            ::unlink(List.UndoFileName.c_str());
        else if (!result.Reverted.empty() || List.CreatedFolders.size() != foldersBefore)
            List.Save(List.UndoFileName);
    }
    return result;
}

void TUndoJobList::Load(const std::string& Folder, TDateTime CurrentTime)
{
    Jobs.clear();
    const std::string folder = Folder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : Folder;
    // What a save killed half way left here (undo files are replaced through a temporary file
    // beside them).
    removeStaleTemporaryFiles(folder);
    std::vector<std::string> recovered;
    try {
        recovered = RecoverUndoJournals(folder);
    } catch (const std::exception&) {
        // An unreadable folder is reported by the listing below.
    }
    const TDateTime cutoff = CurrentTime - kKeepDays;
    std::vector<std::string> files;
    FindFiles(folder, false, files, {"*.json"}, "", false);
    for (const std::string& file : files) {
        TDateTime date = 0;
        try {
            date = TUndoList::GetFileDate(file);
        } catch (const std::exception&) {
            // Unreadable (half written by another program, damaged): never delete what might
            // still be the only record of a batch; it is simply not offered.
            continue;
        }
        if (date <= 0)
            continue;
        if (date <= cutoff)
            ::unlink(file.c_str());
        else
            Jobs.push_back({file, date,
                            std::find(recovered.begin(), recovered.end(), file) != recovered.end()});
    }
    std::stable_sort(Jobs.begin(), Jobs.end(), [](const TUndoJob& a, const TUndoJob& b) {
        return a.JobDate != b.JobDate ? a.JobDate > b.JobDate : a.JobFileName > b.JobFileName;
    });
}

std::string NewUndoFileName(const std::string& Folder)
{
    const auto seconds = static_cast<long long>(std::floor(utcDateTimeToUnix(Now())));
    return MakeUniqueFileName(withTrailingSlash(Folder) + std::to_string(seconds) + ".json");
}

} // namespace nmw

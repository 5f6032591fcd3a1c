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

std::string fromHex(std::string_view text, const std::string& fileName)
{
    auto value = [&](char c) {
        const int digit = HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            throw std::runtime_error("Undo record holds a malformed name: " + fileName);
        return digit;
    };
    if (text.size() % 2 != 0)
        throw std::runtime_error("Undo record holds a malformed name: " + fileName);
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

[[noreturn]] void refuseRecord(const std::string& fileName, std::size_t index,
                               const std::string& why)
{
    throw std::runtime_error("Undo record " + std::to_string(index + 1) + " of \"" + fileName +
                             "\" is refused: " + why);
}

// A record is acted on only with a path that names one place for certain: absolute, no ".."
// that could lead out of where the batch worked, no NUL that would cut it short, and no control
// byte except in the exact form the writer gives such names.
void checkRecordPath(const std::string& path, bool exactForm, const std::string& fileName,
                     std::size_t index)
{
    if (path.find('\0') != std::string::npos)
        refuseRecord(fileName, index, "a path holds a NUL byte");
    if (!exactForm && std::any_of(path.begin(), path.end(), isControlByte))
        refuseRecord(fileName, index, "a path holds a control character");
    if (!path.starts_with('/'))
        refuseRecord(fileName, index, "a path is not absolute");
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        if (rest.substr(0, end) == "..")
            refuseRecord(fileName, index, "a path holds a \"..\" component");
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

std::string nameMember(const nlohmann::ordered_json& record, const std::string& key,
                       const std::string& fileName, std::size_t index)
{
    const auto bytes = record.find(key + std::string(kHexSuffix));
    const bool exactForm = bytes != record.end();
    std::string path = exactForm ? fromHex(bytes->get<std::string>(), fileName)
                                 : stringMember(record, key.c_str(), "");
    if (!path.empty()) // a blank name is refused by the record itself, with its own text
        checkRecordPath(path, exactForm, fileName, index);
    return path;
}

std::optional<TUndoIdentity> identityMember(const nlohmann::ordered_json& record,
                                            const std::string& fileName, std::size_t index)
{
    const auto device = record.find("device");
    const auto inode = record.find("inode");
    if (device == record.end() && inode == record.end())
        return std::nullopt;
    const auto number = [&](nlohmann::ordered_json::const_iterator it) {
        if (!it->is_number_integer())
            refuseRecord(fileName, index, "its identity is not a whole number");
        return it;
    };
    if (device == record.end() || inode == record.end())
        refuseRecord(fileName, index, "its identity is incomplete");
    TUndoIdentity identity;
    identity.Device = number(device)->get<std::uint64_t>();
    identity.Inode = number(inode)->get<std::uint64_t>();
    const auto size = record.find("size");
    const auto modified = record.find("mtime");
    identity.Folder = size == record.end() && modified == record.end();
    if (!identity.Folder) {
        if (size == record.end() || modified == record.end())
            refuseRecord(fileName, index, "its identity is incomplete");
        identity.Size = number(size)->get<std::int64_t>();
        identity.ModifiedNs = number(modified)->get<std::int64_t>();
    }
    return identity;
}

TUndoItem recordFrom(const nlohmann::ordered_json& record, const std::string& fileName,
                     std::size_t index)
{
    if (!record.is_object())
        throw std::runtime_error("Undo record is not an object: " + fileName);
    TUndoItem item(nameMember(record, "oldfilename", fileName, index),
                   nameMember(record, "newfilename", fileName, index));
    item.Identity = identityMember(record, fileName, index);
    return item;
}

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

std::optional<TUndoIdentity> TUndoIdentity::Of(const std::string& Path)
{
    struct stat st
    {
    };
    if (Path.empty() || ::lstat(Path.c_str(), &st) != 0)
        return std::nullopt;
    TUndoIdentity identity;
    identity.Device = static_cast<std::uint64_t>(st.st_dev);
    identity.Inode = static_cast<std::uint64_t>(st.st_ino);
    identity.Folder = S_ISDIR(st.st_mode);
    if (!identity.Folder) {
        identity.Size = static_cast<std::int64_t>(st.st_size);
        identity.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                              static_cast<std::int64_t>(st.st_mtim.tv_nsec);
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
    if (UndoItems.empty()) {
        text += "[]";
    } else {
        text += "[\r\n";
        for (std::size_t i = 0; i < UndoItems.size(); ++i) {
            text += i == 0 ? "    {" : ",\r\n    {";
            appendRecord(text, ",\r\n      ", UndoItems[i]);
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
            TUndoItem item = recordFrom(record, FileName, UndoItems.size());
            item.Id = nextId_++;
            UndoItems.push_back(std::move(item));
        }
    const auto folders = root.find("createdfolders");
    if (folders != root.end() && folders->is_array())
        for (const nlohmann::ordered_json& record : *folders) {
            if (!record.is_object())
                throw std::runtime_error("Undo record is not an object: " + FileName);
            // Refused like a record's path: only a full path without ".." is ever removed.
            std::string folder = nameMember(record, "foldername", FileName, UndoItems.size());
            if (!folder.empty())
                CreatedFolders.push_back(std::move(folder));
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

// ---- Journal ------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kJournalExtension = ".undojournal";
// Records made durable together: one sync per group keeps a large batch fast, and a killed
// process loses nothing written (only a machine that stops loses at most one group).
constexpr std::size_t kJournalSyncEvery = 256;

void writeAll(int fd, std::string_view bytes, const std::string& fileName)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("Cannot write the undo journal \"" + fileName +
                                     "\": " + std::strerror(n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void syncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The journal's records, read up to the first line that is not a whole record (the one being
// written when the batch was killed).
TUndoList readJournal(const std::string& bytes, const std::string& fileName, TDateTime& started)
{
    TUndoList list;
    std::string_view rest(bytes);
    bool header = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break; // cut off
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        nlohmann::ordered_json value;
        try {
            value = parseJsonText(line);
        } catch (const std::exception&) {
            break;
        }
        if (header) {
            if (!value.is_object() || value.value("type", std::string()) != "undojournal")
                throw std::runtime_error("Not an undo journal: " + fileName);
            const std::string undoType = stringMember(value, "undotype", "");
            if (undoType != "files" && undoType != "folders")
                throw std::runtime_error("Unkown undotype: " + undoType);
            list.UndoType = undoType == "files" ? TUndoType::files : TUndoType::folders;
            list.BatchMode = BatchModeFromText(stringMember(value, "batchmode", "Rename"));
            try {
                started = TextToDateTime(stringMember(value, "datetime", ""));
            } catch (const std::invalid_argument&) {
                started = 0;
            }
            header = false;
            continue;
        }
        if (value.is_object() && value.contains("foldername") && !value.contains("oldfilename")) {
            std::string folder = nameMember(value, "foldername", fileName, list.Count());
            if (!folder.empty())
                list.CreatedFolders.push_back(std::move(folder));
            continue;
        }
        TUndoItem item = recordFrom(value, fileName, list.Count());
        list.Add(std::move(item.OldFilename), std::move(item.NewFilename), item.Identity);
    }
    if (header)
        throw std::runtime_error("Not an undo journal: " + fileName);
    return list;
}

} // namespace

TUndoJournal::~TUndoJournal()
{
    Close();
}

void TUndoJournal::Open(const std::string& Folder, TUndoType Type, TBatchMode Mode)
{
    Close();
    // Made under a name the recovery does not look at, locked, and only then given its name, so
    // the undo window never takes the journal of a batch that is just starting for a dead one.
    const std::string base = withTrailingSlash(Folder) + "batch-" + randomFileNameSuffix();
    const std::string starting = base + ".starting";
    const int fd =
        ::open(starting.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0)
        throw std::runtime_error("Cannot create the undo journal \"" + starting +
                                 "\": " + std::strerror(errno));
    // Held for the batch's life: the undo window leaves a journal alone while it is held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(starting.c_str(), (base + std::string(kJournalExtension)).c_str()) != 0) {
        ::close(fd);
        ::unlink(starting.c_str());
        throw std::runtime_error("Cannot start the undo journal \"" + starting + "\"");
    }
    fd_ = fd;
    fileName_ = base + std::string(kJournalExtension);
    unsynced_ = 0;
    folderSynced_ = false;
    std::string header = "{\"type\":\"undojournal\",\"datetime\":";
    appendJsonString(header, DateTimeToText(Now()));
    header += ",\"undotype\":";
    header += Type == TUndoType::files ? "\"files\"" : "\"folders\"";
    header += ",\"batchmode\":";
    appendJsonString(header, BatchModeToText(Mode));
    header += "}\n";
    // Not synced yet: a killed process loses nothing written, and the first group of records
    // makes the journal and its name durable together.
    folder_ = Folder;
    try {
        writeAll(fd_, header, fileName_);
    } catch (...) {
        Discard();
        throw;
    }
}

void TUndoJournal::Append(const TUndoItem& Item)
{
    if (fd_ < 0)
        return;
    std::string line = "{";
    appendRecord(line, ",", Item);
    line += "}\n";
    write(line);
}

void TUndoJournal::AppendCreatedFolder(const std::string& Folder)
{
    if (fd_ < 0)
        return;
    std::string line = "{";
    appendName(line, "", ",", "foldername", Folder);
    line += "}\n";
    write(line);
}

void TUndoJournal::write(std::string_view line)
{
    writeAll(fd_, line, fileName_);
    if (++unsynced_ >= kJournalSyncEvery) {
        ::fdatasync(fd_);
        if (!folderSynced_)
            syncFolder(folder_);
        folderSynced_ = true;
        unsynced_ = 0;
    }
}

void TUndoJournal::Discard()
{
    if (fd_ < 0)
        return;
    ::unlink(fileName_.c_str());
    ::close(fd_);
    fd_ = -1;
    fileName_.clear();
}

void TUndoJournal::Close()
{
    if (fd_ < 0)
        return;
    // Left for recovery: everything in it must last.
    ::fdatasync(fd_);
    if (!folderSynced_)
        syncFolder(folder_);
    ::close(fd_);
    fd_ = -1;
}

std::vector<std::string> RecoverUndoJournals(const std::string& Folder)
{
    std::vector<std::string> made;
    std::vector<std::string> journals;
    FindFiles(Folder, false, journals, {"*" + std::string(kJournalExtension)}, "", false);
    for (const std::string& journal : journals) {
        const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        const TFd guard(fd);
        struct stat st
        {
        };
        // A journal a batch still holds belongs to a batch that runs now.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size > kMaxUndoFileBytes || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        try {
            const std::optional<std::string> bytes = readWholeFileAtMost(journal, kMaxUndoFileBytes);
            if (!bytes)
                continue;
            TDateTime started = 0;
            TUndoList list = readJournal(*bytes, journal, started);
            const std::string undoFile = NewUndoFileName(Folder);
            list.Save(undoFile, started);
            made.push_back(undoFile);
            ::unlink(journal.c_str());
        } catch (const std::exception&) {
            // A damaged journal is left as it is: it may still be the only record of a batch.
        }
    }
    return made;
}

void TUndoJobList::Load(const std::string& Folder, TDateTime CurrentTime)
{
    Jobs.clear();
    const std::string folder = Folder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : Folder;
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

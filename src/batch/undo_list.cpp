#include "batch/undo_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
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
#include "batch/folder_entries.h"
#include "batch/undo_record_format.h"

namespace nmw {

namespace {

constexpr double kKeepDays = 30;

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
    out += '"';
    if (plain) {
        out += text;
        out += '"';
        return;
    }
    // Escaped as the JSON writer escapes; a byte outside valid UTF-8 is shown as U+FFFD, as every
    // name that is not UTF-8 is shown (its exact bytes go beside it, see appendName).
    std::string valid;
    if (!isValidUtf8(text)) {
        valid = toValidUtf8(text);
        text = valid;
    }
    // Runs of bytes that need no escape are copied at once.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        static constexpr std::string_view kShort[0x20] = {
            "", "", "", "", "", "", "", "", "\\b", "\\t", "\\n", "", "\\f", "\\r"};
        static constexpr char kDigits[] = "0123456789abcdef";
        if (byte == '"')
            out += "\\\"";
        else if (byte == '\\')
            out += "\\\\";
        else if (!kShort[byte].empty())
            out += kShort[byte];
        else {
            out += "\\u00";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0f];
        }
    }
    out.append(text.substr(run));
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
    std::string result(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        result[2 * i] = kDigits[byte >> 4];
        result[2 * i + 1] = kDigits[byte & 0x0f];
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
        // Refused when it was first read (from a batch's journal), for the reason kept with it.
        if (const auto refused = record.find("refused"); refused != record.end())
            refuseRecord(refused->is_string() ? refused->get<std::string>() : "it was refused");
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

// Tells whether anything may be at a record's new name. A folder that is gone answers for all its
// names, and a folder asked about often is read once and its names answer the rest: an old undo
// file of millions of records, most of them renamed again since, is decided without a look at
// each name.
class TNewNameProbe
{
public:
    // False only when nothing is there for certain (as the folder was when it was read).
    bool mayBeThere(std::string_view path)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos || slash == 0)
            return true;
        const std::string_view folderPath = path.substr(0, slash + 1);
        auto found = folders_.find(folderPath);
        if (found == folders_.end()) {
            TFolder added;
            added.there = TPlatformUtils::entryExists(std::string(folderPath));
            found = folders_.emplace(std::string(folderPath), std::move(added)).first;
        }
        TFolder& folder = found->second;
        if (!folder.there)
            return false;
        if (!folder.listed && ++folder.asked == kListAfter)
            list(found->first, folder);
        return !folder.listed || folder.names.contains(path.substr(slash + 1));
    }

private:
    static constexpr int kListAfter = 32;

    // Looks names up by view, so asking about a path copies nothing.
    struct TViewHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>()(text);
        }
    };
    using TNames = std::unordered_set<std::string, TViewHash, std::equal_to<>>;

    struct TFolder
    {
        bool there = false;
        bool listed = false;
        int asked = 0;
        TNames names;
    };

    static void list(const std::string& path, TFolder& folder)
    {
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr)
            return; // its names are looked at one by one
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr)
                break;
            folder.names.emplace(entry->d_name);
        }
        // A listing cut short would take the names it missed for gone.
        folder.listed = errno == 0;
        ::closedir(dir);
        if (!folder.listed)
            folder.names.clear();
    }

    std::unordered_map<std::string, TFolder, TViewHash, std::equal_to<>> folders_;
};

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
    item.Refusal = TRecordText(std::move(Why));
    item.RefusedRecord = TRecordText(std::move(Record));
    return item;
}

TRecordIdentity::TRecordIdentity(const TUndoIdentity& Identity)
    : value_(std::make_unique<TUndoIdentity>(Identity))
{
}

TRecordIdentity::TRecordIdentity(const std::optional<TUndoIdentity>& Identity)
{
    if (Identity)
        value_ = std::make_unique<TUndoIdentity>(*Identity);
}

TRecordIdentity::TRecordIdentity(const TRecordIdentity& Other)
{
    if (Other.value_)
        value_ = std::make_unique<TUndoIdentity>(*Other.value_);
}

TRecordIdentity& TRecordIdentity::operator=(const TRecordIdentity& Other)
{
    if (this != &Other)
        value_ = Other.value_ ? std::make_unique<TUndoIdentity>(*Other.value_) : nullptr;
    return *this;
}

TRecordIdentity::~TRecordIdentity() = default;

TRecordText::TRecordText(std::string Text)
{
    if (!Text.empty())
        text_ = std::make_unique<std::string>(std::move(Text));
}

TRecordText::TRecordText(const TRecordText& Other)
{
    if (Other.text_)
        text_ = std::make_unique<std::string>(*Other.text_);
}

TRecordText& TRecordText::operator=(const TRecordText& Other)
{
    if (this != &Other)
        text_ = Other.text_ ? std::make_unique<std::string>(*Other.text_) : nullptr;
    return *this;
}

TRecordText::~TRecordText() = default;

const std::string& TRecordText::str() const
{
    static const std::string kNone;
    return text_ ? *text_ : kNone;
}

std::ostream& operator<<(std::ostream& Out, const TRecordText& Text)
{
    return Out << Text.str();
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

namespace {

// The text of an undo file up to the opening of its "files" array, in the writer's layout.
std::string undoFileHead(TDateTime when, TUndoType type, TBatchMode mode)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["type"] = "undo";
    root["datetime"] = DateTimeToText(when);
    root["program"] = kAppTitleWithVersion;
    root["version"] = kAppVersion;
    root["undotype"] = type == TUndoType::files ? "files" : "folders";
    root["batchmode"] = BatchModeToText(mode);
    root["files"] = nlohmann::ordered_json::array();
    std::string text = formatJsonText(root);
    // The records are written in the same layout as they come: a batch of 100,000 items would
    // otherwise build a JSON tree of 100,000 objects just to print it.
    text.resize(text.size() - std::string_view("[]\r\n}").size());
    return text;
}

// Record i of the "files" array (a sound one, or a refused one as it was read).
void appendFilesRecord(std::string& out, std::size_t i, const TUndoItem& item)
{
    out += i == 0 ? "[\r\n" : ",\r\n";
    if (!item.Refusal.empty()) {
        out += "    ";
        out += item.RefusedRecord.str();
        return;
    }
    out += "    {";
    appendRecord(out, ",\r\n      ", item);
    out += "\r\n    }";
}

void appendCreatedFolder(std::string& out, std::size_t i, std::string_view folder)
{
    out += i == 0 ? ",\r\n  \"createdfolders\" : [\r\n    {" : ",\r\n    {";
    appendName(out, "\r\n      ", ",\r\n      ", "foldername", folder);
    out += "\r\n    }";
}

// What the files and the folders arrays end with (the folders' only when there are any).
constexpr std::string_view kEmptyFiles = "[]";
constexpr std::string_view kFilesEnd = "\r\n  ]";
constexpr std::string_view kFoldersEnd = "\r\n  ]";
constexpr std::string_view kFileEnd = "\r\n}";

std::int64_t& limitForTests()
{
    static std::int64_t limit = 0;
    return limit;
}

// "2048 MiB", or the bytes of a limit that is no whole number of MiB.
std::string limitText()
{
    const std::int64_t limit = MaxUndoFileBytes();
    return limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                  : std::to_string(limit) + " bytes";
}

std::string tooLargeToWriteText(const std::string& fileName)
{
    return "Cannot write file \"" + fileName + "\": an undo file larger than " + limitText() +
           " could not be read again";
}

} // namespace

void TUndoList::Save(const std::string& FileName, TDateTime When)
{
    TReplacingFile file(FileName);
    std::string text = undoFileHead(When != 0 ? When : Now(), UndoType, BatchMode);
    std::int64_t written = 0;
    // Written in parts of about a megabyte: a large batch's text is never held as a whole, and
    // a file that would grow past what Load reads is refused before it replaces anything.
    constexpr std::size_t kPart = 1 << 20;
    const auto flush = [&](bool last) {
        if (text.size() < kPart && !last)
            return;
        written += static_cast<std::int64_t>(text.size());
        if (written > MaxUndoFileBytes())
            throw std::runtime_error(tooLargeToWriteText(FileName));
        file.write(text);
        text.clear();
    };
    if (UndoItems.empty())
        text += kEmptyFiles;
    for (std::size_t i = 0; i < UndoItems.size(); ++i) {
        appendFilesRecord(text, i, UndoItems[i]);
        flush(false);
    }
    if (!UndoItems.empty())
        text += kFilesEnd;
    for (std::size_t i = 0; i < CreatedFolders.size(); ++i) {
        appendCreatedFolder(text, i, CreatedFolders[i]);
        flush(false);
    }
    if (!CreatedFolders.empty())
        text += kFoldersEnd;
    text += kFileEnd;
    flush(true);
    file.commit();
    UndoFileName = FileName;
}

TUndoFileSize::TUndoFileSize(TUndoType Type, TBatchMode Mode)
    : bytes_(static_cast<std::int64_t>(undoFileHead(0, Type, Mode).size() + kEmptyFiles.size() +
                                       kFilesEnd.size() + kFoldersEnd.size() + kFileEnd.size()))
{
}

void TUndoFileSize::AddRecord(std::string_view Old, std::string_view New)
{
    // The identity with the most digits any identity can have.
    TUndoItem item{std::string(Old), std::string(New)};
    TUndoIdentity widest;
    widest.Device = UINT64_MAX;
    widest.Inode = UINT64_MAX;
    widest.Size = INT64_MIN;
    widest.ModifiedNs = INT64_MIN;
    item.Identity = widest;
    scratch_.clear();
    appendFilesRecord(scratch_, 1, item);
    bytes_ += static_cast<std::int64_t>(scratch_.size());
}

void TUndoFileSize::AddCreatedFolder(std::string_view Folder)
{
    scratch_.clear();
    appendCreatedFolder(scratch_, 0, Folder);
    bytes_ += static_cast<std::int64_t>(scratch_.size());
}

std::string UndoFileTooLargeText()
{
    std::string text = ResourceString("lang.msg_error_undofiletoolarge");
    if (const std::size_t at = text.find("%d MiB"); at != std::string::npos)
        text.replace(at, 6, limitText());
    return text;
}

std::string JournalNotMadeText(const std::string& Folder, const std::string& Reason)
{
    std::string text = ResourceString("lang.msg_error_nojournal");
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Folder);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Reason);
    return text;
}

std::int64_t MaxUndoFileBytes()
{
    return limitForTests() > 0 ? limitForTests() : kMaxUndoFileBytes;
}

TUndoFileLimitForTests::TUndoFileLimitForTests(std::int64_t Bytes) : previous_(limitForTests())
{
    limitForTests() = Bytes;
}

TUndoFileLimitForTests::~TUndoFileLimitForTests()
{
    limitForTests() = previous_;
}

namespace {

// Reads an undo file record by record. Each record is made into its JSON value alone, turned
// into a TUndoItem and dropped; only the few members of the file itself are kept besides. Loading
// a file of millions of records therefore costs what its records hold, not a tree of the whole
// file (which took several times the file's size).
class TUndoFileReader
{
public:
    using TJson = nlohmann::ordered_json;

    TUndoFileReader(TUndoList& list, std::uint64_t& nextId)
        : list_(list), nextId_(nextId), builder_(element_)
    {
    }

    bool null()
    {
        leaveFlat();
        return scalar([&] { return builder_.null(); }, "null");
    }
    bool boolean(bool value)
    {
        leaveFlat();
        return scalar([&] { return builder_.boolean(value); }, "boolean");
    }
    bool number_integer(TJson::number_integer_t value)
    {
        if (flatValue().has_value()) {
            TFlatMember& member = flat_[flatCount_++];
            member.kind = TFlatKind::signedNumber;
            member.signedNumber = value;
            return true;
        }
        return scalar([&] { return builder_.number_integer(value); }, "number");
    }
    bool number_unsigned(TJson::number_unsigned_t value)
    {
        if (flatValue().has_value()) {
            TFlatMember& member = flat_[flatCount_++];
            member.kind = TFlatKind::unsignedNumber;
            member.unsignedNumber = value;
            return true;
        }
        return scalar([&] { return builder_.number_unsigned(value); }, "number");
    }
    bool number_float(TJson::number_float_t value, const TJson::string_t& text)
    {
        leaveFlat();
        return scalar([&] { return builder_.number_float(value, text); }, "number");
    }
    bool string(TJson::string_t& value)
    {
        if (flatValue().has_value()) {
            TFlatMember& member = flat_[flatCount_++];
            member.kind = TFlatKind::text;
            member.text.assign(value);
            return true;
        }
        return scalar([&] { return builder_.string(value); }, "string");
    }
    bool binary(TJson::binary_t& value)
    {
        leaveFlat();
        return scalar([&] { return builder_.binary(value); }, "binary");
    }
    bool key(TJson::string_t& name)
    {
        if (flatMode_) {
            if (flatCount_ == flat_.size())
                flat_.emplace_back();
            flat_[flatCount_].key.assign(name);
            keyPending_ = true;
            return true;
        }
        if (depth_ == 1) {
            member_ = memberOf(name);
            // A member given twice counts with its last value, as in a tree of the file.
            if (member_ == TMember::files)
                list_.UndoItems.clear();
            else if (member_ == TMember::folders)
                list_.CreatedFolders.clear();
            return true;
        }
        return !building() || builder_.key(name);
    }
    bool start_object(std::size_t size)
    {
        leaveFlat();
        if (depth_ == 0) {
            ++depth_;
            return true;
        }
        if (member_ == TMember::files && inList() && depth_ == 2) {
            // A record: read flat first (see TFlatMember).
            ++depth_;
            flatMode_ = true;
            flatCount_ = 0;
            keyPending_ = false;
            return true;
        }
        return enter(size, true);
    }
    bool start_array(std::size_t size)
    {
        leaveFlat();
        return enter(size, false);
    }
    bool end_object()
    {
        if (flatMode_) {
            flatMode_ = false;
            --depth_;
            if (std::optional<TUndoItem> item = soundFlatRecord()) {
                item->Id = nextId_++;
                list_.UndoItems.push_back(std::move(*item));
                return true;
            }
            // Anything but a plain sound record is read as a tree, as ever.
            ++depth_;
            replayFlat();
        }
        return leave(true);
    }
    bool end_array() { return leave(false); }
    [[noreturn]] bool parse_error(std::size_t, const std::string&,
                                  const nlohmann::detail::exception& error)
    {
        rethrowJsonError(error);
    }

    bool tooDeep = false;
    // The type of a top-level value that is not an object; "" when the file holds an object.
    std::string notAnObject;
    std::optional<TJson> undoType;
    std::optional<TJson> batchMode;

private:
    enum class TMember : std::uint8_t { other, files, folders, undoType, batchMode };

    // A record is read flat first: its members, as long as each is a text or a whole number, go
    // to buffers used again for every record, and a plain sound record becomes its TUndoItem
    // from there. Building a JSON tree of each record and dropping it again took most of the
    // time of loading millions of them. Anything else in a record (a nested value, another type,
    // a member that is not one of a record's, a name that is refused) sends the record the way
    // of the tree, with what was read of it so far, so it is read exactly as before.
    enum class TFlatKind : std::uint8_t { text, signedNumber, unsignedNumber };
    struct TFlatMember
    {
        std::string key;
        TFlatKind kind = TFlatKind::text;
        std::string text;
        std::int64_t signedNumber = 0;
        std::uint64_t unsignedNumber = 0;

        std::uint64_t asUnsigned() const
        {
            return kind == TFlatKind::unsignedNumber ? unsignedNumber
                                                     : static_cast<std::uint64_t>(signedNumber);
        }
        std::int64_t asSigned() const
        {
            return kind == TFlatKind::unsignedNumber ? static_cast<std::int64_t>(unsignedNumber)
                                                     : signedNumber;
        }
    };

    // A value of a flat record's member comes now: the member it fills (its key was read).
    std::optional<std::size_t> flatValue()
    {
        if (!flatMode_ || !keyPending_)
            return std::nullopt;
        keyPending_ = false;
        return flatCount_;
    }

    // The record is not a plain one: the tree builder takes it from here.
    void leaveFlat()
    {
        if (!flatMode_)
            return;
        flatMode_ = false;
        replayFlat();
    }

    // Gives the tree builder what was read of the flat record so far.
    void replayFlat()
    {
        builder_.start_object(static_cast<std::size_t>(-1));
        for (std::size_t i = 0; i < flatCount_; ++i) {
            TFlatMember& member = flat_[i];
            builder_.key(member.key);
            switch (member.kind) {
            case TFlatKind::text:
                builder_.string(member.text);
                break;
            case TFlatKind::signedNumber:
                builder_.number_integer(member.signedNumber);
                break;
            case TFlatKind::unsignedNumber:
                builder_.number_unsigned(member.unsignedNumber);
                break;
            }
        }
        if (keyPending_)
            builder_.key(flat_[flatCount_].key);
        keyPending_ = false;
    }

    // The record, when it is a plain sound one: its names as texts (in the readable or the
    // exact form), its identity as whole numbers, no other member and none twice. Nothing for
    // any other record, which recordFrom then reads (and refuses, where it must).
    std::optional<TUndoItem> soundFlatRecord() const
    {
        enum TSlot { oldName, oldHex, newName, newHex, device, inode, size, mtime, kSlots };
        static constexpr std::string_view kKeys[kSlots] = {
            "oldfilename", "oldfilenamehex", "newfilename", "newfilenamehex",
            "device",      "inode",          "size",        "mtime"};
        const TFlatMember* slots[kSlots] = {};
        for (std::size_t i = 0; i < flatCount_; ++i) {
            const TFlatMember& member = flat_[i];
            const auto* key = std::find(std::begin(kKeys), std::end(kKeys), member.key);
            if (key == std::end(kKeys))
                return std::nullopt;
            const auto slot = static_cast<std::size_t>(key - std::begin(kKeys));
            if (slots[slot] != nullptr || (slot < device) != (member.kind == TFlatKind::text))
                return std::nullopt;
            slots[slot] = &member;
        }
        try {
            const auto name = [&](TSlot plain, TSlot hex) -> std::string {
                if (slots[hex] != nullptr) {
                    std::string path = fromHex(slots[hex]->text);
                    if (!path.empty())
                        checkRecordPath(path, true);
                    return path;
                }
                if (slots[plain] == nullptr)
                    return {};
                if (!slots[plain]->text.empty())
                    checkRecordPath(slots[plain]->text, false);
                return slots[plain]->text;
            };
            std::string oldPath = name(oldName, oldHex);
            std::string newPath = name(newName, newHex);
            if (oldPath.empty() || newPath.empty())
                return std::nullopt;
            const bool hasDevice = slots[device] != nullptr || slots[inode] != nullptr;
            const bool hasSize = slots[size] != nullptr || slots[mtime] != nullptr;
            if ((hasDevice && (slots[device] == nullptr || slots[inode] == nullptr)) ||
                (hasSize && (!hasDevice || slots[size] == nullptr || slots[mtime] == nullptr)))
                return std::nullopt;
            TUndoItem item(std::move(oldPath), std::move(newPath));
            if (hasDevice) {
                TUndoIdentity identity;
                identity.Device = slots[device]->asUnsigned();
                identity.Inode = slots[inode]->asUnsigned();
                identity.Folder = !hasSize;
                if (hasSize) {
                    identity.Size = slots[size]->asSigned();
                    identity.ModifiedNs = slots[mtime]->asSigned();
                }
                item.Identity = identity;
            }
            return item;
        } catch (const TUndoRecordRefused&) {
            return std::nullopt;
        }
    }

    static TMember memberOf(const std::string& name)
    {
        if (name == "files")
            return TMember::files;
        if (name == "createdfolders")
            return TMember::folders;
        if (name == "undotype")
            return TMember::undoType;
        if (name == "batchmode")
            return TMember::batchMode;
        return TMember::other;
    }

    // The array of records or of folders is open at depth 2, its elements start there.
    bool inList() const
    {
        return (member_ == TMember::files || member_ == TMember::folders) && listOpen_;
    }
    // Whether the current value is being built: an element of either list, or a member of the
    // file that is read.
    bool building() const
    {
        return inList() ? depth_ >= 3
                        : member_ == TMember::undoType || member_ == TMember::batchMode;
    }
    // The value being built is complete once the depth is back where it began.
    bool elementLevel() const { return inList() ? depth_ == 2 : depth_ == 1; }

    template <typename TBuild>
    bool scalar(TBuild build, const char* type)
    {
        if (depth_ == 0) {
            notAnObject = type;
            return false;
        }
        if (inList() && depth_ == 2) {
            build();
            complete();
            return true;
        }
        if (building()) {
            build();
            if (elementLevel())
                complete();
        }
        return true;
    }

    bool enter(std::size_t size, bool object)
    {
        if (depth_ == 0) {
            notAnObject = object ? "object" : "array";
            return false;
        }
        tooDeep = depth_ + 1 > kMaxJsonDepth;
        if (tooDeep)
            return false;
        if (depth_ == 1 && !object && !listOpen_ &&
            (member_ == TMember::files || member_ == TMember::folders)) {
            ++depth_;
            listOpen_ = true;
            return true;
        }
        const bool start = building() || (inList() && depth_ == 2);
        ++depth_;
        if (start)
            return object ? builder_.start_object(size) : builder_.start_array(size);
        return true;
    }

    bool leave(bool object)
    {
        if (depth_ == 1) { // the file's object ends
            --depth_;
            return true;
        }
        const bool built = building();
        --depth_;
        if (depth_ == 1 && listOpen_) {
            listOpen_ = false;
            member_ = TMember::other;
            return true;
        }
        if (!built)
            return true;
        if (!(object ? builder_.end_object() : builder_.end_array()))
            return false;
        if (elementLevel())
            complete();
        return true;
    }

    void complete()
    {
        switch (member_) {
        case TMember::files: {
            TUndoItem item = recordFrom(element_);
            item.Id = nextId_++;
            list_.UndoItems.push_back(std::move(item));
            break;
        }
        case TMember::folders:
            // Refused like a record's path: only a full path without ".." is ever removed. A
            // folder refused is left where it is; the records still revert.
            if (std::optional<std::string> folder = createdFolderFrom(element_))
                list_.CreatedFolders.push_back(std::move(*folder));
            break;
        case TMember::undoType:
            undoType = std::move(element_);
            member_ = TMember::other;
            break;
        case TMember::batchMode:
            batchMode = std::move(element_);
            member_ = TMember::other;
            break;
        case TMember::other:
            break;
        }
        element_ = TJson();
    }

    TUndoList& list_;
    std::uint64_t& nextId_;
    TJson element_;
    nlohmann::detail::json_sax_dom_parser<TJson> builder_;
    int depth_ = 0;
    TMember member_ = TMember::other;
    bool listOpen_ = false;
    bool flatMode_ = false;
    bool keyPending_ = false;
    std::vector<TFlatMember> flat_;
    std::size_t flatCount_ = 0;
};

// The bytes of an open file for the JSON reader, read in large blocks: the reader takes one
// character at a time, and taking each from the C library's stream (locked every time) was a
// good part of reading a large file.
class TFileBytes
{
public:
    explicit TFileBytes(std::FILE* file) : file_(file), buffer_(1 << 16) { fill(); }

    bool atEnd() const { return next_ == end_; }
    const char& current() const { return buffer_[next_]; }
    void advance()
    {
        if (++next_ == end_)
            fill();
    }
    bool failed() const { return std::ferror(file_) != 0; }

    class TIterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        TIterator() = default;
        explicit TIterator(TFileBytes* bytes) : bytes_(bytes) {}
        reference operator*() const { return bytes_->current(); }
        TIterator& operator++()
        {
            bytes_->advance();
            return *this;
        }
        TIterator operator++(int)
        {
            TIterator before = *this;
            bytes_->advance();
            return before;
        }
        // Every iterator at the end is equal to the end, the one without a file.
        bool operator==(const TIterator& other) const { return ended() == other.ended(); }

    private:
        bool ended() const { return bytes_ == nullptr || bytes_->atEnd(); }
        TFileBytes* bytes_ = nullptr;
    };

private:
    void fill()
    {
        next_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// What reading FileName starts with: the size check, whether it holds anything but white space,
// and the number of records to make room for. Counting the opening braces costs one quick pass
// over the bytes and spares the record list the copies it would make while doubling (each copy
// holding the old and the new list at once).
struct TUndoFileScan
{
    bool blank = true;
    std::size_t braces = 0;
};

TUndoFileScan scanUndoFile(std::FILE* file, const std::string& fileName)
{
    struct stat st
    {
    };
    if (::fstat(::fileno(file), &st) != 0)
        throw std::runtime_error("Cannot read file \"" + fileName + "\": " + std::strerror(errno));
    if (st.st_size > MaxUndoFileBytes())
        throw std::runtime_error(fileTooLargeText(fileName, MaxUndoFileBytes()));
    TUndoFileScan scan;
    std::vector<char> buffer(1 << 16);
    bool start = true;
    for (;;) {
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
        throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    std::rewind(file);
    return scan;
}

} // namespace

void TUndoList::Load(const std::string& FileName)
{
    Clear();
    try {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            std::fopen(FileName.c_str(), "rbe"), &std::fclose);
        if (file == nullptr)
            throw std::runtime_error("Cannot open file \"" + FileName + "\": " +
                                     std::strerror(errno));
        const TUndoFileScan scan = scanUndoFile(file.get(), FileName);
        if (scan.blank)
            throw std::runtime_error("Undo file is empty: " + FileName);
        // Room beyond the records is never touched, so it takes no memory; a record of the file
        // needs more than 32 bytes, so a file of braces alone gets no more room than that.
        UndoItems.reserve(std::min<std::size_t>(
            scan.braces, static_cast<std::size_t>(MaxUndoFileBytes() / 32)));
        TUndoFileReader reader(*this, nextId_);
        TFileBytes bytes(file.get());
        const bool parsed = nlohmann::ordered_json::sax_parse(
            TFileBytes::TIterator(&bytes), TFileBytes::TIterator(), &reader);
        if (bytes.failed())
            throw std::runtime_error("Cannot read file \"" + FileName + "\"");
        if (!parsed) {
            if (reader.tooDeep)
                throw EJsonTooDeep();
            if (!reader.notAnObject.empty())
                throw std::runtime_error("The file \"" + FileName + "\" holds " +
                                         reader.notAnObject + " where a JSON object is expected");
        }
        const std::string undoType = reader.undoType ? reader.undoType->get<std::string>() : "";
        if (undoType == "files")
            UndoType = TUndoType::files;
        else if (undoType == "folders")
            UndoType = TUndoType::folders;
        else
            throw std::runtime_error("Unkown undotype: " + undoType);
        BatchMode = BatchModeFromText(reader.batchMode ? reader.batchMode->get<std::string>()
                                                       : std::string("Rename"));
        UndoFileName = FileName;
    } catch (...) {
        // Nothing of a file that cannot be used stays: a revert of the list acts on nothing.
        Clear();
        throw;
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
    if (st.st_size > MaxUndoFileBytes())
        throw std::runtime_error(fileTooLargeText(FileName, MaxUndoFileBytes()));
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
    // Reverting a whole batch names every record: looked up in a sorted copy, which costs a
    // fraction of a hash set's memory for millions of records.
    std::vector<std::uint64_t> chosen(Ids);
    std::sort(chosen.begin(), chosen.end());
    TNewNameProbe probe;
    // The reverted records leave the list in one pass at the end: erasing each where it stands
    // would move every record behind it, for each one.
    std::vector<bool> reverted(List.Count(), false);
    const auto removeReverted = [&] {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < List.UndoItems.size(); ++i)
            if (!reverted[i]) {
                if (kept != i)
                    List.UndoItems[kept] = std::move(List.UndoItems[i]);
                ++kept;
            }
        List.UndoItems.erase(List.UndoItems.begin() + static_cast<std::ptrdiff_t>(kept),
                             List.UndoItems.end());
    };
    try {
        // Last to first: in a chain b->c, a->b the later record frees the path the earlier one
        // needs.
        for (std::size_t i = List.Count(); i-- > 0;) {
            const TUndoItem& record = List.GetItem(i);
            if (!std::binary_search(chosen.begin(), chosen.end(), record.Id))
                continue;
            const std::uint64_t id = record.Id;
            if (!record.Refusal.empty()) {
                result.Failed.push_back(id);
                result.Reasons[id] =
                    ResourceString("lang.undorecordrefused") + " (" + record.Refusal + ")";
                continue;
            }
            // A record whose new name is gone cannot be reverted; only records that can move go
            // on to the operation (which creates the old folder first, never for one that must
            // fail).
            const std::optional<TUndoIdentity> now = probe.mayBeThere(record.NewFilename)
                                                         ? TUndoIdentity::Of(record.NewFilename)
                                                         : std::nullopt;
            if (!now) {
                result.Failed.push_back(id);
                continue;
            }
            if (record.Identity && !record.Identity->Matches(*now)) {
                result.Failed.push_back(id);
                result.Reasons[id] = ResourceString("lang.undonotthebatchsitem");
                continue;
            }
            if (UndoFileOperation(List.BatchMode, record.NewFilename, record.OldFilename)) {
                result.Reverted.push_back(id);
                reverted[i] = true;
            } else {
                result.Failed.push_back(id);
            }
        }
    } catch (...) {
        removeReverted();
        throw;
    }
    removeReverted();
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
    std::vector<TUnreadableJournal> unreadable;
    try {
        recovered = RecoverUndoJournals(folder, &unreadable);
    } catch (const std::exception&) {
        // An unreadable folder is reported by the listing below.
    }
    // Dated by the file's modification time: what it holds cannot be read.
    const auto unreadableJob = [this](const std::string& file, std::string why) {
        const std::optional<struct stat> st = entryAt(file);
        const TDateTime date =
            unixToLocalDateTime(st ? static_cast<double>(st->st_mtim.tv_sec) : 0.0);
        Jobs.push_back({file, date, false, why.empty() ? std::string("unknown") : std::move(why)});
    };
    for (TUnreadableJournal& journal : unreadable)
        unreadableJob(journal.FileName, std::move(journal.Reason));
    const TDateTime cutoff = CurrentTime - kKeepDays;
    std::vector<std::string> files;
    FindFiles(folder, false, files, {"*.json"}, "", false);
    for (const std::string& file : files) {
        TDateTime date = 0;
        try {
            date = TUndoList::GetFileDate(file);
        } catch (const std::exception& error) {
            // Unreadable (half written by another program, damaged): never delete what might
            // still be the only record of a batch, nor leave it unmentioned. An empty file is
            // the name a batch reserved for its undo file.
            if (const std::optional<struct stat> st = entryAt(file);
                st && S_ISREG(st->st_mode) && st->st_size > 0)
                unreadableJob(file, error.what());
            continue;
        }
        if (date <= 0) {
            unreadableJob(file, "its date is missing or damaged");
            continue;
        }
        if (date <= cutoff)
            ::unlink(file.c_str());
        else
            Jobs.push_back({file,
                            date,
                            std::find(recovered.begin(), recovered.end(), file) != recovered.end(),
                            {}});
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

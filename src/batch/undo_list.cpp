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
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/batch_journal.h"
#include "batch/folder_entries.h"
#include "batch/undo_record_format.h"

namespace nmw {

namespace {

constexpr double kKeepDays = 30;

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
            throw TUndoRecordRefused(ResourceString("lang.undorefuse_malformed"));
        return digit;
    };
    if (text.size() % 2 != 0)
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_malformed"));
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
    // A record of an older undo file keeps its form (and its meaning) when the file is rewritten.
    appendMember(out, separator, identity.Legacy ? "device" : "volume");
    out += std::to_string(identity.Device);
    appendMember(out, separator, identity.Legacy ? "inode" : "ino");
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
        refuseRecord(ResourceString("lang.undorefuse_nul"));
    if (!exactForm && std::any_of(path.begin(), path.end(), isControlByte))
        refuseRecord(ResourceString("lang.undorefuse_control"));
    if (!path.starts_with('/'))
        refuseRecord(ResourceString("lang.undorefuse_notabsolute"));
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        if (rest.substr(0, end) == "..")
            refuseRecord(ResourceString("lang.undorefuse_dotdot"));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

} // namespace

std::string nameMember(const nlohmann::ordered_json& record, const std::string& key)
{
    const auto bytes = record.find(key + std::string(kHexSuffix));
    const bool exactForm = bytes != record.end();
    if (exactForm && !bytes->is_string())
        refuseRecord(ResourceString("lang.undorefuse_malformed"));
    const auto plain = record.find(key);
    if (!exactForm && plain != record.end() && !plain->is_string())
        refuseRecord(ResourceString("lang.undorefuse_notatext"));
    std::string path =
        exactForm ? fromHex(bytes->get<std::string>()) : stringMember(record, key.c_str(), "");
    if (!path.empty()) // a blank name is refused by the record itself, with its own text
        checkRecordPath(path, exactForm);
    return path;
}

namespace {

std::optional<TUndoIdentity> identityMember(const nlohmann::ordered_json& record)
{
    // "volume" and "ino" are the lasting identity; "device" and "inode" the kernel's numbers an
    // older version wrote.
    const bool legacy = !record.contains("volume") && !record.contains("ino");
    const auto device = record.find(legacy ? "device" : "volume");
    const auto inode = record.find(legacy ? "inode" : "ino");
    if (device == record.end() && inode == record.end())
        return std::nullopt;
    const auto number = [&](nlohmann::ordered_json::const_iterator it) {
        if (!it->is_number_integer())
            refuseRecord(ResourceString("lang.undorefuse_identitynumber"));
        return it;
    };
    if (device == record.end() || inode == record.end())
        refuseRecord(ResourceString("lang.undorefuse_identityincomplete"));
    TUndoIdentity identity;
    identity.Device = number(device)->get<std::uint64_t>();
    identity.Inode = number(inode)->get<std::uint64_t>();
    identity.Legacy = legacy;
    const auto size = record.find("size");
    const auto modified = record.find("mtime");
    identity.Folder = size == record.end() && modified == record.end();
    if (!identity.Folder) {
        if (size == record.end() || modified == record.end())
            refuseRecord(ResourceString("lang.undorefuse_identityincomplete"));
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
            refuseRecord(ResourceString("lang.undorefuse_notobject"));
        // Refused when it was first read (from a batch's journal), for the reason kept with it.
        if (const auto refused = record.find("refused"); refused != record.end())
            refuseRecord(refused->is_string() ? refused->get<std::string>()
                                              : ResourceString("lang.undorefuse_refused"));
        std::string oldName = nameMember(record, "oldfilename");
        std::string newName = nameMember(record, "newfilename");
        if (oldName.empty() || newName.empty())
            refuseRecord(ResourceString("lang.undorefuse_blankname"));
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
        return TUndoItem::Refused(
            shown("oldfilename"), shown("newfilename"), refused.what(),
            record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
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
    identity.Device = Status.volume;
    identity.Inode = Status.lastingInode;
    identity.Folder = Status.folder;
    if (!identity.Folder) {
        identity.Size = Status.size;
        identity.ModifiedNs = Status.modifiedNs;
    }
    return identity;
}

bool TUndoIdentity::Matches(const TUndoIdentity& Now) const
{
    if (Folder != Now.Folder)
        return false;
    if (Legacy) {
        // The device number of that time belongs to that mount and proves nothing now; the inode
        // number proves something only where the file system keeps it on disk (Now has one).
        if (Now.Inode != 0 && Inode != Now.Inode)
            return false;
    } else if (Device != Now.Device || Inode != Now.Inode) {
        return false;
    }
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
    // The room goes too: a list of millions of records is not kept waiting for the next.
    std::vector<TUndoItem>().swap(UndoItems);
    CreatedFolders.clear();
    LoadedDate = 0;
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
        if (item.RefusedRecord.str().size() <= kMaxUndoRecordBytes - 64) {
            out += item.RefusedRecord.str();
            return;
        }
        // Kept only to stay refused: one longer than the reader takes (a damaged journal line
        // of megabytes) would make the whole file unreadable, so it keeps its reason alone.
        std::string why = item.Refusal.str().substr(0, 4096);
        out += "{\"refused\" : ";
        appendJsonString(out, toValidUtf8(why));
        out += "}";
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

std::string undoFileTooLargeToRead(const std::string& fileName)
{
    return FormatResourceString("lang.undoread_toolarge", {fileName, limitText()});
}

std::string tooLargeToWriteText(const std::string& fileName)
{
    return "Cannot write file \"" + fileName + "\": an undo file larger than " + limitText() +
           " could not be read again";
}

} // namespace

TUndoFileWriter::TUndoFileWriter(const std::string& FileName, TDateTime When, TUndoType Type,
                                 TBatchMode Mode)
    : fileName_(FileName), file_(std::make_unique<TReplacingFile>(FileName)),
      text_(undoFileHead(When != 0 ? When : Now(), Type, Mode))
{
}

TUndoFileWriter::~TUndoFileWriter() = default;

void TUndoFileWriter::flush(bool last)
{
    // Written in parts of about a megabyte: a large batch's text is never held as a whole, and
    // a file that would grow past what Load reads is refused before it replaces anything.
    constexpr std::size_t kPart = 1 << 20;
    if (text_.size() < kPart && !last)
        return;
    written_ += static_cast<std::int64_t>(text_.size());
    if (written_ > MaxUndoFileBytes())
        throw std::runtime_error(tooLargeToWriteText(fileName_));
    file_->write(text_);
    text_.clear();
}

void TUndoFileWriter::AddRecord(const TUndoItem& Item)
{
    if (folders_ > 0)
        throw std::logic_error("undo records are written before the created folders");
    appendFilesRecord(text_, records_++, Item);
    flush(false);
}

void TUndoFileWriter::AddCreatedFolder(std::string_view Folder)
{
    if (folders_ == 0)
        text_ += records_ == 0 ? kEmptyFiles : kFilesEnd;
    appendCreatedFolder(text_, folders_++, Folder);
    flush(false);
}

void TUndoFileWriter::Commit()
{
    if (folders_ == 0)
        text_ += records_ == 0 ? kEmptyFiles : kFilesEnd;
    else
        text_ += kFoldersEnd;
    text_ += kFileEnd;
    flush(true);
    file_->commit();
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
    widest.Legacy = true; // the longer keys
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

namespace {

std::string withFolderAndReason(std::string text, const std::string& Folder,
                                const std::string& Reason)
{
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Folder);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Reason);
    return text;
}

} // namespace

std::string JournalStoppedText(const std::string& Folder, const std::string& Reason)
{
    return withFolderAndReason(ResourceString("lang.msg_error_journalstopped"), Folder, Reason);
}

std::string JournalNotMadeText(const std::string& Folder, const std::string& Reason)
{
    return withFolderAndReason(ResourceString("lang.msg_error_nojournal"), Folder, Reason);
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

// The bytes of an undo file one at a time, read in large blocks, with the count of bytes taken.
class TUndoFileBytes
{
public:
    static constexpr int kEnd = -1;

    explicit TUndoFileBytes(std::FILE* file) : file_(file), buffer_(1 << 16) {}

    // The next byte without taking it; kEnd at the end of the file.
    int peek()
    {
        if (next_ == end_ && !fill())
            return kEnd;
        return static_cast<unsigned char>(buffer_[next_]);
    }
    void take()
    {
        ++next_;
        ++offset_;
    }
    // The bytes read ahead from here on: at least one, or none at the end of the file.
    std::string_view ahead()
    {
        if (next_ == end_ && !fill())
            return {};
        return {buffer_.data() + next_, end_ - next_};
    }
    void skip(std::size_t count)
    {
        next_ += count;
        offset_ += count;
    }
    std::uint64_t offset() const { return offset_; }
    bool failed() const { return std::ferror(file_) != 0; }

private:
    bool fill()
    {
        next_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        return end_ > 0;
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
};

bool isJsonBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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

// Reads the frame of an undo file: its object, the object's members and the elements of the
// members that are arrays, one value at a time. Nothing of the file is held but the value in
// hand, at most kMaxUndoRecordBytes long: blanks between values are skipped without being kept,
// and a value, a text or a run of blanks longer than that is refused as a read error as soon as
// it is, so a crafted file costs no more than a record can. Each value in hand is checked and
// decoded by the JSON library on its own (which then holds no more than that value either).
class TUndoFileFrame
{
public:
    using TJson = nlohmann::ordered_json;

    TUndoFileFrame(std::FILE* file, const std::string& fileName) : bytes_(file), file_(fileName) {}

    // Takes the "{" that opens the file's object; throws for a file that holds anything else.
    void open()
    {
        if (bytes_.peek() == 0xEF) { // a UTF-8 byte-order mark
            for (const char c : std::string_view("\xEF\xBB\xBF")) {
                if (bytes_.peek() != static_cast<unsigned char>(c))
                    fail(ResourceString("lang.undoread_bom"));
                bytes_.take();
            }
        }
        const int c = next();
        if (c == '{') {
            bytes_.take();
            return;
        }
        const char* type = c == '['                             ? "array"
                           : c == '"'                           ? "string"
                           : c == 't' || c == 'f'               ? "boolean"
                           : c == 'n'                           ? "null"
                           : c == '-' || (c >= '0' && c <= '9') ? "number"
                                                                : nullptr;
        if (type == nullptr)
            fail(ResourceString("lang.undoread_nojson"));
        throw std::runtime_error(
            FormatResourceString("lang.undoread_notobject", {file_, std::string_view(type)}));
    }

    // The name of the object's next member, whose value comes next; false at the object's end.
    bool nextMember(std::string& name)
    {
        if (!separator('}', firstMember_))
            return false;
        if (next() != '"')
            fail(ResourceString("lang.undoread_membername"));
        const std::uint64_t at = bytes_.offset();
        readValue(raw_, 1, "lang.undoread_longmembername");
        name = parse(raw_, at).get<std::string>();
        if (next() != ':')
            fail(ResourceString("lang.undoread_colon"));
        bytes_.take();
        return true;
    }

    // Whether the member's value is an array, which is then open.
    bool openArray()
    {
        if (next() != '[')
            return false;
        bytes_.take();
        firstElement_ = true;
        return true;
    }
    // The open array's next element, as its JSON text; false at the array's end. At receives
    // where the element began, for messages.
    bool nextElement(std::string& raw, std::uint64_t& at)
    {
        if (!separator(']', firstElement_))
            return false;
        (void)next();
        at = bytes_.offset();
        readValue(raw, 2, "lang.undoread_longrecord");
        return true;
    }
    // The member's value (one that is not read as an array), checked.
    TJson value()
    {
        (void)next();
        const std::uint64_t at = bytes_.offset();
        readValue(raw_, 1, "lang.undoread_longvalue");
        return parse(raw_, at);
    }
    // The member's value taken without decoding it (only its frame is checked).
    void skipValue() { readValue(raw_, 1, "lang.undoread_longvalue"); }

    // Nothing but blanks may follow the object.
    void close()
    {
        if (next() != TUndoFileBytes::kEnd)
            fail(ResourceString("lang.undoread_morefollows"));
        if (bytes_.failed())
            throw std::runtime_error(FormatResourceString("lang.undoread_cannotread", {file_}));
    }

    // The JSON value Raw, which began at byte At; a fault is a read error of the file.
    TJson parse(const std::string& raw, std::uint64_t at) const
    {
        try {
            return TJson::parse(raw);
        } catch (const TJson::exception& error) {
            fail(error.what(), at);
        }
    }

    [[noreturn]] void fail(const std::string& why) const { fail(why, bytes_.offset()); }
    [[noreturn]] void fail(const std::string& why, std::uint64_t at) const
    {
        if (bytes_.failed())
            throw std::runtime_error(FormatResourceString("lang.undoread_cannotread", {file_}));
        throw std::runtime_error(
            FormatResourceString("lang.undoread_atbyte", {file_, std::to_string(at), why}));
    }

private:
    static std::string limitText()
    {
        return FormatResourceString("lang.undoread_bytes", {std::to_string(kMaxUndoRecordBytes)});
    }

    // The next byte after any blanks, not taken; kEnd at the end.
    int next()
    {
        const std::uint64_t start = bytes_.offset();
        for (;;) {
            const int c = bytes_.peek();
            if (!isJsonBlank(c))
                return c;
            if (bytes_.offset() - start >= kMaxUndoRecordBytes)
                fail(FormatResourceString("lang.undoread_longblanks", {limitText()}), start);
            bytes_.take();
        }
    }

    // Before an element or member: nothing before the first, a "," before each other one; false
    // (End taken) where the container ends.
    bool separator(char end, bool& first)
    {
        const int c = next();
        if (c == end) {
            bytes_.take();
            first = true;
            return false;
        }
        if (!first) {
            if (c != ',')
                fail(FormatResourceString("lang.undoread_separator", {std::string(1, end)}));
            bytes_.take();
        }
        first = false;
        return true;
    }

    // The text of the value that starts here into Out: a text to its closing quote, an object
    // or array to its closing bracket, anything else to the next blank or separator. Depth is
    // how deep the value stands (the file's object is 1); tooLong names the resource string that
    // tells a value longer than a record may be.
    void readValue(std::string& out, int depth, const char* tooLong)
    {
        out.clear();
        int c = next();
        const std::uint64_t start = bytes_.offset();
        if (c != '"' && c != '{' && c != '[') {
            while (c != TUndoFileBytes::kEnd && !isJsonBlank(c) && c != ',' && c != ':' &&
                   c != ']' && c != '}' && c != '{' && c != '[' && c != '"') {
                if (out.size() >= kMaxUndoRecordBytes)
                    fail(FormatResourceString(tooLong, {limitText()}), start);
                out += static_cast<char>(c);
                bytes_.take();
                c = bytes_.peek();
            }
            if (out.empty())
                fail(c == TUndoFileBytes::kEnd ? ResourceString("lang.undoread_endsatvalue")
                                               : ResourceString("lang.undoread_valueexpected"));
            return;
        }
        // Taken a block of bytes at a time: this loop reads every byte of every record.
        int level = 0;
        bool inText = false;
        bool escaped = false;
        for (;;) {
            std::string_view bytes = bytes_.ahead();
            if (bytes.empty())
                fail(ResourceString("lang.undoread_endsinvalue"));
            // One byte past the limit at most, to tell where it was passed.
            bytes = bytes.substr(0, kMaxUndoRecordBytes - out.size() + 1);
            std::size_t i = 0;
            bool done = false;
            while (i < bytes.size() && !done) {
                const char c = bytes[i++];
                if (inText) {
                    if (escaped)
                        escaped = false;
                    else if (c == '\\')
                        escaped = true;
                    else if (c == '"') {
                        inText = false;
                        done = level == 0;
                    }
                } else if (c == '"') {
                    inText = true;
                } else if (c == '{' || c == '[') {
                    if (depth + ++level > kMaxJsonDepth)
                        throw EJsonTooDeep();
                } else if (c == '}' || c == ']') {
                    done = --level == 0;
                }
            }
            if (out.size() + i > kMaxUndoRecordBytes)
                fail(FormatResourceString(inText ? "lang.undoread_longtext" : tooLong,
                                          {limitText()}),
                     start);
            out.append(bytes.data(), i);
            bytes_.skip(i);
            if (done)
                return;
        }
    }

    TUndoFileBytes bytes_;
    const std::string& file_;
    std::string raw_;
    bool firstMember_ = true;
    bool firstElement_ = true;
};

// Reads a record that is a plain sound one without a JSON tree: its members, as long as each
// is a text or a whole number, go to buffers used again for every record, and the TUndoItem is
// made from there. Building a tree of each record and dropping it again took most of the time
// of loading millions of them. Anything else (a nested value, another type, a member that is no
// record's, a name that is refused) is left to recordFrom, which reads it as a tree.
class TFlatRecordReader
{
public:
    using TJson = nlohmann::ordered_json;

    std::optional<TUndoItem> read(const std::string& raw)
    {
        count_ = 0;
        depth_ = 0;
        keyPending_ = false;
        if (!TJson::sax_parse(raw, this))
            return std::nullopt;
        return soundRecord();
    }

    // The SAX interface.
    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(TJson::number_integer_t value)
    {
        TFlatMember* member = valueOf();
        if (member == nullptr)
            return false;
        member->kind = TFlatKind::signedNumber;
        member->signedNumber = value;
        return true;
    }
    bool number_unsigned(TJson::number_unsigned_t value)
    {
        TFlatMember* member = valueOf();
        if (member == nullptr)
            return false;
        member->kind = TFlatKind::unsignedNumber;
        member->unsignedNumber = value;
        return true;
    }
    bool number_float(TJson::number_float_t, const TJson::string_t&) { return false; }
    bool string(TJson::string_t& value)
    {
        TFlatMember* member = valueOf();
        if (member == nullptr)
            return false;
        member->kind = TFlatKind::text;
        member->text.assign(value);
        return true;
    }
    bool binary(TJson::binary_t&) { return false; }
    bool key(TJson::string_t& name)
    {
        // A sound record has at most one member of each slot.
        if (count_ == kSlots)
            return false;
        flat_[count_].key.assign(name);
        keyPending_ = true;
        return true;
    }
    bool start_object(std::size_t) { return depth_++ == 0; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false; // the tree reading reports it
    }

private:
    enum TSlot {
        oldName,
        oldHex,
        newName,
        newHex,
        device,
        inode,
        volume,
        ino,
        size,
        mtime,
        kSlots
    };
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

    // The member whose value comes now (its key was read); nothing for a value without one.
    TFlatMember* valueOf()
    {
        if (!keyPending_ || depth_ != 1)
            return nullptr;
        keyPending_ = false;
        return &flat_[count_++];
    }

    // The record, when it is a plain sound one: its names as texts (in the readable or the
    // exact form), its identity as whole numbers, no other member and none twice.
    std::optional<TUndoItem> soundRecord() const
    {
        static constexpr std::string_view kKeys[kSlots] = {
            "oldfilename", "oldfilenamehex", "newfilename", "newfilenamehex", "device",
            "inode",       "volume",         "ino",         "size",           "mtime"};
        if (depth_ != 1)
            return std::nullopt;
        const TFlatMember* slots[kSlots] = {};
        for (std::size_t i = 0; i < count_; ++i) {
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
            const bool legacy = slots[volume] == nullptr && slots[ino] == nullptr;
            if (!legacy && (slots[device] != nullptr || slots[inode] != nullptr))
                return std::nullopt; // both forms in one record: read the slow way
            const TSlot deviceSlot = legacy ? device : volume;
            const TSlot inodeSlot = legacy ? inode : ino;
            const bool hasDevice = slots[deviceSlot] != nullptr || slots[inodeSlot] != nullptr;
            const bool hasSize = slots[size] != nullptr || slots[mtime] != nullptr;
            if ((hasDevice && (slots[deviceSlot] == nullptr || slots[inodeSlot] == nullptr)) ||
                (hasSize && (!hasDevice || slots[size] == nullptr || slots[mtime] == nullptr)))
                return std::nullopt;
            TUndoItem item(std::move(oldPath), std::move(newPath));
            if (hasDevice) {
                TUndoIdentity identity;
                identity.Device = slots[deviceSlot]->asUnsigned();
                identity.Inode = slots[inodeSlot]->asUnsigned();
                identity.Legacy = legacy;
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

    TFlatMember flat_[kSlots];
    std::size_t count_ = 0;
    int depth_ = 0;
    bool keyPending_ = false;
};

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

namespace {

// Whether the entry now at Path is the one Before described at the record's new name: the same
// entry where it was renamed within its file system, and a file of its size where it was moved
// back to another file system (a copy there, with an inode of its own).
bool isTheEntryMoved(const TEntryStatus& before, const std::string& path)
{
    const std::optional<TEntryStatus> after = TPlatformUtils::entryStatus(path);
    if (!after || after->folder != before.folder)
        return false;
    if (after->identity == before.identity)
        return true;
    return after->identity.device != before.identity.device && !after->folder &&
           after->size == before.size;
}

// "Could not revert item: " and why.
std::string notRevertedBecause(const std::string& why)
{
    std::string text = ResourceString("lang.txtitemnotreverted");
    if (!why.empty())
        text += ": " + why;
    return text;
}

} // namespace

TUndoRevertResult RevertUndoRecords(TUndoList& List, const std::vector<std::uint64_t>& Ids,
                                    std::vector<TUndoItem>* RevertedRecords)
{
    TUndoRevertResult result;
    result.GoneReason = notRevertedBecause(List.RecordStateText(TUndoRecordState::newNotFound));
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
            } else if (RevertedRecords != nullptr) {
                RevertedRecords->push_back(std::move(List.UndoItems[i]));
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
            const std::optional<TEntryStatus> before =
                probe.mayBeThere(record.NewFilename)
                    ? TPlatformUtils::entryStatus(record.NewFilename)
                    : std::nullopt;
            const std::optional<TUndoIdentity> now =
                before ? std::optional(TUndoIdentity::Of(*before)) : std::nullopt;
            if (!now) {
                result.Failed.push_back(id); // for GoneReason
                continue;
            }
            if (record.Identity && !record.Identity->Matches(*now)) {
                result.Failed.push_back(id);
                result.Reasons[id] = ResourceString("lang.undonotthebatchsitem");
                continue;
            }
            std::string why;
            if (!UndoFileOperation(List.BatchMode, record.NewFilename, record.OldFilename, &why)) {
                result.Failed.push_back(id);
                result.Reasons[id] = notRevertedBecause(why);
            } else if (List.BatchMode != TBatchMode::copy &&
                       !isTheEntryMoved(*before, record.OldFilename)) {
                // What the name led to was not the entry looked at (a name a file system's cache
                // still gave, or one another program swapped in meanwhile): the record stays.
                result.Failed.push_back(id);
                result.Reasons[id] = ResourceString("lang.undonotthebatchsitem");
            } else {
                result.Reverted.push_back(id);
                reverted[i] = true;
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
            List.Save(List.UndoFileName, List.LoadedDate);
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
    // The date Read takes from File; none when it cannot, and the file is then listed as
    // unreadable (half written by another program, damaged): never delete what might still be
    // the only record of a batch, nor leave it unmentioned. An empty file is the name a batch
    // reserved for its undo file.
    const auto dateOf = [&](const std::string& file, TDateTime (*read)(const std::string&)) {
        std::optional<TDateTime> date;
        try {
            date = read(file);
        } catch (const std::exception& error) {
            if (const std::optional<struct stat> st = entryAt(file);
                st && S_ISREG(st->st_mode) && st->st_size > 0)
                unreadableJob(file, error.what());
            return date;
        }
        if (*date <= 0) {
            unreadableJob(file, ResourceString("lang.undoread_nodate"));
            date.reset();
        }
        return date;
    };
    for (const std::string& file : files) {
        std::optional<TDateTime> date = dateOf(file, &TUndoList::GetFileDate);
        if (!date)
            continue;
        // The first lines are enough to list a file; deleting one for its age takes its date
        // from the whole file, read and found sound. A file damaged anywhere further on is the
        // only trace of its batch there is, and is kept and listed as unreadable.
        if (*date <= cutoff) {
            const std::optional<TDateTime> wholeDate = dateOf(file, &TUndoList::GetWholeFileDate);
            if (!wholeDate)
                continue;
            if (*wholeDate <= cutoff) {
                ::unlink(file.c_str());
                continue;
            }
            date = wholeDate;
        }
        Jobs.push_back({file,
                        *date,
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

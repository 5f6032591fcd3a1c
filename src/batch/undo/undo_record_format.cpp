#include "batch/undo/undo_record_format.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "app/app_info.h"
#include "app/hex_digits.h"
#include "app/json_text.h"
#include "app/resource_strings.h"
#include "app/utf8_text.h"
#include "batch/undo/undo_file_limit.h"

namespace nmw {

namespace {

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

// A noted entry's line up to its own details: its name under Key, the kernel's device and inode
// and what still tells the entry once the medium is mounted again under another device number.
std::string notedEntryLine(std::string_view key, std::string_view path, const TEntryStatus& entry)
{
    std::string line = "{";
    appendName(line, "", ",", key, path);
    line += ",\"device\":" + std::to_string(entry.identity.device);
    line += ",\"inode\":" + std::to_string(entry.identity.inode);
    line += ",\"volume\":" + std::to_string(entry.volume);
    line += ",\"ino\":" + std::to_string(entry.lastingInode);
    return line;
}

} // namespace

std::string claimLine(std::string_view path, const TEntryStatus& claim)
{
    std::string line = notedEntryLine("claim", path, claim);
    if (claim.birthNs != 0)
        line += ",\"birth\":" + std::to_string(claim.birthNs);
    line += ",\"mtime\":" + std::to_string(claim.modifiedNs);
    line += "}\n";
    return line;
}

std::string madeCopyLine(const std::string& temporary, const TEntryStatus& made)
{
    std::string line = notedEntryLine("madecopy", temporary, made);
    line += ",\"size\":" + std::to_string(made.size);
    line += ",\"mtime\":" + std::to_string(made.modifiedNs);
    if (made.birthNs != 0)
        line += ",\"birth\":" + std::to_string(made.birthNs);
    else if (const std::string handle = TPlatformUtils::fileHandle(temporary); !handle.empty())
        appendJsonString(line += ",\"handle\":", handle);
    line += "}\n";
    return line;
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
    } else if (identity.Dated) {
        // Keys of their own: an older reader takes a record with a "mtime" and no "size" for an
        // incomplete one, and reads this one as the folder record it knows.
        if (identity.BirthNs != 0)
            appendNumber(out, separator, "btime", identity.BirthNs);
        appendNumber(out, separator, "foldermtime", identity.ModifiedNs);
    }
}

[[noreturn]] void refuseRecord(const std::string& why)
{
    throw TUndoRecordRefused(why);
}

} // namespace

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
        return identity;
    }
    // A folder's times, which records of older versions do not hold.
    const auto birth = record.find("btime");
    const auto folderModified = record.find("foldermtime");
    if (folderModified != record.end()) {
        identity.Dated = true;
        identity.ModifiedNs = number(folderModified)->get<std::int64_t>();
        if (birth != record.end())
            identity.BirthNs = number(birth)->get<std::int64_t>();
    } else if (birth != record.end()) {
        refuseRecord(ResourceString("lang.undorefuse_identityincomplete"));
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

} // namespace nmw

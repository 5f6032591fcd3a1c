#include "batch/undo/undo_record_format.h"

#include <algorithm>
#include <array>
#include <charconv>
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

namespace {

// Where the text of a record goes: appended to a string, or only counted, so that the size of an
// undo file is known before a batch runs from the very code that writes it.
class TTextSink
{
public:
    explicit TTextSink(std::string& out) : out_(out) {}
    void put(std::string_view text) { out_ += text; }
    void put(char c) { out_ += c; }
    template <class TNumber> void putNumber(TNumber number)
    {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    }
    void putHex(std::string_view bytes)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::size_t at = out_.size();
        out_.resize(at + bytes.size() * 2);
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            out_[at++] = kDigits[byte >> 4];
            out_[at++] = kDigits[byte & 0x0f];
        }
    }

private:
    std::string& out_;
};

class TCountSink
{
public:
    void put(std::string_view text) { bytes += text.size(); }
    void put(char) { ++bytes; }
    // The digits std::to_chars writes, and the minus sign.
    void putNumber(std::int64_t number)
    {
        bytes += number < 0 ? 1 : 0;
        putNumber(number < 0 ? 0 - static_cast<std::uint64_t>(number)
                             : static_cast<std::uint64_t>(number));
    }
    void putNumber(std::uint64_t number)
    {
        ++bytes;
        for (std::uint64_t at = 10; number >= at; at *= 10) {
            ++bytes;
            if (at > UINT64_MAX / 10) // 10^19; the 20th digit is the last
                break;
        }
    }
    void putHex(std::string_view text) { bytes += text.size() * 2; }

    std::size_t bytes = 0;
};

// A byte the JSON writer copies as it is.
bool jsonPlainByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// The bytes of a name that needs neither an escape nor its exact form (printable ASCII but for
// the quote and the backslash), as a table: asked for every byte of every name a batch writes.
constexpr std::array<bool, 256> kPrintableNameByte = [] {
    std::array<bool, 256> table{};
    for (int byte = 0x20; byte < 0x7f; ++byte)
        table[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
    return table;
}();

// Text as a JSON string, as the JSON writer writes it: Plain when no byte needs an escape, Valid
// when it is valid UTF-8 (a byte outside it is shown as U+FFFD, as every name that is not UTF-8
// is shown; its exact bytes go beside it, see putName).
template <class TSink> void putJsonString(TSink& out, std::string_view text, bool plain, bool valid)
{
    out.put('"');
    if (plain) {
        out.put(text);
        out.put('"');
        return;
    }
    std::string replaced;
    if (!valid) {
        replaced = toValidUtf8(text);
        text = replaced;
    }
    // Runs of bytes that need no escape are copied at once.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.put(text.substr(run, i - run));
        run = i + 1;
        static constexpr std::string_view kShort[0x20] = {
            "", "", "", "", "", "", "", "", "\\b", "\\t", "\\n", "", "\\f", "\\r"};
        static constexpr char kDigits[] = "0123456789abcdef";
        if (byte == '"')
            out.put("\\\"");
        else if (byte == '\\')
            out.put("\\\\");
        else if (!kShort[byte].empty())
            out.put(kShort[byte]);
        else {
            out.put("\\u00");
            out.put(kDigits[byte >> 4]);
            out.put(kDigits[byte & 0x0f]);
        }
    }
    out.put(text.substr(run));
    out.put('"');
}

template <class TSink> void putJsonString(TSink& out, std::string_view text)
{
    const bool plain = std::all_of(text.begin(), text.end(), jsonPlainByte);
    putJsonString(out, text, plain, plain || isValidUtf8(text));
}

} // namespace

// Text as a JSON string, as the JSON writer writes it.
void appendJsonString(std::string& out, std::string_view text)
{
    TTextSink sink(out);
    putJsonString(sink, text);
}

namespace {

// A path that is not valid UTF-8 (a Latin-1 name from an old archive, a stray byte) cannot be a
// JSON string. The record keeps its readable form, with replacement characters, and beside it
// the exact bytes in hexadecimal, which a revert uses. Valid names are written as before.
constexpr std::string_view kHexSuffix = "hex";

bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

template <class TSink>
void putMember(TSink& out, std::string_view separator, std::string_view key,
               std::string_view suffix = {})
{
    out.put(separator);
    out.put('"');
    out.put(key);
    out.put(suffix);
    out.put("\" : ");
}

// One name of a record: "key" : text, and for a name that needs it also "keyhex" : bytes. One
// look tells most names: printable ASCII other than the quote and the backslash needs neither
// an escape nor the exact form. Any other name is checked for UTF-8 once.
template <class TSink>
void putName(TSink& out, std::string_view before, std::string_view separator, std::string_view key,
             std::string_view path)
{
    putMember(out, before, key);
    const bool printable = std::all_of(path.begin(), path.end(), [](char c) {
        return kPrintableNameByte[static_cast<unsigned char>(c)];
    });
    if (printable) {
        putJsonString(out, path, true, true);
        return;
    }
    const bool valid = isValidUtf8(path);
    putJsonString(out, path, std::all_of(path.begin(), path.end(), jsonPlainByte), valid);
    // A name with a control byte (a line break in an old file name) is kept exactly in its hex
    // form too: its plain form is refused when read, since no name the batch gives holds one.
    if (!valid || std::any_of(path.begin(), path.end(), isControlByte)) {
        putMember(out, separator, key, kHexSuffix);
        out.put('"');
        out.putHex(path);
        out.put('"');
    }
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
    TTextSink sink(out);
    putName(sink, before, separator, key, path);
}

namespace {

// A noted entry's line up to its own details: its name under Key, the kernel's device and inode
// and what still tells the entry once the medium is mounted again under another device number.
std::string notedEntryLine(std::string_view key, std::string_view path, const TEntryStatus& entry)
{
    std::string line = "{";
    appendName(line, "", ",", key, path);
    appendNumber(line, ",\"device\":", entry.identity.device);
    appendNumber(line, ",\"inode\":", entry.identity.inode);
    appendNumber(line, ",\"volume\":", entry.volume);
    appendNumber(line, ",\"ino\":", entry.lastingInode);
    return line;
}

} // namespace

std::string claimLine(std::string_view path, const TEntryStatus& claim)
{
    std::string line = notedEntryLine("claim", path, claim);
    if (claim.birthNs != 0)
        appendNumber(line, ",\"birth\":", claim.birthNs);
    appendNumber(line, ",\"mtime\":", claim.modifiedNs);
    line += "}\n";
    return line;
}

// Read by an older program as a claim of an entry with device and inode 0, which no entry has:
// it then takes nothing away, as before.
std::string claimIntentLine(std::string_view path, bool folder, std::int64_t beforeNs)
{
    std::string line = "{";
    appendName(line, "", ",", "claim", path);
    appendNumber(line, ",\"device\":0,\"inode\":0,\"mtime\":0,\"intended\":", beforeNs);
    line += folder ? ",\"folder\":true}\n" : ",\"folder\":false}\n";
    return line;
}

std::string madeCopyLine(const std::string& temporary, const TEntryStatus& made)
{
    std::string line = notedEntryLine("madecopy", temporary, made);
    appendNumber(line, ",\"size\":", made.size);
    appendNumber(line, ",\"mtime\":", made.modifiedNs);
    if (made.birthNs != 0)
        appendNumber(line, ",\"birth\":", made.birthNs);
    else if (const std::string handle = TPlatformUtils::fileHandle(temporary); !handle.empty())
        appendJsonString(line += ",\"handle\":", handle);
    line += "}\n";
    return line;
}

namespace {

template <class TSink, class TNumber>
void putNumber(TSink& out, std::string_view separator, std::string_view key, TNumber number)
{
    putMember(out, separator, key);
    out.putNumber(number);
}

// The members of one record, each after separator: the names, then what the batch left at the
// new name (older readers ignore those keys).
template <class TSink>
void putRecord(TSink& out, std::string_view separator, std::string_view oldName,
               std::string_view newName, const TUndoIdentity* identity)
{
    putName(out, separator.substr(1), separator, "oldfilename", oldName);
    putName(out, separator, separator, "newfilename", newName);
    if (identity == nullptr)
        return;
    // A record of an older undo file keeps its form (and its meaning) when the file is rewritten.
    putNumber(out, separator, identity->Legacy ? "device" : "volume", identity->Device);
    putNumber(out, separator, identity->Legacy ? "inode" : "ino", identity->Inode);
    if (!identity->Folder) {
        putNumber(out, separator, "size", identity->Size);
        putNumber(out, separator, "mtime", identity->ModifiedNs);
    } else if (identity->Dated) {
        // Keys of their own: an older reader takes a record with a "mtime" and no "size" for an
        // incomplete one, and reads this one as the folder record it knows.
        if (identity->BirthNs != 0)
            putNumber(out, separator, "btime", identity->BirthNs);
        putNumber(out, separator, "foldermtime", identity->ModifiedNs);
    }
}

// Record i of the "files" array that is not refused.
template <class TSink>
void putSoundRecord(TSink& out, std::size_t i, std::string_view oldName, std::string_view newName,
                    const TUndoIdentity* identity)
{
    out.put(i == 0 ? "[\r\n" : ",\r\n");
    out.put("    {");
    putRecord(out, ",\r\n      ", oldName, newName, identity);
    out.put("\r\n    }");
}

template <class TSink> void putCreatedFolder(TSink& out, std::size_t i, std::string_view folder)
{
    out.put(i == 0 ? ",\r\n  \"createdfolders\" : [\r\n    {" : ",\r\n    {");
    putName(out, "\r\n      ", ",\r\n      ", "foldername", folder);
    out.put("\r\n    }");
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
    if (!item.Refusal.empty()) {
        out += i == 0 ? "[\r\n" : ",\r\n";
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
    TTextSink sink(out);
    putSoundRecord(sink, i, item.OldFilename, item.NewFilename,
                   item.Identity ? &*item.Identity : nullptr);
}

std::size_t soundRecordSize(std::size_t i, std::string_view oldName, std::string_view newName,
                            const TUndoIdentity& identity)
{
    TCountSink count;
    putSoundRecord(count, i, oldName, newName, &identity);
    return count.bytes;
}

void appendCreatedFolder(std::string& out, std::size_t i, std::string_view folder)
{
    TTextSink sink(out);
    putCreatedFolder(sink, i, folder);
}

std::size_t createdFolderSize(std::size_t i, std::string_view folder)
{
    TCountSink count;
    putCreatedFolder(count, i, folder);
    return count.bytes;
}

void appendNumber(std::string& out, std::string_view before, std::int64_t number)
{
    out += before;
    TTextSink(out).putNumber(number);
}

void appendNumber(std::string& out, std::string_view before, std::uint64_t number)
{
    out += before;
    TTextSink(out).putNumber(number);
}

} // namespace nmw

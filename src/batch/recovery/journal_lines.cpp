#include "batch/recovery/journal_lines.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string_view>

#include "app/json_text.h"
#include "app/path_parts.h"
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/journal_file.h"
#include "batch/undo/undo_record_format.h"

namespace nmw {

namespace {

std::uint64_t numberMember(const nlohmann::ordered_json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_identitynumber"));
    return found->get<std::uint64_t>();
}

// A signed whole number (a time before 1970 is negative); Fallback when absent.
std::int64_t signedMember(const nlohmann::ordered_json& record, const char* key,
                          std::optional<std::int64_t> fallback)
{
    const auto found = record.find(key);
    if (found == record.end() && fallback)
        return *fallback;
    if (found == record.end() || !found->is_number_integer() ||
        (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX))
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_identitynumber"));
    return found->get<std::int64_t>();
}

// A file handle as TPlatformUtils::fileHandle gives it; "" when absent.
std::string handleMember(const nlohmann::ordered_json& record)
{
    const auto found = record.find("handle");
    if (found == record.end())
        return {};
    if (!found->is_string() || found->get_ref<const std::string&>().empty())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_nothandle"));
    return found->get<std::string>();
}

// A line that is no JSON: refused alone, kept as the text it held.
TJournalLine damagedLine(std::string_view line, const std::exception& error)
{
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    kept["line"] = std::string(line);
    return refusedLine(std::move(kept),
                       FormatResourceString("lang.undojournal_damagedline", {error.what()}));
}

// An intent of a journal of Version; throws TUndoRecordRefused for one that must not be acted on.
TJournalIntent intentFrom(const nlohmann::ordered_json& value, int version)
{
    if (!value.is_object())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_notobject"));
    TJournalIntent intent;
    intent.OldFilename = nameMember(value, "oldfilename");
    intent.NewFilename = nameMember(value, "newfilename");
    if (intent.OldFilename.empty() || intent.NewFilename.empty())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_blankname"));
    intent.Device = numberMember(value, "device");
    intent.Inode = numberMember(value, "inode");
    if (version >= kLastingVersion) {
        intent.Lasting = true;
        intent.Volume = numberMember(value, "volume");
        intent.LastingInode = numberMember(value, "ino");
    }
    if (version >= kDetailedVersion) {
        intent.BirthNs = signedMember(value, "birth", 0);
        intent.ModifiedNs = signedMember(value, "mtime", std::nullopt);
        intent.NewModifiedNs = signedMember(value, "newmtime", 0);
        intent.Folder = !value.contains("size");
        intent.Size = intent.Folder ? 0 : signedMember(value, "size", std::nullopt);
        intent.Handle = handleMember(value);
        intent.Detailed = true;
    }
    intent.TempFilename = nameMember(value, "tempname");
    if (!intent.TempFilename.empty()) {
        if (folderOf(intent.TempFilename) != folderOf(intent.NewFilename))
            throw TUndoRecordRefused(ResourceString("lang.undorefuse_tempnotbeside"));
        if (!isTempName(fileNamePart(intent.TempFilename)))
            throw TUndoRecordRefused(ResourceString("lang.undorefuse_tempnotours"));
    }
    return intent;
}

// The members of a line that noted an entry the batch made.
void readNotedEntry(const nlohmann::ordered_json& value, TNotedEntry& noted)
{
    noted.device = numberMember(value, "device");
    noted.inode = numberMember(value, "inode");
    noted.birthNs = signedMember(value, "birth", 0);
    noted.lasting = value.contains("volume");
    if (noted.lasting) {
        noted.volume = numberMember(value, "volume");
        noted.lastingInode = numberMember(value, "ino");
    }
}

} // namespace

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool TRanNote::mayHaveRun(std::uint64_t i) const
{
    if (!known || i / 4 >= digits.size())
        return true;
    return (hexValue(digits[i / 4]) & (1 << (i % 4))) != 0;
}

bool isNotedRanLine(std::string_view line)
{
    const std::string prefix = "{\"" + std::string(kRanKey) + "\":\"";
    if (!line.starts_with(prefix))
        return false;
    line.remove_prefix(prefix.size());
    const std::size_t end = line.find('"');
    return end != std::string_view::npos && end > 0 &&
           std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return hexValue(c) >= 0; });
}

// A line refused alone for Why: kept in the undo file with its reason, so that it stays refused
// when the file is read again.
TJournalLine refusedLine(nlohmann::ordered_json kept, const std::string& why)
{
    const auto shown = [&kept](const char* key) {
        const auto found = kept.find(key);
        return found != kept.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    TJournalLine entry;
    std::string oldName = shown("oldfilename");
    std::string newName = shown("newfilename");
    kept["refused"] = why;
    entry.record = TUndoItem::Refused(
        std::move(oldName), std::move(newName), why,
        kept.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return entry;
}

void TIntentKinds::add(const TJournalIntent& intent)
{
    any = true;
    allTemporary = allTemporary && !intent.TempFilename.empty();
    allFolders = allFolders && intent.Folder;
    otherFolder = otherFolder || folderOf(intent.OldFilename) != folderOf(intent.NewFilename);
}

// Why a journal whose first line is damaged cannot be recovered, or "" when its intents tell
// what the header would have: the kind of batch (a copy's intents all have a temporary name, a
// rename's or move's mostly none: where every one has one, the batch may have been either, and
// the two are decided differently) and whether it renamed files or folders.
std::string inferHeader(const TIntentKinds& kinds, TJournalHeader& header)
{
    if (!kinds.any)
        return ResourceString("lang.undojournal_noops");
    if (kinds.allTemporary)
        return ResourceString("lang.undojournal_maybecopies");
    header.batchMode = kinds.otherFolder ? TBatchMode::move : TBatchMode::rename;
    header.undoType = kinds.allFolders ? TUndoType::folders : TUndoType::files;
    return {};
}

// Takes the header's details into Header; why it cannot, or "".
std::string readHeader(const nlohmann::ordered_json& value, const std::string& fileName,
                       TJournalHeader& header)
{
    if (!value.is_object() || value.value("type", std::string()) != "undojournal")
        return ResourceString("lang.undojournal_notjournal");
    const std::string undoType = value.value("undotype", std::string());
    if (undoType != "files" && undoType != "folders")
        return FormatResourceString("lang.undojournal_undotype", {undoType});
    header.undoType = undoType == "files" ? TUndoType::files : TUndoType::folders;
    header.batchMode = BatchModeFromText(value.value("batchmode", std::string("Rename")));
    header.version = value.value("version", 1);
    try {
        header.started = TextToDateTime(value.value("datetime", std::string()));
    } catch (const std::exception&) {
        header.started = 0;
    }
    // Only a plain name in the journal's own folder.
    const std::string undoFile = value.value("undofile", std::string());
    if (!undoFile.empty() && undoFile.find('/') == std::string::npos && undoFile.ends_with(".json"))
        header.undoFile = withTrailingSlash(std::string(folderOf(fileName))) + undoFile;
    return {};
}

// A line after the header as a journal of Version writes it (Result tooLong: one passed over).
// A whole line that cannot be read fails alone.
TJournalLine lineFrom(TJournalLineReader::TResult result, const std::string& line, int version)
{
    if (result == TJournalLineReader::TResult::tooLong)
        return refusedLine(nlohmann::ordered_json::object(),
                           FormatResourceString("lang.undojournal_damagedline",
                                                {ResourceString("lang.undojournal_toolong")}));
    nlohmann::ordered_json value;
    try {
        value = parseJsonText(line);
    } catch (const std::exception& error) {
        return damagedLine(line, error);
    }
    TJournalLine entry;
    if (value.is_object() && value.contains("madecopy") && !value.contains("oldfilename")) {
        // Unreadable, it proves nothing: the copy then stays where it is.
        try {
            TMadeCopy made;
            readNotedEntry(value, made);
            made.handle = handleMember(value);
            if (made.lasting) {
                made.size = signedMember(value, "size", std::nullopt);
                made.modifiedNs = signedMember(value, "mtime", std::nullopt);
            }
            if (std::string temporary = nameMember(value, "madecopy"); !temporary.empty())
                entry.madeCopy.emplace(std::move(temporary), std::move(made));
        } catch (const TUndoRecordRefused&) {
        }
        return entry;
    }
    if (value.is_object() && value.contains("claim") && !value.contains("oldfilename")) {
        // Unreadable, it proves nothing: the claim then stays where it is.
        try {
            if (const auto intended = value.find("intended"); intended != value.end()) {
                const auto folder = value.find("folder");
                TClaimIntent intent;
                intent.beforeNs = signedMember(value, "intended", std::nullopt);
                intent.folder =
                    folder != value.end() && folder->is_boolean() && folder->get<bool>();
                if (std::string path = nameMember(value, "claim"); !path.empty())
                    entry.claimIntent.emplace(std::move(path), intent);
                return entry;
            }
            TClaim claim;
            readNotedEntry(value, claim);
            claim.modifiedNs = signedMember(value, "mtime", std::nullopt);
            if (std::string path = nameMember(value, "claim"); !path.empty())
                entry.claim.emplace(std::move(path), claim);
        } catch (const TUndoRecordRefused&) {
        }
        return entry;
    }
    if (value.is_object() && value.contains(kRanKey) && !value.contains("oldfilename")) {
        // Unreadable, it tells nothing: the block's intents are then decided by what is on disk.
        TRanNote ran;
        const auto digits = value.find(kRanKey);
        const auto count = value.find("n");
        if (digits != value.end() && digits->is_string() && count != value.end() &&
            count->is_number_unsigned()) {
            ran.digits = digits->get<std::string>();
            ran.count = count->get<std::uint64_t>();
            ran.known = ran.digits.size() == (ran.count + 3) / 4 &&
                        std::all_of(ran.digits.begin(), ran.digits.end(),
                                    [](char c) { return hexValue(c) >= 0; });
        }
        entry.ran = std::move(ran);
        return entry;
    }
    if (value.is_object() && value.contains("foldername") && !value.contains("oldfilename")) {
        entry.folder = createdFolderFrom(value);
        return entry;
    }
    if (version < kIntentsVersion) {
        entry.record = recordFrom(value);
        return entry;
    }
    try {
        entry.intent = intentFrom(value, version);
    } catch (const TUndoRecordRefused& refused) {
        if (!value.is_object()) {
            nlohmann::ordered_json kept = nlohmann::ordered_json::object();
            kept["line"] = std::move(value);
            value = std::move(kept);
        }
        entry = refusedLine(std::move(value), refused.what());
    }
    return entry;
}

} // namespace nmw

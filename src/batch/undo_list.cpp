#include "batch/undo_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <unordered_set>
#include <unistd.h>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/hex_digits.h"
#include "app/json_text.h"
#include "app/path_parts.h"
#include "app/utf8_text.h"
#include "app/platform/platform_utils.h"
#include "app/resource_strings.h"

namespace nmw {

namespace {

constexpr double kKeepDays = 30;

nlohmann::ordered_json readUndoObject(const std::string& fileName)
{
    std::optional<nlohmann::ordered_json> root = LoadJsonFile(fileName);
    if (!root)
        throw std::runtime_error("Undo file is empty: " + fileName);
    return std::move(*root);
}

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

// One name of a record: "key" : text, and for a name that is not UTF-8 also "keyhex" : bytes.
void appendName(std::string& out, std::string_view key, std::string_view path)
{
    out += '"';
    out += key;
    out += "\" : ";
    appendJsonString(out, path);
    if (!isValidUtf8(path)) {
        out += ",\r\n      \"";
        out += key;
        out += kHexSuffix;
        out += "\" : \"";
        out += toHex(path);
        out += '"';
    }
}

std::string nameMember(const nlohmann::ordered_json& record, const std::string& key,
                       const std::string& fileName)
{
    const auto bytes = record.find(key + std::string(kHexSuffix));
    if (bytes != record.end())
        return fromHex(bytes->get<std::string>(), fileName);
    return stringMember(record, key.c_str(), "");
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

void TUndoList::Add(std::string Old, std::string New)
{
    TUndoItem item(std::move(Old), std::move(New));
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

void TUndoList::Save(const std::string& FileName)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["type"] = "undo";
    root["datetime"] = DateTimeToText(Now());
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
            text += i == 0 ? "    {\r\n      " : ",\r\n    {\r\n      ";
            appendName(text, "oldfilename", UndoItems[i].OldFilename);
            text += ",\r\n      ";
            appendName(text, "newfilename", UndoItems[i].NewFilename);
            text += "\r\n    }";
        }
        text += "\r\n  ]";
    }
    if (!CreatedFolders.empty()) {
        text += ",\r\n  \"createdfolders\" : [\r\n";
        for (std::size_t i = 0; i < CreatedFolders.size(); ++i) {
            text += i == 0 ? "    {\r\n      " : ",\r\n    {\r\n      ";
            appendName(text, "foldername", CreatedFolders[i]);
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
            if (!record.is_object())
                throw std::runtime_error("Undo record is not an object: " + FileName);
            Add(nameMember(record, "oldfilename", FileName),
                nameMember(record, "newfilename", FileName));
        }
    const auto folders = root.find("createdfolders");
    if (folders != root.end() && folders->is_array())
        for (const nlohmann::ordered_json& record : *folders) {
            if (!record.is_object())
                throw std::runtime_error("Undo record is not an object: " + FileName);
            std::string folder = nameMember(record, "foldername", FileName);
            // Only a full path is ever removed.
            if (!folder.empty() && folder.front() == '/')
                CreatedFolders.push_back(std::move(folder));
        }
}

TDateTime TUndoList::GetFileDate(const std::string& FileName)
{
    const nlohmann::ordered_json root = readUndoObject(FileName);
    const auto found = root.find("datetime");
    if (found == root.end() || !found->is_string())
        return 0;
    try {
        return TextToDateTime(found->get<std::string>());
    } catch (const std::invalid_argument&) {
        // A malformed date is "no date": the file is kept and not offered.
        return 0;
    }
}

TUndoRecordState TUndoList::RecordState(const TUndoItem& Item) const
{
    if (!isKind(Item.NewFilename, UndoType))
        return TUndoRecordState::newNotFound;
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
            Jobs.push_back({file, date});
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

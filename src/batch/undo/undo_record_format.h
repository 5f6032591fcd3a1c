#pragma once

// How one record of an undo file or of a batch journal is written and read; shared by the undo
// list and the journal, which keep their records in the same form. Also the layout of the undo
// file around its records, for its writer and the count of its size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/date_time.h"
#include "app/json_text.h"
#include "app/platform/platform_utils.h"
#include "app/value_format.h"
#include "batch/undo/undo_record.h"

namespace nmw {

// A record that must not be acted on; what() says why.
class TUndoRecordRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Text as a JSON string, as the JSON writer writes it (invalid UTF-8 replaced).
void appendJsonString(std::string& out, std::string_view text);
// One name of a record: Before "key" : text, and for a name that is not plain UTF-8 without
// control bytes also Separator "keyhex" : its exact bytes.
void appendName(std::string& out, std::string_view before, std::string_view separator,
                std::string_view key, std::string_view path);
// The line that notes a claim of Path (see TClaimNote), as a batch's journal and an undo note it.
std::string claimLine(std::string_view path, const TEntryStatus& claim);
// The line that notes, before it is made, that an empty file (a folder when Folder) is to claim
// Path, and the time just before (see TClaimNote::intended).
std::string claimIntentLine(std::string_view path, bool folder, std::int64_t beforeNs);
// The line that notes the copy made at Temporary just before it gets its name.
std::string madeCopyLine(const std::string& temporary, const TEntryStatus& made);
// The name Key of Record in its exact form; "" when absent. Throws TUndoRecordRefused for a name
// that must not be acted on (not absolute, "..", NUL, a control byte outside the exact form).
std::string nameMember(const nlohmann::ordered_json& record, const std::string& key);
// The record; one that must not be acted on comes back refused (see TUndoItem::Refusal).
TUndoItem recordFrom(const nlohmann::ordered_json& record);
// A "foldername" record; nothing for one that must not be acted on.
std::optional<std::string> createdFolderFrom(const nlohmann::ordered_json& record);

// The exact bytes of a name's hexadecimal form; throws TUndoRecordRefused for a malformed one.
std::string fromHex(std::string_view text);
// Throws TUndoRecordRefused for a path a record must not be acted on with (ExactForm: read from
// its hexadecimal form, where control bytes are the name's own).
void checkRecordPath(const std::string& path, bool exactForm);

// The text of an undo file up to the opening of its "files" array, in the writer's layout.
std::string undoFileHead(TDateTime when, TUndoType type, TBatchMode mode);
// Record i of the "files" array (a sound one, or a refused one as it was read).
void appendFilesRecord(std::string& out, std::size_t i, const TUndoItem& item);
// Created folder i of the "createdfolders" array, which the first one opens.
void appendCreatedFolder(std::string& out, std::size_t i, std::string_view folder);
// The bytes appendFilesRecord writes for a record that is not refused, and appendCreatedFolder
// for a folder, counted by the same code without making the text.
std::size_t soundRecordSize(std::size_t i, std::string_view oldName, std::string_view newName,
                            const TUndoIdentity& identity);
std::size_t createdFolderSize(std::size_t i, std::string_view folder);

// Before, then the number in decimal, as std::to_string gives it, without a text of its own.
void appendNumber(std::string& out, std::string_view before, std::int64_t number);
void appendNumber(std::string& out, std::string_view before, std::uint64_t number);

// What the files and the folders arrays end with (the folders' only when there are any).
inline constexpr std::string_view kEmptyFiles = "[]";
inline constexpr std::string_view kFilesEnd = "\r\n  ]";
inline constexpr std::string_view kFoldersEnd = "\r\n  ]";
inline constexpr std::string_view kFileEnd = "\r\n}";

} // namespace nmw

#pragma once

// How one record of an undo file or of a batch journal is written and read; shared by the undo
// list and the journal, which keep their records in the same form.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/json_text.h"
#include "batch/undo_list.h"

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
// The name Key of Record in its exact form; "" when absent. Throws TUndoRecordRefused for a name
// that must not be acted on (not absolute, "..", NUL, a control byte outside the exact form).
std::string nameMember(const nlohmann::ordered_json& record, const std::string& key);
// The record; one that must not be acted on comes back refused (see TUndoItem::Refusal).
TUndoItem recordFrom(const nlohmann::ordered_json& record);
// A "foldername" record; nothing for one that must not be acted on.
std::optional<std::string> createdFolderFrom(const nlohmann::ordered_json& record);

} // namespace nmw

#pragma once

// The program's own JSON layout, as its settings and list files have always been written: two
// spaces per level, one member or element per line, name and value separated by " : ", CR LF line
// ends, UTF-8 without byte-order mark. nlohmann's dump() cannot produce it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nmw {

// The value formatted as above (with `indent` spaces per level in place of two); no line end after
// the last line. Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
std::string formatJsonText(const nlohmann::ordered_json& value, int indent = 2);

// Whether a file's bytes hold no JSON value at all: nothing but blanks and line ends, possibly
// after a UTF-8 byte-order mark. The parser refuses such a file; to the program it is simply one
// that holds nothing yet.
bool holdsNoJsonValue(std::string_view bytes);

} // namespace nmw

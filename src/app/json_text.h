#pragma once

// The program's own JSON layout, as its settings and list files have always been written: two
// spaces per level, one member or element per line, name and value separated by " : ", CR LF line
// ends, UTF-8 without byte-order mark. nlohmann's dump() cannot produce it.

#include <cstdint>
#include <stdexcept>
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

// Deeper nesting than any file of ours has. Parsing stops there, so a hostile file cannot make the
// code that walks the tree (copies, comparisons, the writers) recurse until the stack is gone.
inline constexpr int kMaxJsonDepth = 128;

// Every JSON file the program reads goes through here. Throws nlohmann::json::parse_error for text
// that is not JSON and EJsonTooDeep for a value nested deeper than kMaxJsonDepth.
nlohmann::ordered_json parseJsonText(std::string_view bytes);

// For a SAX reader's parse_error: throws the library's error as its own type (the library's
// builder would throw a copy of the base class), so callers catch parse_error and out_of_range.
[[noreturn]] void rethrowJsonError(const nlohmann::detail::exception& error);

class EJsonTooDeep : public std::runtime_error
{
public:
    EJsonTooDeep();
};

} // namespace nmw

#pragma once

// Small pieces the text methods share: reading and writing their settings in both stored forms,
// splitting "/"-separated search terms, line lists, and a regular expression that is rebuilt only
// when its text changes.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "engine/batch_method.h"

namespace nmw {

class TPreparedTags;
class TRenInfo;

// --- Stored settings ----------------------------------------------------------------------------
// A key that is missing or holds another JSON type reads as the default, so a hand-edited file
// cannot stop a method list from loading over one odd value.

std::string JsonText(const nlohmann::ordered_json& object, const char* key,
                     std::string_view fallback = {});
bool JsonBool(const nlohmann::ordered_json& object, const char* key, bool fallback = false);
// A JSON integer within 32 bits; anything else gives the fallback.
int JsonInt(const nlohmann::ordered_json& object, const char* key, int fallback);

// The older form: the value text, "" when the key is missing.
std::string LegacyText(const TKeyValueSettings& values, const std::string& key);
// "1" is true, anything else false.
bool LegacyBool(const TKeyValueSettings& values, const std::string& key);
// A decimal integer within 32 bits, else the fallback.
int LegacyInt(const TKeyValueSettings& values, const std::string& key, int fallback);
inline std::string LegacyBoolText(bool value)
{
    return value ? "1" : "0";
}

// A stored word's index in words, after lower-casing A-Z; "" gives 0. Another word throws
// "<what> not recognized (<word>)".
template <std::size_t N>
std::size_t WordIndex(const std::array<std::string_view, N>& words, std::string_view text,
                      const char* what)
{
    const std::string lower = asciiLower(text);
    if (lower.empty())
        return 0;
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == lower)
            return i;
    throw std::runtime_error(std::string(what) + " not recognized (" + lower + ")");
}

// The word of value; a value outside the table throws "Unknown <what> (<value>)".
template <std::size_t N>
std::string WordOf(const std::array<std::string_view, N>& words, std::size_t value,
                   const char* what)
{
    if (value >= N)
        throw std::runtime_error(std::string("Unknown ") + what + " (" + std::to_string(value) +
                                 ")");
    return std::string(words[value]);
}

// --- Search terms -------------------------------------------------------------------------------

// "a/b\c" gives the terms "a", "b", "c": "/" and "\" both separate, an empty piece is a term too.
// wildcard is set when the text holds a "*" anywhere, which makes every term a "before*after" span.
struct TSearchTerms
{
    std::vector<std::string> terms;
    bool wildcard = false;
};
TSearchTerms SplitSearchTerms(std::string_view text);

// --- Line lists ---------------------------------------------------------------------------------

// Every line followed by CR LF.
std::string LinesToText(const std::vector<std::string>& lines);
// Split at CR LF, CR or LF; a final line break adds no empty line.
std::vector<std::string> TextToLines(std::string_view text);

// --- Regular expressions ------------------------------------------------------------------------

// One expression slot of a method whose text may change from item to item (it holds tags). The
// pattern is rebuilt only when the text differs from the last one, and a text that failed to
// compile fails again at once with the same message instead of being compiled for every item.
class TRegexSlot
{
public:
    explicit TRegexSlot(TRegexOptions options = {}) : options_(options) {}

    // The compiled expression for text; throws TRegexError when it does not compile.
    TRegex& get(std::string_view text);

private:
    TRegexOptions options_;
    TRegex regex_;
    bool compiled_ = false;
    std::string failedText_;
    std::string failedMessage_;
    bool failed_ = false;
};

// Checks a position field that holds no tags once, before the walk (its value is the same for
// every item, anyItem is only needed to evaluate it): with useRegex, the message of the expression
// it names when that does not compile, else "". Without this a bad expression would
// be compiled (and fail) again for every item.
std::string ConstantPositionError(const TPreparedTags& spec, TRenInfo& anyItem, bool useRegex);

} // namespace nmw

#pragma once

// Small pieces the text methods share: reading and writing their settings in both stored forms,
// splitting "/"-separated search terms, line lists, and a regular expression that is rebuilt only
// when its text changes.

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "methods/batch_method.h"

namespace nmw {

class TPreparedTags;
class TRenInfo;

// --- Stored settings ----------------------------------------------------------------------------
// A key that is missing reads as the default; one that holds another JSON type than the method
// writes throws std::runtime_error naming the key, so a method list with such a value fails to
// load with that message instead of loading as something it does not say. The one exception is a
// list of lines kept as a JSON array (lineArray): any other type there reads as an empty list.

std::string JsonText(const nlohmann::ordered_json& object, const char* key,
                     std::string_view fallback = {});
bool JsonBool(const nlohmann::ordered_json& object, const char* key, bool fallback = false);
// A JSON integer; one beyond 32 bits gives the fallback.
int JsonInt(const nlohmann::ordered_json& object, const char* key, int fallback);

// The whole text as a decimal integer of type Int (an optional "-" and digits, nothing else);
// nothing when it is not one or does not fit.
template <class Int> std::optional<Int> ParseWholeNumber(std::string_view text)
{
    Int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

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

// A method lists its stored settings once, in the order the JSON form writes them, in a function
// template that is handed one of the four visitors below:
//
//     template <class Method, class Io> void storedSettings(Method& method, const Io& io)
//     {
//         io.text("position", method.Position, "1");
//         io.flag("backwards", method.Backwards);
//         io.applyTo(method.ApplyTo);
//     }
//
// The readers take a method, the writers a const one. A key only the JSON form has is visited
// under `if constexpr (Io::kJson)`; reading the older form leaves that setting as it is.

class TJsonSettingsReader
{
public:
    static constexpr bool kJson = true;
    explicit TJsonSettingsReader(const nlohmann::ordered_json& object) : object_(object) {}

    // A missing or empty text reads as emptyDefault.
    void text(const char* key, std::string& value, std::string_view emptyDefault = {}) const;
    void flag(const char* key, bool& value) const { value = JsonBool(object_, key); }
    void number(const char* key, int& value, int fallback) const
    {
        value = JsonInt(object_, key, fallback);
    }
    void applyTo(TApplyTo& value) const { value = ApplyToFromText(JsonText(object_, "applyto")); }
    template <class E>
    void word(const char* key, E& value, std::string (*)(E), E (*fromText)(std::string_view)) const
    {
        value = fromText(JsonText(object_, key));
    }
    // Lines kept as a JSON array (a missing key or another type gives no lines, an element that
    // is not a text throws), or as one text of CR LF-ended lines.
    void lineArray(const char* key, std::vector<std::string>& value) const;
    void lineText(const char* key, std::vector<std::string>& value) const;

private:
    const nlohmann::ordered_json& object_;
};

class TJsonSettingsWriter
{
public:
    static constexpr bool kJson = true;
    explicit TJsonSettingsWriter(nlohmann::ordered_json& object) : object_(object) {}

    void text(const char* key, const std::string& value, std::string_view = {}) const
    {
        object_[key] = value;
    }
    void flag(const char* key, bool value) const { object_[key] = value; }
    void number(const char* key, int value, int) const { object_[key] = value; }
    void applyTo(TApplyTo value) const { object_["applyto"] = ApplyToToText(value); }
    template <class E>
    void word(const char* key, E value, std::string (*toText)(E), E (*)(std::string_view)) const
    {
        object_[key] = toText(value);
    }
    void lineArray(const char* key, const std::vector<std::string>& value) const
    {
        object_[key] = TBatchMethod::StringsToJsonArray(value);
    }
    void lineText(const char* key, const std::vector<std::string>& value) const;

private:
    nlohmann::ordered_json& object_;
};

// The older form keeps every value as text; both kinds of line list are one text with its line
// breaks escaped.
class TLegacySettingsReader
{
public:
    static constexpr bool kJson = false;
    explicit TLegacySettingsReader(const TKeyValueSettings& values) : values_(values) {}

    void text(const char* key, std::string& value, std::string_view emptyDefault = {}) const;
    void flag(const char* key, bool& value) const { value = LegacyBool(values_, key); }
    void number(const char* key, int& value, int fallback) const
    {
        value = LegacyInt(values_, key, fallback);
    }
    void applyTo(TApplyTo& value) const { value = ApplyToFromText(LegacyText(values_, "applyto")); }
    template <class E>
    void word(const char* key, E& value, std::string (*)(E), E (*fromText)(std::string_view)) const
    {
        value = fromText(LegacyText(values_, key));
    }
    void lineArray(const char* key, std::vector<std::string>& value) const { lineText(key, value); }
    void lineText(const char* key, std::vector<std::string>& value) const;

private:
    const TKeyValueSettings& values_;
};

class TLegacySettingsWriter
{
public:
    static constexpr bool kJson = false;
    explicit TLegacySettingsWriter(TKeyValueSettings& values) : values_(values) {}

    void text(const char* key, const std::string& value, std::string_view = {}) const
    {
        values_[key] = value;
    }
    void flag(const char* key, bool value) const { values_[key] = LegacyBoolText(value); }
    void number(const char* key, int value, int) const { values_[key] = std::to_string(value); }
    void applyTo(TApplyTo value) const { values_["applyto"] = ApplyToToText(value); }
    template <class E>
    void word(const char* key, E value, std::string (*toText)(E), E (*)(std::string_view)) const
    {
        values_[key] = toText(value);
    }
    void lineArray(const char* key, const std::vector<std::string>& value) const
    {
        lineText(key, value);
    }
    void lineText(const char* key, const std::vector<std::string>& value) const;

private:
    TKeyValueSettings& values_;
};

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

/*
 * Turns stored settings into method fields and back, for the JSON form and the older text form,
 * and holds the text, line and regular expression helpers around that. The JSON readers all fetch
 * their value through settingOfType, except lineArray, which looks the key up itself. The older
 * form goes through LegacyText, where a missing key and an empty value look the same. Line lists
 * kept as one text pass through LinesToText when written and TextToLines when read.
 */
#include "methods/text_method_support.h"

#include <stdexcept>
#include <utility>

#include "app/text_utils.h"
#include "items/ren_info.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The setting under key, nullptr when the key is missing. A value of another type than the one
// the method writes is a load error, as a syntax error is: a default in its place would load the
// list silently as something it does not say.
const nlohmann::ordered_json* settingOfType(const nlohmann::ordered_json& object, const char* key,
                                            bool (nlohmann::ordered_json::*isType)() const noexcept,
                                            const char* expected)
{
    const auto it = object.find(key);
    if (it == object.end())
        return nullptr;
    // Only a missing key gives nullptr; a key holding JSON null is of another type and throws.
    if (!((*it).*isType)()) {
        const std::string type = it->type_name();
        // Picks the article for the message: "an array", but "a number".
        const bool vowel = std::string_view("aeiou").find(type.front()) != std::string_view::npos;
        throw std::runtime_error(std::string("The method setting \"") + key + "\" holds " +
                                 (vowel ? "an " : "a ") + type + " where " + expected +
                                 " is expected");
    }
    // Points into object, so it is valid only while object lives and is not changed.
    return &*it;
}

} // namespace

std::string JsonText(const nlohmann::ordered_json& object, const char* key,
                     std::string_view fallback)
{
    const auto* value = settingOfType(object, key, &nlohmann::ordered_json::is_string, "a text");
    return value == nullptr ? std::string(fallback) : value->get<std::string>();
}

bool JsonBool(const nlohmann::ordered_json& object, const char* key, bool fallback)
{
    const auto* value =
        settingOfType(object, key, &nlohmann::ordered_json::is_boolean, "true or false");
    return value == nullptr ? fallback : value->get<bool>();
}

int JsonInt(const nlohmann::ordered_json& object, const char* key, int fallback)
{
    // A number stored with a fraction, such as 3.0, is not an integer to the JSON library and
    // throws instead of giving the fallback.
    const auto* value =
        settingOfType(object, key, &nlohmann::ordered_json::is_number_integer, "a whole number");
    if (value == nullptr)
        return fallback;
    const auto number = value->get<std::int64_t>();
    // Read as 64 bits first so that the range can be checked before narrowing: 3000000000 gives
    // the fallback, not a wrapped negative number.
    if (!std::in_range<int>(number))
        return fallback;
    return static_cast<int>(number);
}

std::string LegacyText(const TKeyValueSettings& values, const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool LegacyBool(const TKeyValueSettings& values, const std::string& key)
{
    return LegacyText(values, key) == "1";
}

int LegacyInt(const TKeyValueSettings& values, const std::string& key, int fallback)
{
    // A missing key gives "", which does not parse, so it ends in the fallback just as "+5" or "5
    // " does.
    return ParseWholeNumber<int>(LegacyText(values, key)).value_or(fallback);
}

void TJsonSettingsReader::text(const char* key, std::string& value,
                               std::string_view emptyDefault) const
{
    value = JsonText(object_, key);
    // A text stored as "" cannot be told from a missing one here: with a default of "1", both load
    // as "1".
    if (value.empty())
        value = emptyDefault;
}

void TJsonSettingsReader::lineArray(const char* key, std::vector<std::string>& value) const
{
    // Unlike the other settings, a list of lines of another type (a text, a number, null) reads
    // as an empty list, so that method lists holding one still open; an element of an array
    // that is not a text is still refused.
    const auto it = object_.find(key);
    value = TBatchMethod::JsonArrayToStrings(it == object_.end() ? nullptr : &*it);
}

void TJsonSettingsReader::lineText(const char* key, std::vector<std::string>& value) const
{
    value = TextToLines(JsonText(object_, key));
}

void TJsonSettingsWriter::lineText(const char* key, const std::vector<std::string>& value) const
{
    object_[key] = LinesToText(value);
}

void TLegacySettingsReader::text(const char* key, std::string& value,
                                 std::string_view emptyDefault) const
{
    value = LegacyText(values_, key);
    if (value.empty())
        value = emptyDefault;
}

void TLegacySettingsReader::lineText(const char* key, std::vector<std::string>& value) const
{
    // Unescaping must come before the split, because TextToLines looks only for real line break
    // characters; the writer below works in the reverse order.
    value = TextToLines(TBatchMethod::UnescapeLineBreaks(LegacyText(values_, key)));
}

void TLegacySettingsWriter::lineText(const char* key, const std::vector<std::string>& value) const
{
    values_[key] = TBatchMethod::EscapeLineBreaks(LinesToText(value));
}

TSearchTerms SplitSearchTerms(std::string_view text)
{
    TSearchTerms result;
    result.wildcard = text.find('*') != std::string_view::npos;
    std::string term;
    for (const char c : text) {
        if (c == '/' || c == '\\') {
            result.terms.push_back(std::move(term));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next term.
            term.clear();
        } else {
            term += c;
        }
    }
    // The last term has no separator after it and is added here. So "a/" gives "a" and "", and an
    // empty text gives one empty term, never an empty list.
    result.terms.push_back(std::move(term));
    return result;
}

std::string LinesToText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        // The last line gets its break too, which lets a list ending in an empty line survive the
        // way back: one empty line becomes CR LF and is read as one empty line, while an empty
        // list stays "".
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> TextToLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF is skipped as one break, so "a\r\n\r\nb" gives "a", "" and "b". LF followed by CR
        // counts as two breaks.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The reference is to the slot's single regex_, so the next call with another text replaces the
// expression behind it.
TRegex& TRegexSlot::get(std::string_view text)
{
    if (compiled_ && text == regex_.expression())
        return regex_;
    // The flag is needed besides the text: failedText_ starts empty and would otherwise match an
    // empty expression that was never tried.
    if (failed_ && text == failedText_)
        throw TRegexError(failedMessage_);
    // Cleared before regex_ is replaced, so that a failed compile cannot leave the new text marked
    // as compiled. After a good text A and a bad text B, A is therefore built again, while B still
    // fails from memory.
    compiled_ = false;
    regex_ = TRegex(std::string(text), options_);
    try {
        regex_.compile();
    } catch (const TRegexError& error) {
        failed_ = true;
        failedText_ = std::string(text);
        failedMessage_ = error.what();
        throw;
    }
    compiled_ = true;
    return regex_;
}

std::string ConstantPositionError(const TPreparedTags& spec, TRenInfo& anyItem, bool useRegex)
{
    if (!useRegex || spec.HasTags)
        return {};
    const std::string text = spec.Execute(anyItem, 0);
    // Digits alone are a plain position, with no expression to check. The test comes before the
    // quotes are stripped, so digits in quotes are checked as an expression.
    if (IsDigitsOnly(text))
        return {};
    const std::string expression = StripMatchingQuotes(text);
    if (expression.empty())
        return {};
    try {
        // The same options as the position routine, so the compiled pattern is cached for it.
        TRegex(expression, TRegexOptions{.caseInsensitive = true}).compile();
    } catch (const TRegexError& error) {
        return error.what();
    }
    return {};
}

} // namespace nmw

/*
 * Applies one text modifier to a tag value and hands back a new string, keeping no state between
 * calls. TTagParser::ApplyTagModifier picks the function and passes the parameters, which TagParam
 * reads by index, a null pointer meaning the parameter is absent. The position-based functions
 * work with character positions from 1 and turn them into byte offsets just before cutting, so a
 * multi-byte UTF-8 character stays whole. Input that cannot be applied mostly gives the value back
 * as it came.
 */
#include "tags/tag_modifiers.h"

#include <charconv>
#include <optional>

#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "app/trim.h"
#include "app/utf8_text.h"
#include "app/case_conversion.h"

namespace nmw {

// The count defaults to the full length, and the min() below cuts it to what is left after the
// position. Position 2 with count 3 on "abcdef" removes bytes 1 up to 4 and leaves "aef"; count 50
// leaves "a".
std::string ModifierRemove(const std::string& value, const TTagParams& params)
{
    const std::int64_t length = static_cast<std::int64_t>(utf8CharCount(value));
    const std::string* posSpec = TagParam(params, 0);
    const std::string* countSpec = TagParam(params, 1);
    const std::int64_t pos = ResolvePositionFromLeft(value, posSpec ? *posSpec : "1", 1, false);
    const std::int64_t count = ResolvePositionFromLeft(
        value, countSpec ? *countSpec : std::to_string(length), static_cast<int>(pos), true);
    if (pos < 1 || pos > length || count < 1)
        return value;
    const std::size_t from = utf8ByteOffset(value, static_cast<std::size_t>(pos - 1));
    const std::size_t to =
        utf8ByteOffset(value, static_cast<std::size_t>(std::min(length, pos - 1 + count)));
    std::string out = value;
    out.erase(from, to - from);
    return out;
}

std::string ModifierReplace(const std::string& value, const TTagParams& params,
                            std::size_t maxBytes)
{
    const std::string* find = TagParam(params, 0);
    // There is nothing to search for without a text, so the value stays. A missing second
    // parameter is different: it replaces with nothing, which deletes the match.
    if (find == nullptr || find->empty())
        return value;
    const std::string* with = TagParam(params, 1);
    return ReplaceTextOccurrence(value, *find, with ? *with : std::string(), false, 0, maxBytes);
}

std::string ModifierInsert(const std::string& value, const TTagParams& params)
{
    const std::string* textParam = TagParam(params, 0);
    const std::string text = textParam ? *textParam : std::string();
    const std::string* posSpec = TagParam(params, 1);
    const std::int64_t pos = ResolvePositionFromLeft(value, posSpec ? *posSpec : "1", 1, false);
    const std::int64_t length = static_cast<std::int64_t>(utf8CharCount(value));
    // Only a position past the last character appends. Position 3 in "abc" still inserts before
    // the "c", so inserting "X" there gives "abXc" and position 4 gives "abcX".
    if (pos > length)
        return value + text;
    if (pos < 1)
        return text + value;
    std::string out = value;
    out.insert(utf8ByteOffset(value, static_cast<std::size_t>(pos - 1)), text);
    return out;
}

std::string ModifierPad(const std::string& value, const TTagParams& params)
{
    // The first character of the spec decides how it is read: "1" to "9" starts a number, anything
    // else counts by its length. An empty spec therefore means width 0, and a spec like "3x" that
    // fails to parse means width 1; neither pads a non-empty value.
    std::int64_t width = 1;
    if (const std::string* spec = TagParam(params, 0)) {
        if (!spec->empty() && spec->front() >= '1' && spec->front() <= '9')
            width = ParseTagInteger(*spec).value_or(1);
        else
            width = static_cast<std::int64_t>(spec->size()); // "000" is 3, "05" is 2
    }
    width = std::min(width, kMaxPadWidth);
    const std::string* fill = TagParam(params, 1);
    const char padChar = (fill != nullptr && !fill->empty()) ? fill->front() : '0';
    const auto size = static_cast<std::int64_t>(value.size());
    if (size >= width)
        return value;
    // The early return above keeps width - size positive here. "7" with "000" has width 3 and gets
    // two fill characters, giving "007".
    return std::string(static_cast<std::size_t>(width - size), padChar) + value;
}

std::string ModifierTrim(const std::string& value)
{
    return std::string(trimSpacesAndControls(value));
}

std::string ModifierAffix(const std::string& value, const TTagParams& params, std::uint8_t id)
{
    const std::string* textParam = TagParam(params, 0);
    const std::string_view text = textParam ? std::string_view(*textParam) : std::string_view();
    switch (static_cast<TTagModifierId>(id)) {
    case TTagModifierId::Append:
        return value + std::string(text);
    case TTagModifierId::Prepend:
        return std::string(text) + value;
    case TTagModifierId::Prefix:
        // The length test must come first, because for Suffix the subtraction value.size() -
        // text.size() would wrap below zero. Prefix and Suffix add the text only when it is not
        // there yet, ignoring ASCII case: "By Queen" with prefix "by " is left alone.
        if (value.size() >= text.size() &&
            asciiEqualsIgnoreCase(std::string_view(value).substr(0, text.size()), text))
            return value;
        return std::string(text) + value;
    case TTagModifierId::Suffix:
        if (value.size() >= text.size() &&
            asciiEqualsIgnoreCase(std::string_view(value).substr(value.size() - text.size()), text))
            return value;
        return value + std::string(text);
    default:
        return value;
    }
}

std::string ModifierArithmetic(const std::string& value, const TTagParams& params, std::uint8_t id)
{
    const std::string* numberParam = TagParam(params, 0);
    // A missing or unreadable operand counts as 0, so Add and Subtract keep the number, Multiply
    // gives 0 and Divide leaves the value untouched.
    const std::int64_t number = numberParam ? ParseTagInteger(*numberParam).value_or(0) : 0;
    const std::optional<std::int64_t> v = ParseTagInteger(value, true);
    if (!v)
        return value; // "12.5", "12a": not an integer, left as it is
    std::int64_t result = 0;
    bool overflow = false;
    switch (static_cast<TTagModifierId>(id)) {
    case TTagModifierId::Add:
        overflow = __builtin_add_overflow(*v, number, &result);
        break;
    case TTagModifierId::Subtract:
        overflow = __builtin_sub_overflow(*v, number, &result);
        break;
    case TTagModifierId::Multiply:
        overflow = __builtin_mul_overflow(*v, number, &result);
        break;
    case TTagModifierId::Divide:
        if (number == 0)
            return value;
        // Truncates toward zero, as C++ does; the only overflowing case is min / -1.
        overflow = (*v == INT64_MIN && number == -1);
        if (!overflow)
            result = *v / number;
        break;
    default:
        return value;
    }
    // A result outside the 64-bit range would be meaningless: keep the value as it was.
    if (overflow)
        return value;
    // The result is written without leading zeros, so padding has to come from a later step.
    return std::to_string(result);
}

std::string ModifierCase(const std::string& value, const TTagParams& params, int mode)
{
    const std::int64_t length = static_cast<std::int64_t>(utf8CharCount(value));
    std::int64_t pos = 1;
    if (const std::string* posSpec = TagParam(params, 0))
        pos = ResolvePositionFromLeft(value, *posSpec, 1, false);
    if (pos < 1)
        pos = 1;
    std::int64_t count = length - pos + 1;
    if (const std::string* countSpec = TagParam(params, 1)) {
        count = ResolvePositionFromLeft(value, *countSpec, static_cast<int>(pos), true);
        // Unlike in ModifierRemove, an unusable count means the rest of the value, not no change.
        if (count < 1)
            count = length - pos + 1;
    }
    if (pos == 1 && count >= length)
        return ConvertCase(value, mode);
    if (pos > length || count < 1)
        return value;
    const std::size_t from = utf8ByteOffset(value, static_cast<std::size_t>(pos - 1));
    const std::size_t to =
        utf8ByteOffset(value, static_cast<std::size_t>(std::min(length, pos - 1 + count)));
    // Only the slice is converted and the text around it is copied. Upper case from position 7 on
    // "hello world" covers bytes 6 to 11 and gives "hello WORLD".
    return value.substr(0, from) + ConvertCase(value.substr(from, to - from), mode) +
           value.substr(to);
}

} // namespace nmw
